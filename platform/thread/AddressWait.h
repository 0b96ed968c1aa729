#pragma once

#include <atomic>
#include <cstdint>

// Sleeping on a 32-bit value until another thread changes it, with an
// optional time-out: what the runtime's events and thread start-up wait
// on. A wake-up may come without a change; callers look at the value again.
namespace Qivx::Platform {

// Sleeps while `value` holds `expected`, at most `timeoutNanoseconds`
// (negative: no limit). False when the time ran out.
bool WaitOnAddress(const std::atomic<std::uint32_t>& value, std::uint32_t expected,
                   std::int64_t timeoutNanoseconds);
// Wakes every thread sleeping on `value`.
void WakeAllOnAddress(const std::atomic<std::uint32_t>& value);

} // namespace Qivx::Platform
