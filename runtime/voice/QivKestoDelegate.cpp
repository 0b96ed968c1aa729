#include "runtime/voice/QivKestoDelegate.h"

#include "runtime/base/QivDelegate.h"
#include "runtime/base/QivThread.h"
#include "runtime/voice/QivSvm.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex delegateMutex; // guards the count and the start and stop
std::int32_t useCount = 0;
alignas(8) unsigned char delegateArea[QIV_DELEGATE_WORK_SIZE];
constinit std::atomic<QivDelegate*> delegateWorker{nullptr};
constinit std::atomic<std::uint64_t> delegateThreadId{0};

struct Call {
    void (*function)(void*);
    void* user;
    std::atomic<int> done{0};
};

void RunCall(void* record)
{
    auto* call = static_cast<Call*>(record);
    call->function(call->user);
    call->done.store(1);
}

void PollOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

} // namespace

void qivKestoDelegate_Initialize()
{
    std::lock_guard<std::mutex> guard(delegateMutex);
    if (useCount++ != 0)
        return;
    QivThreadSettings settings;
    settings.priority = qivSvm_GetThreadPriority();
    settings.affinityMask = qivSvm_GetThreadAffinityMask();
    QivDelegate* worker =
        qivDelegate_CreateCore(delegateArea, sizeof delegateArea, "QIV Kesto Delegate", settings);
    if (worker == nullptr) {
        // Without a thread, work runs on the caller's thread.
        return;
    }
    delegateThreadId.store(qivDelegate_GetThread(worker)->threadId.load());
    delegateWorker.store(worker);
}

void qivKestoDelegate_Finalize()
{
    std::lock_guard<std::mutex> guard(delegateMutex);
    if (useCount == 0 || --useCount != 0)
        return;
    QivDelegate* worker = delegateWorker.exchange(nullptr);
    delegateThreadId.store(0);
    qivDelegate_Destroy(worker);
}

void qivKestoDelegate_SetThreadPriority(int priority)
{
    std::lock_guard<std::mutex> guard(delegateMutex);
    if (QivDelegate* worker = delegateWorker.load())
        qivThread_SetPriority(qivDelegate_GetThread(worker), priority);
}

void qivKesto_ExecuteOnDelegateThread(void (*function)(void* user), void* user)
{
    if (function == nullptr)
        return;
    const std::uint64_t self = qivThread_GetCurrentId();
    QivDelegate* worker = delegateWorker.load();
    // The delegate cannot wait for itself, nor the server thread for work
    // that may need an execution to finish.
    if (worker == nullptr || self == delegateThreadId.load()
        || self == qivThread_GetServerThreadId(qivSvm_GetServerThread())) {
        function(user);
        return;
    }
    Call call{function, user};
    // One job waits at a time; another caller's job is let through first.
    while (qivDelegate_Post(worker, RunCall, &call) < 0)
        PollOneMillisecond();
    while (call.done.load() == 0)
        PollOneMillisecond();
}
