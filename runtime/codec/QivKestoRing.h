#pragma once

#include <cstddef>
#include <cstdint>

// A multichannel ring buffer whose readable data is always contiguous: a
// short tail at the end of the data area is moved into a guard area just in
// front of it, so a reader never has to split a block.

struct QivKestoRing {
    std::int32_t writePosition;
    std::int32_t readPosition; // negative while the data starts in the guard area
    std::int32_t fill;
    std::int32_t numChannels;
    std::int32_t capacity; // bytes per channel
    std::int32_t guard;    // bytes per channel
};

inline constexpr std::size_t QIVKESTO_RING_HEADER_SIZE = sizeof(QivKestoRing);
static_assert(QIVKESTO_RING_HEADER_SIZE == 24);

inline constexpr std::size_t qivKestoRing_CalculateWorkSize(int channels, int capacity, int guard)
{
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity + guard) + QIVKESTO_RING_HEADER_SIZE;
}

void qivKestoRing_Init(QivKestoRing* ring);
// The ring built in the work (8-byte aligned), or null when the work is too
// small or a size is negative.
QivKestoRing* qivKestoRing_Create(int channels, int capacity, int guard, void* work, std::size_t workSize);
std::int32_t qivKestoRing_GetWritePointers(QivKestoRing* ring, void** pointers, int count);
void qivKestoRing_CommitWrite(QivKestoRing* ring, std::int32_t bytes);
std::int32_t qivKestoRing_GetReadPointers(QivKestoRing* ring, void** pointers, int count);
void qivKestoRing_CommitRead(QivKestoRing* ring, std::int32_t bytes);
