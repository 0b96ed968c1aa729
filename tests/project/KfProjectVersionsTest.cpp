#include "project/KfProjectVersions.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::ProjectTestContext;

TEST(KfProjectVersions, ComparesTheDigitsAsOneNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {"Ver.1.7.0", "Ver.1.06.00", 0, -1},  // 170 against 10600
        {"Ver.1.06.00", "1.06.00", 0, 0},
        {"Ver.3.54.08", "Ver.2.27.01", 0, 1},
        {"", "0.00.00", 0, 0},
        {"", "Ver.2.27.01", 0, -1},
        {"1.02.03", "1.02.09", 2, 0},
        {"2.00.00", "10.00.00", 1, -1},
        {"Ver.3.54.08", "Ver.1.00.00", 1, 0},  // "Ver." leaves its first "." first
        // Digits beyond the number's range stay above every version and never wrap.
        {"Ver.99999.99999.99999", "Ver.3.54.08", 0, 1},
        {"Ver.3.54.08", "1.2345678901.0", 0, -1},
        {"99999999999", "88888888888", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionStrings(c.a, c.b, c.mode), c.expected) << c.a << " / " << c.b << " mode " << c.mode;
}

template <class T>
std::unique_ptr<T> FileObject(const char* name, const char* v3, const char* vi, const char* format)
{
    auto object = std::make_unique<T>();
    object->SetName(name);
    object->SetVersionInfoV3(v3);
    object->SetVersionInfo(vi);
    object->SetFormatVersion(format);
    object->SetIsEdited(false);
    return object;
}

TEST(KfProjectVersions, VersionGateGivesEachOutcomeWithItsLines)
{
    struct Case {
        const char* name;
        std::unique_ptr<Qivx::Selka::Selka2Object> object;
        int result;
        int level;
        std::size_t lines;
        const char* mentions;
        bool edited;
    };
    Case cases[] = {
        {"current project", FileObject<KfOoProjectV2>("P", "Ver.3.54.08", "", "Ver.1.07.00"), 0, 0, 0, "", false},
        {"tool too old", FileObject<KfOoProjectV2>("P", "", "Ver.2.27.00", "Ver.1.07.00"), KfLoadFlagUnsupported,
         KfLogError, 2, "Version of loaded project Ver.2.27.00", false},
        {"oldest tool", FileObject<KfOoProjectV2>("P", "", "Ver.2.27.01", "Ver.1.07.00"), 0, 0, 0, "", false},
        {"no tool version", FileObject<KfOoProjectV2>("P", "", "", "Ver.1.07.00"), KfLoadFlagUnsupported, KfLogError,
         2, "Unknown", false},
        {"older globals", FileObject<KfOoGlobalFolder>("G", "Ver.3.50.00", "", "Ver.1.13.00"), KfLoadFlagOlderFormat,
         KfLogWarning, 3, "created with KestoForge Ver.3.50.00", true},
        {"newer globals", FileObject<KfOoGlobalFolder>("G", "Ver.3.60.00", "", "Ver.1.15.00"), KfLoadFlagNewerFormat,
         KfLogError, 6, "G is created with a newer version (Ver.3.60.00)", false},
        {"current work unit", FileObject<KfOoWorkUnit>("W", "Ver.3.54.08", "", "Ver.1.09.01"), 0, 0, 0, "", false},
        {"work-unit format in a project", FileObject<KfOoProjectV2>("P", "Ver.3.54.08", "", "Ver.1.09.01"),
         KfLoadFlagNewerFormat, KfLogError, 6, "Current format version Ver.1.07.00.", false},
        {"damaged format text", FileObject<KfOoProjectV2>("P", "Ver.3.54.08", "", "Ver.1.0700000000000.00"),
         KfLoadFlagUnsupported, KfLogError, 2, "unsupported", false},
        {"no file information", std::make_unique<KfOoCueSheet>(), 0, 0, 0, "", false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectTestContext context;
        KfProjectReader reader(&context.Core());
        EXPECT_EQ(reader.CheckFileVersion(c.object.get(), "/P/file"), c.result);
        EXPECT_EQ(reader.GetLoadFlags(), c.result);
        EXPECT_EQ(context.Lines().size(), c.lines) << context.Problems();
        std::string all;
        for (const auto& [level, text] : context.Lines()) {
            EXPECT_EQ(level, c.level) << text;
            all += text + "\n";
        }
        EXPECT_NE(all.find(c.mentions), std::string::npos) << all;
        if (c.lines > 0) {
            EXPECT_EQ(context.Lines().front().second, "[Reader] " + c.object->GetName());
        }
        if (auto* info = dynamic_cast<IKfOoFileInfo*>(c.object.get())) {
            EXPECT_EQ(info->GetIsEdited(), c.edited);
        }
        // Newer and unsupported files are kept from being saved over.
        EXPECT_EQ(context.Core().GetFileMarks().IsSaveRefused("/P/file"),
                  c.result == KfLoadFlagUnsupported || c.result == KfLoadFlagNewerFormat);
    }
}

TEST(KfProjectVersions, FlagsOfSeveralFilesAreCombined)
{
    ProjectTestContext context;
    KfProjectReader reader(&context.Core());
    auto tooOld = FileObject<KfOoProjectV2>("P", "", "Ver.2.00.00", "Ver.1.07.00");
    auto older = FileObject<KfOoMaterialInfoFile>("M", "Ver.3.54.08", "", "Ver.1.05.00");
    auto newer = FileObject<KfOoUserSettings>("U", "Ver.3.54.08", "", "Ver.1.05.00");
    auto current = FileObject<KfOoBookMarkFolder>("B", "Ver.3.54.08", "", "1.00.00");
    for (Qivx::Selka::Selka2Object* object : std::initializer_list<Qivx::Selka::Selka2Object*>{
             tooOld.get(), older.get(), newer.get(), current.get()})
        reader.CheckFileVersion(object);
    EXPECT_EQ(reader.GetLoadFlags(), 0x111);
}

} // namespace
