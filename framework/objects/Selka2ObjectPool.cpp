#include "framework/objects/Selka2ObjectPool.h"

#include <array>
#include <mutex>
#include <new>

#include "framework/objects/Selka2SpinLock.h"

// Sanitizer builds use the general heap so that a freed object stays
// poisoned and a stale use of it is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define QIV_OBJECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QIV_OBJECT_POOL 0
#endif
#endif
#ifndef QIV_OBJECT_POOL
#define QIV_OBJECT_POOL 1
#endif

namespace Qivx::Selka {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kSlabBytes = 64 * 1024;
// A size's first slab is small and each next one twice the last, up to
// kSlabBytes: the start makes one object of each of a hundred classes, and a
// full slab for each would be megabytes that are never used.
constexpr std::size_t kFirstSlabBytes = 4 * 1024;
constexpr std::size_t kClasses = Selka2ObjectPool::kLargestPooled / kAlignment + 1;

struct Slab;
struct SizeClass;

// Every block starts with the slab that holds it, padded to the alignment.
struct alignas(kAlignment) BlockHead {
    Slab* slab;
};

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    SizeClass* owner = nullptr;
    Slab* previous = nullptr; // in the owner's list of slabs with room
    Slab* next = nullptr;
    Slab* nextMade = nullptr; // every slab the pool holds
    Slab* previousMade = nullptr;
    FreeBlock* freed = nullptr;
    std::size_t live = 0;
    std::size_t carved = 0; // blocks handed out at least once; the rest is untouched
    std::size_t capacity = 0;
    bool listed = false;
};

constexpr std::size_t kSlabHead = (sizeof(Slab) + kAlignment - 1) / kAlignment * kAlignment;

struct SizeClass {
    std::size_t stride = 0;
    std::size_t slabBytes = kFirstSlabBytes;
    Slab* withRoom = nullptr;
    // One empty slab kept back so that a single object made and freed in
    // turn does not take and return a slab each time.
    Slab* spare = nullptr;
};

void Link(SizeClass& owner, Slab* slab)
{
    slab->previous = nullptr;
    slab->next = owner.withRoom;
    if (owner.withRoom)
        owner.withRoom->previous = slab;
    owner.withRoom = slab;
    slab->listed = true;
}

void Unlink(SizeClass& owner, Slab* slab)
{
    if (slab->previous)
        slab->previous->next = slab->next;
    else
        owner.withRoom = slab->next;
    if (slab->next)
        slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
    slab->listed = false;
}

} // namespace

struct Selka2ObjectPool::State {
    // Held but for a few dozen instructions, unless a slab is made or given back.
    Selka2SpinLock lock;
    std::array<SizeClass, kClasses> classes{};
    Slab* made = nullptr;

    Slab* NewSlab(SizeClass& owner)
    {
        const std::size_t bytes = owner.slabBytes;
        owner.slabBytes = bytes < kSlabBytes ? bytes * 2 : kSlabBytes;
        std::size_t capacity = (bytes - kSlabHead) / owner.stride;
        const std::size_t fewest = bytes < kSlabBytes ? 2 : 8;
        if (capacity < fewest)
            capacity = fewest;
        auto* slab = new (::operator new(kSlabHead + capacity * owner.stride)) Slab();
        slab->owner = &owner;
        slab->capacity = capacity;
        slab->nextMade = made;
        if (made)
            made->previousMade = slab;
        made = slab;
        return slab;
    }

    void DeleteSlab(Slab* slab)
    {
        if (slab->previousMade)
            slab->previousMade->nextMade = slab->nextMade;
        else
            made = slab->nextMade;
        if (slab->nextMade)
            slab->nextMade->previousMade = slab->previousMade;
        ::operator delete(slab);
    }
};

Selka2ObjectPool::Selka2ObjectPool() : state_(std::make_unique<State>()) {}

Selka2ObjectPool::~Selka2ObjectPool()
{
    while (state_->made)
        state_->DeleteSlab(state_->made);
}

void* Selka2ObjectPool::Allocate(std::size_t size)
{
    const std::size_t index = (size + kAlignment - 1) / kAlignment;
    std::lock_guard<Selka2SpinLock> guard(state_->lock);
    SizeClass& owner = state_->classes[index];
    if (owner.stride == 0)
        owner.stride = sizeof(BlockHead) + index * kAlignment;
    Slab* slab = owner.withRoom;
    if (!slab) {
        slab = owner.spare ? owner.spare : state_->NewSlab(owner);
        owner.spare = nullptr;
        Link(owner, slab);
    }
    unsigned char* block;
    if (slab->freed) {
        block = reinterpret_cast<unsigned char*>(slab->freed);
        slab->freed = slab->freed->next;
    } else {
        block = reinterpret_cast<unsigned char*>(slab) + kSlabHead + slab->carved++ * owner.stride;
    }
    if (++slab->live == slab->capacity)
        Unlink(owner, slab);
    reinterpret_cast<BlockHead*>(block)->slab = slab;
    return block + sizeof(BlockHead);
}

void Selka2ObjectPool::Free(void* pointer) noexcept
{
    if (!pointer)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - sizeof(BlockHead);
    std::lock_guard<Selka2SpinLock> guard(state_->lock);
    Slab* slab = reinterpret_cast<BlockHead*>(block)->slab;
    SizeClass& owner = *slab->owner;
    auto* freed = reinterpret_cast<FreeBlock*>(block);
    freed->next = slab->freed;
    slab->freed = freed;
    if (!slab->listed)
        Link(owner, slab);
    if (--slab->live > 0)
        return;
    Unlink(owner, slab);
    if (owner.spare) {
        state_->DeleteSlab(slab);
        return;
    }
    // Back to untouched, so that its blocks are handed out in address order.
    slab->freed = nullptr;
    slab->carved = 0;
    owner.spare = slab;
}

namespace {

// Never destroyed: objects may still be freed while the program's statics go.
Selka2ObjectPool& ProgramPool()
{
    static auto* pool = new Selka2ObjectPool();
    return *pool;
}

} // namespace

void* AllocateObjectBlock(std::size_t size)
{
    if (!QIV_OBJECT_POOL || size == 0 || size > Selka2ObjectPool::kLargestPooled)
        return ::operator new(size);
    return ProgramPool().Allocate(size);
}

void FreeObjectBlock(void* block, std::size_t size) noexcept
{
    if (!QIV_OBJECT_POOL || size == 0 || size > Selka2ObjectPool::kLargestPooled) {
        ::operator delete(block);
        return;
    }
    ProgramPool().Free(block);
}

} // namespace Qivx::Selka
