#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Big-endian fields of a built binary, read and written in place by the
// tests that damage them; out of range throws, as the bytes' at() does.
namespace QivTest {

inline std::uint64_t BigAt(const std::vector<std::uint8_t>& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

inline void PutBigAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value);
}

} // namespace QivTest
