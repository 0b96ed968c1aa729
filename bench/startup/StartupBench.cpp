// How long `QivKestoForgeC` given `-nobuild` and no project takes from start
// to exit (the whole start-up, then the missing project: no arguments and
// `-h` answer before the start-up), beside a trivial
// program of the same toolkit started the same way (the floor), both run
// in turn so that the machine's load falls on both. Both are started from a
// plain process, as a shell starts them: a spawn and a wait, with nothing of
// the toolkit in the starter to add to either. Prints the medians, the
// fastest runs and the ratio of the medians, and exits with 2 when the
// program's median reaches 30 ms or is more than 3 times the floor's.
//
//   startup_bench [runs]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "framework/utilities/HelpOption.h"

extern char** environ;

namespace {

constexpr double kGoalMs = 30.0;
constexpr double kGoalRatio = 3.0;
constexpr int kTimeoutMs = 30000;

// Waits for the child; false when it has not ended within the timeout (it is
// then killed) or the wait failed.
bool WaitFor(pid_t child, int& status)
{
    // Without a process handle (an old kernel) the wait has no timeout.
    bool timedOut = false;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
        pollfd ready{handle, POLLIN, 0};
        int polled;
        while ((polled = ::poll(&ready, 1, kTimeoutMs)) < 0 && errno == EINTR) {
        }
        ::close(handle);
        timedOut = polled == 0;
        if (timedOut)
            ::kill(child, SIGKILL);
    }
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == child && !timedOut;
}

// Milliseconds from start to exit; negative when the run did not end with
// `exitCode`.
double TimeRun(const std::string& program, const std::vector<std::string>& arguments, int exitCode = 0)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    if (!WaitFor(child, status) || !WIFEXITED(status) || WEXITSTATUS(status) != exitCode)
        return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

int Run(int runs)
{
    const std::string program = QIV_PROGRAM_PATH;
    const std::string floor = QIV_FLOOR_PATH;
    // An option without a project passes the answers that come before the
    // start-up (the usage, an unknown option, a missing project file): the
    // whole start-up runs, and the run ends at the project it lacks.
    const std::vector<std::string> arguments{"-nobuild"};
    constexpr int kNoProject = 1;
    for (int i = 0; i < 3; ++i) {
        if (TimeRun(program, arguments, kNoProject) < 0 || TimeRun(floor, {}) < 0) {
            std::fprintf(stderr, "%s or %s failed\n", program.c_str(), floor.c_str());
            return 1;
        }
    }
    std::vector<double> programTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < runs; ++i) {
        const double own = TimeRun(program, arguments, kNoProject);
        const double trivial = TimeRun(floor, {});
        if (own < 0 || trivial < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        programTimes.push_back(own);
        floorTimes.push_back(trivial);
    }
    const double median = Median(programTimes);
    const double floorMedian = Median(floorTimes);
    const double ratio = median / floorMedian;
    const bool met = median < kGoalMs && ratio <= kGoalRatio;
    std::printf("%d runs each\n", runs);
    std::printf("QivKestoForgeC    : median %6.1f ms, fastest %6.1f ms\n", median,
                *std::min_element(programTimes.begin(), programTimes.end()));
    std::printf("trivial Qt program: median %6.1f ms, fastest %6.1f ms\n", floorMedian,
                *std::min_element(floorTimes.begin(), floorTimes.end()));
    std::printf("ratio %.2f x the floor; goal: median under %.0f ms and at most %.1f x the floor: %s\n", ratio,
                kGoalMs, kGoalRatio, met ? "met" : "MISSED");
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: startup_bench [runs]\n");
        answer >= 0)
        return answer;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    // Settings, logs and usage data go to a home of the run's own; the
    // first runs write the settings a user's later runs find.
    std::string folder = (std::filesystem::temp_directory_path() / "startup_bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    const int result = Run(runs);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
