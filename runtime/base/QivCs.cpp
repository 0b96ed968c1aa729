#include "runtime/base/QivCs.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"

#include <atomic>
#include <mutex>
#include <new>

struct QivCs {
    std::mutex mutex;
    std::atomic<std::uint64_t> owner{0};
    std::atomic<int> nestCount{0};
};

// Fits the callers' area even when that area starts off an 8-byte boundary.
static_assert(sizeof(QivCs) + 7 <= QIV_CS_WORK_SIZE,
              "a critical section must fit the work area callers reserve");
static_assert(alignof(QivCs) <= 8);

namespace {
std::atomic<QivCsEnterHook> g_qivCsEnterHook{nullptr};
} // namespace

void qivCs_SetEnterHook(QivCsEnterHook hook) { g_qivCsEnterHook.store(hook, std::memory_order_release); }

QivCs* qivCs_Create(void* work, std::size_t workSize)
{
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivCs));
    if (start == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E20231204154:InitializeCriticalSection function has failed.");
        return nullptr;
    }
    return new (start) QivCs;
}

void qivCs_Destroy(QivCs* section)
{
    if (section == nullptr)
        return;
    if (section->nestCount.load() != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010062902:Critical section object will be deleted while some process is "
                      "still in the section.");
        return;
    }
    section->~QivCs();
}

void qivCs_Enter(QivCs* section)
{
    if (section == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204179", -2);
        return;
    }
    if (const QivCsEnterHook hook = g_qivCsEnterHook.load(std::memory_order_relaxed))
        hook(section);
    const std::uint64_t self = qivThread_GetCurrentId();
    // Only the owner itself can see its own id here, so a relaxed read is
    // enough to tell a nested entry.
    // The count changes only in its owner's hands: a plain store suffices,
    // where a read-modify-write would fence every entry.
    if (section->owner.load(std::memory_order_relaxed) == self) {
        section->nestCount.store(section->nestCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    section->mutex.lock();
    section->owner.store(self, std::memory_order_relaxed);
    section->nestCount.store(1, std::memory_order_relaxed);
}

bool qivCs_TryEnter(QivCs* section)
{
    if (section == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204179", -2);
        return false;
    }
    if (const QivCsEnterHook hook = g_qivCsEnterHook.load(std::memory_order_relaxed))
        hook(section);
    const std::uint64_t self = qivThread_GetCurrentId();
    if (section->owner.load(std::memory_order_relaxed) == self) {
        section->nestCount.store(section->nestCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    if (!section->mutex.try_lock())
        return false;
    section->owner.store(self, std::memory_order_relaxed);
    section->nestCount.store(1, std::memory_order_relaxed);
    return true;
}

void qivCs_Leave(QivCs* section)
{
    if (section == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E20231204180", -2);
        return;
    }
    const int count = section->nestCount.load(std::memory_order_relaxed);
    if (section->owner.load(std::memory_order_relaxed) != qivThread_GetCurrentId() || count <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010062901:Mismatch of the number of entering and leaving to critical "
                      "section.");
        return;
    }
    section->nestCount.store(count - 1, std::memory_order_relaxed);
    if (count == 1) {
        section->owner.store(0, std::memory_order_relaxed);
        section->mutex.unlock();
    }
}

std::uint64_t qivCs_GetOwner(const QivCs* section)
{
    return section != nullptr ? section->owner.load() : 0;
}

int qivCs_GetNestCount(const QivCs* section)
{
    return section != nullptr ? section->nestCount.load() : 0;
}
