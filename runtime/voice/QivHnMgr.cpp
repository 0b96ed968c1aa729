#include "runtime/voice/QivHnMgr.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"

#include <cstring>
#include <new>

struct QivHnMgr {
    std::int32_t slotSize;
    std::int32_t slotCount;
    std::int32_t usedCount;
    std::int32_t highestUsedCount;
    unsigned char* objects;
    unsigned char* flags;
    QivCs* lock;
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE];
};

namespace {

std::size_t RoundUp8(std::size_t value) { return (value + 7) & ~std::size_t{7}; }

} // namespace

std::size_t qivHnMgr_CalculateWorkSize(std::int32_t objectSize, std::int32_t count)
{
    if (objectSize <= 0 || count <= 0)
        return sizeof(QivHnMgr) + 8;
    return sizeof(QivHnMgr) + static_cast<std::size_t>(count) * RoundUp8(objectSize)
           + RoundUp8(static_cast<std::size_t>(count)) + 8;
}

QivHnMgr* qivHnMgr_Create(std::int32_t objectSize, std::int32_t count, void* work,
                          std::size_t workSize)
{
    // The work area is the caller's promise of room; checking it keeps a
    // short area from being written past its end.
    if (objectSize <= 0 || count <= 0 || work == nullptr
        || workSize < qivHnMgr_CalculateWorkSize(objectSize, count)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008071802", -2);
        return nullptr;
    }
    std::memset(work, 0, workSize);
    void* start = qivAlign_Pointer(work, workSize, 8, sizeof(QivHnMgr));
    auto* manager = new (start) QivHnMgr{};
    manager->lock = qivCs_Create(manager->lockArea, sizeof manager->lockArea);
    if (manager->lock == nullptr)
        return nullptr;
    manager->slotCount = count;
    manager->slotSize = static_cast<std::int32_t>(RoundUp8(objectSize));
    manager->objects = reinterpret_cast<unsigned char*>(manager + 1);
    manager->flags = manager->objects + static_cast<std::size_t>(manager->slotSize) * count;
    return manager;
}

void qivHnMgr_Destroy(QivHnMgr* manager)
{
    if (manager == nullptr)
        return;
    if (manager->usedCount != 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2008071801:Handle manager is destroyed though some handles are still "
                      "used.");
    qivCs_Destroy(manager->lock);
    manager->lock = nullptr;
}

void* qivHnMgr_AllocateHandle(QivHnMgr* manager)
{
    if (manager == nullptr)
        return nullptr;
    void* object = nullptr;
    qivCs_Enter(manager->lock);
    for (std::int32_t index = 0; index < manager->slotCount; ++index) {
        if (manager->flags[index] != 0)
            continue;
        manager->flags[index] = 1;
        object = manager->objects + static_cast<std::size_t>(index) * manager->slotSize;
        std::memset(object, 0, static_cast<std::size_t>(manager->slotSize));
        manager->usedCount += 1;
        if (manager->usedCount > manager->highestUsedCount)
            manager->highestUsedCount = manager->usedCount;
        break;
    }
    qivCs_Leave(manager->lock);
    return object;
}

void qivHnMgr_FreeHandle(QivHnMgr* manager, void* object)
{
    // A pointer from elsewhere would index outside the flags.
    if (qivHnMgr_IsValidHandle(manager, object) == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008081921", -2);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(static_cast<unsigned char*>(object)
                                                       - manager->objects)
                              / static_cast<std::size_t>(manager->slotSize);
    qivCs_Enter(manager->lock);
    if (manager->flags[index] == 0) {
        qivCs_Leave(manager->lock);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2008081920:Handle has been freed twice.");
        return;
    }
    manager->flags[index] = 0;
    manager->usedCount -= 1;
    qivCs_Leave(manager->lock);
}

void qivHnMgr_ForEach(QivHnMgr* manager, void (*function)(void* user, void* object), void* user)
{
    if (manager == nullptr || function == nullptr)
        return;
    for (std::int32_t index = 0; index < manager->slotCount; ++index)
        if (manager->flags[index] != 0)
            function(user, manager->objects + static_cast<std::size_t>(index) * manager->slotSize);
}

void* qivHnMgr_GetHandleByIndex(QivHnMgr* manager, std::int32_t index)
{
    if (manager == nullptr || index < 0 || index >= manager->slotCount) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008091141", -2);
        return nullptr;
    }
    if (manager->flags[index] == 0)
        return nullptr;
    return manager->objects + static_cast<std::size_t>(index) * manager->slotSize;
}

int qivHnMgr_IsValidHandle(QivHnMgr* manager, const void* pointer)
{
    if (manager == nullptr || pointer == nullptr)
        return 0;
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    const auto first = reinterpret_cast<std::uintptr_t>(manager->objects);
    const auto end = reinterpret_cast<std::uintptr_t>(manager->flags);
    if (address < first || address >= end)
        return 0;
    return (address - first) % static_cast<std::uintptr_t>(manager->slotSize) == 0 ? 1 : 0;
}

std::int32_t qivHnMgr_GetUsedCount(const QivHnMgr* manager)
{
    return manager != nullptr ? manager->usedCount : 0;
}

std::int32_t qivHnMgr_GetHighestUsedCount(const QivHnMgr* manager)
{
    return manager != nullptr ? manager->highestUsedCount : 0;
}
