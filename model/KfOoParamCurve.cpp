#include "model/KfOoParamCurve.h"

#include <cmath>

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// Positions this close to an end snap to it, so the ends of a control map
// exactly onto the range's bounds.
constexpr float kSnap = 1.0f / 65536.0f;

// Comparisons are written so that a value that is not a number passes through.
float Clamp(float value, float low, float high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

// 10^digits computed in double and truncated to an integer, as the decimal
// rounding of the stored parameter lists expects.
float DecimalScale(int digits)
{
    return static_cast<float>(static_cast<long long>(std::pow(10.0, digits)));
}

float RoundToScale(float value, float scale)
{
    return std::round(value * scale) / scale;
}

bool HasLogRange(float max, float min)
{
    return min > 0.0f && max > min;
}

// The exponent ratio of MapNormalizedLog and NormalizeLogSnapped; needs
// ln min to be non-zero.
bool HasSnappedLogRange(float max, float min)
{
    return HasLogRange(max, min) && min != 1.0f;
}

} // namespace

float NormalizeLinear(float max, float min, float value)
{
    if (max == min)
        return 0.0f;
    float clamped = Clamp(value, min, max);
    return Clamp((clamped - min) / (max - min), 0.0f, 1.0f);
}

float NormalizeLog(float max, float min, float value)
{
    if (!HasLogRange(max, min))
        return 0.0f;
    float clamped = Clamp(value, min, max);
    return Clamp(std::log(clamped / min) / std::log(max / min), 0.0f, 1.0f);
}

float MapNormalizedLinear(float max, float min, float t, int digits)
{
    return RoundToScale((max - min) * t + min, DecimalScale(digits));
}

float MapNormalizedPower(float max, float min, float t, int digits)
{
    if (!HasLogRange(max, min))
        return min;
    return RoundToScale(std::pow(max / min, t) * min, DecimalScale(digits));
}

float MapNormalizedLog(float t, float max, float min)
{
    if (!HasSnappedLogRange(max, min) || t <= kSnap)
        return min;
    if (t >= 1.0f - kSnap)
        return max;
    float exponent = 1.0f + t * (std::log(max) / std::log(min) - 1.0f);
    return Clamp(std::pow(min, exponent), min, max);
}

float NormalizeLogSnapped(float value, float max, float min)
{
    if (!HasSnappedLogRange(max, min))
        return 0.0f;
    if (value >= max)
        return 1.0f;
    if (value <= min)
        return 0.0f;
    float logMin = std::log(min);
    float t = (std::log(value) / logMin - 1.0f) / (std::log(max) / logMin - 1.0f);
    if (t <= kSnap)
        return 0.0f;
    if (t >= 1.0f - kSnap)
        return 1.0f;
    return t;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
