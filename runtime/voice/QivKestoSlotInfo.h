#pragma once

#include <cstdint>

// The slot-info pool: fixed 144-byte records that sound players take, one
// per playing voice slot, from a first-in first-out free list.

struct QivKestoSlotInfoPool;

struct QivKestoSlotInfo {
    QivKestoSlotInfo* self;
    QivKestoSlotInfo* next;
    QivKestoSlotInfoPool* pool;
    // Defined by the sound player; reset on every allocation.
    std::uint8_t payload[120];
};

inline constexpr std::int32_t QIV_KESTO_SLOT_INFO_SIZE = 144;

// Work for `count` records, with room to align the first to 8 bytes.
std::int32_t qivKestoSlotInfo_CalculateWorkSize(std::int32_t count);
// Lays the records out in the work and links them all into the free list,
// in address order. 0 when the work cannot hold them.
std::int32_t qivKestoSlotInfo_Initialize(std::int32_t count, void* work, std::int32_t workSize);
// A record of the pool (null: the pool initialised above), or null with
// "W2009120702" when none is left.
QivKestoSlotInfo* qivKestoSlotInfo_Allocate(QivKestoSlotInfoPool* pool);
// Returns the record to the tail of its pool's free list.
void qivKestoSlotInfo_Free(QivKestoSlotInfo* record);
// "E2010031602" while records are out (the list is then kept); the lock is
// destroyed in both cases.
void qivKestoSlotInfo_Finalize();
