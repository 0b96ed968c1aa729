#include "runtime/base/QivThread.h"

#include "platform/thread/AddressWait.h"
#include "platform/thread/NativeThread.h"
#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <chrono>
#include <cstring>
#include <new>

static_assert(sizeof(QivThread) + 7 <= QIV_THREAD_WORK_SIZE,
              "a thread object must fit the work area callers reserve");
static_assert(sizeof(QivServerThread) + 7 <= QIV_SERVER_THREAD_WORK_SIZE,
              "a server thread object must fit the work area callers reserve");

namespace {

constinit std::atomic<int> comInitializationFlag{0};

void ReportCreateFailure()
{
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20231204207:Failed to create thread.");
}

void ApplyPriority(QivThread* thread, int priority)
{
    thread->priority = priority;
    const bool applied = Qivx::Platform::SetNativeThreadPriority(thread->threadId.load(), priority);
    thread->refusedPriority = applied ? QIV_THREAD_PRIORITY_NORMAL : priority;
}

void RunThread(void* record)
{
    auto* thread = static_cast<QivThread*>(record);
    Qivx::Platform::SetCurrentNativeThreadName(thread->name);
    // The creator waits for the id, so priority and affinity apply to the
    // right thread and the id is known once Create returns.
    thread->threadId.store(Qivx::Platform::CurrentNativeThreadId());
    thread->started.store(1);
    Qivx::Platform::WakeAllOnAddress(thread->started);
    thread->body(thread->argument);
}

void RunServerThread(void* record)
{
    auto* server = static_cast<QivServerThread*>(record);
    const QivServerThreadConfig& config = server->config;
    if (config.startFunc != nullptr)
        config.startFunc(config.startArgument);
    int workLeft = 0;
    while (server->stopRequested.load() == 0) {
        if (workLeft == 0 && config.waitFunc != nullptr) {
            config.waitFunc(config.waitArgument);
            if (server->stopRequested.load() != 0)
                break;
        }
        workLeft = config.processFunc != nullptr ? config.processFunc(config.processArgument) : 0;
    }
    if (config.endFunc != nullptr)
        config.endFunc(config.endArgument);
    server->ended.store(1);
    Qivx::Platform::WakeAllOnAddress(server->ended);
}

bool StartIn(QivThread* thread, QivThreadFunc body, void* argument, const char* name,
             const QivThreadSettings& settings)
{
    thread->handle = 0;
    thread->body = body;
    thread->argument = argument;
    thread->name = name;
    thread->affinityMask = 0;
    thread->priority = QIV_THREAD_PRIORITY_NORMAL;
    thread->refusedPriority = QIV_THREAD_PRIORITY_NORMAL;
    thread->comInitialized = comInitializationFlag.load();
    thread->started.store(0);
    if (body == nullptr
        || !Qivx::Platform::StartNativeThread(RunThread, thread, settings.stackSize,
                                              thread->handle))
        return false;
    while (thread->started.load() == 0)
        Qivx::Platform::WaitOnAddress(thread->started, 0, -1);
    if (settings.priority != QIV_THREAD_PRIORITY_NORMAL)
        ApplyPriority(thread, settings.priority);
    if (settings.affinityMask != 0)
        qivThread_SetAffinity(thread, settings.affinityMask);
    return true;
}

} // namespace

QivThread* qivThread_Create(void* work, std::size_t workSize, QivThreadFunc body, void* argument,
                            const char* name)
{
    return qivThread_CreateCore(work, workSize, body, argument, name, QivThreadSettings{});
}

QivThread* qivThread_CreateCore(void* work, std::size_t workSize, QivThreadFunc body,
                                void* argument, const char* name,
                                const QivThreadSettings& settings)
{
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivThread));
    if (start == nullptr) {
        ReportCreateFailure();
        return nullptr;
    }
    auto* thread = new (start) QivThread{};
    if (!StartIn(thread, body, argument, name, settings)) {
        thread->~QivThread();
        ReportCreateFailure();
        return nullptr;
    }
    return thread;
}

void qivThread_Destroy(QivThread* thread)
{
    if (thread == nullptr)
        return;
    Qivx::Platform::JoinNativeThread(thread->handle);
    thread->~QivThread();
    std::memset(static_cast<void*>(thread), 0, sizeof *thread);
}

void qivThread_SetPriority(QivThread* thread, int priority)
{
    if (thread != nullptr)
        ApplyPriority(thread, priority);
}

void qivThread_SetAffinity(QivThread* thread, std::uint64_t mask)
{
    if (thread == nullptr)
        return;
    // A mask the system refuses leaves the thread where it may run already.
    if (Qivx::Platform::SetNativeThreadAffinity(thread->threadId.load(), mask))
        thread->affinityMask = mask;
}

std::uint64_t qivThread_GetCurrentId()
{
    thread_local const std::uint64_t id = Qivx::Platform::CurrentNativeThreadId();
    return id;
}

void qivThread_SetComInitialization(int flag) { comInitializationFlag.store(flag); }

QivServerThread* qivThread_CreateServerThread(void* work, std::size_t workSize,
                                              const QivServerThreadConfig& config)
{
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivServerThread));
    if (start == nullptr) {
        ReportCreateFailure();
        return nullptr;
    }
    auto* server = new (start) QivServerThread{};
    server->config = config;
    const QivThreadSettings settings{config.priority, config.affinityMask, config.stackSize};
    if (!StartIn(&server->thread, RunServerThread, server, config.name, settings)) {
        server->~QivServerThread();
        ReportCreateFailure();
        return nullptr;
    }
    return server;
}

void qivThread_DestroyServerThread(QivServerThread* server)
{
    if (server == nullptr)
        return;
    server->stopRequested.store(1);
    // A wait step that missed one signal gets the next; the stop itself
    // waits only as long as the thread takes to end.
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kResignal{10};
    while (server->ended.load() == 0) {
        qivThread_SignalServerThread(server);
        const Clock::time_point until = Clock::now() + kResignal;
        while (server->ended.load() == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
            if (left <= 0)
                break;
            Qivx::Platform::WaitOnAddress(server->ended, 0, left);
        }
    }
    Qivx::Platform::JoinNativeThread(server->thread.handle);
    server->~QivServerThread();
    std::memset(static_cast<void*>(server), 0, sizeof *server);
}

void qivThread_SignalServerThread(QivServerThread* server)
{
    if (server != nullptr && server->config.signalFunc != nullptr)
        server->config.signalFunc(server->config.signalArgument);
}

void qivThread_WakeServerThread(QivServerThread* server) { qivThread_SignalServerThread(server); }

void qivThread_SetServerThreadPriority(QivServerThread* server, int priority)
{
    if (server != nullptr)
        ApplyPriority(&server->thread, priority);
}

std::uint64_t qivThread_GetServerThreadId(const QivServerThread* server)
{
    return server != nullptr ? server->thread.threadId.load() : 0;
}
