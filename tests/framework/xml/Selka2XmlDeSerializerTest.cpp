#include "framework/xml/Selka2XmlDeSerializer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "framework/xml/XmlDocument.h"
#include "tests/framework/xml/XmlTestClasses.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Selka;
using QivTest::FixtureObject;
using QivXmlTest::XmlNote;

// A tree read from a file, freed with the placeholders it holds.
struct ReadTree {
    ~ReadTree()
    {
        QivTest::DeletePlaceholders(root);
        DeleteTree(root);
    }
    Selka2Object* root = nullptr;
    std::string errors;
    std::vector<std::string> warnings;
};

std::string Frame(const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelkaTrees>\n<SelkaTree SelkaName=\"(no name)\">\n" + content +
           "\n</SelkaTree>\n</SelkaTrees>\n";
}

class Selka2XmlDeSerializerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivXmlTest::RegisterXmlTestClasses(); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = folder_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Reads the file with `reader`, keeping what it wrote to the error stream.
    void Read(Selka2XmlDeSerializer& reader, const std::string& path, ReadTree& tree)
    {
        testing::internal::CaptureStderr();
        tree.root = reader.Deserialize(path);
        tree.errors = testing::internal::GetCapturedStderr();
        tree.warnings = reader.TakeWarnings();
        EXPECT_FALSE(manager_.IsUndoSuspended());
    }
    void Read(const std::string& content, ReadTree& tree)
    {
        Selka2XmlDeSerializer reader(&manager_);
        Read(reader, Write("content.xml", Frame(content)), tree);
    }
    // The first written object: under "Root" and "(no name)".
    static Selka2Object* Top(const ReadTree& tree)
    {
        return tree.root && tree.root->GetFirstChild() ? tree.root->GetFirstChild()->GetFirstChild() : nullptr;
    }
    static const Qivx::Reflection::Field& FieldOf(const std::string& key)
    {
        return Qivx::GetClassTypeInfo(Qivx::TypeInfoOf<FixtureObject>()).GetField(key);
    }
    static std::vector<std::string> Names(Selka2Object* parent)
    {
        std::vector<std::string> names;
        for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }

    QTemporaryDir folder_;
    Selka2Manager manager_;
};

TEST_F(Selka2XmlDeSerializerTest, AnyRootElementIsReadAndEachTreeComesUnderRoot)
{
    ReadTree tree;
    Selka2XmlDeSerializer reader(&manager_);
    Read(reader,
         Write("trees.xml", "<Other>\n"
                            "  <SelkaTree><Selka SelkaName=\"A\" SelkaType=\"QivTest.XmlNote\"/></SelkaTree>\n"
                            "  <SelkaTree/>\n"
                            "  <Selka SelkaName=\"Direct\" SelkaType=\"QivTest.XmlNote\"/>\n"
                            "</Other>\n"),
         tree);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->GetName(), "Root");
    EXPECT_EQ(tree.root->GetOwnerManager(), nullptr);
    EXPECT_EQ(Names(tree.root), (std::vector<std::string>{"SelkaTree", "SelkaTree", "Direct"}));
    EXPECT_EQ(Names(tree.root->GetFirstChild()), std::vector<std::string>{"A"});
    EXPECT_NE(dynamic_cast<XmlNote*>(tree.root->GetChildAt(2)), nullptr);
    EXPECT_EQ(tree.errors, "");
}

TEST_F(Selka2XmlDeSerializerTest, UntypedElementsBecomePlainObjects)
{
    ReadTree tree;
    Read("<Selka SelkaName=\"Top\" SelkaType=\"QivTest.XmlNote\">\n"
         "  <Folder SelkaName=\"Named\" Color=\"red\"/>\n"
         "  <Folder SelkaName=\"\"/>\n"
         "  <!-- a note -->\n"
         "</Selka>",
         tree);
    Selka2Object* top = Top(tree);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Names(top), (std::vector<std::string>{"Named", "Folder", "comment"}));
    Selka2Object* named = top->GetFirstChild();
    EXPECT_EQ(std::string(named->GetTypeName()), "Selka2Object");
    EXPECT_EQ(named->GetExtraAttributes(), (Selka2Object::ExtraAttributes{{"Color", "red"}}));
    const std::string report = "Detected unidentifiable type information. Read the type as SelkaObject.\n";
    EXPECT_EQ(tree.errors, report + report + report);
}

