#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/CommandlineWindow.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using KfCore::KfSendLogsEventArgs;

struct PrintedLog {
    std::string out;
    std::string err;
};

class CommandlineWindowTest : public ::testing::Test {
protected:
    void SetUp() override { manager.Initialize(); }
    void TearDown() override { manager.Shutdown(); }

    PrintedLog Print(int level, const std::string& text)
    {
        CommandlineWindow window(&manager, "/start");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        manager.SendLogs(nullptr, level, text);
        PrintedLog printed;
        printed.out = testing::internal::GetCapturedStdout();
        printed.err = testing::internal::GetCapturedStderr();
        return printed;
    }

    KfCore::KfCoreManager manager;
};

const std::string kTime = R"(\d{2}:\d{2}:\d{2}\.\d{3} : )";

TEST_F(CommandlineWindowTest, WarningGoesToStandardOutputInYellowWithIndentedContinuation)
{
    const PrintedLog printed = Print(3, "first\nsecond");
    EXPECT_TRUE(printed.err.empty());
    const std::regex expected("\x1b\\[33m" + kTime + "\x1b\\[0m\x1b\\[103m\x1b\\[1m\x1b\\[30m\\[Warning\\]\x1b\\[0m"
                              "\x1b\\[33mfirst\n {15}second\x1b\\[0m\n");
    EXPECT_TRUE(std::regex_match(printed.out, expected)) << printed.out;
}

TEST_F(CommandlineWindowTest, ErrorGoesToStandardErrorInRed)
{
    const PrintedLog printed = Print(4, "broken\nfile");
    EXPECT_TRUE(printed.out.empty());
    const std::regex expected("\x1b\\[91m" + kTime + "\x1b\\[0m\x1b\\[1m\x1b\\[41m\\[Error\\]\x1b\\[0m"
                              "\x1b\\[91mbroken\n {15}file\x1b\\[0m\n");
    EXPECT_TRUE(std::regex_match(printed.err, expected)) << printed.err;
}

TEST_F(CommandlineWindowTest, OtherLevelsPrintPlainAndLevelTwoNotAtAll)
{
    const PrintedLog plain = Print(0, "a\nb");
    EXPECT_TRUE(std::regex_match(plain.out, std::regex(kTime + "a\nb\n"))) << plain.out;
    EXPECT_TRUE(plain.err.empty());

    const PrintedLog quiet = Print(2, "quiet");
    EXPECT_TRUE(quiet.out.empty());
    EXPECT_TRUE(quiet.err.empty());

    const PrintedLog empty = Print(4, "");
    EXPECT_TRUE(empty.err.empty());
}

TEST_F(CommandlineWindowTest, PlainLocaleConsolePrintsUtf8)
{
    // Build machines and containers run in the C locale or a UTF-8 one.
    CommandlineWindow window(&manager, "/start");
    EXPECT_TRUE(window.IsUtf8Console());
    const PrintedLog printed = Print(0, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_NE(printed.out.find("\xe6\x97\xa5\xe6\x9c\xac"), std::string::npos);
}

} // namespace
