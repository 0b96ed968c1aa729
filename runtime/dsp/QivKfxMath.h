#pragma once

#include <cstdint>

// The runtime's small trigonometric helpers and the loudspeaker panner as
// the effects reach them.

// cos x by its series to x^8, sin x by its series to x^9: no range
// reduction, for angles in [0, pi] (accurate to float only up to about pi/4).
inline float qivkfx_cos_approx(float x)
{
    const float x2 = x * x;
    return 1.0F - x2 / 2.0F * (1.0F - x2 / 12.0F * (1.0F - x2 / 30.0F * (1.0F - x2 / 56.0F)));
}

inline float qivkfx_sin_approx(float x)
{
    const float x2 = x * x;
    return x * (1.0F - x2 / 6.0F * (1.0F - x2 / 20.0F * (1.0F - x2 / 42.0F * (1.0F - x2 / 72.0F))));
}

// The same series on four angles at once.
inline void qivkfx_cos_approx4(const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = qivkfx_cos_approx(x[i]);
}

inline void qivkfx_sin_approx4(const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = qivkfx_sin_approx(x[i]);
}

// upper when value >= upper, otherwise the larger of value and lower.
inline float qivkfx_clamp(float value, float lower, float upper)
{
    return value >= upper ? upper : (value > lower ? value : lower);
}

// The loudspeakers and gains (up to four) of a direction (x right, y up,
// z front) over the runtime's 16-position layout, or its 8-position layout
// for modes 0 and 1; mode 5 mirrors directions below the horizon instead of
// clamping them. Non-zero on success; 0 when no triangle holds the direction
// or it is shorter than 0.008726535. Unused entries have gain 0.
std::int32_t qivkfx_vbap_pan(std::int32_t mode, float x, float y, float z, std::int32_t speakers[4], float gains[4]);
