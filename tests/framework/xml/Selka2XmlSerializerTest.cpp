#include "framework/xml/Selka2XmlSerializer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2UniquePath.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/xml/XmlDocument.h"
#include "platform/file/ReplacingFile.h"
#include "tests/framework/xml/XmlPlainNote.h"
#include "tests/framework/xml/XmlTestClasses.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TimeZoneGuard.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Selka;
using QivTest::AddNode;
using QivTest::FixtureObject;
using QivXmlTest::XmlNote;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// A tree with fields of every kind, same-named siblings, references, a
// derived class, extra attributes and texts that need escaping; every value
// is fixed, so that its file can be compared byte for byte.
QivTest::OwnedTree MakeFixtureTree()
{
    QivTest::OwnedTree root(AddNode<FixtureObject>(nullptr, "Project"));
    AddNode<FixtureObject>(root.get(), "Cue");
    auto* second = AddNode<FixtureObject>(root.get(), "Cue");
    QivTest::SetOtherValues(*second, second);
    second->SetName("Cue");
    qiv_uuid id;
    qiv_uuid::FromString("01234567-89ab-cdef-0123-456789abcdef", id);
    second->SetUuid(id);
    second->SetText("a & <b> \"c\"\nnext\tline");
    auto* notes = AddNode<XmlNote>(root.get(), "Notes");
    notes->SetLabel("");
    notes->SetComment("caf\xC3\xA9");
    auto* sub = AddNode<QivXmlTest::XmlSubNote>(notes, "Sub");
    sub->SetLevel(5);
    sub->SetLink(notes);
    auto* plain = AddNode(root.get(), "Plain");
    plain->GetExtraAttributes() = {{"Zeta", "z"}, {"Alpha", "a"}, {"Alpha", "second"}};
    AddNode<QivTest::FixtureDerived>(root.get(), "Derived")->SetOwnInt(42);
    return root;
}

// About 2,500 objects in chains of varying depth, so that pieces of the file
// end inside and after elements of every level; with failing fields, every
// 97th note has one.
struct LargeTree {
    QivTest::OwnedTree root;
    std::vector<XmlNote*> notes;
    int fragile = 0;
};

LargeTree MakeLargeTree(bool failingFields = true)
{
    LargeTree tree{QivTest::OwnedTree(AddNode<FixtureObject>(nullptr, "Project")), {}, 0};
    for (int block = 0; block < 700; ++block) {
        Selka2Object* parent = tree.root.get();
        for (int depth = 0; depth < block % 6; ++depth) {
            auto* node = AddNode<FixtureObject>(parent, "Level" + std::to_string(depth));
            node->SetInt(block * 10 + depth);
            parent = node;
        }
        auto* note = AddNode<XmlNote>(parent, "Note" + std::to_string(block));
        note->SetLevel(block);
        note->SetLink(block % 3 ? note : nullptr);
        note->breakFragile = failingFields && block % 97 == 0;
        tree.fragile += note->breakFragile;
        tree.notes.push_back(note);
        AddNode(parent, "Plain")->GetExtraAttributes() = {{"Extra", std::to_string(block)}};
    }
    return tree;
}

class Selka2XmlSerializerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivXmlTest::RegisterXmlTestClasses();
        QivXmlTest::RegisterXmlPlainNote();
    }

    std::string PathOf(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // The attributes of the written object's element, in file order.
    Attributes WrittenAttributes(Selka2Object* object)
    {
        Selka2XmlSerializer writer(&manager_);
        EXPECT_TRUE(writer.Serialize(PathOf("one.xml"), object));
        XmlDocument document;
        EXPECT_EQ(document.Parse(PathOf("one.xml")), 0);
        XmlNode* element = document.GetRootElement()->GetFirstChild()->GetFirstChild();
        Attributes attributes;
        for (XmlAttribute* a = element->GetFirstAttribute(); a; a = a->GetNextAttribute())
            attributes.emplace_back(a->GetName(), a->GetValue());
        return attributes;
    }
    // What one thread writes of the tree.
    std::string WrittenOnOneThread(Selka2Object* top)
    {
        Selka2XmlSerializer writer(&manager_);
        writer.SetThreads(1);
        EXPECT_TRUE(writer.Serialize(PathOf("one-thread.xml"), top));
        return QivTest::ReadFileBytes(PathOf("one-thread.xml"));
    }
    static bool Has(const Attributes& attributes, const std::string& name)
    {
        for (const auto& attribute : attributes) {
            if (attribute.first == name)
                return true;
        }
        return false;
    }

    QivTest::TimeZoneGuard zone_{QivTest::TimeZoneGuard::kUtc};
    QTemporaryDir folder_;
    Selka2Manager manager_;
};

