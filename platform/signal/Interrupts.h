#pragma once

namespace Qivx::Platform {

// Holds back the interrupt and termination requests (Ctrl+C, SIGTERM) while
// work runs that must not be cut short, such as putting a file in place of
// another. The first request that arrives meanwhile is kept; the work goes
// on. Deferrals nest, on any thread: when the last one ends and nobody took
// the request, it takes the effect it would have had at once.
class InterruptDeferral {
public:
    InterruptDeferral();
    ~InterruptDeferral();
    InterruptDeferral(const InterruptDeferral&) = delete;
    InterruptDeferral& operator=(const InterruptDeferral&) = delete;
};

// A deferral from the program's first line on, for a program whose run may
// take the requests itself: one that comes while it starts is kept, not
// acted on by the default action before anything could say so. The end
// acts as a deferral's end; both calls are for the main thread, and a
// second end does nothing.
void BeginStartHold();
void EndStartHold();

// From here on Ctrl+C and SIGTERM change nothing, held back or not: for a
// program that has said its last line and only tidies up before it ends.
void IgnoreInterrupts();

// The signal held back and not taken yet; 0 for none.
int PendingInterrupt();
// Takes the held-back signal, which then has no further effect: the caller
// ends the work itself. 0 for none.
int TakePendingInterrupt();
// A descriptor that polls readable while a signal is held back and not
// taken, for waits that must end on one; -1 before the first deferral.
int PendingInterruptDescriptor();
// For a wait woken by that descriptor: quiets it where the signal that woke
// it was taken meanwhile (or none came), and keeps it readable for every
// other wait where one is held back. The signal held back; 0 for none.
int QuietInterruptWake();
// "SIGINT", "SIGTERM", or "signal" for another number.
const char* InterruptName(int signal);
// The signal numbers, for callers and tests that raise one.
int InterruptSignal();
int TerminateSignal();

} // namespace Qivx::Platform
