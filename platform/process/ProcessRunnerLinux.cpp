#include "platform/process/ProcessRunner.h"

#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace Qivx::Platform {

namespace {

// One end of a pipe, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return descriptor_; }
    int* Address() { return &descriptor_; }
    void Close()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
    bool Open()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        *read.Address() = ends[0];
        *write.Address() = ends[1];
        return true;
    }
};

// A SIGCHLD ignored (a disposition that a parent passes on through exec) or
// a handler that asked not to wait lets the system take each child as it
// ends: its exit status is lost, and its number may go to another process
// while the run would still kill it. The runner waits for its children.
void KeepChildrenUntilWaitedFor()
{
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return;
    const bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
    if (!ignored && !(current.sa_flags & SA_NOCLDWAIT))
        return;
    if (ignored)
        current.sa_handler = SIG_DFL;
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
}

// The child is made by vfork, which shares the parent's memory until the
// exec: no forked copy of the whole program ever runs, holding its locks,
// files and threads' state. Between the two, system calls only.
pid_t Spawn(const char* program, char* const* arguments, int input, int output, int errors, int& failure)
{
    const pid_t parent = ::getpid();
    // No handler of the parent runs in the child while it shares memory.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    volatile int childFailure = 0;
    const pid_t child = ::vfork();
    if (child == 0) {
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
                (action.sa_handler != SIG_IGN || signal == SIGPIPE)) {
                action = {};
                action.sa_handler = SIG_DFL;
                ::sigaction(signal, &action, nullptr);
            }
        }
        // Ended with the thread that started it, which waits for it: a
        // program killed during a build leaves no encoder writing on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent died before the call: nobody would end the child.
        if (::getppid() != parent)
            ::_exit(127);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0) {
            childFailure = errno;
            ::_exit(127);
        }
        // Whatever the parent opened without close-on-exec stays behind.
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        ::execve(program, arguments, environ);
        childFailure = errno;
        ::_exit(127);
    }
    failure = child < 0 ? errno : childFailure;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return child;
}

// Waits for the child's end through a process descriptor where the system
// has one; it is -1 otherwise, and the wait looks every few milliseconds.
int WatchEnd(pid_t child) { return static_cast<int>(::syscall(SYS_pidfd_open, child, 0)); }

bool Ended(pid_t child, int& status, bool& lost)
{
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        if (done < 0 && errno == EINTR)
            continue;
        // A child that cannot be waited for any more never counts as one
        // that succeeded; no signal is known to have ended it.
        if (done < 0) {
            status = SIGKILL;
            lost = true;
        }
        return done < 0;
    }
}