TEST_F(Selka2XmlSerializerTest, FixtureTreeMatchesTheGoldenFileAndReadsBackEqual)
{
    QivTest::OwnedTree root = MakeFixtureTree();
    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(root.get(), &written));
    EXPECT_EQ(written, QivTest::ReadFileBytes(QivXmlTest::FixturePath("xml/fixture_tree.xml")));

    Selka2XmlSerializer writer(&manager_);
    ASSERT_TRUE(writer.Serialize(PathOf("again.xml"), root.get()));
    EXPECT_EQ(QivTest::ReadFileBytes(PathOf("again.xml")), written);
}

TEST_F(Selka2XmlSerializerTest, LoneObjectGetsTheWholeFrame)
{
    QivTest::OwnedTree object(AddNode(nullptr, ""));
    Selka2XmlSerializer writer(&manager_);
    ASSERT_TRUE(writer.Serialize(PathOf("lone.xml"), object.get()));
    EXPECT_EQ(QivTest::ReadFileBytes(PathOf("lone.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- Selka XML File Format -->\n"
              "<SelkaTrees ObjectTypeExpression=\"Full\" BinaryEncodingType=\"Base64\" FileVersion=\"3\" "
              "FileRevision=\"0\">\n"
              "  <SelkaTree SelkaName=\"(no name)\">\n"
              "    <Selka SelkaName=\"\" SelkaType=\"Selka2Object\"/>\n"
              "  </SelkaTree>\n"
              "</SelkaTrees>\n"
              "<!-- Copyright QivKestoForge contributors. All rights reserved. -->\n"
              "<!-- end of document -->\n");
}

TEST_F(Selka2XmlSerializerTest, FieldRulesDecideWhatIsWritten)
{
    XmlNote note;
    note.SetName("Note");
    note.SetHidden(5);
    note.SetComment("");
    note.SetLabel("");
    note.SetLevel(3);
    const Attributes written = WrittenAttributes(&note);
    // Not saved, no setter, an empty reference and an empty text whose
    // default is empty are left out; an emptied text whose default is not
    // empty is kept, or reading would bring the default back.
    EXPECT_EQ(written, (Attributes{{"SelkaName", "Note"},
                                   {"Fragile", "0"},
                                   {"Label", ""},
                                   {"Level", "3"},
                                   {"SelkaType", "QivTest.XmlNote"}}));
    EXPECT_TRUE(QivTest::XmlRoundTrip(&note));

    FixtureObject fixture;
    EXPECT_FALSE(Has(WrittenAttributes(&fixture), "Text"));
    fixture.SetText("");
    const Attributes emptied = WrittenAttributes(&fixture);
    ASSERT_TRUE(Has(emptied, "Text"));
    EXPECT_FALSE(Has(emptied, "Mode"));
    EXPECT_TRUE(Has(emptied, "Short"));
    EXPECT_FALSE(Has(emptied, "ChildCount"));
}

// An enumeration's value is written by its name and a number without one as
// the number, on either side of the named ones; a colour is left out at its
// class's default and written otherwise.
TEST_F(Selka2XmlSerializerTest, EnumerationsAndColoursAreWrittenAsTheirValuesAre)
{
    auto valueOf = [](const Attributes& attributes, const std::string& name) {
        for (const auto& attribute : attributes) {
            if (attribute.first == name)
                return attribute.second;
        }
        return std::string("(left out)");
    };
    using namespace QivTest;
    const std::pair<FixtureMode, const char*> modes[] = {
        {FixtureModeLast, "Last"}, {FixtureModeOff, "Off"}, {FixtureModeAuto, "Auto"}, {FixtureModeOn, "(left out)"},
        {FixtureModeUnnamed, "7"}, {static_cast<FixtureMode>(3), "3"}, {static_cast<FixtureMode>(-8), "-8"},
    };
    for (const auto& [mode, text] : modes) {
        FixtureObject fixture;
        fixture.SetMode(mode);
        EXPECT_EQ(valueOf(WrittenAttributes(&fixture), "Mode"), text) << int(mode);
    }
    using Qivx::Graphics::QivColor;
    const std::pair<QivColor, const char*> colours[] = {
        {QivColor(255, 65, 105, 225), "(left out)"},
        {QivColor(254, 65, 105, 225), "254, 65, 105, 225"},
        {QivColor(255, 65, 105, 224), "65, 105, 224"},
    };
    for (const auto& [colour, text] : colours) {
        FixtureObject fixture;
        fixture.SetColor(colour);
        EXPECT_EQ(valueOf(WrittenAttributes(&fixture), "Color"), text) << text;
    }
}

// Values read from their place without the getter's call keep the rules of
// the value comparison: -0 is not its default 0 (the file must give it back),
// NaN equals nothing, a field next to a changed one stays left out, and a
// getter that computes is still called.
TEST_F(Selka2XmlSerializerTest, FieldsReadFromTheirPlaceKeepTheDefaultRules)
{
    using QivXmlTest::XmlPlainNote;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
    {
        XmlPlainNote note;
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(note.GetTypeInfo());
        const Qivx::Reflection::DirectGetter& plain = record.GetField("Small").GetDirectGetter();
        const std::ptrdiff_t place = plain.FixedPlace(plain.PartOf(&note));
        ASSERT_NE(place, Qivx::Reflection::DirectGetter::kNoFixedPlace);
        EXPECT_EQ(reinterpret_cast<const char*>(&note) + place, reinterpret_cast<const char*>(&note.mSmall));
        // A virtual getter of a second base: looked up in that base's table.
        const Qivx::Reflection::DirectGetter& mixed = record.GetField("Mixed").GetDirectGetter();
        const std::ptrdiff_t mixedPlace = mixed.FixedPlace(mixed.PartOf(&note));
        ASSERT_NE(mixedPlace, Qivx::Reflection::DirectGetter::kNoFixedPlace);
        EXPECT_EQ(reinterpret_cast<const char*>(&note) + mixedPlace, reinterpret_cast<const char*>(&note.mMixed));
        const Qivx::Reflection::DirectGetter& computed = record.GetField("Doubled").GetDirectGetter();
        EXPECT_EQ(computed.FixedPlace(computed.PartOf(&note)), Qivx::Reflection::DirectGetter::kNoFixedPlace);
    }
#endif
    struct Case {
        const char* what;
        std::function<void(XmlPlainNote&)> change;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"defaults", [](XmlPlainNote&) {}, {}},
        {"negative zero", [](XmlPlainNote& n) { n.SetZero(-0.0f); }, {"Zero"}},
        {"changed and back", [](XmlPlainNote& n) { n.SetGain(2.0f), n.SetGain(1.0f); }, {}},
        {"one of neighbours", [](XmlPlainNote& n) { n.SetSmall(8); }, {"Small"}},
        {"a flag", [](XmlPlainNote& n) { n.SetFlag(true); }, {"Flag"}},
        {"high bits only", [](XmlPlainNote& n) { n.SetBig((std::uint64_t{1} << 40) | (std::uint64_t{1} << 63)); },
         {"Big"}},
        {"a double", [](XmlPlainNote& n) { n.SetTime(0.25); }, {"Time"}},
        {"computed from a changed field", [](XmlPlainNote& n) { n.SetCount(4); }, {"Count", "Doubled"}},
        {"a text", [](XmlPlainNote& n) { n.SetLabel("y"); }, {"Label"}},
        {"a second base's field", [](XmlPlainNote& n) { n.SetMixed(5); }, {"Mixed"}},
    };
    for (const Case& c : cases) {
        XmlPlainNote note;
        note.SetName("N");
        c.change(note);
        std::vector<std::string> written;
        for (const auto& [key, value] : WrittenAttributes(&note)) {
            // A NaN default equals no value, so that field is always written.
            if (key != "SelkaName" && key != "SelkaType" && key != "Undefined")
                written.push_back(key);
        }
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_TRUE(Has(WrittenAttributes(&note), "Undefined")) << c.what;
    }
    // The general check says the same of -0.
    XmlPlainNote zero;
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(zero.GetTypeInfo());
    EXPECT_TRUE(Selka2Converter::IsDefaultValue(&zero, record, record.GetField("Zero")));
    zero.SetZero(-0.0f);
    EXPECT_FALSE(Selka2Converter::IsDefaultValue(&zero, record, record.GetField("Zero")));
}

TEST_F(Selka2XmlSerializerTest, ExtraAttributesTakeTheirSortedPlaceAndFieldsWin)
{
    QivTest::OwnedTree note(AddNode<XmlNote>(nullptr, "N"));
    note->GetExtraAttributes() = {{"Zz", "last"}, {"Level", "from extra"}, {"Aa", "first"}, {"Aa", "dropped"}};
    EXPECT_EQ(WrittenAttributes(note.get()), (Attributes{{"SelkaName", "N"},
                                                         {"Aa", "first"},
                                                         {"Fragile", "0"},
                                                         {"Label", "untitled"},
                                                         {"Level", "1"},
                                                         {"Zz", "last"},
                                                         {"SelkaType", "QivTest.XmlNote"}}));
}

TEST_F(Selka2XmlSerializerTest, ReferencesLeadBackPastSameNamedSiblings)
{
    QivTest::OwnedTree root(AddNode(nullptr, "Root"));
    auto* first = AddNode<XmlNote>(root.get(), "Twin");
    auto* second = AddNode<XmlNote>(root.get(), "Twin");
    auto* inner = AddNode<XmlNote>(second, "Inner");
    first->SetLink(inner);
    second->SetLink(first);
    EXPECT_EQ(Selka2Converter::GetReferencePathText(inner), "/Root/Twin:1/Inner");
    EXPECT_EQ(Selka2Converter::GetReferencePathText(first), "/Root/Twin");
    EXPECT_EQ(FindObjectByUniquePath(root.get(), Selka2Converter::GetReferencePathText(inner)), inner);
    EXPECT_EQ(FindObjectByUniquePath(root.get(), Selka2Converter::GetReferencePathText(second)), second);
    EXPECT_TRUE(QivTest::XmlRoundTrip(root.get()));

    // A root named "/" would give paths beginning with "//".
    QivTest::OwnedTree slashRoot(AddNode(nullptr, "/"));
    auto* target = AddNode<XmlNote>(slashRoot.get(), "A");
    ASSERT_EQ(target->GetPath(), "//A");
    EXPECT_EQ(Selka2Converter::GetReferencePathText(target), "/A");
}

TEST_F(Selka2XmlSerializerTest, FailingFieldIsReportedAndListed)
{
    XmlNote note;
    note.SetName("Note");
    note.breakFragile = true;
    Selka2XmlSerializer writer(&manager_);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(writer.Serialize(PathOf("fragile.xml"), &note));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EXCEPTION:QivNodeXmlDeserializer::SetProperty fragile field\n");
    ASSERT_EQ(writer.GetFieldErrors().size(), 1u);
    EXPECT_EQ(writer.GetFieldErrors()[0].key, "Fragile");
    EXPECT_EQ(writer.GetFieldErrors()[0].objectPath, "/Note");
    EXPECT_EQ(QivTest::ReadFileBytes(PathOf("fragile.xml")).find("Fragile"), std::string::npos);

    note.breakFragile = false;
    ASSERT_TRUE(writer.Serialize(PathOf("fragile.xml"), &note));
    EXPECT_TRUE(writer.GetFieldErrors().empty());
}

TEST_F(Selka2XmlSerializerTest, ProgressCountsEveryObjectAndCancelWritesNothing)
{
    QivTest::OwnedTree root = MakeFixtureTree();
    const int total = 7;
    const std::string path = PathOf("kept.xml");
    std::ofstream(path) << "old";

    for (bool cancelAtLast : {false, true}) {
        SCOPED_TRACE(cancelAtLast);
        std::vector<std::pair<int, int>> calls;
        auto* writer = new Selka2XmlSerializer(&manager_);
        writer->SetProgressHandler([&](const int& done, const int& all, bool& cancel) {
            calls.emplace_back(done, all);
            cancel = cancelAtLast && done == all;
        });
        const std::string target = cancelAtLast ? path : PathOf("done.xml");
        EXPECT_EQ(writer->Serialize(target, root.get()), !cancelAtLast);
        writer->Release();
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(total - 1));
        EXPECT_EQ(calls.front(), std::make_pair(2, total));
        EXPECT_EQ(calls.back(), std::make_pair(total, total));
    }
    EXPECT_EQ(QivTest::ReadFileBytes(path), "old");

    Selka2XmlSerializer writer(&manager_);
    EXPECT_FALSE(writer.Serialize(PathOf("missing/folder/x.xml"), root.get()));
    EXPECT_FALSE(writer.Serialize(PathOf("null.xml"), nullptr));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(PathOf("null.xml"))));
}

} // namespace

