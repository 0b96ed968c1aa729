#pragma once

#include <cstddef>
#include <cstdint>

// A re-entrant critical section built inside a caller work area. It keeps
// the owner's thread id and the nesting count so that misuse can be named.
struct QivCs;

inline constexpr std::size_t QIV_CS_WORK_SIZE = 72;

// The section in the work area (started at the next 8-byte boundary), or
// null with "E20231204154" when the area cannot hold it.
QivCs* qivCs_Create(void* work, std::size_t workSize);
// A section still entered reports "E2010062902" and stays alive: deleting
// a held lock would leave its owner with a dangling one.
void qivCs_Destroy(QivCs* section);
void qivCs_Enter(QivCs* section);
void qivCs_Leave(QivCs* section);

// The thread id of the owner (0 when free) and its nesting count.
std::uint64_t qivCs_GetOwner(const QivCs* section);
int qivCs_GetNestCount(const QivCs* section);
