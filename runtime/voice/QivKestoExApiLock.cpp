#include "runtime/voice/QivKestoExApiLock.h"

#include "runtime/base/QivThread.h"

#include <atomic>

namespace {

struct ApiLock {
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE + 8] = {};
    QivCs* section = nullptr;
    std::atomic<std::int32_t> nesting{0};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> changes{0};
};

ApiLock g_apiLock;

} // namespace

std::int32_t qivKestoEx_IsInitialized() { return g_apiLock.running.load() ? 1 : 0; }

void qivKestoExApiLock_SetRunning(bool running) { g_apiLock.running.store(running); }

void qivKestoExApiLock_Create()
{
    if (g_apiLock.section == nullptr)
        g_apiLock.section = qivCs_Create(g_apiLock.area, sizeof(g_apiLock.area));
}

bool qivKestoExApiLock_Destroy(std::int32_t callerHolds)
{
    if (g_apiLock.nesting.load() + callerHolds != 0)
        return false;
    if (g_apiLock.section != nullptr) {
        qivCs_Destroy(g_apiLock.section);
        g_apiLock.section = nullptr;
    }
    return true;
}

QivCs* qivKestoExApiLock_Section() { return g_apiLock.section; }

std::uint64_t qivKestoEx_GetChangeCount() { return g_apiLock.changes.load(); }

void qivKestoEx_NoteChange() { g_apiLock.changes.fetch_add(1); }

void qivKestoEx_EnterFrameLock()
{
    if (g_apiLock.section == nullptr)
        return;
    qivCs_Enter(g_apiLock.section);
    g_apiLock.nesting.fetch_add(1);
}

void qivKestoEx_EnterLock()
{
    qivKestoEx_EnterFrameLock();
    // Whoever enters may change anything the lock guards.
    g_apiLock.changes.fetch_add(1);
}

bool qivKestoEx_TryEnterLock()
{
    if (g_apiLock.section == nullptr)
        return true;
    if (!qivCs_TryEnter(g_apiLock.section))
        return false;
    g_apiLock.nesting.fetch_add(1);
    g_apiLock.changes.fetch_add(1);
    return true;
}

void qivKestoEx_LeaveLock()
{
    if (g_apiLock.section == nullptr)
        return;
    g_apiLock.nesting.fetch_sub(1);
    qivCs_Leave(g_apiLock.section);
}

std::int32_t qivKestoEx_IsLockHeldByCurrentThread()
{
    return g_apiLock.section == nullptr || qivCs_GetOwner(g_apiLock.section) == qivThread_GetCurrentId() ? 1 : 0;
}

std::int32_t qivKestoEx_LeaveLockForWait()
{
    const bool owns = g_apiLock.section != nullptr && qivCs_GetOwner(g_apiLock.section) == qivThread_GetCurrentId();
    const std::int32_t held = owns ? qivCs_GetNestCount(g_apiLock.section) : 0;
    for (std::int32_t i = 0; i < held; ++i)
        qivKestoEx_LeaveLock();
    return held;
}

void qivKestoEx_ReenterLockAfterWait(std::int32_t held)
{
    for (std::int32_t i = 0; i < held; ++i)
        qivKestoEx_EnterLock();
}