// Floating texts are remembered by their values: more values than are
// remembered, and the same writer again with other values, must each still
// give the value's own text.
TEST_F(Selka2XmlSerializerTest, FloatingFieldsGiveEachValueItsOwnText)
{
    constexpr int kObjects = 5000;
    QivTest::OwnedTree root(AddNode<FixtureObject>(nullptr, "Project"));
    std::vector<FixtureObject*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(AddNode<FixtureObject>(root.get(), QivTest::Numbered("N", i)));
    auto attributeOf = [](const std::string& line, const std::string& name) {
        const std::size_t start = line.find(" " + name + "=\"");
        if (start == std::string::npos)
            return std::string("(missing)");
        const std::size_t from = start + name.size() + 3;
        return line.substr(from, line.find('"', from) - from);
    };
    Selka2XmlSerializer writer(&manager_);
    for (const double shift : {0.0, 0.001}) {
        for (int i = 0; i < kObjects; ++i) {
            objects[i]->SetFloat(static_cast<float>(i) * 0.37f - 900.0f + static_cast<float>(shift));
            objects[i]->SetDouble(i % 2 ? -0.0 : static_cast<double>(i) / 7.0 + shift);
        }
        ASSERT_TRUE(writer.Serialize(PathOf("floats.xml"), root.get()));
        std::ifstream file(PathOf("floats.xml"));
        std::string line;
        int checked = 0;
        while (std::getline(file, line)) {
            const std::string name = attributeOf(line, "SelkaName");
            if (name.size() < 2 || name[0] != 'N')
                continue;
            const FixtureObject& object = *objects[std::stoi(name.substr(1))];
            ASSERT_EQ(attributeOf(line, "Float"), FloatToString(object.GetFloat(), 7)) << name;
            ASSERT_EQ(attributeOf(line, "Double"), DoubleToString(object.GetDouble(), 15)) << name;
            ++checked;
        }
        EXPECT_EQ(checked, kObjects);
    }
}

