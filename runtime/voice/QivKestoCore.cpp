#include "runtime/voice/QivKestoCore.h"

#include "runtime/base/QivCs.h"

#include <mutex>

namespace {

constinit QivAllocator coreAllocator{};
// Installation happens at set-up; the mutex keeps two installing threads
// from interleaving the pair of fields.
std::mutex allocatorSetupMutex;

QivCs* CoreLock()
{
    alignas(8) static unsigned char area[QIV_CS_WORK_SIZE];
    static QivCs* const lock = qivCs_Create(area, sizeof area);
    return lock;
}

} // namespace

void qivKesto_SetUserMallocFunction(QivAllocateFunc function, void* user)
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    qivAllocator_SetAllocateFunction(&coreAllocator, function, user);
}

void qivKesto_SetUserFreeFunction(QivFreeFunc function, void* user)
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    qivAllocator_SetFreeFunction(&coreAllocator, function, user);
}

int qivKesto_IsUserAllocatorRegistered()
{
    std::lock_guard<std::mutex> guard(allocatorSetupMutex);
    return coreAllocator.allocate != nullptr && coreAllocator.free != nullptr ? 1 : 0;
}

void* qivKesto_Allocate(std::uint64_t size) { return qivAllocator_Allocate(&coreAllocator, size); }

void qivKesto_Free(void* block) { qivAllocator_Free(&coreAllocator, block); }

void qivKesto_SafeFree(void* block)
{
    if (block != nullptr)
        qivKesto_Free(block);
}

void qivKesto_Lock() { qivCs_Enter(CoreLock()); }
void qivKesto_Unlock() { qivCs_Leave(CoreLock()); }
