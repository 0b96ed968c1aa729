#pragma once

#include <cstdint>

// Suspends the calling thread. Waits that a test needs to see (how often a
// release loop slept) go through here, so an observer can count them.
namespace Qivx::Platform {

void SleepMilliseconds(std::int32_t milliseconds);

// Called before every sleep with its length; null removes it.
using SleepObserver = void (*)(std::int32_t milliseconds);
void SetSleepObserver(SleepObserver observer);

} // namespace Qivx::Platform
