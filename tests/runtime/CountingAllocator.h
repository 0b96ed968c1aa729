#pragma once

#include <cstdint>

namespace QivTest {

// The runtime's user allocator for tests: plain malloc and free that count
// the blocks held and the calls made, so a test can see leaks after a
// finalisation and allocations during a steady render.
void* CountingAllocate(void* user, std::uint32_t size);
void CountingFree(void* user, void* block);
std::int64_t CountingBlocksHeld();
std::int64_t CountingAllocatorCalls();

} // namespace QivTest
