// The exported instance as its hosts drive it: Notify codes, the log
// folders they make and the host's callbacks.
#include "platform/file/MappedFile.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/LogPaths.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/core/ProfilerImpl.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <thread>
#include <filesystem>

namespace {

using namespace Qivx::Zel2::Profiler;
namespace fs = std::filesystem;

struct HostCall {
    ReceivedEventType type;
    std::size_t parameters;
    std::string path;
    std::int32_t mode = 0;
};

// An instance with a host callback that keeps what it is asked and answers
// as told.
struct Hosted {
    QivProfilerTest::QuietReports quiet;
    ProfilerImpl_v1_2 profiler;
    std::vector<HostCall> calls;
    bool answer = true;
    QivProfilerTest::EventLog events;
    Hosted()
    {
        profiler.GetCore().AddListener(&events);
        profiler.SetLogCallback([this](ReceivedEventType type, Profiler::EventParameter parameters) {
            HostCall call{type, parameters.size(), {}};
            if (type == LogStart) {
                call.mode = *static_cast<const std::int32_t*>(parameters[0]);
                call.path = static_cast<const char*>(parameters[1]);
            }
            calls.push_back(call);
            return answer;
        });
    }
    ~Hosted() { profiler.GetCore().RemoveListener(&events); }
    bool Start(std::string name = {}, std::int32_t mode = -1) { return profiler.Notify(0, {&mode, name.data()}); }
    void Root(std::string root) { profiler.Notify(8, {root.data()}); }
};

TEST(ProfilerInstanceTest, TheExportsMakeAVersion12Instance)
{
    Profiler* profiler = CreateProfilerInstance();
    EXPECT_NE(dynamic_cast<ProfilerImpl_v1_2*>(profiler), nullptr);
    DestroyProfilerInstance(profiler);
    DestroyProfilerInstance(nullptr);
    EXPECT_EQ(GetProfilerInstanceVersion(), 0x10200U);
}

TEST(ProfilerInstanceTest, AStartWithoutANameMakesALogFolderNamedAfterTheMinuteAndNumbersASecondOne)
{
    QivProfilerTest::TempFolder root;
    Hosted host;
    // The root is joined with a "/" of its own.
    host.Root(root.Path());
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(host.Start("", 7));
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(host.calls.size(), 1U);
    EXPECT_EQ(host.calls[0].type, LogStart);
    EXPECT_EQ(host.calls[0].mode, 7);
    const std::string first = host.calls[0].path;
    EXPECT_TRUE(first == root / DefaultLogName(before) || first == root / DefaultLogName(after)) << first;
    EXPECT_EQ(host.profiler.GetCore().GetCurrentLogFolderPath(), first);
    EXPECT_TRUE(host.profiler.GetCore().IsLogging());
    EXPECT_TRUE(host.Start()) << "a start while logging changes nothing";
    EXPECT_EQ(host.calls.size(), 1U);
    // The logging thread hands every stored object to the listeners.
    QivProfilerTest::Push(host.profiler, QivProfilerTest::SessionRecords());
    const auto end = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (host.events.StackedObjects() < 21 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.events.StackedObjects(), 21U);
    EXPECT_EQ(host.profiler.GetCore().GetLatestRecordTime(), 1020000U);
    ASSERT_TRUE(host.profiler.Notify(1, {}));
    EXPECT_EQ(host.calls.back().type, LogStop);
    EXPECT_FALSE(host.profiler.GetCore().IsLogging());

    // The same name again, in the same minute.
    std::string name = fs::path(first).filename().string();
    ASSERT_TRUE(host.Start(name));
    EXPECT_EQ(host.calls.back().path, first + " 1");
    host.profiler.Notify(1, {});
    ASSERT_TRUE(host.Start(name));
    EXPECT_EQ(host.calls.back().path, first + " 2");
    host.profiler.Notify(1, {});
    EXPECT_EQ(host.events.Names(), (std::vector<std::string>{"LogStarted", "LogStopped", "LogStarted", "LogStopped",
                                                              "LogStarted", "LogStopped"}));

    // A root given with its separator is not given a second one.
    host.Root(root.Path() + "/");
    ASSERT_TRUE(host.Start("slashed"));
    EXPECT_EQ(host.calls.back().path, root / "slashed");
    host.profiler.Notify(1, {});
}

TEST(ProfilerInstanceTest, TheHostMayRefuseAStartAndALogThatCannotOpenIsReported)
{
    QivProfilerTest::TempFolder root;
    Hosted host;
    host.Root(root.Path());
    host.answer = false;
    EXPECT_TRUE(host.Start("refused"));
    EXPECT_FALSE(host.profiler.GetCore().IsLogging());
    EXPECT_FALSE(fs::exists(root / "refused"));
    EXPECT_TRUE(host.events.Names().empty());

    // A root that is a file, and names that would leave the root.
    host.answer = true;
    QivProfilerTest::WriteText(root / "file", "x");
    host.Root(root / "file");
    host.calls.clear();
    EXPECT_FALSE(host.Start("any"));
    ASSERT_EQ(host.calls.size(), 1U);
    EXPECT_EQ(host.calls[0].type, LogStop);
    host.Root(root.Path());
    for (const char* name : {"../outside", "a/b", ".."}) {
        EXPECT_FALSE(host.Start(name)) << name;
        EXPECT_FALSE(host.profiler.GetCore().GetMessages().empty());
    }
    EXPECT_FALSE(fs::exists(fs::path(root.Path()).parent_path() / "outside"));
}

TEST(ProfilerInstanceTest, AFullDiskAtTheStartThrowsAndLeavesNoFolderAndNoThread)
{
    QivProfilerTest::TempFolder root;
    Hosted host;
    host.Root(root.Path());
    Qivx::Platform::SetMappedFileFaultForTests({"logs.profv4", ENOSPC, 0});
    try {
        host.Start("full");
        ADD_FAILURE() << "no exception";
    } catch (const Utility::MemoryMapException& failure) {
        EXPECT_EQ(failure.Code(), 112U);
        EXPECT_NE(std::string(failure.what()).find("logs.profv4"), std::string::npos) << failure.what();
    }
    Qivx::Platform::ClearMappedFileFaultForTests();
    EXPECT_FALSE(fs::exists(root / "full"));
    EXPECT_FALSE(host.profiler.GetCore().IsLogging());
    EXPECT_EQ(host.profiler.GetCore().GetCurrentLogFolderPath(), "");
    EXPECT_EQ(host.calls.back().type, LogStop);
    // The next start works.
    EXPECT_TRUE(host.Start("next"));
    host.profiler.Notify(1, {});
}

// The log being recorded is its folder, whatever path names it: a check, a
// repair or an export through another name of it must not take it for a
// stored log that was never closed.
TEST(ProfilerInstanceTest, TheLogBeingRecordedIsKnownByItsFolderUnderAnyNameOfIt)
{
    QivProfilerTest::TempFolder root;
    Hosted host;
    host.Root(root.Path());
    ASSERT_TRUE(host.Start("live"));
    QivProfilerTest::Push(host.profiler, QivProfilerTest::SessionRecords());
    host.profiler.GetCore().Flush();
    fs::create_directory_symlink(root.Path(), root / "alias");
    const std::string live = host.profiler.GetCore().GetCurrentLogFolderPath();
    const auto stillOpen = [&] {
        return QivProfilerTest::ReadText(live + "/" + kHeaderFileName).find("\"complete\":false") != std::string::npos;
    };
    for (const std::string& name : {live + "/", root.Path() + "/./live", root / "alias/live"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(host.profiler.GetCore().CheckLogRepair(name).first);

        std::string text = name;
        std::string csv = "export.csv";
        std::string output = root.Path();
        EXPECT_TRUE(host.profiler.Notify(5, {text.data(), csv.data(), output.data()}));
        EXPECT_EQ(host.profiler.GetCore().GetMessages(), std::vector<std::string>{});

        host.profiler.Notify(12, {text.data()});
        EXPECT_EQ(host.profiler.GetCore().GetMessages(),
                  std::vector<std::string>{"Profiler log: " + name + " is being recorded and cannot be repaired"});
        EXPECT_TRUE(host.profiler.GetCore().IsLogging());
        EXPECT_TRUE(stillOpen()) << "the live log was rewritten as closed";
    }
    host.profiler.Notify(1, {});
}

TEST(ProfilerInstanceTest, ConnectAndDisconnectAskTheHostAndOtherCodesReachTheListeners)
{
    Hosted host;
    std::int32_t mode = -1;
    std::string root = "/logs";
    host.answer = false;
    EXPECT_FALSE(host.profiler.Notify(10, {&mode, root.data()}));
    host.answer = true;
    EXPECT_TRUE(host.profiler.Notify(10, {&mode, root.data()}));
    EXPECT_TRUE(host.profiler.Notify(10, {}));
    EXPECT_FALSE(host.profiler.Notify(11, {})) << "disconnected";
    EXPECT_FALSE(host.profiler.Notify(11, {})) << "not connected any more: the host is not asked";
    ASSERT_EQ(host.calls.size(), 3U);
    EXPECT_EQ(host.calls[0].type, ConnectRequest);
    EXPECT_EQ(host.calls[0].parameters, 2U);
    EXPECT_EQ(host.calls[2].type, DisconnectRequest);

    EXPECT_TRUE(host.profiler.Notify(42, {}));
    ASSERT_EQ(host.events.Events().size(), 1U);
    EXPECT_EQ(host.events.Events()[0].request, 42);

    // The request callback reaches the host without the core reading it.
    std::uint8_t guid[16] = {};
    host.profiler.InvokeLogCallback(SelectObject, {guid});
    EXPECT_EQ(host.calls.back().type, SelectObject);

    ProfilerImpl_v1_2 alone;
    EXPECT_FALSE(alone.Notify(10, {})) << "no host to connect";
}

TEST(ProfilerInstanceTest, TheDefaultRootIsTheDocumentsFolder)
{
    QivProfilerTest::TempFolder home;
    const char* savedHome = std::getenv("HOME");
    const std::string keptHome = savedHome != nullptr ? savedHome : "";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = savedConfig != nullptr ? savedConfig : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    fs::create_directories(home / "config");
    QivProfilerTest::WriteText(home / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(DefaultLogRoot(), home / "Papers/QIVTONE/Profiler");
    fs::remove(home / "config/user-dirs.dirs");
    EXPECT_EQ(DefaultLogRoot(), home / "Documents/QIVTONE/Profiler");
    ::setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    ::setenv("HOME", keptHome.c_str(), 1);
}

} // namespace
