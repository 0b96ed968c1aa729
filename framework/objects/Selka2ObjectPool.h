#pragma once

#include <cstddef>
#include <memory>

// Storage of tree objects. A project holds hundreds of thousands of objects
// of a few dozen classes, each one to three kilobytes: blocks of one size
// are carved from shared slabs instead of a general heap search per object.
namespace Qivx::Selka {

// Blocks of up to kLargestPooled bytes, aligned as the general heap aligns,
// from slabs of blocks of one size. A slab whose blocks are all free goes
// back to the heap (one per size is kept for the next block). Safe to use
// from several threads.
class Selka2ObjectPool {
public:
    static constexpr std::size_t kLargestPooled = 4096;

    Selka2ObjectPool();
    // Returns every slab to the heap; no block may be in use.
    ~Selka2ObjectPool();
    Selka2ObjectPool(const Selka2ObjectPool&) = delete;
    Selka2ObjectPool& operator=(const Selka2ObjectPool&) = delete;

    // `size` must be 1 to kLargestPooled.
    void* Allocate(std::size_t size);
    void Free(void* block) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The program's pool for objects; larger objects, and every object in a
// build with an address sanitizer, use the general heap.
void* AllocateObjectBlock(std::size_t size);
// `size` is the one the block was allocated with.
void FreeObjectBlock(void* block, std::size_t size) noexcept;

} // namespace Qivx::Selka
