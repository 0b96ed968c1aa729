#include "project/KfProjectPaths.h"

#include <string>

#include <gtest/gtest.h>

#include "model/KfOoProject.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfProjectPaths, FormsEveryFileOfTheProjectFolder)
{
    const std::string project = "/P/Game.ksfgproject";
    EXPECT_EQ(GetGlobalsFilePath(project), "/P/Game.ksfgglobal");
    EXPECT_EQ(GetMaterialInfoFilePath(project), "/P/Game.materialinfo");
    EXPECT_EQ(GetBookmarksFilePath(project), "/P/Game.bookmarks");
    EXPECT_EQ(GetIRReverbProjectPath(project), "/P/IRReverb/IRReverb.irproj");
    EXPECT_EQ(GetCacheFolderPath(project), "/P/Game_Cache");
    EXPECT_EQ(GetBackupFolderPath(project), "/P/Game_Backup");
    EXPECT_EQ(GetUserSettingsFilePath(project, "alice"), "/P/Game_alice.user_settings");
    EXPECT_EQ(GetSoundProgramBankFilePath(project, "Piano"), "/P/SoundInstrumentsFolder/Piano/Piano.spb");
    // Only the last extension goes.
    EXPECT_EQ(GetGlobalsFilePath("/P/My.Game.ksfgproject"), "/P/My.Game.ksfgglobal");
}

TEST(KfProjectPaths, PresetFolderNeedsAProject)
{
    EXPECT_EQ(GetPresetFolderPath(nullptr), "");
    KfOoProjectV2 project;
    project.SetProjectFilePath("/P/Game.ksfgproject");
    EXPECT_EQ(GetPresetFolderPath(&project), "/P/Preset/");
}

TEST(KfProjectPaths, LipSyncNameCutsAtTheLastDotAnywhere)
{
    EXPECT_EQ(GetLipSyncJsonFileName("voice.take2.wav"), "voice.take2_lips.json");
    EXPECT_EQ(GetLipSyncJsonFileName("voice"), "voice_lips.json");
    EXPECT_EQ(GetLipSyncJsonFileName("dir.v1/voice"), "dir_lips.json");
}

TEST(KfProjectPaths, NamesThatWouldLeaveTheirFolderAreRefused)
{
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"BGM", true},      {"Voice Lines", true}, {"a.b", true},       {"", false},       {"a/b", false},
        {"a\\b", false},    {"C:", false},         {".", false},        {"..", false},     {"../x", false},
        {std::string("a\0b", 3), false}, {"Ba\x01" "d", false}, {"tab\there", false}, {"\x1f", false},
        {"caf\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFileObjectName(c.name), c.valid) << c.name;
        EXPECT_EQ(DescribeFileObjectNameProblem("work unit", c.name).empty(), c.valid) << c.name;
    }
    EXPECT_NE(DescribeFileObjectNameProblem("preset", "..").find("\"..\""), std::string::npos);
    EXPECT_EQ(DescribeFileObjectNameProblem("work unit", "Ba\x01" "d"),
              "The work unit name \"Ba?d\" holds a control character and cannot be used as a file name.");
}

} // namespace