// A reader that went away fails the write with EPIPE instead of ending the
// program with SIGPIPE, which goes to the writing thread.
ssize_t WriteWithoutSignal(int descriptor, const char* data, std::size_t size)
{
    sigset_t pipe;
    sigset_t before;
    sigset_t pending;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    ::sigpending(&pending);
    const bool alreadyPending = ::sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const ssize_t put = ::write(descriptor, data, size);
    const int error = errno;
    if (put < 0 && error == EPIPE && !alreadyPending) {
        const timespec now{};
        while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return put;
}

void Reap(pid_t child, int& status)
{
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads what is there; false at the end of the stream.
bool Drain(Descriptor& from, std::string& into)
{
    char bytes[16384];
    for (;;) {
        const ssize_t got = ::read(from.Get(), bytes, sizeof bytes);
        if (got > 0) {
            into.append(bytes, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        from.Close();
        return false;
    }
}

} // namespace

int ProcessResult::Code() const
{
    switch (Status) {
    case ProcessStatus::Finished: return ExitCode;
    case ProcessStatus::NotStarted: return kProcessNotStartedCode;
    case ProcessStatus::Crashed: return kProcessCrashedCode;
    case ProcessStatus::TimedOut: return kProcessTimedOutCode;
    case ProcessStatus::Interrupted: return kProcessInterruptedCode;
    }
    return kProcessNotStartedCode;
}

std::string SignalText(int signal)
{
    const char* words = ::sigdescr_np(signal);
    return "signal " + std::to_string(signal) + (words != nullptr ? std::string(", ") + words : std::string());
}

bool IsExecutableFile(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string WhyNotExecutable(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return "not an absolute path";
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return SystemErrorText(error) + " (a link whose target is missing)";
        }
        return SystemErrorText(error);
    }
    if (S_ISDIR(info.st_mode)) {
        return SystemErrorText(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (::access(path.c_str(), X_OK) != 0) {
        return SystemErrorText(errno);
    }
    return {};
}

namespace {

// The system's words for a failed start; a file it cannot run says which
// files it runs.
std::string StartFailureText(int error)
{
    if (error == ENOEXEC) {
        return SystemErrorText(error) +
            " (neither a program of this system nor a script whose first line names its interpreter)";
    }
    return SystemErrorText(error);
}

} // namespace

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    if (!IsExecutableFile(request.Program)) {
        result.NotStartedReason = WhyNotExecutable(request.Program);
        return result;
    }
    std::vector<std::string> words{request.Program};
    words.insert(words.end(), request.Arguments.begin(), request.Arguments.end());
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    Pipe input;
    Pipe output;
    Pipe errors;
    if (!input.Open() || !output.Open() || !errors.Open()) {
        result.NotStartedReason = StartFailureText(errno);
        return result;
    }
    KeepChildrenUntilWaitedFor();
    int failure = 0;
    const pid_t child =
        Spawn(request.Program.c_str(), arguments.data(), input.read.Get(), output.write.Get(), errors.write.Get(), failure);
    if (child < 0) {
        result.NotStartedReason = StartFailureText(failure);
        return result;
    }
    int status = 0;
    if (failure != 0) {
        Reap(child, status);
        result.NotStartedReason = StartFailureText(failure);
        return result;
    }
    input.read.Close();
    output.write.Close();
    errors.write.Close();
    for (Descriptor* end : {&input.write, &output.read, &errors.read})
        ::fcntl(end->Get(), F_SETFL, ::fcntl(end->Get(), F_GETFL) | O_NONBLOCK);
    Descriptor ended;
    *ended.Address() = WatchEnd(child);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.TimeLimitMs);
    std::size_t given = 0;
    if (request.StandardInput.empty())
        input.write.Close();
    int watchInterrupt = Platform::PendingInterruptDescriptor();
    bool finished = false;
    bool lost = false;
    std::string out;
    std::string err;
    const auto hand = [&] {
        if (!err.empty() && request.OnStandardError)
            request.OnStandardError(err);
        if (!out.empty() && request.OnStandardOutput)
            request.OnStandardOutput(out);
        result.StandardOutput += out;
        out.clear();
        err.clear();
    };
    while (!finished) {
        pollfd watched[5];
        nfds_t count = 0;
        for (Descriptor* stream : {&output.read, &errors.read})
            if (stream->Get() >= 0)
                watched[count++] = {stream->Get(), POLLIN, 0};
        if (input.write.Get() >= 0)
            watched[count++] = {input.write.Get(), POLLOUT, 0};
        if (ended.Get() >= 0)
            watched[count++] = {ended.Get(), POLLIN, 0};
        const nfds_t interruptSlot = count;
        if (watchInterrupt >= 0)
            watched[count++] = {watchInterrupt, POLLIN, 0};
        int wait = ended.Get() >= 0 ? -1 : 10;
        if (request.TimeLimitMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(child, SIGKILL);
                Reap(child, status);
                result.Status = ProcessStatus::TimedOut;
                return result;
            }
            wait = wait < 0 ? static_cast<int>(left.count()) : std::min<int>(wait, static_cast<int>(left.count()));
        }
        (void)::poll(watched, count, wait);
        // A program run by a run that is being ended would hold it up for
        // as long as it takes: an hour-long encode, say.
        // Readable with nothing held back: taken meanwhile by another
        // thread, or woken before its handler set the request. The wait
        // goes on watching for the next one.
        const bool woken = watchInterrupt >= 0 && (watched[interruptSlot].revents & POLLIN) != 0;
        if (Platform::PendingInterrupt() != 0 || (woken && Platform::QuietInterruptWake() != 0)) {
            ::kill(child, SIGKILL);
            Reap(child, status);
            result.Status = ProcessStatus::Interrupted;
            return result;
        }
        if (output.read.Get() >= 0)
            Drain(output.read, out);
        if (errors.read.Get() >= 0)
            Drain(errors.read, err);
        while (input.write.Get() >= 0 && given < request.StandardInput.size()) {
            const ssize_t put = WriteWithoutSignal(input.write.Get(), request.StandardInput.data() + given,
                                                   request.StandardInput.size() - given);
            if (put > 0) {
                given += static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else {
                // Full for now; a reader that went away takes nothing more.
                if (put < 0 && errno != EAGAIN)
                    input.write.Close();
                break;
            }
        }
        if (given == request.StandardInput.size())
            input.write.Close();
        hand();
        // The program's end, not the end of its streams: a program it left
        // running may keep them open.
        finished = Ended(child, status, lost);
    }
    // Anything left on its streams arrives before the status is read.
    if (output.read.Get() >= 0)
        Drain(output.read, out);
    if (errors.read.Get() >= 0)
        Drain(errors.read, err);
    hand();
    if (WIFSIGNALED(status)) {
        result.Status = ProcessStatus::Crashed;
        result.Signal = lost ? 0 : WTERMSIG(status);
        return result;
    }
    result.Status = ProcessStatus::Finished;
    result.ExitCode = WEXITSTATUS(status);
    return result;
}

} // namespace Qivx::Platform