TEST_F(Selka2XmlDeSerializerTest, UnknownTypesAreReportedOrSkippedSilentlyWithTheirSubtree)
{
    const std::string content = "<Selka SelkaName=\"Top\" SelkaType=\"QivTest.XmlNote\">\n"
                                "  <Selka SelkaName=\"Gone\" SelkaType=\"Old.Removed\"><Selka SelkaName=\"In\" "
                                "SelkaType=\"QivTest.XmlNote\"/></Selka>\n"
                                "  <Selka SelkaName=\"Kept\" SelkaType=\"QivTest.XmlNote\"/>\n"
                                "</Selka>";
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        Selka2XmlDeSerializer reader(&manager_);
        if (ignored)
            reader.SetIgnoredTypeNames({"Other.Type", "Old.Removed"});
        std::vector<int> done;
        reader.SetProgressHandler([&](const int& count, const int& total, bool&) {
            done.push_back(count);
            EXPECT_EQ(total, 6);
        });
        ReadTree tree;
        Read(reader, Write("unknown.xml", Frame(content)), tree);
        EXPECT_EQ(Names(Top(tree)), std::vector<std::string>{"Kept"});
        EXPECT_EQ(tree.errors, ignored ? "" : "Deserialize::ReadXmlNode : Failed to generate the object.Old.Removed\n");
        EXPECT_EQ(done, (std::vector<int>{2, 3, 4, 5}));
    }
}

TEST_F(Selka2XmlDeSerializerTest, RenamesApplyToTheExactClassAndUnknownKeysAreKept)
{
    Selka2FieldRenames renames;
    renames[Qivx::TypeInfoOf<XmlNote>()] = {{"OldLevel", "Level"}};
    Selka2XmlDeSerializer reader(&manager_);
    reader.SetFieldRenames(renames);
    ReadTree tree;
    Read(reader,
         Write("renames.xml",
               Frame("<Selka SelkaName=\"Note\" OldLevel=\"7\" Stray=\"s\" SelkaType=\"QivTest.XmlNote\">"
                     "<Selka SelkaName=\"Sub\" OldLevel=\"8\" SelkaType=\"QivTest.XmlSubNote\"/></Selka>")),
         tree);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetLevel(), 7);
    EXPECT_EQ(note->GetExtraAttributes(), (Selka2Object::ExtraAttributes{{"Stray", "s"}}));
    auto* sub = dynamic_cast<XmlNote*>(note->GetFirstChild());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetLevel(), 1);
    EXPECT_EQ(sub->GetExtraAttributes(), (Selka2Object::ExtraAttributes{{"OldLevel", "8"}}));
    EXPECT_EQ(tree.errors, "");
}

TEST_F(Selka2XmlDeSerializerTest, ReferencesBecomePlaceholdersAndAbsentFieldsKeepNewValues)
{
    Selka2FieldRenames renames;
    renames[Qivx::TypeInfoOf<XmlNote>()] = {{"OldLink", "Link"}};
    Selka2XmlDeSerializer reader(&manager_);
    reader.SetFieldRenames(renames);
    ReadTree tree;
    // Both keys set the field, in key order: the first placeholder is freed.
    Read(reader,
         Write("links.xml", Frame("<Selka SelkaName=\"A\" Link=\"/X/A\" OldLink=\"/X/Old\" Comment=\"c\" "
                                  "SelkaType=\"QivTest.XmlNote\"/>")),
         tree);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->GetLink(), nullptr);
    EXPECT_EQ(note->GetLink()->GetName(), "/X/Old");
    EXPECT_EQ(note->GetLink()->GetParent(), nullptr);
    EXPECT_EQ(note->GetLabel(), "untitled");
    EXPECT_EQ(note->GetComment(), "c");
}

