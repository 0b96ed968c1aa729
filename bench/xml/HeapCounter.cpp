#include "HeapCounter.h"

#include <atomic>
#include <cstddef>
#include <malloc.h>

// Every allocation of the process (Qt, libxml2, C++ new) passes through these
// replacements of the C allocator, which keep the bytes in use and their peak.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

void Add(void* pointer)
{
    if (!pointer)
        return;
    const long long now = inUse.fetch_add(static_cast<long long>(malloc_usable_size(pointer))) +
                          static_cast<long long>(malloc_usable_size(pointer));
    long long high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now))
        ;
}

void Remove(void* pointer)
{
    if (pointer)
        inUse.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    void* pointer = __libc_malloc(size);
    Add(pointer);
    return pointer;
}

void* calloc(size_t count, size_t size)
{
    void* pointer = __libc_calloc(count, size);
    Add(pointer);
    return pointer;
}

void* realloc(void* pointer, size_t size)
{
    Remove(pointer);
    void* moved = __libc_realloc(pointer, size);
    Add(moved ? moved : (size ? pointer : nullptr));
    return moved;
}

void free(void* pointer)
{
    Remove(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size)
{
    void* pointer = __libc_memalign(alignment, size);
    Add(pointer);
    return pointer;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* pointer = memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

} // extern "C"

long long HeapInUse()
{
    return inUse.load();
}

long long HeapPeak()
{
    return peak.load();
}

void ResetHeapPeak()
{
    peak.store(inUse.load());
}
