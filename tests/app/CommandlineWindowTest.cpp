#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "app/CommandlineWindow.h"
#include "build/orchestration/BuildManager.h"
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

// Both streams write into one file, as a redirected run's do; the standard
// output's text reaches it only when flushed.
struct SharedFile {
    std::string text;
    int outFlushes = 0;
};

class HeldBuffer : public std::stringbuf {
public:
    HeldBuffer(SharedFile& file, bool holds) : file_(file), holds_(holds) {}

protected:
    int sync() override
    {
        if (holds_)
            ++file_.outFlushes;
        file_.text += str();
        str({});
        return 0;
    }
    int_type overflow(int_type c) override
    {
        const int_type result = std::stringbuf::overflow(c);
        if (!holds_)
            sync();
        return result;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::streamsize written = std::stringbuf::xsputn(s, n);
        if (!holds_)
            sync();
        return written;
    }

private:
    SharedFile& file_;
    bool holds_;
};

TEST(ConsoleLogLine, HeldLinesWaitForAFlushAndWarningsAndErrorsGoAtOnceInOrder)
{
    struct Case {
        const char* name;
        bool hold;
        int level;
        bool infoInFileAtOnce;
    };
    const Case cases[] = {
        {"info held", true, 0, false},
        {"info not held", false, 0, true},
        {"warning after a held line", true, 3, true},
        {"error after a held line", true, 4, true},
    };
    for (const Case& c : cases) {
        SharedFile file;
        HeldBuffer outBuffer(file, true);
        HeldBuffer errBuffer(file, false);
        std::ostream out(&outBuffer);
        std::ostream err(&errBuffer);
        PrintConsoleLogLine(out, err, 0, "first", true, c.hold);
        if (c.level != 0)
            PrintConsoleLogLine(out, err, c.level, "second", true, c.hold);
        EXPECT_EQ(file.text.find("first") != std::string::npos, c.infoInFileAtOnce) << c.name << ": " << file.text;
        if (c.level != 0) {
            // The held line before the warning or error comes first.
            EXPECT_LT(file.text.find("first"), file.text.find("second")) << c.name << ": " << file.text;
        }
        out.flush();
        EXPECT_NE(file.text.find("first"), std::string::npos) << c.name;
    }
}

TEST_F(CommandlineWindowTest, ABuildHoldsItsInformationLinesUntilItEnds)
{
    CommandlineWindow window(&manager, "/start");
    SharedFile file;
    HeldBuffer outBuffer(file, true);
    HeldBuffer errBuffer(file, false);
    std::streambuf* const out = std::cout.rdbuf(&outBuffer);
    std::streambuf* const err = std::cerr.rdbuf(&errBuffer);
    manager.NotifyCommon(nullptr, KfView::BuildManager::kCommonBuildStarted);
    manager.SendLogs(nullptr, 0, "during");
    const std::string during = file.text;
    manager.NotifyCommon(nullptr, KfView::BuildManager::kCommonBuildEnded);
    const std::string ended = file.text;
    manager.SendLogs(nullptr, 0, "after");
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    EXPECT_EQ(during.find("during"), std::string::npos) << during;
    EXPECT_NE(ended.find("during"), std::string::npos) << ended;
    EXPECT_NE(file.text.find("after"), std::string::npos) << "not held outside a build: " << file.text;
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