// A read names the fields it gave a stored path, under their current key,
// whatever key the file used; an empty value and a later read name none.
TEST_F(Selka2XmlDeSerializerTest, AReadNamesTheFieldsItGaveStoredPaths)
{
    Selka2FieldRenames renames;
    renames[Qivx::TypeInfoOf<XmlNote>()] = {{"OldLink", "Link"}};
    Selka2XmlDeSerializer reader(&manager_);
    reader.SetFieldRenames(renames);
    {
        ReadTree tree;
        Read(reader,
             Write("renamed.xml", Frame("<Selka SelkaName=\"A\" OldLink=\"/X/A\" SelkaType=\"QivTest.XmlNote\">"
                                        "<Selka SelkaName=\"B\" Link=\"/X/B\" SelkaType=\"QivTest.XmlNote\"/>"
                                        "</Selka>")),
             tree);
        ASSERT_NE(Top(tree), nullptr);
        EXPECT_EQ(reader.GetPlaceholderKeys(), std::vector<std::string>{"Link"});
    }
    ReadTree tree;
    Read(reader, Write("empty.xml", Frame("<Selka SelkaName=\"A\" Link=\"\" SelkaType=\"QivTest.XmlNote\"/>")),
         tree);
    ASSERT_NE(Top(tree), nullptr);
    EXPECT_TRUE(reader.GetPlaceholderKeys().empty());
}

// A reader that takes the class keys of an earlier one (whose file is gone)
// reads as a fresh reader: its own renames apply and an unknown type is
// reported again.
TEST_F(Selka2XmlDeSerializerTest, AReaderSharingAnEarlierReadersClassKeysReadsAsAFreshOne)
{
    std::shared_ptr<Selka2XmlDeSerializer::ClassKeys> keys;
    {
        Selka2XmlDeSerializer first(&manager_);
        ReadTree tree;
        Read(first,
             Write("first.xml", Frame("<Selka SelkaName=\"A\" Level=\"3\" Link=\"/X/A\" SelkaType=\"QivTest.XmlNote\">"
                                      "<Selka SelkaName=\"B\" SelkaType=\"QivTest.Gone\"/></Selka>")),
             tree);
        ASSERT_NE(Top(tree), nullptr);
        keys = first.GetClassKeys();
    }
    Selka2FieldRenames renames;
    renames[Qivx::TypeInfoOf<XmlNote>()] = {{"OldLevel", "Level"}};
    Selka2XmlDeSerializer second(&manager_);
    second.SetClassKeys(keys);
    second.SetFieldRenames(renames);
    ReadTree tree;
    Read(second,
         Write("second.xml", Frame("<Selka SelkaName=\"C\" OldLevel=\"9\" Link=\"/X/C\" SelkaType=\"QivTest.XmlNote\">"
                                   "<Selka SelkaName=\"D\" SelkaType=\"QivTest.Gone\"/></Selka>")),
         tree);
    EXPECT_EQ(second.GetClassKeys(), keys);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetName(), "C");
    EXPECT_EQ(note->GetLevel(), 9);
    ASSERT_NE(note->GetLink(), nullptr);
    EXPECT_EQ(note->GetLink()->GetName(), "/X/C");
    EXPECT_EQ(second.GetPlaceholderKeys(), std::vector<std::string>{"Link"});
    EXPECT_NE(tree.errors.find("QivTest.Gone"), std::string::npos);
}

