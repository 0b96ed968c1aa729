#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Named runtime threads built inside caller work areas, and the server
// thread that repeats wait-then-process until it is stopped.

inline constexpr std::size_t QIV_THREAD_WORK_SIZE = 72;
inline constexpr std::size_t QIV_SERVER_THREAD_WORK_SIZE = 216;

// Priorities on the runtime's scale: -2 lowest to 2 highest, 0 normal.
inline constexpr int QIV_THREAD_PRIORITY_NORMAL = 0;
inline constexpr int QIV_THREAD_PRIORITY_HIGHEST = 2;

using QivThreadFunc = void (*)(void* argument);

struct QivThreadSettings {
    int priority = QIV_THREAD_PRIORITY_NORMAL;
    std::uint64_t affinityMask = 0; // 0: any processor
    std::size_t stackSize = 0;      // 0: the system's default
};

struct QivThread {
    std::uint64_t handle;
    std::atomic<std::uint64_t> threadId; // set by the thread before Create returns
    QivThreadFunc body;
    void* argument;
    // The full name; the system may show it cut. Callers pass names that
    // live as long as the thread (literals).
    const char* name;
    std::uint64_t affinityMask;
    std::int32_t priority;
    // The last priority the system refused; the thread then runs on at the
    // priority it had.
    std::int32_t refusedPriority;
    std::int32_t comInitialized;
    std::atomic<std::uint32_t> started; // 1 once threadId is set
};

// A thread that runs body(argument) under `name`; null with "E20231204207"
// when the area is too small or the system refuses the thread.
QivThread* qivThread_Create(void* work, std::size_t workSize, QivThreadFunc body, void* argument,
                            const char* name);
QivThread* qivThread_CreateCore(void* work, std::size_t workSize, QivThreadFunc body,
                                void* argument, const char* name,
                                const QivThreadSettings& settings);
// Waits until the body has returned, then clears the object.
void qivThread_Destroy(QivThread* thread);
// Neither fails the call when the system refuses: a refused priority is
// recorded in the object.
void qivThread_SetPriority(QivThread* thread, int priority);
void qivThread_SetAffinity(QivThread* thread, std::uint64_t mask);
std::uint64_t qivThread_GetCurrentId();

// Threads created while the flag is 1 would set up the component runtime
// of the specified platform for themselves; there is none here, the flag
// is only recorded in the threads made meanwhile.
void qivThread_SetComInitialization(int flag);

// The steps of a server thread, each with its own argument. The process
// step returns non-zero while work is left, which skips the next wait.
struct QivServerThreadConfig {
    void (*startFunc)(void*) = nullptr;
    void* startArgument = nullptr;
    int (*processFunc)(void*) = nullptr;
    void* processArgument = nullptr;
    void (*waitFunc)(void*) = nullptr;
    void* waitArgument = nullptr;
    void (*signalFunc)(void*) = nullptr;
    void* signalArgument = nullptr;
    void (*endFunc)(void*) = nullptr;
    void* endArgument = nullptr;
    const char* name = nullptr;
    std::size_t stackSize = 0;
    int priority = QIV_THREAD_PRIORITY_NORMAL;
    std::uint64_t affinityMask = 0;
};

struct QivServerThread {
    QivThread thread;
    QivServerThreadConfig config;
    std::atomic<std::int32_t> stopRequested;
    // Set, and its waiters woken, once the end step has run.
    std::atomic<std::uint32_t> ended;
};

// Null with "E20231204207:Failed to create thread." when the thread cannot
// be made.
QivServerThread* qivThread_CreateServerThread(void* work, std::size_t workSize,
                                              const QivServerThreadConfig& config);
// Stops the thread: calls the signal step, and again every 10 ms while the
// thread has not ended, waking as soon as it ends; then joins it and clears
// the object.
void qivThread_DestroyServerThread(QivServerThread* thread);
void qivThread_SignalServerThread(QivServerThread* thread);
void qivThread_WakeServerThread(QivServerThread* thread);
void qivThread_SetServerThreadPriority(QivServerThread* thread, int priority);
std::uint64_t qivThread_GetServerThreadId(const QivServerThread* thread);
