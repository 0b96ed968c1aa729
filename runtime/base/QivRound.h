#pragma once

#include <cstdint>

// std::round of a double without the library call: exact below 2^52, where
// every larger double (and infinity and NaN) is already its own rounding.
// Halves go away from zero.
inline double qivRound_HalfAway(double value)
{
    if (!(value < 4503599627370496.0 && value > -4503599627370496.0)) {
        return value;
    }
    double whole = double(std::int64_t(value));
    const double rest = value - whole;
    if (rest >= 0.5) {
        whole += 1.0;
    } else if (rest <= -0.5) {
        whole -= 1.0;
    }
    return whole;
}
