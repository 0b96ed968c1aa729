#include "runtime/voice/QivSvm.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivEvent.h"
#include "runtime/base/QivTimer.h"
#include "runtime/fs/QivFs.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The counted set-up runs under this mutex, so that concurrent first
// initialisations and last finalisations from several threads cannot
// interleave; the executions themselves never take it.
std::mutex lifecycleMutex;

struct SvmState {
    std::atomic<std::int32_t> initializeCount{0};
    std::int32_t threadModel = 0;
    std::int32_t driveType = 0;
    QivCs* lock = nullptr;
    QivSvmServerFunc registered[QIV_SVM_NUM_SLOTS] = {};
    QivSvmServerFunc taken[QIV_SVM_NUM_SLOTS] = {};
    std::atomic<std::int32_t> changed{0};
    QivServerThread* serverThread = nullptr;
    QivEvent* event = nullptr;
    QivSvmTimerState timer;
    float frequency = 60.0f;
    std::atomic<std::int32_t> frequencySet{0};
    std::int32_t priority = 0;
    std::int32_t prioritySet = 0;
    std::uint64_t affinityMask = 0;
    std::int32_t affinitySet = 0;
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE];
    alignas(8) unsigned char eventArea[QIV_EVENT_WORK_SIZE];
    alignas(8) unsigned char threadArea[QIV_SERVER_THREAD_WORK_SIZE];
};

SvmState svm;

// Set while this thread runs the slot functions of an execution.
thread_local bool insideExecution = false;

bool IsInitialized() { return svm.initializeCount.load() > 0; }

int ProcessStep(void*)
{
    qivSvm_ExecuteMain();
    // No work is ever left, so the wait runs before every execution.
    return 0;
}

void EventWait(void*) { qivEvent_WaitAndReset(svm.event); }
void EventSignal(void*) { qivEvent_Set(svm.event); }

void TimerWait(void*)
{
    // The lock only guards the timer state against a frequency change; the
    // sleep runs outside it.
    qivCs_Enter(svm.lock);
    const std::uint32_t now = qivTimer_GetMilliseconds();
    const float wait = qivSvm_ComputeTimerWait(&svm.timer, now);
    qivCs_Leave(svm.lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::uint32_t>(wait + 0.5f)));
    qivCs_Enter(svm.lock);
    qivSvm_FinishTimerWait(&svm.timer, now, qivTimer_GetMilliseconds(), wait);
    qivCs_Leave(svm.lock);
}

} // namespace

float qivSvm_ComputeTimerWait(QivSvmTimerState* state, std::uint32_t now)
{
    const std::uint32_t elapsed = now - state->lastWakeTime;
    const float remaining = state->interval - static_cast<float>(elapsed) - state->carry;
    float wait = 0.0f;
    if (remaining <= 0.0f) {
        if (state->missCount >= 5) {
            wait = state->interval;
            state->missCount = 0;
        } else {
            state->missCount += 1;
        }
    } else {
        wait = remaining;
        state->missCount = 0;
    }
    return wait < 1000.0f ? wait : 1000.0f;
}

void qivSvm_FinishTimerWait(QivSvmTimerState* state, std::uint32_t now, std::uint32_t after,
                            float wait)
{
    state->lastWakeTime = after;
    state->carry = static_cast<float>(after - now) - wait;
}

void qivSvm_Initialize(const QivSvmConfig* config)
{
    const QivSvmConfig settings = config != nullptr ? *config : QivSvmConfig{};
    std::lock_guard<std::mutex> guard(lifecycleMutex);
    if (svm.initializeCount.load() != 0) {
        if (settings.thread_model != svm.threadModel) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2010021001:Thread model are different from previous initialization.");
            return;
        }
        if (settings.thread_model == 0 && settings.server_drive_type != svm.driveType) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2010021002:Server drive type are different from previous "
                          "initialization.");
            return;
        }
        svm.initializeCount.fetch_add(1);
        return;
    }

    qivTimer_InitializeMilliseconds();
    qivFs_SetServerPump(qivSvm_Execute);
    svm.lock = qivCs_Create(svm.lockArea, sizeof svm.lockArea);
    for (int slot = 0; slot < QIV_SVM_NUM_SLOTS; ++slot) {
        svm.registered[slot] = nullptr;
        svm.taken[slot] = nullptr;
    }
    svm.changed.store(0);
    svm.event = nullptr;
    svm.timer = QivSvmTimerState{};
    svm.frequency = 60.0f;
    svm.frequencySet.store(0);
    svm.prioritySet = 0;
    svm.affinitySet = 0;
    svm.threadModel = settings.thread_model;
    svm.driveType = 0;
    svm.serverThread = nullptr;

    if (settings.thread_model != 0) {
        svm.initializeCount.store(1);
        return;
    }

    QivServerThreadConfig thread;
    thread.name = "QIV Server Manager";
    thread.processFunc = ProcessStep;
    thread.stackSize = 0;
    thread.priority = qivSvm_GetThreadPriority();
    thread.affinityMask = qivSvm_GetThreadAffinityMask();
    bool ready = svm.lock != nullptr;
    if (settings.server_drive_type == 0) {
        svm.event = qivEvent_Create(svm.eventArea, sizeof svm.eventArea);
        ready = ready && svm.event != nullptr;
        thread.waitFunc = EventWait;
        thread.signalFunc = EventSignal;
    } else if (settings.server_drive_type == 1) {
        svm.timer.interval = 1000.0f / svm.frequency;
        svm.timer.lastWakeTime = qivTimer_GetMilliseconds();
        thread.waitFunc = TimerWait;
    }
    svm.driveType = settings.server_drive_type;

    qivThread_SetComInitialization(1);
    if (ready)
        svm.serverThread =
            qivThread_CreateServerThread(svm.threadArea, sizeof svm.threadArea, thread);
    qivThread_SetComInitialization(0);
    if (svm.serverThread == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20231204244:qivServer Create return NULL.");
        if (svm.event != nullptr)
            qivEvent_Destroy(svm.event);
        svm.event = nullptr;
        qivCs_Destroy(svm.lock);
        svm.lock = nullptr;
        qivTimer_FinalizeMilliseconds();
        return;
    }
    qivThread_SetServerThreadPriority(svm.serverThread, qivSvm_GetThreadPriority());
    svm.initializeCount.store(1);
}

