#pragma once

#include "runtime/voice/QivAllocator.h"

#include <cstdint>

// The low-level core's allocator registry and its lock.

// Install the application's allocation and release functions; refused
// while blocks from the installed ones are alive.
void qivKesto_SetUserMallocFunction(QivAllocateFunc function, void* user);
void qivKesto_SetUserFreeFunction(QivFreeFunc function, void* user);
// 1 when both functions are installed.
int qivKesto_IsUserAllocatorRegistered();
// A block from the user allocator, or null.
void* qivKesto_Allocate(std::uint64_t size);
void qivKesto_Free(void* block);
// The same, ignoring null.
void qivKesto_SafeFree(void* block);

// The core lock, a re-entrant critical section.
void qivKesto_Lock();
void qivKesto_Unlock();
