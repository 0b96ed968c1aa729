#include "runtime/dsp/QivKfxIirFilter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kMinQ = 0.001f;
constexpr float kMinGain = 1.52587890625e-05f;

struct Terms {
    float c;
    float s;
    float alpha;
};

// A frequency at or above the upper bound becomes the bound; a bound below
// the floor (a rate under 220 Hz) leaves the floor.
float ClampFrequency(float fs, float f0)
{
    const float upper = fs * 0.5f - 100.0f;
    if (!(f0 < upper))
        f0 = upper;
    if (!(f0 > 10.0f))
        f0 = 10.0f;
    return f0;
}

Terms Prepare(float fs, float f0, float q)
{
    const float w = kTwoPi * ClampFrequency(fs, f0) / fs;
    const float s = std::sin(w);
    return {std::cos(w), s, s * 0.5f / std::max(q, kMinQ)};
}

float Amplitude(float gain) { return std::sqrt(std::max(gain, kMinGain)); }

void Store(float* out, float v0, float v1, float v2)
{
    out[0] = v0;
    out[1] = v1;
    out[2] = v2;
}

} // namespace

void qivkfx_iir_filter_calc_lowpass(float fs, float f0, float q, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    Store(num, (1.0f - t.c) * 0.5f, 1.0f - t.c, (1.0f - t.c) * 0.5f);
    Store(den, 1.0f + t.alpha, -2.0f * t.c, 1.0f - t.alpha);
}

void qivkfx_iir_filter_calc_highpass(float fs, float f0, float q, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    Store(num, (1.0f + t.c) * 0.5f, -(1.0f + t.c), (1.0f + t.c) * 0.5f);
    Store(den, 1.0f + t.alpha, -2.0f * t.c, 1.0f - t.alpha);
}

void qivkfx_iir_filter_calc_notch(float fs, float f0, float q, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    Store(num, 1.0f, -2.0f * t.c, 1.0f);
    Store(den, 1.0f + t.alpha, -2.0f * t.c, 1.0f - t.alpha);
}

void qivkfx_iir_filter_calc_peaking(float fs, float f0, float q, float gain, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    const float a = Amplitude(gain);
    Store(num, 1.0f + t.alpha * a, -2.0f * t.c, 1.0f - t.alpha * a);
    Store(den, 1.0f + t.alpha / a, -2.0f * t.c, 1.0f - t.alpha / a);
}

void qivkfx_iir_filter_calc_lowshelf(float fs, float f0, float q, float gain, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    const float a = Amplitude(gain);
    const float beta = 2.0f * std::sqrt(a) * t.alpha;
    Store(num, a * ((a + 1.0f) - (a - 1.0f) * t.c + beta), 2.0f * a * ((a - 1.0f) - (a + 1.0f) * t.c),
          a * ((a + 1.0f) - (a - 1.0f) * t.c - beta));
    Store(den, (a + 1.0f) + (a - 1.0f) * t.c + beta, -2.0f * ((a - 1.0f) + (a + 1.0f) * t.c),
          (a + 1.0f) + (a - 1.0f) * t.c - beta);
}

void qivkfx_iir_filter_calc_highshelf(float fs, float f0, float q, float gain, float* den, float* num)
{
    const Terms t = Prepare(fs, f0, q);
    const float a = Amplitude(gain);
    const float beta = 2.0f * std::sqrt(a) * t.alpha;
    Store(num, a * ((a + 1.0f) + (a - 1.0f) * t.c + beta), -2.0f * a * ((a - 1.0f) + (a + 1.0f) * t.c),
          a * ((a + 1.0f) + (a - 1.0f) * t.c - beta));
    Store(den, (a + 1.0f) - (a - 1.0f) * t.c + beta, 2.0f * ((a - 1.0f) - (a + 1.0f) * t.c),
          (a + 1.0f) - (a - 1.0f) * t.c - beta);
}
