#include "platform/signal/InterruptWatch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process/ChildProcesses.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Platform;

// A program of this process's own that would run for a minute.
pid_t StartSleeper()
{
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* arguments[] = {program, seconds, nullptr};
    pid_t child = 0;
    return ::posix_spawn(&child, program, nullptr, nullptr, arguments, environ) == 0 ? child : -1;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each case ends its own process, a fork of the test program's, which
// leaves the marker in the folder the test made.
class InterruptWatchDeathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        folder_ = fs::temp_directory_path() / ("interrupt-watch-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Marker() const { return folder_ / "tidied"; }

    fs::path folder_;
};

// The programs it started have ended by the signal it passed on before the
// tidying goes on; the program then ends by the signal it was stopped with.
TEST_F(InterruptWatchDeathTest, TheProgramStopsItsChildrenTidiesUpAndEndsByTheSignal)
{
    const fs::path marker = Marker();
    EXPECT_EXIT(
        {
            const pid_t sleeper = StartSleeper();
            WatchInterrupts([sleeper, marker](int signal) {
                StopChildProcesses(signal, std::chrono::seconds(20));
                int status = 0;
                const bool ended = sleeper > 0 && ::waitpid(sleeper, &status, WNOHANG) == sleeper &&
                                   WIFSIGNALED(status) && WTERMSIG(status) == signal;
                std::ofstream(marker) << (ended ? "the child ended" : "the child runs on");
            });
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(Read(marker), "the child ended");
}

// A thread that ends the program meanwhile, by an exit or an abort (a file
// it used removed under it), waits for the tidying: the program still ends
// by the signal, with its tidying done.
TEST_F(InterruptWatchDeathTest, AThreadThatEndsTheProgramMeanwhileWaitsForTheTidying)
{
    const fs::path marker = Marker();
    for (const bool aborts : {false, true}) {
        fs::remove(marker);
        EXPECT_EXIT(
            {
                WatchInterrupts([marker](int) { std::ofstream(marker) << "tidied"; });
                ::raise(SIGINT);
                if (aborts)
                    std::abort();
                std::exit(3);
            },
            testing::KilledBySignal(SIGINT), "")
            << (aborts ? "abort" : "exit");
        EXPECT_EQ(Read(marker), "tidied") << (aborts ? "abort" : "exit");
    }
}

// Asked again while it tidies up (the terminal's Ctrl+C that a parent
// passes on as well), the program tidies up to the end.
TEST_F(InterruptWatchDeathTest, ARequestWhileItTidiesUpChangesNothing)
{
    const fs::path marker = Marker();
    EXPECT_EXIT(
        {
            WatchInterrupts([marker](int) {
                ::raise(SIGINT);
                std::ofstream(marker) << "tidied";
            });
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(Read(marker), "tidied");
}

} // namespace