// A large tree is written in pieces on several threads: the file, the
// failing fields in file order and the progress calls must be what one
// thread gives, at every depth where a piece may end.
TEST_F(Selka2XmlSerializerTest, LargeTreesWriteTheSameOnEveryThreadCount)
{
    LargeTree tree = MakeLargeTree();
    QivTest::OwnedTree& root = tree.root;

    auto write = [&](unsigned threads, const std::string& name, std::vector<Selka2XmlFieldError>& errors) {
        Selka2XmlSerializer writer(&manager_);
        writer.SetThreads(threads);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(writer.Serialize(PathOf(name), root.get()));
        testing::internal::GetCapturedStderr();
        errors = writer.GetFieldErrors();
        return QivTest::ReadFileBytes(PathOf(name));
    };
    std::vector<Selka2XmlFieldError> oneErrors;
    const std::string one = write(1, "one.xml", oneErrors);
    ASSERT_EQ(oneErrors.size(), static_cast<std::size_t>(tree.fragile));
    for (unsigned threads : {2u, 5u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<Selka2XmlFieldError> errors;
        EXPECT_EQ(write(threads, "many.xml", errors), one);
        ASSERT_EQ(errors.size(), oneErrors.size());
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].objectPath, oneErrors[i].objectPath);
    }
    for (XmlNote* note : tree.notes)
        note->breakFragile = false;
    EXPECT_TRUE(QivTest::XmlRoundTrip(root.get()));

    // Progress comes on the caller's thread, one call per object in order;
    // cancelling half-way leaves the file before it.
    const std::string path = PathOf("kept.xml");
    std::ofstream(path) << "old";
    Selka2XmlSerializer writer(&manager_);
    writer.SetThreads(4);
    const std::thread::id caller = std::this_thread::get_id();
    int expected = 2;
    int total = 0;
    writer.SetProgressHandler([&](const int& done, const int& all, bool& cancel) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(done, expected++);
        total = all;
        cancel = done == all / 2;
    });
    EXPECT_FALSE(writer.Serialize(path, root.get()));
    EXPECT_EQ(expected - 1, total / 2);
    EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
}

