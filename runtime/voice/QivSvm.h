#pragma once

#include "runtime/base/QivThread.h"

#include <cstdint>

// The server manager: nine server-function slots run in slot order on every
// execution, driven by its own "QIV Server Manager" thread (on a signal, at
// the server frequency or back to back) or by the application.

inline constexpr int QIV_SVM_NUM_SLOTS = 9;

using QivSvmServerFunc = void (*)();

struct QivSvmConfig {
    // 0: the manager owns a server thread; other values: the application
    // calls qivSvm_Execute or qivSvm_ExecuteMain itself.
    std::int32_t thread_model = 0;
    // With thread model 0: 0 event-driven, 1 timer-driven, 2 free-running.
    std::int32_t server_drive_type = 0;
};

void qivSvm_Initialize(const QivSvmConfig* config);
void qivSvm_Finalize();
// Slot 0 to 8; a null function clears the slot and returns only once an
// execution has taken the cleared table. Clearing from inside an execution
// reports "E20231204246" and changes nothing, as that wait could not end.
void qivSvm_SetServerFunction(QivSvmServerFunc function, int slot);
void qivSvm_Execute();
void qivSvm_ExecuteMain();
int qivSvm_IsServerFunctionActive(int slot);
// 1 when a function is registered in the slot, also one that the next
// execution takes; 0 when not initialised.
int qivSvm_HasServerFunction(int slot);
int qivSvm_SetServerFrequency(float frequency);
int qivSvm_IsServerFrequencySet();
QivServerThread* qivSvm_GetServerThread();
std::int32_t qivSvm_GetThreadModel();
int qivSvm_GetThreadPriority();
std::uint64_t qivSvm_GetThreadAffinityMask();
// 1 while the calling thread runs the slot functions of an execution.
int qivSvm_IsExecuting();
// The number of initialisations not yet finalised.
std::int32_t qivSvm_GetInitializeCount();

// The timer-driven wait, on clock values given to it (milliseconds).
struct QivSvmTimerState {
    float interval = 1000.0f / 60.0f;
    std::uint32_t lastWakeTime = 0;
    float carry = 0.0f;
    std::uint32_t missCount = 0;
};
// The wait before the next execution at `now`, at most 1000 ms; the sleep
// is this value + 0.5 truncated to whole milliseconds.
float qivSvm_ComputeTimerWait(QivSvmTimerState* state, std::uint32_t now);
// Records the wake-up after a sleep of `wait` that began at `now`.
void qivSvm_FinishTimerWait(QivSvmTimerState* state, std::uint32_t now, std::uint32_t after,
                            float wait);
