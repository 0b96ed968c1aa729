#include "runtime/voice/QivAllocator.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivInterlock.h"

#include <atomic>

namespace {

std::int32_t LiveCount(QivAllocator* registry)
{
    return std::atomic_ref<std::int32_t>(registry->liveCount).load();
}

} // namespace

void qivAllocator_Initialize(QivAllocator* registry)
{
    if (registry != nullptr)
        *registry = QivAllocator{};
}

void qivAllocator_SetAllocateFunction(QivAllocator* registry, QivAllocateFunc function, void* user)
{
    if (registry == nullptr)
        return;
    if (LiveCount(registry) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2009072402:Can not change allocator. Allocated memory is still active.");
        return;
    }
    registry->allocate = function;
    registry->allocateUser = function != nullptr ? user : nullptr;
}

void qivAllocator_SetFreeFunction(QivAllocator* registry, QivFreeFunc function, void* user)
{
    if (registry == nullptr)
        return;
    if (LiveCount(registry) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2009072404:Can not change allocator. Allocated memory is still active.");
        return;
    }
    registry->free = function;
    registry->freeUser = function != nullptr ? user : nullptr;
}

void* qivAllocator_Allocate(QivAllocator* registry, std::uint64_t size)
{
    if (size > 0x7FFFFFFFu) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010052660:Invalid allocation size.");
        return nullptr;
    }
    if (registry == nullptr || registry->allocate == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009081901:Memory allocator is not registered.");
        return nullptr;
    }
    void* block = registry->allocate(registry->allocateUser, static_cast<std::uint32_t>(size));
    // A refused allocation is never freed: only a block handed out lives.
    if (block != nullptr)
        qivInterlock_Add(&registry->liveCount, 1);
    return block;
}

void qivAllocator_Free(QivAllocator* registry, void* block)
{
    if (registry == nullptr || registry->free == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20231204227:Memory allocator is not registered.");
        return;
    }
    registry->free(registry->freeUser, block);
    qivInterlock_Sub(&registry->liveCount, 1);
}
