#pragma once

#include <cstdint>
#include <optional>

// The "AFS2" archive of wave banks: a 16-byte head (magic, version, offset
// size, id size, reserved byte, entry count, alignment, caller value), the
// ascending ids, then one more offset than there are entries. All numbers
// are little-endian. Entry k starts at offset k rounded up to the alignment
// and ends at offset k + 1.
namespace qiv::pack::format {

inline constexpr char kAfs2Magic[4] = {'A', 'F', 'S', '2'};
inline constexpr std::uint8_t kAfs2Version = 2;
inline constexpr std::uint64_t kAfs2HeadSize = 16;

inline bool IsValidIdSize(std::uint64_t size) { return size == 2 || size == 4; }
inline bool IsValidOffsetSize(std::uint64_t size) { return size == 2 || size == 4 || size == 8; }

// 16 + n * idSize + (n + 1) * offsetSize; none when it overflows 64 bits.
inline std::optional<std::uint64_t> Afs2HeaderSize(std::uint64_t count, std::uint64_t idSize, std::uint64_t offsetSize)
{
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    if (idSize != 0 && count > kMax / idSize)
        return std::nullopt;
    if (count == kMax || (offsetSize != 0 && count + 1 > kMax / offsetSize))
        return std::nullopt;
    const std::uint64_t ids = count * idSize;
    const std::uint64_t offsets = (count + 1) * offsetSize;
    if (ids > kMax - kAfs2HeadSize || offsets > kMax - kAfs2HeadSize - ids)
        return std::nullopt;
    return kAfs2HeadSize + ids + offsets;
}

// x rounded up to a multiple of the alignment; none on overflow.
inline std::optional<std::uint64_t> AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    const std::uint64_t rest = value % alignment;
    if (rest == 0)
        return value;
    const std::uint64_t step = alignment - rest;
    if (value > ~std::uint64_t{0} - step)
        return std::nullopt;
    return value + step;
}

} // namespace qiv::pack::format