// A listing read names each object it made once, after its parent, with
// its parent's place; an element of no known type makes nothing and takes
// its subtree along. Without listing, and after a failed read, the list is
// empty.
TEST_F(Selka2XmlDeSerializerTest, AListingReadNamesEachObjectAfterItsParent)
{
    Selka2XmlDeSerializer reader(&manager_);
    reader.SetIgnoredTypeNames({"Old.Removed"});
    reader.SetListMadeObjects(true);
    const std::string path =
        Write("listed.xml", Frame("<Selka SelkaName=\"A\" SelkaType=\"QivTest.XmlNote\">"
                                  "<Selka SelkaName=\"Gone\" SelkaType=\"Old.Removed\"><Selka SelkaName=\"In\" "
                                  "SelkaType=\"QivTest.XmlNote\"/></Selka>"
                                  "<Selka SelkaName=\"B\" SelkaType=\"QivTest.XmlSubNote\"/>"
                                  "<Selka SelkaName=\"C\" SelkaType=\"QivTest.XmlNote\">"
                                  "<Selka SelkaName=\"D\" SelkaType=\"QivTest.XmlNote\"/></Selka></Selka>"));
    {
        ReadTree tree;
        Read(reader, path, tree);
        ASSERT_NE(Top(tree), nullptr);
        const auto made = reader.TakeMadeObjects();
        std::vector<std::pair<std::string, std::uint32_t>> listed;
        for (const auto& item : made) {
            listed.emplace_back(item.object->GetName(), item.parent);
            EXPECT_EQ(item.type, &typeid(*item.object));
        }
        const std::uint32_t none = Selka2XmlDeSerializer::kNoParent;
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::uint32_t>>{
                              {"(no name)", none}, {"A", 0}, {"B", 1}, {"C", 1}, {"D", 3}}));
        EXPECT_TRUE(reader.TakeMadeObjects().empty());
    }
    {
        ReadTree tree;
        Read(reader, Write("broken.xml", "<SelkaTrees><SelkaTree"), tree);
        EXPECT_EQ(tree.root, nullptr);
        EXPECT_TRUE(reader.TakeMadeObjects().empty());
    }
    reader.SetListMadeObjects(false);
    ReadTree tree;
    Read(reader, path, tree);
    ASSERT_NE(Top(tree), nullptr);
    EXPECT_TRUE(reader.TakeMadeObjects().empty());
}

TEST_F(Selka2XmlDeSerializerTest, AManagerFreesThePlaceholdersItsTreeStillHolds)
{
    Selka2XmlDeSerializer reader(&manager_);
    ReadTree tree;
    Read(reader, Write("unresolved.xml", Frame("<Selka SelkaName=\"A\" Link=\"/Nowhere/B\" SelkaType=\"QivTest.XmlNote\"/>")),
         tree);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->GetLink(), nullptr);
    // The leak check fails this test if the placeholder outlives the tree.
    Selka2Manager owner;
    owner.SetRoot(tree.root);
    tree.root = nullptr;
}

TEST_F(Selka2XmlDeSerializerTest, APlainTreeDeleteFreesThePlaceholdersItHolds)
{
    Selka2XmlDeSerializer reader(&manager_);
    ReadTree tree;
    Read(reader,
         Write("unowned.xml", Frame("<Selka SelkaName=\"A\" Link=\"/Nowhere/B\" SelkaType=\"QivTest.XmlNote\">"
                                    "<Selka SelkaName=\"C\" Link=\"/Nowhere/D\" SelkaType=\"QivTest.XmlNote\"/>"
                                    "</Selka>")),
         tree);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    auto* child = dynamic_cast<XmlNote*>(note->GetFirstChild());
    ASSERT_NE(child, nullptr);
    // A subtree takes its own placeholders along and leaves the others.
    Detach(child);
    child->DeleteTree();
    ASSERT_NE(note->GetLink(), nullptr);
    EXPECT_EQ(note->GetLink()->GetName(), "/Nowhere/B");
    // No manager owns the rest: the leak check fails if its placeholder stays.
    DeleteTree(tree.root);
    tree.root = nullptr;
}

