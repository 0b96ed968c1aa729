#pragma once

#include <cstddef>
#include <cstdint>

// The first address at or after `work` that is a multiple of `alignment`
// (a power of two) and leaves `needed` bytes inside the area; null when the
// area is null or too small.
inline void* qivAlign_Pointer(void* work, std::size_t workSize, std::size_t alignment,
                              std::size_t needed)
{
    if (work == nullptr)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t aligned = (address + alignment - 1) & ~(alignment - 1);
    const std::size_t padding = aligned - address;
    if (padding > workSize || workSize - padding < needed)
        return nullptr;
    return reinterpret_cast<void*>(aligned);
}

// `value` rounded up to the next multiple of 8, the alignment every work
// area is carved at.
template <typename T>
constexpr T qivAlign_Up8(T value)
{
    return (value + 7) & ~T(7);
}

// Two counts of records that one pool holds together, added: the largest
// 32-bit count (more than any work area holds, so its work size is refused)
// where the sum would not fit, never a wrapped one.
constexpr std::int32_t qivAlign_AddCounts(std::int32_t first, std::int32_t second)
{
    const std::int64_t sum = std::int64_t{first} + second;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(sum);
}

// The size of a line of the processor's data cache. Records that every
// server frame reads start on one and keep what it reads in as few lines as
// they can.
inline constexpr std::size_t kQivCacheLine = 64;

// `value` rounded up to the next multiple of kQivCacheLine.
template <typename T>
constexpr T qivAlign_UpLine(T value)
{
    return (value + T(kQivCacheLine - 1)) & ~T(kQivCacheLine - 1);
}

// Asks the cache for `bytes` of memory from `address` on, one line at a
// time: for records a loop will read a few steps later. Null asks nothing.
inline void qivAlign_Prefetch(const void* address, std::size_t bytes)
{
    if (address == nullptr)
        return;
    const auto* first = static_cast<const char*>(address);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset);
}
