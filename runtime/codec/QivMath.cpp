#include "runtime/codec/QivMath.h"

#include <cmath>

void qivMath_Atan2x4(const float y[4], const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::atan2(y[i], x[i]);
}

float qivMath_Clamp(float v, float low, float high)
{
    const float m = v > low ? v : low;
    return v < high ? m : high;
}

float qivMath_CosPoly(float x)
{
    const float x2 = x * x;
    return 1.0f - (x2 / 2.0f) * (1.0f - (x2 / 12.0f) * (1.0f - (x2 / 30.0f) * (1.0f - x2 / 56.0f)));
}

void qivMath_CosPolyx4(const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i) {
        const float x2 = x[i] * x[i];
        const float x4 = x2 * x2;
        out[i] = 1.0f - x2 / 2.0f + x4 / 24.0f - x4 * x2 / 720.0f + x4 * x4 / 40320.0f;
    }
}

float qivMath_Round(float x)
{
    return std::trunc(x + (x < 0.0f ? -0.5f : 0.5f));
}

float qivMath_SinPoly(float x)
{
    const float x2 = x * x;
    return x * (1.0f - (x2 / 6.0f) * (1.0f - (x2 / 20.0f) * (1.0f - (x2 / 42.0f) * (1.0f - x2 / 72.0f))));
}

void qivMath_SinPolyx4(const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i) {
        const float v = x[i];
        const float v2 = v * v;
        const float v3 = v2 * v;
        const float v5 = v3 * v2;
        const float v7 = v5 * v2;
        out[i] = v - v3 / 6.0f + v5 / 120.0f - v7 / 5040.0f + v7 * v2 / 362880.0f;
    }
}

float qivMath_Sqrt(float x) { return std::sqrt(x); }

void qivMath_Truncx4(const float x[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::trunc(x[i]);
}

float qivMath_Wrap(float v, float low, float high)
{
    const float span = high - low;
    float r = (v - low) - std::trunc((v - low) / span) * span;
    if (r < 0.0f)
        r += span;
    return r + low;
}

void qivMath_Touch(const void* buffer, std::size_t bytes)
{
    // Only pulls the memory into the cache; nothing is read into a result.
    const volatile unsigned char* p = static_cast<const volatile unsigned char*>(buffer);
    for (std::size_t i = 0; p != nullptr && i < bytes; i += 16)
        static_cast<void>(p[i]);
}