// Placeholders that a relink gives back serve a later read of the same
// pool, renamed; one with links or children is freed instead (the leak
// check fails the test otherwise), and without a pool scope a resolved one
// is freed.
TEST_F(Selka2XmlDeSerializerTest, APoolServesTheNextReadsPlaceholdersAsNew)
{
    Selka2PlaceholderPool pool;
    Selka2Object* given = nullptr;
    {
        Selka2XmlDeSerializer reader(&manager_);
        reader.SetPlaceholderPool(&pool);
        ReadTree tree;
        Read(reader, Write("first.xml", Frame("<Selka SelkaName=\"A\" Link=\"/X/A\" SelkaType=\"QivTest.XmlNote\"/>")),
             tree);
        auto* note = dynamic_cast<XmlNote*>(Top(tree));
        ASSERT_NE(note, nullptr);
        given = note->GetLink();
        ASSERT_NE(given, nullptr);
        note->SetLink(nullptr);
        const Selka2PlaceholderPoolScope scope(&pool);
        ReleaseResolvedPlaceholder(given);
        // Not one that a read makes: freed, not kept.
        auto* parent = new XmlNote();
        AppendChild(parent, new XmlNote());
        ReleaseResolvedPlaceholder(parent);
    }
    Selka2XmlDeSerializer reader(&manager_);
    reader.SetPlaceholderPool(&pool);
    ReadTree tree;
    Read(reader,
         Write("second.xml", Frame("<Selka SelkaName=\"A\" Link=\"/Y/B\" SelkaType=\"QivTest.XmlNote\">"
                                   "<Selka SelkaName=\"C\" Link=\"/Y/D\" SelkaType=\"QivTest.XmlNote\"/>"
                                   "</Selka>")),
         tree);
    auto* note = dynamic_cast<XmlNote*>(Top(tree));
    ASSERT_NE(note, nullptr);
    auto* child = dynamic_cast<XmlNote*>(note->GetFirstChild());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(note->GetLink(), given);
    EXPECT_EQ(given->GetName(), "/Y/B");
    EXPECT_EQ(given->GetPath(), "/Y/B");
    EXPECT_EQ(given->GetParent(), nullptr);
    ASSERT_NE(child->GetLink(), nullptr);
    EXPECT_NE(child->GetLink(), given);
    EXPECT_FALSE(child->GetLink()->HasChildren());
    EXPECT_EQ(child->GetLink()->GetName(), "/Y/D");
    Selka2Object* last = child->GetLink();
    child->SetLink(nullptr);
    ReleaseResolvedPlaceholder(last);
}

TEST_F(Selka2XmlDeSerializerTest, BadValuesAreReportedAndReadingGoesOn)
{
    ReadTree tree;
    Read("<Selka SelkaName=\"Top\" SelkaType=\"QivTest.FixtureObject\">"
         "<Selka SelkaName=\"Bad\" IntList=\"1,x\" Text=\"kept\" SelkaType=\"QivTest.FixtureObject\"/>"
         "<Selka SelkaName=\"Enum\" Mode=\"Sideways\" Int=\"5\" SelkaType=\"QivTest.FixtureObject\"/></Selka>",
         tree);
    ASSERT_EQ(Names(Top(tree)), (std::vector<std::string>{"Bad", "Enum"}));
    auto* bad = static_cast<FixtureObject*>(Top(tree)->GetFirstChild());
    // The bad value leaves its own field alone; the element's other
    // attributes are still read.
    EXPECT_TRUE(bad->GetIntList().empty());
    EXPECT_EQ(bad->GetText(), "kept");
    auto* other = static_cast<FixtureObject*>(bad->GetNextSibling());
    EXPECT_EQ(other->GetMode(), QivTest::FixtureModeOn);
    EXPECT_EQ(other->GetInt(), 5);
    EXPECT_EQ(tree.errors.rfind("EXCEPTION: ", 0), 0u) << tree.errors;
    EXPECT_NE(tree.errors.find("Selka2Converter::Convert: Failed enum conversion. Sideways\n"), std::string::npos);
    // The caller learns of each value the tree does not hold, by field and
    // object path, so that it can keep the file from a save.
    EXPECT_EQ(tree.warnings,
              (std::vector<std::string>{"The value \"1,x\" of \"IntList\" of \"" + bad->GetPath() +
                                            "\" cannot be read; it keeps its default value",
                                        "The value \"Sideways\" of \"Mode\" of \"" + other->GetPath() +
                                            "\" cannot be read; it keeps its default value"}));
}

