#include "runtime/base/QivEvent.h"

#include "platform/thread/AddressWait.h"
#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <atomic>
#include <chrono>
#include <new>

// A mutex with a condition variable does not fit the 72 bytes callers
// reserve, so waiters sleep on one 32-bit word: bit 0 tells whether the
// event is set, the bits above count the Sets. A Set changes both in one
// step, so a Set between a waiter's look and its sleep keeps the sleep from
// beginning, and a waiter never mistakes an earlier Set for a new one.
struct QivEvent {
    std::atomic<std::uint32_t> state{0};
};

static_assert(sizeof(QivEvent) + 7 <= QIV_EVENT_WORK_SIZE,
              "an event must fit the work area callers reserve");
static_assert(alignof(QivEvent) <= 8);

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t SetBit = 1;

// With no deadline the wait has no time-out.
bool WaitUntilSet(QivEvent* event, const Clock::time_point* deadline)
{
    const std::uint32_t start = event->state.load();
    std::uint32_t now = start;
    for (;; now = event->state.load()) {
        // A Set since the wait began counts even when another waiter has
        // already reset the event, as all waiters of a manual-reset event wake.
        if ((now & SetBit) != 0 || (now >> 1) != (start >> 1))
            break;
        std::int64_t timeout = -1;
        if (deadline != nullptr) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        }
        Qivx::Platform::WaitOnAddress(event->state, now, timeout);
    }
    // Resets only the Set this wait saw: a Set that came after it stays for
    // the next wait.
    if ((now & SetBit) != 0)
        event->state.compare_exchange_strong(now, now & ~SetBit);
    return true;
}

} // namespace

QivEvent* qivEvent_Create(void* work, std::size_t workSize)
{
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivEvent));
    if (start == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2008070324:Can not create event object.");
        return nullptr;
    }
    return new (start) QivEvent;
}

void qivEvent_Destroy(QivEvent* event)
{
    if (event != nullptr)
        event->~QivEvent();
}

void qivEvent_Set(QivEvent* event)
{
    if (event == nullptr)
        return;
    std::uint32_t state = event->state.load();
    while (!event->state.compare_exchange_weak(state, (state | SetBit) + 2)) {
    }
    Qivx::Platform::WakeAllOnAddress(event->state);
}

void qivEvent_WaitAndReset(QivEvent* event)
{
    if (event != nullptr)
        WaitUntilSet(event, nullptr);
}

void qivEvent_Wait(QivEvent* event) { qivEvent_WaitAndReset(event); }

int qivEvent_Wait(QivEvent* event, std::int64_t timeoutMicroseconds)
{
    if (event == nullptr || timeoutMicroseconds < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204402", -2);
        return 0;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeoutMicroseconds);
    return WaitUntilSet(event, &deadline) ? 1 : 0;
}
