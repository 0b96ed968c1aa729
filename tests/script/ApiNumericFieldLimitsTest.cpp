#include <cstdint>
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

// A copy of the sample project loaded with every work unit.
class SampleProject {
public:
    SampleProject(KfCoreManager& manager, const std::string& directory)
    {
        KfProjectReader reader(&manager);
        root = reader.LoadProject(directory + "/SampleGame.ksfgproject");
        if (root != nullptr)
            loaded = KfWorkUnitUtility(&manager, {}, {})
                         .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
    }
    KfOoKestoForgeV2Root* root = nullptr;
    bool loaded = false;
};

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
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string sample = std::string(fixtures ? fixtures : "tests/fixtures") + "/../../examples/SampleGame";
    const std::string directory = folder.path().toStdString() + "/SampleGame";
    std::stringstream copyLog;
    ASSERT_TRUE(Qivx::SprockQt::FileUtility::CopyDirectory(sample, directory, copyLog)) << copyLog.str();

    std::map<std::pair<std::string, std::string>, std::string> kept; // (path, field) -> text
    {
        KfCoreManager manager;
        manager.Initialize();
        std::vector<std::string> logs;
        manager.SetLogSink([&logs](int, const std::string& text) { logs.push_back(text); });
        SampleProject project(manager, directory);
        ASSERT_TRUE(project.loaded);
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
        // Every file is written, whichever the edits marked.
        ForEachObject(project.root, [](Selka2Object* object) {
            if (auto* file = dynamic_cast<IKfOoFileInfo*>(object))
                file->SetIsEdited(true);
        });
        ASSERT_TRUE(KfProjectWriter(&manager, {}, {}).SaveProject());
        manager.SetLogSink({});
        manager.Shutdown();
    }

    KfCoreManager manager;
    manager.Initialize();
    SampleProject project(manager, directory);
    ASSERT_TRUE(project.loaded);
    for (const auto& [where, text] : kept) {
        Selka2Object* object = Qivx::Selka::FindObjectByPath(project.root, where.first);
        ASSERT_NE(object, nullptr) << where.first;
        EXPECT_EQ(ValueText(object, where.second), text) << where.first << " " << where.second;
    }
    manager.Shutdown();
}

} // namespace
