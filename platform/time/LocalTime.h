#pragma once

#include <ctime>

// Conversions between seconds since 1970-01-01 00:00:00 UTC and broken-down
// time in the process's local time zone.
namespace Qivx::Platform {

// False when the time cannot be expressed in the local zone.
bool ToLocalTime(long long seconds, std::tm& local);
// Normalises out-of-range fields as the C library does; the tm_isdst field
// is honoured as given (-1 lets the zone's rules decide). False when the
// result cannot be represented.
bool FromLocalTime(const std::tm& local, long long& seconds);

} // namespace Qivx::Platform
