#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Qivx::Platform {

// How a run of an outside program ended.
enum class ProcessStatus {
    Finished,   // exited by itself; see ExitCode
    NotStarted, // not an absolute path to an executable file, or the start failed
    Crashed,    // ended by a signal
    TimedOut,   // still running at the time limit; it was killed
    Interrupted, // Ctrl+C or SIGTERM was held back by the program meanwhile; it was killed
};

// Codes an encoder call answers for the runs that did not finish by
// themselves; no program's own exit code (0 to 255) can take them.
inline constexpr int kProcessNotStartedCode = -4096;
inline constexpr int kProcessCrashedCode = -4097;
inline constexpr int kProcessTimedOutCode = -4098;
inline constexpr int kProcessInterruptedCode = -4099;

struct ProcessRequest {
    // Absolute path; no shell is involved and no search path is used.
    std::string Program;
    std::vector<std::string> Arguments;
    // Written to the program's standard input, which is then closed.
    std::string StandardInput;
    // -1: no limit.
    std::int32_t TimeLimitMs = 30000;
    // Each piece of standard error as it arrives, on the calling thread.
    std::function<void(const std::string&)> OnStandardError;
    // Each piece of standard output as it arrives; it is kept in the result
    // all the same.
    std::function<void(const std::string&)> OnStandardOutput = {};
};

struct ProcessResult {
    ProcessStatus Status = ProcessStatus::NotStarted;
    int ExitCode = 0;
    std::string StandardOutput;
    // Why a program did not start, in the system's words; empty otherwise.
    std::string NotStartedReason;
    // The signal that ended a crashed run (a SIGKILL may be the system's,
    // out of memory); 0 otherwise, and for a run whose end was not seen.
    int Signal = 0;

    bool Succeeded() const { return Status == ProcessStatus::Finished && ExitCode == 0; }
    // The exit code, or the code of the way the run failed: never 0 unless
    // the program finished with 0.
    int Code() const;
};

ProcessResult RunProcess(const ProcessRequest& request);

// "signal 9, Killed": the number and the system's words for it.
std::string SignalText(int signal);

// True for an absolute path to a regular file that may be executed.
bool IsExecutableFile(const std::string& path);
// Why the path is not that, in the system's words (a missing file, a link
// that leads nowhere, a folder, no permission to run it); empty when it is.
std::string WhyNotExecutable(const std::string& path);

} // namespace Qivx::Platform
