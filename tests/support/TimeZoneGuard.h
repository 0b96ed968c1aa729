#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace QivTest {

// Sets the process's local time zone (a POSIX TZ rule, which needs no zone
// database) for the lifetime of the guard.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* zone)
    {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

    static constexpr const char* kUtc = "UTC0";
    // Central European time: one hour east of UTC, two in summer.
    static constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

private:
    std::optional<std::string> previous_;
};

} // namespace QivTest
