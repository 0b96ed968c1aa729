#include "framework/objects/Selka2CsvDeSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2UniquePath.h"
#include "tests/framework/xml/XmlTestClasses.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Selka;
using QivTest::FixtureObject;
using QivXmlTest::XmlNote;
using Cells = std::map<std::string, std::string>;

constexpr const char* kNote = "QivTest.XmlNote";
constexpr const char* kTarget = "/Project/Unit";

struct Message {
    Selka2ErrorType kind;
    std::string text;
};

class Selka2CsvDeSerializerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivXmlTest::RegisterXmlTestClasses(); }

    Selka2CsvDeSerializerTest()
    {
        reader_->SetLineOffset(3);
        reader_->SetErrorHandler([this](const Selka2ErrorType& kind, const std::string& text, bool& stop) {
            messages_.push_back({kind, text});
            stop = true;
        });
    }
    ~Selka2CsvDeSerializerTest() override
    {
        QivTest::DeletePlaceholders(root_);
        DeleteTree(root_);
        reader_->Release();
    }

    void AddRow(const std::string& path, const std::string& type, Cells cells)
    {
        auto& rows = reader_->GetRows();
        rows.emplace_back(path, type, static_cast<int>(rows.size()), std::move(cells));
    }
    Selka2Object* Read()
    {
        root_ = reader_->DeSerialize(kTarget);
        EXPECT_FALSE(manager_.IsUndoSuspended());
        return root_;
    }
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const Message& message : messages_) {
            EXPECT_EQ(message.kind, Selka2ErrorType::Error);
            texts.push_back(message.text);
        }
        return texts;
    }
    Selka2Object* Find(const std::string& path) { return FindObjectByUniquePath(root_, path); }

    Selka2Manager manager_;
    Selka2CsvDeSerializer* reader_ = new Selka2CsvDeSerializer(&manager_);
    Selka2Object* root_ = nullptr;
    std::vector<Message> messages_;
};

TEST_F(Selka2CsvDeSerializerTest, WithoutRowsGivesAnEmptyRoot)
{
    ASSERT_NE(Read(), nullptr);
    EXPECT_EQ(root_->GetName(), "Root");
    EXPECT_FALSE(root_->HasChildren());
    EXPECT_EQ(Selka2CsvRow("/a/b/c", "", 0, {}).depth, 2);
    EXPECT_EQ(Selka2CsvRow("a/b", "", 0, {}).depth, 1);
}

