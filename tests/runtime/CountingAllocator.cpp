#include "tests/runtime/CountingAllocator.h"

#include <atomic>
#include <cstdlib>

namespace QivTest {

namespace {

std::atomic<std::int64_t> g_countingBlocks{0};
std::atomic<std::int64_t> g_countingCalls{0};

} // namespace

void* CountingAllocate(void*, std::uint32_t size)
{
    g_countingCalls.fetch_add(1);
    void* block = std::malloc(size);
    if (block != nullptr)
        g_countingBlocks.fetch_add(1);
    return block;
}

void CountingFree(void*, void* block)
{
    if (block == nullptr)
        return;
    g_countingCalls.fetch_add(1);
    g_countingBlocks.fetch_sub(1);
    std::free(block);
}

std::int64_t CountingBlocksHeld() { return g_countingBlocks.load(); }
std::int64_t CountingAllocatorCalls() { return g_countingCalls.load(); }

} // namespace QivTest
