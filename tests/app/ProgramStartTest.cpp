#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "tests/app/AppTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

using QivTest::ProgramRun;

// The program with a home of its own, no display and no toolkit platform
// chosen.
class ProgramStartTest : public ::testing::Test {
protected:
    ProgramRun Start(const QStringList& arguments)
    {
        return QivTest::RunProgram(home.path().toStdString(), home.path().toStdString(), arguments);
    }

    fs::path SettingsFolder() const
    {
        return fs::path(home.path().toStdString()) / "data/QIVTONE/Zel2/QivKestoForge/Config_1_10_00";
    }

    QTemporaryDir home;
};

// An option without a project: the whole start-up runs, and the run ends
// failing at the project it lacks. Given nothing, or -h, the program prints
// its usage before the start-up.
const QStringList kWholeStart = {QStringLiteral("-nobuild")};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(ProgramStartTest, StartsWritesItsBannerAndExitsCleanly)
{
    const ProgramRun run = Start(kWholeStart);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Not found project path"), std::string::npos) << run.err;
    EXPECT_NE(run.log.find(": [CommandLine Mode]\nQIV Kesto Forge Ver.3.54.08\nbuilt on "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nKCF Ver.1.33.0\nKCB Ver.1.44.1\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nArguments : " QIV_PROGRAM_PATH ",-nobuild\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(": Application: Release end\n"), std::string::npos) << run.log;

    // Settings and usage settings are written at exit.
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForge.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForgePreview.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForgeListPane.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder().parent_path() / "Logging/QivKestoForgeQE_Logging_1_00_00.json"));
}

TEST_F(ProgramStartTest, EachRunStartsItsOwnLog)
{
    Start(kWholeStart);
    const ProgramRun second = Start(kWholeStart);
    EXPECT_EQ(Count(second.log, "[CommandLine Mode]"), 1u) << second.log;
    // The second run finds the settings of the first.
    EXPECT_NE(second.log.find("Load ToolConfig...\nFinish.\n"), std::string::npos) << second.log;
}

// Every run saves its settings at exit; a run that changed none leaves each
// file as the last run wrote it, time stamps included.
TEST_F(ProgramStartTest, ARunThatChangesNoSettingRewritesNoSettingsFile)
{
    Start(kWholeStart);
    const std::vector<fs::path> files{SettingsFolder() / "QivKestoForge.setting",
                                      SettingsFolder() / "QivKestoForgePreview.setting",
                                      SettingsFolder() / "QivKestoForgeListPane.setting",
                                      SettingsFolder() / "QivKestoForge_ScriptConfigs.json",
                                      SettingsFolder().parent_path() / "Logging/QivKestoForgeQE_Logging_1_00_00.json"};
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(100);
    for (const fs::path& file : files) {
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        fs::last_write_time(file, old);
    }
    const ProgramRun second = Start(kWholeStart);
    EXPECT_NE(second.log.find("Application Finalize: SaveApplicationSettings"), std::string::npos) << second.log;
    for (const fs::path& file : files)
        EXPECT_TRUE(fs::last_write_time(file) == old) << file;
}

TEST_F(ProgramStartTest, UnknownArgumentFailsWithAnErrorLine)
{
    const ProgramRun run = Start({QStringLiteral("-build")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("[Error]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-build"), std::string::npos) << run.err;
}

} // namespace
