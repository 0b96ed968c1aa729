#pragma once

#include <cstdint>
#include <cstring>

// Byte-order reads and two-piece copies shared by the decoders. Callers
// check the length before reading.
namespace QivKestoCodecBytes {

inline std::uint32_t Be16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 8 | p[1];
}

inline std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline std::uint32_t Le16(const std::uint8_t* p)
{
    return std::uint32_t(p[1]) << 8 | p[0];
}

inline std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Copies `count` bytes that begin `offset` bytes into the input made of the
// two pieces; the caller has checked that they are there.
inline void CopyFromPieces(std::uint8_t* target, const std::uint8_t* piece1, std::int64_t length1,
                           const std::uint8_t* piece2, std::int64_t offset, std::int64_t count)
{
    if (offset < length1) {
        const std::int64_t first = count < length1 - offset ? count : length1 - offset;
        std::memcpy(target, piece1 + offset, std::size_t(first));
        target += first;
        count -= first;
        offset = length1;
    }
    if (count > 0)
        std::memcpy(target, piece2 + (offset - length1), std::size_t(count));
}

// The pieces of one decode call, refused when a length is negative or a
// piece with bytes is missing; a missing piece counts as empty otherwise.
struct Pieces {
    const std::uint8_t* first = nullptr;
    std::int64_t firstLength = 0;
    const std::uint8_t* second = nullptr;
    std::int64_t secondLength = 0;

    bool Set(const void* piece1, std::int32_t length1, const void* piece2, std::int32_t length2)
    {
        if (length1 < 0 || length2 < 0 || (piece1 == nullptr && length1 > 0) || (piece2 == nullptr && length2 > 0))
            return false;
        first = static_cast<const std::uint8_t*>(piece1);
        firstLength = first != nullptr ? length1 : 0;
        second = static_cast<const std::uint8_t*>(piece2);
        secondLength = second != nullptr ? length2 : 0;
        return true;
    }
    std::int64_t Total() const { return firstLength + secondLength; }
    std::uint8_t At(std::int64_t offset) const
    {
        return offset < firstLength ? first[offset] : second[offset - firstLength];
    }
    void Copy(std::uint8_t* target, std::int64_t offset, std::int64_t count) const
    {
        CopyFromPieces(target, first, firstLength, second, offset, count);
    }
};

} // namespace QivKestoCodecBytes