// A disk that fills up part way, or only fails the sync at the end, fails the
// save with the system's reason on every thread count: the old file stays.
TEST_F(Selka2XmlSerializerTest, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
    LargeTree tree = MakeLargeTree(false);
    const std::string path = PathOf("kept.xml");
    struct Case {
        long long afterBytes;
        bool atSync;
    };
    for (const Case c : {Case{0, false}, Case{150000, false}, Case{0, true}}) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(c.afterBytes) + (c.atSync ? " at the sync, " : ", ") + std::to_string(threads));
            std::ofstream(path) << "old";
            Qivx::Platform::SetWriteFaultForTests({"kept.xml", ENOSPC, c.afterBytes, c.atSync});
            Selka2XmlSerializer writer(&manager_);
            writer.SetThreads(threads);
            EXPECT_FALSE(writer.Serialize(path, tree.root.get()));
            Qivx::Platform::ClearWriteFaultForTests();
            EXPECT_EQ(writer.GetError(), "No space left on device");
            EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
            ASSERT_TRUE(writer.Serialize(path, tree.root.get()));
            EXPECT_TRUE(writer.GetError().empty());
        }
    }
}

// A getter that throws what no field error covers ends the save on every
// thread count, wherever the object lies: the caller gets the exception, the
// old file stays, and the writing that follows is whole.
TEST_F(Selka2XmlSerializerTest, GetterFailureReachesTheCallerAndKeepsTheOldFile)
{
    LargeTree tree = MakeLargeTree(false);
    const std::string whole = WrittenOnOneThread(tree.root.get());
    ASSERT_FALSE(whole.empty());

    const std::string path = PathOf("kept.xml");
    for (unsigned threads : {1u, 3u, 0u}) {
        for (std::size_t at : {std::size_t{0}, tree.notes.size() / 2, tree.notes.size() - 1}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, note " << at);
            std::ofstream(path) << "old";
            Selka2XmlSerializer writer(&manager_);
            writer.SetThreads(threads);
            tree.notes[at]->crashFragile = true;
            EXPECT_THROW(writer.Serialize(path, tree.root.get()), std::runtime_error);
            tree.notes[at]->crashFragile = false;
            EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
            ASSERT_TRUE(writer.Serialize(path, tree.root.get()));
            EXPECT_EQ(QivTest::ReadFileBytes(path), whole);
        }
    }
}