TEST_F(Selka2CsvDeSerializerTest, RowsBuildTheTreeParentsFirstWhateverTheirOrder)
{
    AddRow("/Project/Unit/Sheet/Folder", kNote, {{"SelkaName", "Leaf"}});
    AddRow("/Project/Unit/Sheet", kNote, {{"SelkaName", "Folder"}, {"Level", "4"}});
    AddRow("/Project/Unit", kNote, {{"SelkaName", "\"Sheet\""}, {"Label", "\"quoted\""}, {"Comment", "\"\""}});
    AddRow("/Project/Unit/Sheet", kNote, {{"SelkaName", "Second"}});
    AddRow("/Elsewhere", kNote, {{"SelkaName", ""}});
    AddRow("/Project/Unit", "", {{"SelkaName", "SelkaTree"}});
    ASSERT_NE(Read(), nullptr);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(reader_->GetRowsRead(), 6);

    auto* sheet = dynamic_cast<XmlNote*>(Find("Root/Sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetLabel(), "quoted");
    EXPECT_EQ(sheet->GetComment(), "");
    std::vector<std::string> names;
    for (Selka2Object* child = sheet->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Second"}));
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/Sheet/Folder"))->GetLevel(), 4);
    EXPECT_NE(Find("Root/Sheet/Folder/Leaf"), nullptr);
    // An unknown parent path puts the row under the root.
    EXPECT_NE(Find("Root/(no name)"), nullptr);
    EXPECT_EQ(std::string(Find("Root/SelkaTree")->GetTypeName()), "Selka2Object");
}

TEST_F(Selka2CsvDeSerializerTest, ReferencesResolveByThePathTheRowsWereRegisteredUnder)
{
    AddRow(kTarget, kNote, {{"SelkaName", "Cue"}});
    AddRow(kTarget, kNote, {{"SelkaName", "Cue:1"}, {"Level", "2"}});
    AddRow(kTarget, kNote, {{"SelkaName", "Dup"}, {"Level", "1"}});
    AddRow(kTarget, kNote, {{"SelkaName", "Dup"}, {"Level", "2"}});
    AddRow(kTarget, kNote, {{"SelkaName", "ToCue"}, {"Link", "/Project/Unit/Cue:1"}});
    AddRow(kTarget, kNote, {{"SelkaName", "ToDup"}, {"Link", "/Project/Unit/Dup"}});
    AddRow(kTarget, kNote, {{"SelkaName", "Outside"}, {"Link", "/Project/Other:2/Thing:1"}});
    AddRow(kTarget, kNote, {{"SelkaName", "Plain"}, {"Link", "/Project/Other"}});
    ASSERT_NE(Read(), nullptr);

    auto* secondCue = dynamic_cast<XmlNote*>(Find("Root/Cue:1"));
    ASSERT_NE(secondCue, nullptr);
    EXPECT_EQ(secondCue->GetName(), "Cue");
    EXPECT_EQ(secondCue->GetLevel(), 2);
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/ToCue"))->GetLink(), secondCue);
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/ToDup"))->GetLink(), Find("Root/Dup:1"));

    XmlNote* outside = static_cast<XmlNote*>(Find("Root/Outside"))->GetLink();
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetParent(), nullptr);
    EXPECT_EQ(outside->GetName(), "/Project/Other/Thing");
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/Plain"))->GetLink()->GetName(), "/Project/Other");
}

// Files whose rows could land elsewhere when read in their own order: each
// builds the tree a read level by level builds.
TEST_F(Selka2CsvDeSerializerTest, RowsLandAsALevelByLevelReadPutsThemWhateverTheFileOrder)
{
    struct Row {
        const char* path;
        const char* name;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::string tree;
    };
    std::vector<Case> cases = {
        {"parent after its child",
         {{"/Project/Unit/Sheet", "Leaf"}, {"/Project/Unit", "Sheet"}},
         "/Root(1) /Root/Sheet(1) /Root/Sheet/Leaf(0) "},
        {"root rows of falling depth",
         {{"/Project/Unit", "Sheet"}, {"/No/Such/Place", "Deep"}, {"/Else", "Shallow"}},
         "/Root(3) /Root/Shallow(0) /Root/Sheet(0) /Root/Deep(0) "},
        {"a path made twice",
         {{"/Project/Unit", "Dup"}, {"/Project/Unit/Dup", "Kid"}, {"/Project/Unit", "Dup"}},
         "/Root(2) /Root/Dup(0) /Root/Dup(1) /Root/Dup/Kid(0) "},
        {"a row at the target path itself",
         {{"/Project", "Unit"}, {"/Project/Unit", "Kid"}},
         "/Root(1) /Root/Unit(1) /Root/Unit/Kid(0) "},
        {"parents first",
         {{"/Project/Unit", "Sheet"}, {"/Project/Unit/Sheet", "Cue"}, {"/Project/Unit/Sheet/Cue", "Track"},
          {"/Project/Unit/Sheet", "Cue2"}, {"/Elsewhere/Far", "Lost"}},
         "/Root(2) /Root/Sheet(2) /Root/Sheet/Cue(1) /Root/Sheet/Cue/Track(0) /Root/Sheet/Cue2(0) /Root/Lost(0) "},
    };
    // A parent that gets a child again after more parents than the reader
    // keeps at hand took children in between.
    Case again{"a parent filled again after many others", {{"/Project/Unit", "A"}, {"/Project/Unit/A", "a1"}},
               "/Root(10) /Root/A(2) /Root/A/a1(0) /Root/A/a2(0) "};
    static const std::vector<std::string> others{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};
    static const std::vector<std::string> otherPaths = [] {
        std::vector<std::string> paths;
        for (const std::string& name : others)
            paths.push_back("/Project/Unit/" + name);
        return paths;
    }();
    for (std::size_t i = 0; i < others.size(); ++i) {
        again.rows.push_back({"/Project/Unit", others[i].c_str()});
        again.rows.push_back({otherPaths[i].c_str(), "k"});
        again.tree += "/Root/" + others[i] + "(1) /Root/" + others[i] + "/k(0) ";
    }
    again.rows.push_back({"/Project/Unit/A", "a2"});
    cases.push_back(again);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivTest::DeletePlaceholders(root_);
        DeleteTree(root_);
        root_ = nullptr;
        reader_->GetRows().clear();
        for (const Row& row : c.rows)
            AddRow(row.path, kNote, {{"SelkaName", row.name}});
        ASSERT_NE(Read(), nullptr);
        std::string tree;
        std::vector<Selka2Object*> objects{root_};
        CollectDescendantsIf(
            root_, objects, [](Selka2Object*, bool&) { return true; }, true);
        for (Selka2Object* object : objects)
            tree += object->GetPath() + "(" + std::to_string(object->GetChildren().size()) + ") ";
        EXPECT_EQ(tree, c.tree);
        EXPECT_EQ(reader_->GetRowsRead(), static_cast<int>(c.rows.size()));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Selka2CsvDeSerializerTest, AliasesApplyToTheExactClassOnly)
{
    Selka2FieldRenames aliases;
    aliases[Qivx::TypeInfoOf<XmlNote>()] = {{"OldLevel", "Level"}};
    reader_->SetKeyAliases(std::move(aliases));
    AddRow(kTarget, kNote, {{"SelkaName", "Note"}, {"OldLevel", "6"}, {"Unknown", "x"}});
    AddRow(kTarget, "QivTest.XmlSubNote", {{"SelkaName", "Sub"}, {"OldLevel", "6"}});
    ASSERT_NE(Read(), nullptr);
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/Note"))->GetLevel(), 6);
    EXPECT_EQ(static_cast<XmlNote*>(Find("Root/Sub"))->GetLevel(), 1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Selka2CsvDeSerializerTest, FailingRowsGiveNullAndNameTheirLine)
{
    struct Case {
        const char* name;
        std::string type;
        Cells cells;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown type", "No.Such.Type", {{"SelkaName", "X"}},
         "DeSerialize::ReadCsvNode readline 5: Failed to generate the object.No.Such.Type"},
        {"untyped", "", {{"SelkaName", "Folder"}},
         "Unidentifiable type information was detected.Deserialize based on Selka2Object."},
        {"bad list", "QivTest.FixtureObject", {{"SelkaName", "X"}, {"IntList", "1,x"}},
         "EXCEPTION invalid_argument: "},
        {"list out of range", "QivTest.FixtureObject", {{"SelkaName", "X"}, {"IntList", "1,99999999999"}},
         "EXCEPTION out_of_range: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        reader_->GetRows().clear();
        // Rows read before the failing one hold placeholders that must be freed.
        AddRow(kTarget, kNote, {{"SelkaName", "A"}, {"Link", "/Nowhere"}});
        AddRow(kTarget, kNote, {{"SelkaName", "B"}, {"Link", "/Project/Unit/A"}});
        AddRow(kTarget, c.type, c.cells);
        EXPECT_EQ(Read(), nullptr);
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(MessageTexts()[0].rfind(c.message, 0), 0u) << MessageTexts()[0];
        EXPECT_TRUE(reader_->IsStopRequested());
    }
    EXPECT_NE(MessageTexts()[0].find(" key:IntList val:1,99999999999"), std::string::npos);
}

TEST_F(Selka2CsvDeSerializerTest, WithoutHandlerASetterFailureGoesToTheErrorStream)
{
    reader_->SetErrorHandler(nullptr);
    AddRow(kTarget, kNote, {{"SelkaName", "X"}, {"Fragile", "-1"}, {"Level", "2"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EXCEPTION: negative fragile key:Fragile val:-1\n");
    EXPECT_EQ(reader_->GetRowsRead(), 0);
}

} // namespace
