#include "platform/memory/StartupHeap.h"

#include "platform/memory/SanitizerAllocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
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

struct HeapMapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool largePages = false;

    bool Holds(const void* address) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        return at >= begin && at < end;
    }
};

// The heap's mappings, and which of them are marked for large pages, as the
// kernel lists them.
std::vector<HeapMapping> HeapMappings()
{
    std::ifstream maps("/proc/self/smaps");
    std::vector<HeapMapping> mappings;
    bool inHeap = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.rfind("VmFlags:", 0) == 0) {
            if (inHeap)
                mappings.back().largePages = line.find(" hg") != std::string::npos;
            inHeap = false;
        } else if (line.find(" [heap]") != std::string::npos) {
            inHeap = true;
            HeapMapping mapping;
            mapping.begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            mapping.end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
            mappings.push_back(mapping);
        }
    }
    return mappings;
}

TEST(StartupHeapTest, GrowsTheHeapOnceAndAsksForLargePages)
{
    if (QIV_SANITIZER_ALLOCATOR)
        GTEST_SKIP() << "a sanitizer's allocator has no such heap";
    const bool reserved = Qivx::Platform::ReserveStartupHeap(8u << 20);
    if (!reserved && ReadFile("/sys/kernel/mm/transparent_hugepage/enabled").find("[never]") != std::string::npos)
        GTEST_SKIP() << "large pages are off on this system";
    ASSERT_TRUE(reserved);

    // The first block cut from the room lies on a large page: the room's
    // stretch below its first large page is not handed out to the start.
    void* const first = std::malloc(96 * 1024);
    bool onLargePages = false;
    for (const HeapMapping& mapping : HeapMappings())
        onLargePages = onLargePages || (mapping.largePages && mapping.Holds(first));
    EXPECT_TRUE(onLargePages) << "the first block is not on the heap's large pages";
    std::free(first);

    // The start's small records fit in the room without the heap growing.
    const void* const end = sbrk(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 4096; ++i)
        blocks.push_back(std::malloc(1024));
    EXPECT_EQ(sbrk(0), end);
    for (void* block : blocks)
        std::free(block);

}

} // namespace