// An object deeper than the readers go refuses the save on every thread
// count, naming it, and the old file stays; one level less is written.
TEST_F(Selka2XmlSerializerTest, AnObjectTooDeepToReadAgainFailsTheSaveAndKeepsTheOldFile)
{
    LargeTree tree = MakeLargeTree(false);
    // The top object is the file's third element, at level 1.
    const int most = Qivx::Selka::XmlDocument::kMaxDepth - 2;
    Selka2Object* deepest = tree.root.get();
    for (int level = 2; level <= most; ++level)
        deepest = AddNode<FixtureObject>(deepest, "Deep" + std::to_string(level));
    const std::string path = PathOf("kept.xml");
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        Selka2XmlSerializer writer(&manager_);
        writer.SetThreads(threads);
        ASSERT_TRUE(writer.Serialize(path, tree.root.get())) << writer.GetError();
        Qivx::Selka::XmlDocument read;
        EXPECT_EQ(read.Parse(path), 0) << read.GetError();
    }
    AddNode<FixtureObject>(deepest, "TooDeep");
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        std::ofstream(path) << "old";
        Selka2XmlSerializer writer(&manager_);
        writer.SetThreads(threads);
        EXPECT_FALSE(writer.Serialize(path, tree.root.get()));
        EXPECT_EQ(writer.GetError(), "\"TooDeep\" lies " + std::to_string(most + 1) + " levels deep in \"Project\", " +
                                         "more than the " + std::to_string(most) +
                                         " levels that can be read again; move or delete some of its folders");
        EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
    }
}

