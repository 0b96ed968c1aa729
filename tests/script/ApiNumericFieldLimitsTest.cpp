#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/FieldValueUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiValues.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::ClassTypeInfo;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::ValueType;

// The limits of the integer types a field can have, as their values behave
// in files and scripts (long and unsigned long are 32 bits wide).
bool IntegerLimits(ValueType type, long double& lowest, long double& highest)
{
    switch (type) {
    case ValueType::Short: lowest = -32768.0L, highest = 32767.0L; return true;
    case ValueType::UShort: lowest = 0, highest = 65535.0L; return true;
    case ValueType::Int:
    case ValueType::Long: lowest = -2147483648.0L, highest = 2147483647.0L; return true;
    case ValueType::UInt:
    case ValueType::ULong: lowest = 0, highest = 4294967295.0L; return true;
    case ValueType::Int64: lowest = -9223372036854775808.0L, highest = 9223372036854775807.0L; return true;
    case ValueType::UInt64: lowest = 0, highest = 18446744073709551615.0L; return true;
    default: return false;
    }
}

// Around each type's limits and far beyond them, as a script writes them.
const char* const kValues[] = {
    "-9223372036854775813", "-9223372036854775808", "-4294967301", "-2147483649", "-2147483648", "-65541",
    "-32769",               "-32768",               "-1",          "0",           "5",           "32767",
    "32768",                "60000",                "60001",       "65535",       "65536",       "65541",
    "70000",                "2147483647",           "2147483648",  "2147483653",  "4294967295",  "4294967296",
    "4294967301",           "9223372036854775807",  "9223372036854775808",         "18446744073709551615",
    "18446744073709551616", "18446744073709551621", "100000000000000000000000",
};

struct IntegerField {
    std::string key;
    long double lowest = 0;
    long double highest = 0;
    bool saved = false;
};

std::vector<IntegerField> IntegerFields(const ClassTypeInfo& classRecord)
{
    std::vector<IntegerField> fields;
    for (const std::string& key : classRecord.GetFieldNames(true)) {
        bool found = false;
        const Qivx::Reflection::Field& field = classRecord.FindField(key, found);
        IntegerField entry{key};
        if (found && IntegerLimits(Qivx::Selka::GetValueType(field.GetTypeInfo()), entry.lowest, entry.highest)) {
            entry.saved = field.IsSerialized();
            fields.push_back(entry);
        }
    }
    return fields;
}

template <class Visit>
void ForEachObject(Selka2Object* root, Visit&& visit)
{
    std::vector<Selka2Object*> pending{root};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        visit(object);
        for (Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            pending.push_back(child);
    }
}

std::string ValueText(Selka2Object* object, const std::string& key)
{
    const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
    return FieldValueUtility::GetFieldValue(object, classRecord, key).ToString();
}

// A copy of the sample project loaded with every work unit, into a manager
// of its own whose log lines are kept.
class SampleProject {
public:
    explicit SampleProject(const std::string& directory)
    {
        manager.Initialize();
        manager.SetLogSink([this](int, const std::string& text) { logs.push_back(text); });
        KfProjectReader reader(&manager);
        root = reader.LoadProject(directory + "/SampleGame.ksfgproject");
        if (root != nullptr)
            loaded = KfWorkUnitUtility(&manager, {}, {})
                         .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
    }
    ~SampleProject()
    {
        manager.SetLogSink({});
        manager.Shutdown();
    }
    KfCoreManager manager;
    std::vector<std::string> logs;
    KfOoKestoForgeV2Root* root = nullptr;
    bool loaded = false;
};

::testing::AssertionResult CopySample(const std::string& directory)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string sample = std::string(fixtures ? fixtures : "tests/fixtures") + "/../../examples/SampleGame";
    std::stringstream copyLog;
    if (Qivx::SprockQt::FileUtility::CopyDirectory(sample, directory, copyLog))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << copyLog.str();
}

// Writes every file, whichever the edits marked.
bool SaveEveryFile(KfCoreManager& manager, Selka2Object* root)
{
    ForEachObject(root, [](Selka2Object* object) {
        if (auto* file = dynamic_cast<IKfOoFileInfo*>(object))
            file->SetIsEdited(true);
    });
    return KfProjectWriter(&manager, {}, {}).SaveProject();
}

// One object of each class the sample holds, depth first.
std::vector<Selka2Object*> OneOfEachClass(Selka2Object* root)
{
    std::vector<Selka2Object*> found;
    std::set<std::string> classes;
    ForEachObject(root, [&](Selka2Object* object) {
        if (classes.insert(GetClassTypeInfo(object->GetTypeInfo()).GetName()).second)
            found.push_back(object);
    });
    return found;
}

