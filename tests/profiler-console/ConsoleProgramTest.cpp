// The console profiler's run in process, where the log's start fails: the
// core refuses the folder, or the disk is full.
#include "platform/file/MappedFile.h"
#include "profiler-console/ConsoleOptions.h"
#include "profiler-console/ConsoleProgram.h"
#include "tests/support/OwnHome.h"
#include "tests/support/Patience.h"
#include "tests/support/fake_monitor/FakeMonitor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler::Console;
namespace fs = std::filesystem;

TEST(ConsoleProgramTest, ARefusedStartOfLoggingEndsWithMinusOne)
{
    const fs::path root = QivTest::OwnFolder("console-refused");
    const struct {
        const char* name;
        const char* logName;
        bool diskFull;
        std::vector<std::string> said;
    } cases[] = {
        {"a name the core refuses", "a/b", false, {"Failed start logging.\n"}},
        {"a full disk", "full", true, {"Failed start logging. ", "There is no disk space available.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMonitor monitor(FakeMonitor::Script{});
        ASSERT_NE(monitor.Port(), 0);
        std::ostringstream out;
        std::ostringstream err;
        ResetOptions();
        RedirectConsole(&out, &err);
        if (c.diskFull)
            Qivx::Platform::SetMappedFileFaultForTests({"logs.profv4", ENOSPC, 0});
        std::vector<std::string> arguments = {"QivKestoProfilerConsole", "-i", "127.0.0.1", "-p",
                                              std::to_string(monitor.Port()), "-r", root.string() + "/", "-n",
                                              c.logName};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        const int code = RunConsoleProgram(static_cast<int>(argv.size()), argv.data());
        Qivx::Platform::ClearMappedFileFaultForTests();
        RedirectConsole(nullptr, nullptr);
        ResetOptions();
        EXPECT_EQ(code, -1);
        for (const std::string& text : c.said)
            EXPECT_NE(err.str().find(text), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("Start Logging..."), std::string::npos) << out.str();
        EXPECT_TRUE(monitor.WaitForPeerClose(QivTest::kPatience)) << "the connection stays open";
    }
    EXPECT_FALSE(fs::exists(root / "full"));
    fs::remove_all(root);
}

} // namespace
