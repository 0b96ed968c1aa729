#include "runtime/base/QivDelegate.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivEvent.h"

#include <atomic>
#include <cstring>
#include <new>

struct QivDelegate {
    alignas(8) unsigned char threadArea[QIV_THREAD_WORK_SIZE];
    alignas(8) unsigned char eventArea[QIV_EVENT_WORK_SIZE];
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE];
    QivThread* thread = nullptr;
    QivEvent* event = nullptr;
    QivCs* lock = nullptr;
    // Guarded by the lock.
    QivDelegateJobFunc job = nullptr;
    void* argument = nullptr;
    std::int64_t lastJobNumber = 0;
    std::atomic<std::int32_t> pending{0};
    std::atomic<std::int32_t> running{0};
    std::atomic<std::int32_t> stopRequested{0};
};

static_assert(sizeof(QivDelegate) + 7 <= QIV_DELEGATE_WORK_SIZE,
              "a delegate worker must fit the work area callers reserve");

namespace {

void RunWorker(void* record)
{
    auto* delegate = static_cast<QivDelegate*>(record);
    for (;;) {
        qivCs_Enter(delegate->lock);
        QivDelegateJobFunc job = nullptr;
        void* argument = nullptr;
        if (delegate->pending.load() != 0) {
            // Running before not pending, so IsBusy never sees a gap.
            delegate->running.store(1);
            delegate->pending.store(0);
            job = delegate->job;
            argument = delegate->argument;
        }
        qivCs_Leave(delegate->lock);
        if (job != nullptr) {
            job(argument);
            delegate->running.store(0);
            continue;
        }
        if (delegate->stopRequested.load() != 0)
            break;
        qivEvent_WaitAndReset(delegate->event);
    }
}

} // namespace

QivDelegate* qivDelegate_Create(void* work, std::size_t workSize)
{
    return qivDelegate_CreateCore(work, workSize, "QivDelegate", QivThreadSettings{});
}

QivDelegate* qivDelegate_CreateCore(void* work, std::size_t workSize, const char* name,
                                    const QivThreadSettings& settings)
{
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivDelegate));
    if (start == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20231204207:Failed to create thread.");
        return nullptr;
    }
    auto* delegate = new (start) QivDelegate;
    delegate->lock = qivCs_Create(delegate->lockArea, sizeof delegate->lockArea);
    delegate->event = qivEvent_Create(delegate->eventArea, sizeof delegate->eventArea);
    if (delegate->lock != nullptr && delegate->event != nullptr)
        delegate->thread = qivThread_CreateCore(delegate->threadArea, sizeof delegate->threadArea,
                                                RunWorker, delegate, name, settings);
    if (delegate->thread == nullptr) {
        qivEvent_Destroy(delegate->event);
        qivCs_Destroy(delegate->lock);
        delegate->~QivDelegate();
        return nullptr;
    }
    return delegate;
}

std::int64_t qivDelegate_Post(QivDelegate* delegate, QivDelegateJobFunc job, void* argument)
{
    if (delegate == nullptr || job == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024010304", -2);
        return -1;
    }
    qivCs_Enter(delegate->lock);
    if (delegate->pending.load() != 0) {
        qivCs_Leave(delegate->lock);
        return -1;
    }
    delegate->job = job;
    delegate->argument = argument;
    delegate->lastJobNumber = delegate->lastJobNumber == INT64_MAX ? 1 : delegate->lastJobNumber + 1;
    const std::int64_t number = delegate->lastJobNumber;
    delegate->pending.store(1);
    qivCs_Leave(delegate->lock);
    qivEvent_Set(delegate->event);
    return number;
}

bool qivDelegate_IsBusy(QivDelegate* delegate)
{
    return delegate != nullptr && (delegate->pending.load() != 0 || delegate->running.load() != 0);
}

void qivDelegate_Destroy(QivDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    delegate->stopRequested.store(1);
    qivEvent_Set(delegate->event);
    qivThread_Destroy(delegate->thread);
    qivEvent_Destroy(delegate->event);
    qivCs_Destroy(delegate->lock);
    delegate->~QivDelegate();
    std::memset(static_cast<void*>(delegate), 0, sizeof *delegate);
}

QivThread* qivDelegate_GetThread(QivDelegate* delegate)
{
    return delegate != nullptr ? delegate->thread : nullptr;
}
