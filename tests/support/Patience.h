#pragma once

#include <chrono>

namespace QivTest {

// How long a test waits for an event it expects before it fails: a limit
// that only a hang reaches, even under ThreadSanitizer on two busy cores.
inline constexpr std::chrono::seconds kPatience{120};

} // namespace QivTest
