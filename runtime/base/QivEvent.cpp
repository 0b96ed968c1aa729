#include "runtime/base/QivEvent.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <atomic>
#include <chrono>
#include <new>
#include <semaphore>

// A mutex with a condition variable does not fit the 72 bytes callers
// reserve, so waiters sleep on a semaphore. Set releases one token per
// waiter counted at that moment; a waiter counts itself before it looks at
// the state, so either it sees the event set or Set sees the waiter. A token
// left by a waiter that timed out only causes one extra look later.
struct QivEvent {
    std::atomic<std::uint32_t> isSet{0};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::int32_t> waiters{0};
    std::counting_semaphore<> wakeups{0};
};

static_assert(sizeof(QivEvent) + 7 <= QIV_EVENT_WORK_SIZE,
              "an event must fit the work area callers reserve");
static_assert(alignof(QivEvent) <= 8);

namespace {

using Clock = std::chrono::steady_clock;

// With no deadline the wait has no time-out.
bool WaitUntilSet(QivEvent* event, const Clock::time_point* deadline)
{
    const std::uint32_t generation = event->generation.load();
    event->waiters.fetch_add(1);
    bool signalled = false;
    for (;;) {
        // A Set since the wait began counts even when another waiter has
        // already reset the event, as all waiters of a manual-reset event wake.
        if (event->isSet.load() != 0 || event->generation.load() != generation) {
            signalled = true;
            break;
        }
        if (deadline == nullptr) {
            event->wakeups.acquire();
        } else if (!event->wakeups.try_acquire_until(*deadline)) {
            signalled = event->isSet.load() != 0 || event->generation.load() != generation;
            break;
        }
    }
    event->waiters.fetch_sub(1);
    if (signalled)
        event->isSet.store(0);
    return signalled;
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
    event->isSet.store(1);
    event->generation.fetch_add(1);
    const std::int32_t waiting = event->waiters.load();
    if (waiting > 0)
        event->wakeups.release(waiting);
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