// A number the field's type cannot hold leaves the field as it was and names
// the object and the key; the texts of old files past the largest double
// among them.
TEST_F(Selka2XmlDeSerializerTest, NumbersOutOfRangeAreReportedWithTheirObjectAndKey)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Double", "1.79769313486232e+308"}, {"Double", "-1e400"}, {"LongDouble", "1e999"},
        {"Float", "3.402824e+38"},           {"Float", "1e-50"},   {"Int", "2147483648"},
        {"Long", "-2147483649"},             {"UInt", "-1"},       {"UInt64", "18446744073709551616"},
        {"Int64", "9223372036854775808"},    {"UChar", "4294967296"}};
    std::string content;
    for (std::size_t i = 0; i < cases.size(); ++i)
        content += "<Selka SelkaName=\"N" + std::to_string(i) + "\" " + cases[i].first + "=\"" + cases[i].second +
                   "\" Text=\"kept\" SelkaType=\"QivTest.FixtureObject\"/>";
    ReadTree tree;
    Read(content, tree);
    const FixtureObject fresh;
    auto* object = static_cast<FixtureObject*>(Top(tree));
    for (std::size_t i = 0; i < cases.size(); ++i, object = static_cast<FixtureObject*>(object->GetNextSibling())) {
        const auto& [key, text] = cases[i];
        SCOPED_TRACE(key + "=" + text);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Selka2Converter::ToString(object, FieldOf(key)), Selka2Converter::ToString(&fresh, FieldOf(key)));
        EXPECT_EQ(object->GetText(), "kept");
        // Said by the object's path, for the caller to report as a warning.
        ASSERT_LT(i, tree.warnings.size());
        EXPECT_EQ(tree.warnings[i], "The number of \"" + key + "\" of \"" + object->GetPath() +
                                        "\" is out of range; it keeps its default value");
    }
}

// The limits of every number type survive a save and a load, the second of
// two equal values written from the writer's table of texts as the first.
template <class Pick>
void SetLimits(FixtureObject& object, Pick pick)
{
    object.SetShort(pick(std::numeric_limits<short>()));
    object.SetUShort(pick(std::numeric_limits<unsigned short>()));
    object.SetInt(pick(std::numeric_limits<int>()));
    object.SetUInt(pick(std::numeric_limits<unsigned int>()));
    // long is 32 bits wide in files.
    object.SetLong(pick(std::numeric_limits<std::int32_t>()));
    object.SetULong(pick(std::numeric_limits<std::uint32_t>()));
    object.SetInt64(pick(std::numeric_limits<long long>()));
    object.SetUInt64(pick(std::numeric_limits<unsigned long long>()));
    object.SetUChar(pick(std::numeric_limits<unsigned char>()));
    object.SetFloat(pick(std::numeric_limits<float>()));
    object.SetDouble(pick(std::numeric_limits<double>()));
    object.SetLongDouble(pick(std::numeric_limits<double>()));
}

TEST_F(Selka2XmlDeSerializerTest, TheLimitsOfEveryNumberTypeSurviveASaveAndALoad)
{
    QivTest::OwnedTree root(QivTest::AddNode<FixtureObject>(nullptr, "Limits"));
    for (int round = 0; round < 2; ++round) {
        auto add = [&](const char* name) {
            return QivTest::AddNode<FixtureObject>(root.get(), name + std::to_string(round));
        };
        SetLimits(*add("Max"), [](auto limit) { return limit.max(); });
        SetLimits(*add("Lowest"), [](auto limit) { return limit.lowest(); });
        SetLimits(*add("Min"), [](auto limit) { return limit.min(); });
        SetLimits(*add("Denormal"), [](auto limit) { return limit.denorm_min(); });
        FixtureObject* below = add("BelowMax");
        below->SetFloat(std::nextafter(std::numeric_limits<float>::max(), 0.0f));
        below->SetDouble(std::nextafter(std::numeric_limits<double>::max(), 0.0));
        below->SetLongDouble(std::nextafter(std::numeric_limits<double>::max(), 0.0));
        FixtureObject* negative = add("Negative");
        negative->SetFloat(-std::numeric_limits<float>::denorm_min());
        negative->SetDouble(-std::nextafter(std::numeric_limits<double>::max(), 0.0));
        negative->SetLongDouble(-std::numeric_limits<double>::denorm_min());
        FixtureObject* zero = add("NegativeZero");
        zero->SetFloat(-0.0f);
        zero->SetDouble(-0.0);
        zero->SetLongDouble(-0.0L);
    }
    // Every field reads back as the text it was written with, which is
    // exact, and nothing is reported.
    std::string written;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QivTest::XmlRoundTrip(root.get(), &written));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A limit whose 7 or 15 digits would read back as another number (the
    // largest ones, the smallest normal ones) gets the digits that give it
    // back exactly; the denormals' digits read back as they are.
    for (const char* text : {" Double=\"1.7976931348623157e+308\"", " Double=\"-1.7976931348623157e+308\"",
                             " Double=\"-1.7976931348623155e+308\"", " Double=\"1.7976931348623155e+308\"",
                             " LongDouble=\"1.7976931348623157e+308\"", " Float=\"3.4028235e+38\"",
                             " Float=\"-3.4028235e+38\"", " Float=\"1.1754944e-38\"",
                             " Double=\"2.2250738585072014e-308\"", " Double=\"4.94065645841247e-324\"",
                             " Float=\"-1.401298e-45\"", " Float=\"-0\"", " Double=\"-0\"",
                             " Int64=\"-9223372036854775808\"", " UInt64=\"18446744073709551615\""}) {
        EXPECT_NE(written.find(text), std::string::npos) << text;
    }
}