// Every integer field that a script may set, of one object of each class of
// the sample, given numbers around each type's limits and far beyond them:
// a number is refused, with the range check's message when its field's type
// cannot hold it, or kept exactly; what is kept is read back so after a
// save and a fresh load.
TEST(ApiNumericFieldLimits, ANumberIsRefusedOrKeptExactlyAndReadBackSoAfterASave)
{
    QivTest::InitializeMetaOnce();
    QTemporaryDir folder;
    const std::string directory = folder.path().toStdString() + "/SampleGame";
    ASSERT_TRUE(CopySample(directory));

    std::map<std::pair<std::string, std::string>, std::string> kept; // (path, field) -> text
    {
        SampleProject project(directory);
        ASSERT_TRUE(project.loaded);
        KfCoreManager& manager = project.manager;
        std::vector<std::string>& logs = project.logs;
        std::size_t checked = 0;
        for (Selka2Object* object : OneOfEachClass(project.root)) {
            const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
            for (const IntegerField& field : IntegerFields(classRecord)) {
                const std::string& key = field.key;
                // Fields a script cannot set at all are not the point here.
                const std::string current = ValueText(object, key);
                if (!KfApi::SetValue(nullptr, manager, object, key, current))
                    continue;
                for (const char* value : kValues) {
                    SCOPED_TRACE(object->GetPath() + " " + key + " = " + value);
                    const std::string before = ValueText(object, key);
                    logs.clear();
                    const bool set = KfApi::SetValue(nullptr, manager, object, key, value);
                    const long double number = std::stold(value);
                    if (number < field.lowest || number > field.highest) {
                        EXPECT_FALSE(set) << "now " << ValueText(object, key);
                        // A field with an editor's range says why (some
                        // classes check theirs in their own words).
                        if (GetFieldValueKind(classRecord, key) == FieldValueKindInteger) {
                            EXPECT_FALSE(logs.empty());
                        }
                    }
                    if (key == "MultiplePlaybackProhibitionTime" && number > 60000) {
                        EXPECT_FALSE(set);
                        EXPECT_NE(std::string(logs.empty() ? "" : logs.back()).find("ERR#Value Range is over."),
                                  std::string::npos)
                            << ::testing::PrintToString(logs);
                    }
                    if (set)
                        EXPECT_EQ(std::stold(ValueText(object, key)), number);
                    else
                        EXPECT_EQ(ValueText(object, key), before);
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 20u);
        // What the fields hold in the end, after any field's effect on another.
        for (Selka2Object* object : OneOfEachClass(project.root)) {
            const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
            for (const IntegerField& field : IntegerFields(classRecord))
                if (field.saved) // (some fields are read from files but never written)
                    kept[{object->GetPath(), field.key}] = ValueText(object, field.key);
        }
        EXPECT_GT(kept.size(), 20u);
        ASSERT_TRUE(SaveEveryFile(manager, project.root));
    }

    SampleProject project(directory);
    ASSERT_TRUE(project.loaded);
    for (const auto& [where, text] : kept) {
        Selka2Object* object = Qivx::Selka::FindObjectByPath(project.root, where.first);
        ASSERT_NE(object, nullptr) << where.first;
        EXPECT_EQ(ValueText(object, where.second), text) << where.first << " " << where.second;
    }
}

} // namespace

namespace {

// The bits of a float or double field as a double's, for either width.
std::uint64_t FloatingBits(Selka2Object* object, const std::string& key)
{
    const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
    const Qivx::Selka::Selka2Variant value = FieldValueUtility::GetFieldValue(object, classRecord, key);
    double number = 0;
    if (value.GetKind() == Qivx::Selka::Selka2Variant::KindFloat)
        number = *static_cast<const float*>(value.ValuePtr());
    else
        number = *static_cast<const double*>(value.ValuePtr());
    return std::bit_cast<std::uint64_t>(number);
}

std::string ReadAll(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
        text += Qivx::SprockQt::FileUtility::ReadTextFile(path, "UTF-8");
    return text;
}

} // namespace

// A floating number a script sets is kept bit for bit, at the edges of what
// seven (a float) or fifteen (a double) digits tell apart too: the save
// writes the text that reads back as it, the next load gives it back. A
// number of other bits is a change (-0 over 0 and back), and the numbers no
// range holds (NaN, the infinities, one too large for a float) are refused
// naming the value and the range, never kept as another number.
TEST(ApiNumericFieldLimits, AFloatingNumberIsKeptBitForBitThroughASaveAndALoad)
{
    QivTest::InitializeMetaOnce();
    QTemporaryDir folder;
    const std::string directory = folder.path().toStdString() + "/SampleGame";
    ASSERT_TRUE(CopySample(directory));

    const float nextAfterTenth = std::nextafter(0.1f, 1.0f); // 0.100000008
    struct Case {
        const char* key;
        std::vector<const char*> texts; // set in turn
        double value;                   // what the field then holds, as a double
        const char* saved;              // its text in the file; null when left out at its default
    } cases[] = {
        {"Volume", {"0.100000008"}, nextAfterTenth, "0.10000001"},
        {"Volume", {"0.99999994"}, 0.99999994f, "0.99999994"},
        {"Volume", {"1.1754944e-38"}, std::numeric_limits<float>::min(), "1.1754944e-38"},
        {"Volume", {"1e-45"}, std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
        {"Volume", {"-0"}, -0.0, "-0"},
        {"Volume", {"0.1"}, 0.1f, "0.1"},
        {"Volume", {"0.5", "1"}, 1.0, nullptr},
        {"PanAngle", {"100.5"}, 100.5, "100.5"},
        {"PanAngle", {"-0"}, -0.0, "-0"},
        {"PanAngle", {"-0", "0"}, 0.0, nullptr},
        {"PlaybackRatio", {"0.30000000000000004"}, 0.1 + 0.2, "0.30000000000000004"},
        {"PlaybackRatio", {"1.0000000000000002"}, std::nextafter(1.0, 2.0), "1.0000000000000002"},
        {"PlaybackRatio", {"-0"}, -0.0, "-0"},
    };
    std::vector<std::string> paths;
    {
        SampleProject project(directory);
        ASSERT_TRUE(project.loaded);
        KfCoreManager& manager = project.manager;
        std::vector<std::string>& logs = project.logs;
        // A track or a cue of its own for each case: the playback rate is a
        // cue's (a double), the volume and pan angle any voice's (floats).
        std::vector<Selka2Object*> cues;
        std::vector<Selka2Object*> tracks;
        ForEachObject(project.root, [&](Selka2Object* object) {
            if (dynamic_cast<KfOoCueSynthCue*>(object))
                cues.push_back(object);
            if (dynamic_cast<KfOoCueSynthTrack*>(object))
                tracks.push_back(object);
        });
        for (const Case& c : cases) {
            std::vector<Selka2Object*>& from = std::string(c.key) == "PlaybackRatio" ? cues : tracks;
            ASSERT_FALSE(from.empty()) << c.key;
            Selka2Object* object = from.back();
            from.pop_back();
            for (const char* text : c.texts) {
                ASSERT_TRUE(KfApi::SetValue(nullptr, manager, object, c.key, text))
                    << object->GetPath() << " " << c.key << " = " << text << "\n"
                    << ::testing::PrintToString(logs);
            }
            EXPECT_EQ(FloatingBits(object, c.key), std::bit_cast<std::uint64_t>(c.value)) << c.key << " " << c.saved;
            paths.push_back(object->GetPath());
        }
        ASSERT_FALSE(cues.empty());
        // (A NaN's sign is not shown; a float too large, as the double it is.)
        for (const auto& [text, shown] : {std::pair{"nan", "nan"}, {"-nan", "nan"}, {"inf", "inf"}, {"-inf", "-inf"},
                                          {"1e39", "999999999999999939709166371603178586112.00000"}}) {
            logs.clear();
            Selka2Object* cue = cues.front();
            const std::uint64_t before = FloatingBits(cue, "Volume");
            EXPECT_FALSE(KfApi::SetValue(nullptr, manager, cue, "Volume", text)) << text;
            EXPECT_EQ(FloatingBits(cue, "Volume"), before) << text;
            ASSERT_FALSE(logs.empty()) << text;
            const std::string reason = "ERR#Value Range is over. \"" + cue->GetName() + "\" " + shown +
                                       " \"Volume\" (0.00000-5.00000)";
            EXPECT_EQ(logs.back(), reason);
        }
        ASSERT_TRUE(SaveEveryFile(manager, project.root));
    }

    const std::string units = ReadAll(Qivx::SprockQt::FileUtility::GetFiles(
        directory + "/WorkUnits", [](const std::string& path) { return path.ends_with(".ksfgunit"); }, true));
    SampleProject project(directory);
    ASSERT_TRUE(project.loaded);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Selka2Object* object = Qivx::Selka::FindObjectByPath(project.root, paths[i]);
        ASSERT_NE(object, nullptr) << paths[i];
        EXPECT_EQ(FloatingBits(object, c.key), std::bit_cast<std::uint64_t>(c.value)) << c.key << " " << c.saved;
        if (c.saved) {
            EXPECT_NE(units.find(std::string(" ") + c.key + "=\"" + c.saved + "\""), std::string::npos) << c.saved;
        }
    }
}
