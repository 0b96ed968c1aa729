#include "platform/time/LocalTime.h"

#include <time.h>

namespace Qivx::Platform {

bool ToLocalTime(long long seconds, std::tm& local)
{
    time_t value = static_cast<time_t>(seconds);
    if (static_cast<long long>(value) != seconds)
        return false;
    return ::localtime_r(&value, &local) != nullptr;
}

bool FromLocalTime(const std::tm& local, long long& seconds)
{
    std::tm fields = local;
    // mktime answers -1 both for an error and for 1969-12-31 23:59:59 UTC;
    // only a successful call fills in the weekday.
    fields.tm_wday = -1;
    time_t value = ::mktime(&fields);
    if (value == static_cast<time_t>(-1) && fields.tm_wday == -1)
        return false;
    seconds = static_cast<long long>(value);
    return true;
}

} // namespace Qivx::Platform
