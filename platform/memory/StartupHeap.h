#pragma once

#include <cstddef>

// The heap a program's start fills: a start that registers thousands of
// small records touches a few megabytes of fresh heap, and each page of it
// costs a fault of its own. Backed by large pages instead, the same memory
// costs a fault per two megabytes.
namespace Qivx::Platform {

// Grows the heap by at least `bytes` now and asks the system to back that
// room with large pages; the heap keeps that much room from then on. Call it
// first thing in `main`, before the start's allocations. Does nothing where
// the allocator or the system offers no such thing (sanitizer builds among
// them); false then.
bool ReserveStartupHeap(std::size_t bytes);

} // namespace Qivx::Platform
