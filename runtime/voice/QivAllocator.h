#pragma once

#include <cstdint>

// A library's allocator registry: the application's allocation and free
// functions and the number of blocks handed out, so that the functions
// cannot be swapped while memory from the old ones is alive.

using QivAllocateFunc = void* (*)(void* user, std::uint32_t size);
using QivFreeFunc = void (*)(void* user, void* block);

struct QivAllocator {
    QivAllocateFunc allocate;
    void* allocateUser;
    QivFreeFunc free;
    void* freeUser;
    std::int32_t liveCount; // changed only through the interlocked operations
};

void qivAllocator_Initialize(QivAllocator* registry);
// Refused with "E2009072402" / "E2009072404" while blocks are alive; a null
// function clears the pair.
void qivAllocator_SetAllocateFunction(QivAllocator* registry, QivAllocateFunc function,
                                      void* user);
void qivAllocator_SetFreeFunction(QivAllocator* registry, QivFreeFunc function, void* user);
void* qivAllocator_Allocate(QivAllocator* registry, std::uint64_t size);
void qivAllocator_Free(QivAllocator* registry, void* block);