// A control character that XML 1.0 cannot hold, not even as a character
// reference, would make the file unreadable: the save fails naming the
// object and the field, and the old file stays. (Tab, line feed and carriage
// return are written as references and read back: see the fixture tree.)
TEST_F(Selka2XmlSerializerTest, ControlCharactersFailTheSaveNamingTheObjectAndField)
{
    LargeTree tree = MakeLargeTree(false);
    XmlNote* note = tree.notes[tree.notes.size() / 2];
    const std::string name = note->GetName();
    struct Case {
        const char* key;
        std::function<void(const char*)> set;
    };
    const Case cases[] = {
        {"SelkaName", [&](const char* text) { note->SetName(name + text); }},
        {"Comment", [&](const char* text) { note->SetComment(text); }},
        {"Extra", [&](const char* text) { note->GetExtraAttributes() = {{"Extra", text}}; }},
    };
    const std::string path = PathOf("kept.xml");
    for (const Case& c : cases) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << c.key << ", " << threads << " threads");
            std::ofstream(path) << "old";
            Selka2XmlSerializer writer(&manager_);
            writer.SetThreads(threads);
            c.set("bell\x07here");
            std::string shown = note->GetPath();
            std::replace(shown.begin(), shown.end(), '\x07', '?');
            EXPECT_FALSE(writer.Serialize(path, tree.root.get()));
            EXPECT_EQ(writer.GetError(), "the field \"" + std::string(c.key) + "\" of the object \"" + shown +
                                             "\" holds a control character, which an XML file cannot hold");
            EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
            c.set("");
            ASSERT_TRUE(writer.Serialize(path, tree.root.get())) << writer.GetError();
        }
    }
}

// Writers on several threads at once each write their whole file, whether
// they get the threads and memory that saves keep or their own.
TEST_F(Selka2XmlSerializerTest, WritersOnSeveralThreadsAtOnceEachWriteTheirWholeFile)
{
    LargeTree tree = MakeLargeTree(false);
    const std::string whole = WrittenOnOneThread(tree.root.get());
    ASSERT_FALSE(whole.empty());

    std::atomic<int> wrong{0};
    std::vector<std::thread> savers;
    for (int saver = 0; saver < 3; ++saver) {
        savers.emplace_back([&, saver] {
            Selka2XmlSerializer writer(&manager_);
            const std::string path = PathOf("saver" + std::to_string(saver) + ".xml");
            for (int run = 0; run < 4; ++run) {
                if (!writer.Serialize(path, tree.root.get()) || QivTest::ReadFileBytes(path) != whole)
                    ++wrong;
            }
        });
    }
    for (std::thread& saver : savers)
        saver.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

class LateNote : public Selka2Object {
    QIV_SELKA_OBJECT(LateNote, "QivTest.LateNote")
public:
    const int& GetFirst() const { return first; }
    void SetFirst(int value) { first = value; }
    const int& GetSecond() const { return second; }
    void SetSecond(int value) { second = value; }
    int first = 1;
    int second = 2;
};

} // namespace

// What writers keep of a class from one file to the next follows the class's
// registration when it changes. The class stays registered once per
// program; each run adds a field of its own, so the test repeats.
TEST_F(Selka2XmlSerializerTest, FieldsAddedToAClassReachTheNextFile)
{
    using Qivx::Reflection::make_accessor_field;
    static LateNote prototype;
    static int run = 0;
    if (!Qivx::TypeInfoOf<LateNote>().IsClassRegistered()) {
        LateNote::GetStaticTypeInfo().RegisterPrototype(&prototype);
        Qivx::Reflection::FieldMap fields;
        fields.emplace("First",
                       make_accessor_field<LateNote>("First", &LateNote::GetFirst, &LateNote::SetFirst, true, {}));
        std::vector<Qivx::TypeInfo> bases{Qivx::TypeInfoOf<Selka2Object>()};
        std::vector<Qivx::Attribute*> attributes;
        Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<LateNote>(), LateNote::kTypeName, fields, bases, attributes,
                                    false);
    }
    const std::string added = "Second" + std::to_string(++run);

    LateNote note;
    note.SetName("Late");
    EXPECT_TRUE(Has(WrittenAttributes(&note), "First"));
    EXPECT_FALSE(Has(WrittenAttributes(&note), added));

    Qivx::Reflection::FieldMap more;
    more.emplace(added, make_accessor_field<LateNote>(added, &LateNote::GetSecond, &LateNote::SetSecond, true,
                                                       {}));
    ASSERT_TRUE(Qivx::AddClassFields(Qivx::TypeInfoOf<LateNote>(), more));
    const Attributes written = WrittenAttributes(&note);
    EXPECT_TRUE(Has(written, "First"));
    EXPECT_TRUE(Has(written, added));
}
