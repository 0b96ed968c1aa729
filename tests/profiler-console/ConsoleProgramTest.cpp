// The console profiler's run in process, where the log's start fails (the
// core refuses the folder, or the disk is full) or the disk fills while it
// records.
#include "platform/file/MappedFile.h"
#include "profiler/core/LogPageFile.h"
#include "profiler-console/ConsoleOptions.h"
#include "profiler-console/ConsoleProgram.h"
#include "tests/support/OwnHome.h"
#include "tests/support/Patience.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/support/fake_monitor/FakeMonitor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler::Console;
namespace fs = std::filesystem;

// Records `monitor` into `root`/`logName` as the program run so does, its
// page file growing no further than `pageFileLimit` bytes when given (a
// full disk); its exit code.
int Record(const FakeMonitor& monitor, const fs::path& root, const char* logName, std::ostringstream& out,
           std::ostringstream& err, std::optional<std::uint64_t> pageFileLimit)
{
    ResetOptions();
    RedirectConsole(&out, &err);
    if (pageFileLimit)
        Qivx::Platform::SetMappedFileFaultForTests({"logs.profv4", ENOSPC, *pageFileLimit});
    std::vector<std::string> arguments = {"QivKestoProfilerConsole", "-i", "127.0.0.1", "-p",
                                          std::to_string(monitor.Port()), "-r", root.string() + "/", "-n",
                                          logName, "-qt"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    const int code = RunConsoleProgram(static_cast<int>(argv.size()), argv.data());
    Qivx::Platform::ClearMappedFileFaultForTests();
    RedirectConsole(nullptr, nullptr);
    ResetOptions();
    return code;
}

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
        const int code = Record(monitor, root, c.logName, out, err,
                                c.diskFull ? std::optional<std::uint64_t>(0) : std::nullopt);
        EXPECT_EQ(code, -1);
        for (const std::string& text : c.said)
            EXPECT_NE(err.str().find(text), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("Start Logging..."), std::string::npos) << out.str();
        EXPECT_TRUE(monitor.WaitForPeerClose(QivTest::kPatience)) << "the connection stays open";
    }
    EXPECT_FALSE(fs::exists(root / "full"));
    fs::remove_all(root);
}

TEST(ConsoleProgramTest, ARecordingWhoseRecordsTheDiskCouldNotTakeEndsWithOne)
{
    const fs::path root = QivTest::OwnFolder("console-disk-full");
    // Records of about 60 KB, more of them than the log's first reserved
    // step of its page file holds; the next step cannot be had.
    const std::string text(60000, 'x');
    const std::vector<std::uint8_t> record =
        FakeMonitor::Record(QIVKESTO_PACKET_LOG_RECORD, 2290, {}, QIVKESTO_PARAM_KCB_NAME, text.c_str());
    FakeMonitor::Script script;
    const std::size_t count = 1300;
    script.onLogStart.reserve(record.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        script.onLogStart.insert(script.onLogStart.end(), record.begin(), record.end());
    ASSERT_GT(script.onLogStart.size(), Qivx::Zel2::Profiler::LogPageFile::kGrowBytes);
    script.closeAfterSending = true;
    FakeMonitor monitor(std::move(script));
    ASSERT_NE(monitor.Port(), 0);
    std::ostringstream out;
    std::ostringstream err;
    const int code = Record(monitor, root, "full", out, err, Qivx::Zel2::Profiler::LogPageFile::kGrowBytes);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.str().find("Failed logging. The log in "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("full lacks the records that could not be stored.\n"), std::string::npos) << err.str();
    // The log is closed as after any recording.
    EXPECT_NE(out.str().find("Close Connection...Complete."), std::string::npos) << out.str();
    fs::remove_all(root);
}

} // namespace
