#pragma once

#include <cstddef>
#include <cstdint>

// Threads of the sound runtime at the level the runtime needs beyond the
// standard library: a chosen stack size, a name the system shows, a
// priority on the specified platform's scale and a processor mask.
namespace Qivx::Platform {

using NativeThreadHandle = std::uint64_t;

// Starts body(argument) on a new thread; a stack size of 0 takes the
// system's default. False when the system refuses the thread.
bool StartNativeThread(void (*body)(void*), void* argument, std::size_t stackSize,
                       NativeThreadHandle& handle);
// Waits for the thread to end and releases it.
void JoinNativeThread(NativeThreadHandle handle);

// The system's id of the calling thread (never 0).
std::uint64_t CurrentNativeThreadId();

// Names the calling thread for debuggers and process lists. Names longer
// than the system allows are cut for the system only, at a character
// boundary.
void SetCurrentNativeThreadName(const char* name);

// Priorities on the scale of the specified platform: -2 (lowest) to 2
// (highest) around 0 (normal), -15 idle and 15 time-critical. False when the
// system refuses it (an ordinary user may not raise a priority); the thread
// keeps running at the priority it had.
bool SetNativeThreadPriority(std::uint64_t threadId, int priority);
// Bit n allows processor n; 0 leaves the thread as it is. False when refused.
bool SetNativeThreadAffinity(std::uint64_t threadId, std::uint64_t mask);

} // namespace Qivx::Platform
