#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/app/AppTestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string log;
};

// The program with a home of its own, no display and no toolkit platform
// chosen.
class ProgramStartTest : public ::testing::Test {
protected:
    ProgramRun Start(const QStringList& arguments)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        for (const char* name : {"LSAN_OPTIONS", "UBSAN_OPTIONS", "ASAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(name))
                environment.insert(QLatin1String(name), qEnvironmentVariable(name));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(QIV_PROGRAM_PATH), arguments);
        ProgramRun run;
        if (!process.waitForFinished(60000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput().toStdString();
        run.err = process.readAllStandardError().toStdString();
        run.log = QivTest::ReadTextFile(home.path().toStdString() + "/Documents/QIVTONE/QivKestoForge/ApplicationLog.txt");
        return run;
    }

    fs::path SettingsFolder() const
    {
        return fs::path(home.path().toStdString()) / "data/QIVTONE/Zel2/QivKestoForge/Config_1_10_00";
    }

    QTemporaryDir home;
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(ProgramStartTest, StartsWritesItsBannerAndExitsCleanly)
{
    const ProgramRun run = Start({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find(": [CommandLine Mode]\nQIV Kesto Forge Ver.3.54.08\nbuilt on "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nKCF Ver.1.33.0\nKCB Ver.1.44.1\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("\nArguments : " QIV_PROGRAM_PATH "\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(": Application: Release end\n"), std::string::npos) << run.log;

    // Settings and usage settings are written at exit.
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForge.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForgePreview.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder() / "QivKestoForgeListPane.setting"));
    EXPECT_TRUE(fs::is_regular_file(SettingsFolder().parent_path() / "Logging/QivKestoForgeQE_Logging_1_00_00.json"));
}

TEST_F(ProgramStartTest, EachRunStartsItsOwnLog)
{
    Start({});
    const ProgramRun second = Start({});
    EXPECT_EQ(Count(second.log, "[CommandLine Mode]"), 1u) << second.log;
    // The second run finds the settings of the first.
    EXPECT_NE(second.log.find("Load ToolConfig...\nFinish.\n"), std::string::npos) << second.log;
}

TEST_F(ProgramStartTest, UnsupportedArgumentFailsWithAnErrorLine)
{
    const ProgramRun run = Start({QStringLiteral("-build")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("[Error]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-build"), std::string::npos) << run.err;
}

} // namespace
