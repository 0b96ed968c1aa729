#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>

#include "app/CrashReport.h"
#include "app/KfApplication.h"
#include "app/KfApplicationLog.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// A function of this file's own, exported by no table, and never inlined, so
// that the stack trace can name it in an optimised build too.
[[gnu::noinline]] void CrashOnPurpose()
{
    Qivx::Zel2::QivKestoForge::CrashReport_Install();
    Qivx::Zel2::QivKestoForge::KfCore::WriteApplicationLog("before the crash", false);
    std::raise(SIGSEGV);
    // A store after the raise keeps it from being a tail call, so this frame
    // stays on the stack in an optimised build.
    static volatile int after = 0;
    after = after + 1;
}

using namespace Qivx::Zel2::QivKestoForge;
namespace fs = std::filesystem;

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override { QivTest::ClearTestHome(); }

    const fs::path root = CrashReport_GetRoot();
    const fs::path folder = CrashReport_GetFolder();
};

TEST_F(CrashReportTest, ReportsGoIntoAFolderPerToolVersion)
{
    EXPECT_EQ(root, fs::path(QivTest::TestHome()) / "data/QIVTONE/Zel2/QivKestoForge/CrashReport");
    EXPECT_EQ(folder, root / "Ver_3_54_08");
    EXPECT_TRUE(std::regex_match(CrashReport_MakeFileName(".log"),
                                 std::regex(R"(crashreport_\d{4}_\d{2}_\d{2}_\d{6}\.log)")));
}

// Files written now are as old as the days that "today" lies ahead.
TEST_F(CrashReportTest, RemovesReportsOlderThanAWeek)
{
    // The day the files are made on, a second or more from either of its
    // ends, as a file's time may lag the clock a little: made again while
    // midnight is that near, so that every one is of that day.
    QDate made;
    do {
        fs::remove_all(root);
        made = QDateTime::currentDateTime().addSecs(-1).date();
        Touch(root / "loose.txt");
        Touch(folder / "crashreport_2020_01_01_000000.log");
        Touch(folder / "crashreport_2020_01_01_000000.backtrace");
        Touch(folder / "notes.txt");
        Touch(folder / "nested/crashreport_2020_01_01_000000.log");
    } while (QDateTime::currentDateTime().addSecs(1).date() != made);

    CrashReport_CleanOldDumps(made.addDays(7));
    EXPECT_TRUE(fs::exists(root / "loose.txt"));
    EXPECT_TRUE(fs::exists(folder / "crashreport_2020_01_01_000000.log"));

    CrashReport_CleanOldDumps(made.addDays(8));
    EXPECT_FALSE(fs::exists(root / "loose.txt"));
    EXPECT_FALSE(fs::exists(folder / "crashreport_2020_01_01_000000.log"));
    EXPECT_FALSE(fs::exists(folder / "crashreport_2020_01_01_000000.backtrace"));
    EXPECT_FALSE(fs::exists(folder / "nested/crashreport_2020_01_01_000000.log"));
    // Only reports are removed from the version folders.
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST_F(CrashReportTest, FaultWritesTheLogWithTheStackAndABacktrace)
{
    // The child must share this process's temporary folders: it is forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(CrashOnPurpose(), ::testing::KilledBySignal(SIGSEGV), "");

    std::string log;
    std::string backtrace;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".log")
            log = QivTest::ReadTextFile(entry.path().string());
        else if (entry.path().extension() == ".backtrace")
            backtrace = QivTest::ReadTextFile(entry.path().string());
    }
    EXPECT_NE(log.find("before the crash\n\nCrash!!\n\nExceptionAddress=0x"), std::string::npos) << log;
    EXPECT_NE(log.find("ExceptionCode=0xb,"), std::string::npos) << log;
    EXPECT_NE(log.find("=================== stack trace ===================\nframes : "), std::string::npos);
    // The frames name the functions that led to the fault.
    EXPECT_NE(log.find("CrashOnPurpose"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n0: .+ - 0x[0-9a-f]+\n)"))) << log;
    EXPECT_EQ(backtrace.rfind("SIGSEGV (11)", 0), 0u) << backtrace;
    EXPECT_NE(backtrace.find("CrashOnPurpose"), std::string::npos) << backtrace;
}

// A crash in a second whose report names an earlier crash already took
// leaves that report whole, its log and its backtrace alike. The names of
// the next ten minutes are taken, however long the crash takes to come.
TEST_F(CrashReportTest, AReportOfTheSameSecondIsLeftWhole)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    std::vector<fs::path> taken;
    for (int second = 0; second < 600; ++second)
        for (const char* extension : {".log", ".backtrace"}) {
            taken.push_back(folder / ("crashreport_" +
                                      start.addSecs(second).toString(QStringLiteral("yyyy_MM_dd_HHmmss")).toStdString() +
                                      extension));
            Touch(taken.back());
        }
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(CrashOnPurpose(), ::testing::KilledBySignal(SIGSEGV), "");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(QivTest::ReadTextFile(entry.path().string()), "x") << entry.path();
    }
    EXPECT_EQ(files, taken.size());
}

TEST(VersionNumberToStringTest, WritesThreeHexadecimalParts)
{
    EXPECT_EQ(VersionNumberToString(0x01330000), "Ver.1.33.0");
    EXPECT_EQ(VersionNumberToString(0x01440100), "Ver.1.44.1");
    EXPECT_EQ(VersionNumberToString(0x010A10FF), "Ver.1.a.10");
    EXPECT_EQ(VersionNumberToString(0), "Ver.0.0.0");
}

} // namespace
