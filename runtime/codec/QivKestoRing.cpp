#include "runtime/codec/QivKestoRing.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint8_t* ChannelData(QivKestoRing* ring, int channel)
{
    auto* base = reinterpret_cast<std::uint8_t*>(ring) + QIVKESTO_RING_HEADER_SIZE;
    return base + static_cast<std::ptrdiff_t>(channel) * (ring->capacity + ring->guard) + ring->guard;
}

void FillPointers(QivKestoRing* ring, void** pointers, int count, std::int32_t position)
{
    for (int i = 0; i < count; ++i)
        pointers[i] = i < ring->numChannels ? ChannelData(ring, i) + position : nullptr;
}

} // namespace

void qivKestoRing_Init(QivKestoRing* ring)
{
    ring->writePosition = 0;
    ring->fill = 0;
}

QivKestoRing* qivKestoRing_Create(int channels, int capacity, int guard, void* work, std::size_t workSize)
{
    if (work == nullptr || channels < 0 || capacity < 0 || guard < 0 ||
        workSize < qivKestoRing_CalculateWorkSize(channels, capacity, guard))
        return nullptr;
    auto* ring = static_cast<QivKestoRing*>(work);
    *ring = QivKestoRing{0, 0, 0, channels, capacity, guard};
    return ring;
}

std::int32_t qivKestoRing_GetWritePointers(QivKestoRing* ring, void** pointers, int count)
{
    if (ring->fill >= ring->capacity)
        return 0;
    FillPointers(ring, pointers, count, ring->writePosition);
    if (ring->readPosition < ring->writePosition)
        return ring->capacity + std::min(ring->readPosition, 0) - ring->writePosition;
    return ring->capacity - ring->fill;
}

void qivKestoRing_CommitWrite(QivKestoRing* ring, std::int32_t bytes)
{
    const std::int32_t n = std::clamp(bytes, 0, ring->capacity - ring->fill);
    ring->writePosition += n;
    if (ring->writePosition >= ring->capacity)
        ring->writePosition = 0;
    ring->fill += n;
}

std::int32_t qivKestoRing_GetReadPointers(QivKestoRing* ring, void** pointers, int count)
{
    if (ring->fill <= 0)
        return 0;
    FillPointers(ring, pointers, count, ring->readPosition);
    if (ring->readPosition < ring->writePosition)
        return ring->fill;
    return ring->capacity - ring->readPosition;
}

void qivKestoRing_CommitRead(QivKestoRing* ring, std::int32_t bytes)
{
    if (bytes <= 0)
        return;
    if (bytes >= ring->fill) {
        ring->writePosition = 0;
        ring->readPosition = 0;
        ring->fill = 0;
        return;
    }
    ring->readPosition += bytes;
    if (ring->readPosition >= ring->capacity)
        ring->readPosition -= ring->capacity;
    ring->fill -= bytes;
    const std::int32_t tail = ring->capacity - ring->readPosition;
    if (ring->readPosition < 0 || tail > ring->guard)
        return;
    std::int32_t moved;
    if (ring->writePosition >= ring->readPosition) {
        moved = ring->writePosition - ring->readPosition;
        ring->writePosition = 0;
    } else {
        moved = tail;
    }
    for (int c = 0; c < ring->numChannels; ++c) {
        std::uint8_t* data = ChannelData(ring, c);
        std::memmove(data - moved, data + ring->readPosition, static_cast<std::size_t>(moved));
    }
    ring->readPosition = -moved;
}