void qivSvm_Finalize()
{
    std::lock_guard<std::mutex> guard(lifecycleMutex);
    const std::int32_t count = svm.initializeCount.load();
    if (count <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20231204430:Initialize counter is less than 0.");
        return;
    }
    if (count == 1) {
        // Executions on the application thread test the count first; a
        // server thread is stopped before anything it uses goes away.
        svm.initializeCount.store(0);
        if (svm.serverThread != nullptr)
            qivThread_DestroyServerThread(svm.serverThread);
        svm.serverThread = nullptr;
        if (svm.event != nullptr && svm.driveType == 0)
            qivEvent_Destroy(svm.event);
        svm.event = nullptr;
        qivCs_Destroy(svm.lock);
        svm.lock = nullptr;
        qivTimer_FinalizeMilliseconds();
        svm.frequencySet.store(0);
        svm.frequency = 60.0f;
        return;
    }
    svm.initializeCount.fetch_sub(1);
}

void qivSvm_SetServerFunction(QivSvmServerFunc function, int slot)
{
    if (slot < 0 || slot >= QIV_SVM_NUM_SLOTS) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204247", -2);
        return;
    }
    if (!IsInitialized()) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E20231204245:Failed to register server function. (SVM is not initialized "
                      "or is already finalized.)");
        return;
    }
    if (function == nullptr && insideExecution) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E20231204246:A server function cannot be cleared during a server "
                      "execution.");
        return;
    }
    qivCs_Enter(svm.lock);
    svm.registered[slot] = function;
    svm.changed.store(1);
    qivCs_Leave(svm.lock);
    if (function != nullptr)
        return;
    for (;;) {
        qivSvm_Execute();
        if (svm.changed.load() == 0 || !IsInitialized())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void qivSvm_Execute()
{
    if (!IsInitialized())
        return;
    if (svm.serverThread != nullptr)
        qivThread_SignalServerThread(svm.serverThread);
    else
        qivSvm_ExecuteMain();
}

void qivSvm_ExecuteMain()
{
    if (!IsInitialized())
        return;
    qivCs_Enter(svm.lock);
    if (svm.changed.load() == 1) {
        for (int slot = 0; slot < QIV_SVM_NUM_SLOTS; ++slot)
            svm.taken[slot] = svm.registered[slot];
        svm.changed.store(0);
    }
    QivSvmServerFunc functions[QIV_SVM_NUM_SLOTS];
    for (int slot = 0; slot < QIV_SVM_NUM_SLOTS; ++slot)
        functions[slot] = svm.taken[slot];
    qivCs_Leave(svm.lock);

    QivFpuGuard guard;
    qivFpu_EnterGuard(&guard);
    insideExecution = true;
    for (QivSvmServerFunc function : functions)
        if (function != nullptr)
            function();
    insideExecution = false;
    qivFpu_LeaveGuard(&guard);
}

namespace {

// Whether one slot of a table holds a function, read under the lock.
int SlotHolds(const QivSvmServerFunc (&table)[QIV_SVM_NUM_SLOTS], int slot)
{
    if (!IsInitialized() || slot < 0 || slot >= QIV_SVM_NUM_SLOTS)
        return 0;
    qivCs_Enter(svm.lock);
    const int holds = table[slot] != nullptr ? 1 : 0;
    qivCs_Leave(svm.lock);
    return holds;
}

} // namespace

int qivSvm_HasServerFunction(int slot) { return SlotHolds(svm.registered, slot); }

int qivSvm_IsServerFunctionActive(int slot) { return SlotHolds(svm.taken, slot); }

int qivSvm_SetServerFrequency(float frequency)
{
    if (!IsInitialized())
        return 0;
    std::int32_t notSet = 0;
    if (!svm.frequencySet.compare_exchange_strong(notSet, 1)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E20231204524:Server frequency has already been set.");
        return 0;
    }
    qivCs_Enter(svm.lock);
    svm.frequency = frequency;
    svm.timer.interval = 1000.0f / frequency;
    svm.timer.lastWakeTime = qivTimer_GetMilliseconds();
    qivCs_Leave(svm.lock);
    return 1;
}

int qivSvm_IsServerFrequencySet() { return IsInitialized() ? svm.frequencySet.load() : 0; }

QivServerThread* qivSvm_GetServerThread() { return IsInitialized() ? svm.serverThread : nullptr; }

std::int32_t qivSvm_GetThreadModel() { return svm.threadModel; }

int qivSvm_GetThreadPriority()
{
    return svm.prioritySet != 0 ? svm.priority : QIV_THREAD_PRIORITY_HIGHEST;
}

std::uint64_t qivSvm_GetThreadAffinityMask() { return svm.affinitySet != 0 ? svm.affinityMask : 0; }

int qivSvm_IsExecuting() { return insideExecution ? 1 : 0; }

std::int32_t qivSvm_GetInitializeCount() { return svm.initializeCount.load(); }
