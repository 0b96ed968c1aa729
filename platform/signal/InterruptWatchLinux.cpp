#include "platform/signal/InterruptWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace Qivx::Platform {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM};

// Written by the handler, read by the watching thread.
int gPipe[2] = {-1, -1};
// A fork that has not run its program yet shares the handler and the pipe:
// only this process's own requests are passed on.
pid_t gOwner = 0;
std::atomic<bool> gTidying{false};
// Set once the watching thread holds the tidying lock.
std::atomic<bool> gTidyingLocked{false};
// The watching thread, by its kernel id.
std::atomic<long> gWatcher{0};

// Held while the program tidies up; an exit waits for it. Never destroyed,
// so that the thread may still use it while the program ends.
std::mutex& TidyingLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// The default action of both signals ends the process. Raised in the
// handler, the signal waits until the handler returns.
void RaiseWithDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// While the program tidies up, another thread may fail on what goes (a
// file removed under it) and abort; it waits instead, and the program ends
// by the signal once the tidying is done.
void OnAbortWhileTidying(int signal)
{
    if (::syscall(SYS_gettid) == gWatcher.load()) {
        RaiseWithDefaultAction(signal);
        return;
    }
    for (;;)
        ::pause();
}

void OnSignal(int signal)
{
    if (::getpid() != gOwner) {
        RaiseWithDefaultAction(signal);
        return;
    }
    // A request while it tidies up (a second Ctrl+C, or the one a parent
    // passes on after the terminal sent it) changes nothing.
    if (gTidying.exchange(true))
        return;
    struct sigaction waiting {};
    waiting.sa_handler = OnAbortWhileTidying;
    sigemptyset(&waiting.sa_mask);
    ::sigaction(SIGABRT, &waiting, nullptr);
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(gPipe[1], &number, 1);
    errno = saved;
}

// At exit: a request that came lets its tidying finish, and the program
// then ends by the signal.
void WaitForTidying()
{
    if (!gTidying.load())
        return;
    gTidyingLocked.wait(false);
    std::lock_guard<std::mutex> wait(TidyingLock());
}

} // namespace

void WatchInterrupts(std::function<void(int signal)> onInterrupt)
{
    static std::once_flag installed;
    std::call_once(installed, [&onInterrupt] {
        if (::pipe2(gPipe, O_CLOEXEC) != 0)
            return;
        gOwner = ::getpid();
        std::atexit(WaitForTidying);
        std::thread([tidy = std::move(onInterrupt)] {
            gWatcher.store(::syscall(SYS_gettid));
            unsigned char number = 0;
            ssize_t read;
            while ((read = ::read(gPipe[0], &number, 1)) < 0 && errno == EINTR) {
            }
            if (read != 1)
                return;
            TidyingLock().lock();
            gTidyingLocked.store(true);
            gTidyingLocked.notify_all();
            if (tidy)
                tidy(number);
            RaiseWithDefaultAction(number);
            for (;;)
                ::pause();
        }).detach();
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kWatchedSignals)
            ::sigaction(signal, &action, nullptr);
    });
}

} // namespace Qivx::Platform