TEST_F(Selka2XmlDeSerializerTest, CancelDiscardsEverythingRead)
{
    const std::string path = Write("cancel.xml", Frame("<Selka SelkaName=\"A\" Link=\"/X/A\" SelkaType=\"QivTest.XmlNote\">"
                                                       "<Selka SelkaName=\"B\" Link=\"/X/B\" SelkaType=\"QivTest.XmlNote\"/>"
                                                       "<Selka SelkaName=\"C\" SelkaType=\"QivTest.XmlNote\"/></Selka>"));
    for (int cancelAt : {2, 3, 5}) {
        SCOPED_TRACE(cancelAt);
        Selka2XmlDeSerializer reader(&manager_);
        reader.SetProgressHandler([&](const int& done, const int&, bool& cancel) { cancel = done == cancelAt; });
        ReadTree tree;
        Read(reader, path, tree);
        EXPECT_EQ(tree.root, nullptr);
        EXPECT_EQ(tree.errors, "");
    }
}

TEST_F(Selka2XmlDeSerializerTest, UnreadableFilesGiveNullWithTheFileAndTheFault)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"truncated.xml", Frame("<Selka SelkaName=\"A\" SelkaType=\"QivTest.XmlNote\">").substr(0, 90),
         "Failed to load the XML file. path: "},
        {"garbage.xml", "not xml at all", "Failed to load the XML file. path: "},
        {"empty-root.xml", "<SelkaTrees>\n  \n</SelkaTrees>", "Not found XML root node.\n"},
        {"doctype.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE SelkaTrees [<!ENTITY who \"World\">]>\n<SelkaTrees><SelkaTree><Selka "
         "SelkaName=\"&who;\" SelkaType=\"QivTest.XmlNote\"/></SelkaTree></SelkaTrees>",
         "Failed to load the XML file. path: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        Selka2XmlDeSerializer reader(&manager_);
        ReadTree tree;
        Read(reader, path, tree);
        EXPECT_EQ(tree.root, nullptr);
        EXPECT_EQ(tree.errors.rfind(c.report, 0), 0u) << tree.errors;
        EXPECT_FALSE(reader.GetError().empty());
        if (std::string(c.name) == "doctype.xml") {
            EXPECT_EQ(reader.GetError(), "line 2: document type declarations are not allowed");
        }
        if (c.report.back() != '\n') {
            EXPECT_NE(tree.errors.find(c.report + path + "\n" + path + ": line "), std::string::npos) << tree.errors;
        }
    }
    Selka2XmlDeSerializer reader(&manager_);
    ReadTree missing;
    Read(reader, folder_.path().toStdString() + "/missing.xml", missing);
    EXPECT_EQ(missing.root, nullptr);
    EXPECT_NE(missing.errors.find("missing.xml: cannot open the file"), std::string::npos);
}

