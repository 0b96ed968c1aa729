#include "platform/signal/Interrupts.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace Qivx::Platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> gDepth{0};
std::atomic<int> gPending{0};
// Readable while a request is held back, so that a wait on other
// descriptors wakes for it; -1 until the first deferral.
std::atomic<int> gWake{-1};
std::mutex gInstallLock;
// The actions in place before ours, one per signal of kSignals.
struct sigaction gPrevious[2];

int IndexOf(int signal) { return signal == SIGINT ? 0 : 1; }

// The action the signal had before: it takes effect as it would have.
void ActAsBefore(int signal)
{
    for (int each : kSignals)
        ::sigaction(each, &gPrevious[IndexOf(each)], nullptr);
    ::raise(signal);
}

void OnInterrupt(int signal)
{
    if (gDepth.load() > 0) {
        int none = 0;
        if (gPending.compare_exchange_strong(none, signal)) {
            if (const int wake = gWake.load(); wake >= 0) {
                const eventfd_t one = 1;
                (void)!::write(wake, &one, sizeof one);
            }
            // The last deferral may have ended between the look at the depth
            // and the store, finding nothing held back: then nothing would
            // act on the request until some later deferral ended.
            if (gDepth.load() == 0)
                if (const int held = TakePendingInterrupt())
                    ActAsBefore(held);
        }
        return;
    }
    ActAsBefore(signal);
}

// Puts the handler in place unless it is there; whatever stood there before
// is what a request does outside a deferral.
void Install()
{
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (gWake.load() < 0)
        gWake.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnInterrupt)
            continue;
        ::sigaction(signal, &action, &gPrevious[IndexOf(signal)]);
    }
}

} // namespace

InterruptDeferral::InterruptDeferral()
{
    gDepth.fetch_add(1);
    Install();
}

InterruptDeferral::~InterruptDeferral()
{
    if (gDepth.fetch_sub(1) != 1)
        return;
    if (const int signal = TakePendingInterrupt())
        ActAsBefore(signal);
}

namespace {

std::optional<InterruptDeferral> gStartHold;

} // namespace

void BeginStartHold()
{
    if (!gStartHold)
        gStartHold.emplace();
}

void EndStartHold() { gStartHold.reset(); }

void IgnoreInterrupts()
{
    std::lock_guard<std::mutex> guard(gInstallLock);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : kSignals) {
        ::sigaction(signal, &ignore, nullptr);
        // A deferral that ends later acts as the signal is now set to.
        gPrevious[IndexOf(signal)] = ignore;
    }
}

int PendingInterrupt() { return gPending.load(); }

int TakePendingInterrupt()
{
    const int signal = gPending.exchange(0);
    // A request that came after the exchange keeps its wake.
    if (signal != 0)
        QuietInterruptWake();
    return signal;
}

int QuietInterruptWake()
{
    const int wake = gWake.load();
    if (wake < 0)
        return gPending.load();
    eventfd_t count = 0;
    (void)::read(wake, &count, sizeof count);
    // A request held back by now, whose handler's wake the read may have
    // taken, wakes every wait again.
    const int signal = gPending.load();
    if (signal != 0) {
        const eventfd_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
    return signal;
}

int PendingInterruptDescriptor() { return gWake.load(); }

const char* InterruptName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal";
    }
}

int InterruptSignal() { return SIGINT; }

int TerminateSignal() { return SIGTERM; }

} // namespace Qivx::Platform
