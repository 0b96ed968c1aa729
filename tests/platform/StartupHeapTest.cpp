#include "platform/memory/StartupHeap.h"

#include "platform/memory/SanitizerAllocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The flags of the heap's mappings, as the kernel lists them.
std::vector<std::string> HeapFlags()
{
    std::ifstream maps("/proc/self/smaps");
    std::vector<std::string> flags;
    bool inHeap = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.rfind("VmFlags:", 0) == 0) {
            if (inHeap)
                flags.push_back(line);
            inHeap = false;
        } else if (line.find(" [heap]") != std::string::npos) {
            inHeap = true;
        }
    }
    return flags;
}

TEST(StartupHeapTest, GrowsTheHeapOnceAndAsksForLargePages)
{
    if (QIV_SANITIZER_ALLOCATOR)
        GTEST_SKIP() << "a sanitizer's allocator has no such heap";
    const bool reserved = Qivx::Platform::ReserveStartupHeap(8u << 20);
    if (!reserved && ReadFile("/sys/kernel/mm/transparent_hugepage/enabled").find("[never]") != std::string::npos)
        GTEST_SKIP() << "large pages are off on this system";
    ASSERT_TRUE(reserved);

    // The start's small records fit in the room without the heap growing.
    const void* const end = sbrk(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 4096; ++i)
        blocks.push_back(std::malloc(1024));
    EXPECT_EQ(sbrk(0), end);
    for (void* block : blocks)
        std::free(block);

    bool advised = false;
    for (const std::string& flags : HeapFlags())
        advised = advised || flags.find(" hg") != std::string::npos;
    EXPECT_TRUE(advised) << "no part of the heap is marked for large pages";
}

} // namespace