// Plain files are read without the library's document; every file must give
// the same objects, reports and progress as the walk over the document does.
TEST_F(Selka2XmlDeSerializerTest, EveryFileReadsAsTheDocumentWalkReadsIt)
{
    const std::string note = "SelkaType=\"QivTest.XmlNote\"";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"odd-nodes.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- before -->\r\n<SelkaTrees>\r\n<!-- first -->\r\n"
         "<SelkaTree SelkaName=\"(no name)\"><text/><text Label=\"gone\"/><text>kept</text><text><!--c--></text>\n"
         "<Selka Level=\"7\" SelkaName=\"A\" " + note + " Zed=\"z\" Alpha=\"a\">text between<text/>\n"
         "<Selka SelkaName=\"B\" " + note + " Label=\"&amp; &#38; &amp;#38; &lt;&gt;&quot;&apos; &#10;&#9;x\"/>\n"
         "<Selka SelkaName=\"C\" " + note + " Label=\"tab\tand\nline \xc3\xa9\" Link=\"/Root/A\"/><!-- inner -->\n"
         "<Folder Color=\"red\"><text/><Deep SelkaName=\"D\"/></Folder></Selka></SelkaTree></SelkaTrees><!-- after -->"},
        {"sections.xml", Frame("<Selka SelkaName=\"P\" " + note + "><![CDATA[x]]><?pi data?><Selka SelkaName=\"Q\" " +
                               note + "/></Selka>")},
        {"prefixes.xml", Frame("<Selka xmlns:p=\"urn:p\" SelkaName=\"N\" " + note +
                               " p:Label=\"bound\" q:Comment=\"unbound\"><p:Selka SelkaName=\"In\"/></Selka>")},
        {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<SelkaTrees><SelkaTree><Selka SelkaName=\"caf\xe9\" " +
                           note + "/></SelkaTree></SelkaTrees>"},
        {"text-root.xml", "<text/>"},
    };
    struct Outcome {
        std::string file;
        std::string errors;
        std::vector<std::pair<int, int>> progress;
    };
    auto outcome = [&](Selka2Object* root, const std::string& errors, std::vector<std::pair<int, int>> progress,
                       const std::string& name) {
        Outcome result{"", errors, std::move(progress)};
        if (root) {
            Selka2XmlSerializer writer(nullptr);
            const std::string path = folder_.path().toStdString() + "/" + name;
            EXPECT_TRUE(writer.Serialize(path, root));
            result.file = QivTest::ReadFileBytes(path);
            QivTest::DeletePlaceholders(root);
            DeleteTree(root);
        }
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        std::vector<std::pair<int, int>> progress;
        auto record = [&progress](const int& done, const int& total, bool&) { progress.emplace_back(done, total); };

        Selka2XmlDeSerializer reader(&manager_);
        reader.SetProgressHandler(record);
        testing::internal::CaptureStderr();
        Selka2Object* streamed = reader.Deserialize(path);
        std::string errors = testing::internal::GetCapturedStderr();
        const Outcome first = outcome(streamed, errors, std::move(progress), "streamed.out");

        progress.clear();
        Selka2Object* walked = nullptr;
        testing::internal::CaptureStderr();
        {
            // The walker hands its placeholders to the tree when it ends.
            Selka2XmlDeSerializer walker(&manager_);
            walker.SetProgressHandler(record);
            XmlDocument document;
            ASSERT_EQ(document.Parse(path), 0) << document.GetError();
            XmlNode* rootElement = document.GetRootElement();
            XmlNode* top = rootElement ? rootElement->GetFirstChild() : nullptr;
            if (top) {
                walked = new Selka2Object();
                walked->SetName("Root");
                EXPECT_TRUE(walker.ReadXmlNode(walked, top));
            } else {
                std::cerr << "Not found XML root node." << std::endl;
            }
        }
        errors = testing::internal::GetCapturedStderr();
        const Outcome second = outcome(walked, errors, std::move(progress), "walked.out");

        EXPECT_EQ(first.file, second.file);
        EXPECT_EQ(first.errors, second.errors);
        // The document walk alone starts counting at the first object.
        if (!second.progress.empty()) {
            ASSERT_EQ(first.progress.size(), second.progress.size());
            for (std::size_t i = 0; i < first.progress.size(); ++i)
                EXPECT_EQ(first.progress[i].first, second.progress[i].first + 1) << i;
        }
    }
}

} // namespace
