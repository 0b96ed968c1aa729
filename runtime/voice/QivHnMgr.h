#pragma once

#include <cstddef>
#include <cstdint>

// A pool of equal object slots laid out in one caller work area, with a
// used flag per slot and a lock for allocation and freeing.
struct QivHnMgr;

std::size_t qivHnMgr_CalculateWorkSize(std::int32_t objectSize, std::int32_t count);
// Null when the area is too small or the lock cannot be made.
QivHnMgr* qivHnMgr_Create(std::int32_t objectSize, std::int32_t count, void* work,
                          std::size_t workSize);
// Used slots report "E2008071801"; the lock is released either way.
void qivHnMgr_Destroy(QivHnMgr* manager);
// The free slot with the lowest index, cleared; null when all are used.
void* qivHnMgr_AllocateHandle(QivHnMgr* manager);
// A slot already free reports "E2008081920" and changes nothing.
void qivHnMgr_FreeHandle(QivHnMgr* manager, void* object);
void qivHnMgr_ForEach(QivHnMgr* manager, void (*function)(void* user, void* object), void* user);
void* qivHnMgr_GetHandleByIndex(QivHnMgr* manager, std::int32_t index);
int qivHnMgr_IsValidHandle(QivHnMgr* manager, const void* pointer);
std::int32_t qivHnMgr_GetUsedCount(const QivHnMgr* manager);
std::int32_t qivHnMgr_GetHighestUsedCount(const QivHnMgr* manager);
