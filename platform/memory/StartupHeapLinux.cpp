#include "platform/memory/StartupHeap.h"

#include "platform/memory/SanitizerAllocator.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// A sanitizer's own allocator has no such heap.
#if !QIV_SANITIZER_ALLOCATOR && defined(__GLIBC__)
#define QIV_STARTUP_HEAP 1
#else
#define QIV_STARTUP_HEAP 0
#endif

namespace Qivx::Platform {

#if QIV_STARTUP_HEAP
namespace {

// The heap's room below its first large page would still be small pages, a
// fault each, and the start's first records would fill them. That stretch
// is handed out now and held, never touched but for a block's header, so
// that the records begin on the large pages. Blocks stay under the size
// that the allocator maps on its own instead of cutting from the heap.
void SkipToLargePages(std::uintptr_t first)
{
    constexpr std::size_t kHeld = 120 * 1024;
    constexpr std::size_t kHeader = 2 * sizeof(std::size_t);
    constexpr int kMostHeld = 32;
    static void* held[kMostHeld];
    static int heldCount = 0;
    while (heldCount < kMostHeld) {
        const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
        const std::uintptr_t top = end - mallinfo2().keepcost;
        if (top + 4 * kHeader >= first)
            return;
        const std::size_t gap = first - top - kHeader;
        held[heldCount] = std::malloc(gap < kHeld ? gap : kHeld);
        if (!held[heldCount])
            return;
        ++heldCount;
    }
}

} // namespace
#endif

bool ReserveStartupHeap(std::size_t bytes)
{
#if QIV_STARTUP_HEAP
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    // Every growth of the heap from now on asks for this much more, and a
    // trim leaves this much: the room stays the heap's.
    if (bytes > static_cast<std::size_t>(INT_MAX) || mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1)
        return false;
    // The room is the heap's free end. Blocks under the threshold of mapped
    // allocations are cut from it, so a few more of them than it holds make
    // the heap grow now.
    if (mallinfo2().keepcost < bytes) {
        constexpr std::size_t kBlock = 64 * 1024;
        constexpr int kMostBlocks = 256;
        void* blocks[kMostBlocks];
        const void* const endBefore = sbrk(0);
        int made = 0;
        while (made < kMostBlocks && sbrk(0) == endBefore && (blocks[made] = std::malloc(kBlock)) != nullptr)
            ++made;
        for (int i = 0; i < made; ++i)
            std::free(blocks[i]);
    }
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::size_t room = mallinfo2().keepcost;
    if (room < bytes || room > end)
        return false;
    const std::uintptr_t first = (end - room + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = end & ~(kLargePage - 1);
    if (last <= first)
        return false;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return false;
    SkipToLargePages(first);
    return true;
#else
    (void)bytes;
    return false;
#endif
}

} // namespace Qivx::Platform
