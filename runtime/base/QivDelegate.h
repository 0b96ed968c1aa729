#pragma once

#include "runtime/base/QivThread.h"

#include <cstddef>
#include <cstdint>

// A worker thread that runs one posted job at a time, built inside a caller
// work area.
struct QivDelegate;

inline constexpr std::size_t QIV_DELEGATE_WORK_SIZE = 376;

using QivDelegateJobFunc = void (*)(void* argument);

// A worker whose thread is named "QivDelegate"; null when the area is too
// small or the thread, its event or its lock cannot be made.
QivDelegate* qivDelegate_Create(void* work, std::size_t workSize);
// The same with the thread's name, priority, affinity and stack size.
QivDelegate* qivDelegate_CreateCore(void* work, std::size_t workSize, const char* name,
                                    const QivThreadSettings& settings);
// Runs job(argument) once on the worker's thread: a positive job number, or
// -1 without posting while another job is pending.
std::int64_t qivDelegate_Post(QivDelegate* delegate, QivDelegateJobFunc job, void* argument);
// Whether a job is pending or running.
bool qivDelegate_IsBusy(QivDelegate* delegate);
// Runs a job still pending, waits for it, and releases the thread, the event
// and the lock.
void qivDelegate_Destroy(QivDelegate* delegate);
QivThread* qivDelegate_GetThread(QivDelegate* delegate);
