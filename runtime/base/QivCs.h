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
// Enters without waiting: true when the section was free or the caller held
// it already (then it must leave it as after qivCs_Enter), false when another
// thread holds it.
bool qivCs_TryEnter(QivCs* section);

// The thread id of the owner (0 when free) and its nesting count.
std::uint64_t qivCs_GetOwner(const QivCs* section);
int qivCs_GetNestCount(const QivCs* section);

// Called on every entry (nested ones too) before the section is taken, so
// tests can count where and how often the runtime locks. Null, the default,
// costs one relaxed load and a branch per entry: no shared counter is
// written on the lock path.
using QivCsEnterHook = void (*)(const QivCs* section);
void qivCs_SetEnterHook(QivCsEnterHook hook);

// A section that owns its area, for a module's own lock: it fits
// std::lock_guard and std::unique_lock, is re-entrant like every section and
// passes through the entry hook above.
class QivCsMutex {
public:
    QivCsMutex() : section_(qivCs_Create(area_, sizeof area_)) {}
    ~QivCsMutex() { qivCs_Destroy(section_); }
    QivCsMutex(const QivCsMutex&) = delete;
    QivCsMutex& operator=(const QivCsMutex&) = delete;
    void lock() { qivCs_Enter(section_); }
    void unlock() { qivCs_Leave(section_); }

private:
    alignas(8) unsigned char area_[QIV_CS_WORK_SIZE];
    QivCs* section_;
};
