#pragma once

#include <cmath>
#include <cstdint>

namespace Qivx::Sprock {

// Real numbers compared at a resolution of 0.0001, so that rounding noise
// does not decide: each becomes a count of ten-thousandths, halves rounded
// away from zero.
inline std::int64_t RoundedTenThousandths(double value)
{
    return static_cast<std::int64_t>(std::llround(value * 10000.0));
}

inline bool IsLessRounded4(double a, double b) { return RoundedTenThousandths(a) < RoundedTenThousandths(b); }

inline bool IsLessOrEqualRounded4(double a, double b)
{
    return RoundedTenThousandths(a) <= RoundedTenThousandths(b);
}

} // namespace Qivx::Sprock
