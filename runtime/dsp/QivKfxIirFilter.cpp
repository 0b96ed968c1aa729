#include "runtime/dsp/QivKfxIirFilter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void qivkfx_iir_filter_calc_bandpass(float fs, float f0, float q, float* den, float* num)
{
    // Taken as given, but Q = 0 would make every coefficient infinite.
    const float w = kTwoPi * f0 / fs;
    const float s = std::sin(w);
    const float c = std::cos(w);
    const float alpha = s * 0.5f / std::max(q, kMinQ);
    Store(num, alpha, 0.0f, -alpha);
    Store(den, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

void qivkfx_iir_filter_calc_lowpass1(float fs, float f0, float* den, float* num)
{
    const float w = kTwoPi * ClampFrequency(fs, f0) / fs;
    const float s = std::sin(w);
    const float c = std::cos(w);
    const float d = 1.0f + c + s;
    Store(num, s / d, s / d, 0.0f);
    Store(den, 1.0f, (s - (1.0f + c)) / d, 0.0f);
}

void qivkfx_iir_filter_calc_highpass1(float fs, float f0, float* den, float* num)
{
    const float w = kTwoPi * ClampFrequency(fs, f0) / fs;
    const float s = std::sin(w);
    const float c = std::cos(w);
    const float d = 1.0f + c + s;
    Store(num, (1.0f + c) / d, -(1.0f + c) / d, 0.0f);
    Store(den, 1.0f, (s - (1.0f + c)) / d, 0.0f);
}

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

QivKfxComplex qivkfx_complex_add(QivKfxComplex a, QivKfxComplex b) { return {a.re + b.re, a.im + b.im}; }

QivKfxComplex qivkfx_complex_mul(QivKfxComplex a, QivKfxComplex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

QivKfxComplex qivkfx_complex_div(QivKfxComplex a, QivKfxComplex b)
{
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

QivKfxComplex qivkfx_complex_scale(QivKfxComplex a, double factor) { return {a.re * factor, a.im * factor}; }

namespace {

constexpr int kMaxRoots = 8;

// The coefficients of prod (1 - r z^-1), leading coefficient first.
void Expand(const QivKfxComplex* roots, int count, QivKfxComplex* poly)
{
    poly[0] = {1.0, 0.0};
    for (int i = 1; i <= count; ++i)
        poly[i] = {0.0, 0.0};
    for (int r = 0; r < count; ++r)
        for (int i = r + 1; i >= 1; --i)
            poly[i] = qivkfx_complex_add(poly[i], qivkfx_complex_mul(poly[i - 1], qivkfx_complex_scale(roots[r], -1.0)));
}

// Analog poles, zeros and gain into digital ones by the bilinear transform;
// false beyond the supported order.
bool Bilinear(QivKfxComplex* poles, int numPoles, QivKfxComplex* zeros, int numZeros, QivKfxComplex& gain,
              double t, int& order)
{
    if (numPoles > kMaxRoots || numZeros > kMaxRoots || numPoles + numZeros > 2 * kMaxRoots)
        return false;
    const QivKfxComplex two{2.0, 0.0};
    for (int i = 0; i < numPoles; ++i) {
        const QivKfxComplex pt = qivkfx_complex_scale(poles[i], t);
        const QivKfxComplex below = qivkfx_complex_add(two, qivkfx_complex_scale(pt, -1.0));
        poles[i] = qivkfx_complex_div(qivkfx_complex_add(two, pt), below);
        gain = qivkfx_complex_mul(gain, qivkfx_complex_div({t, 0.0}, below));
    }
    for (int i = 0; i < numZeros; ++i) {
        const QivKfxComplex zt = qivkfx_complex_scale(zeros[i], t);
        const QivKfxComplex below = qivkfx_complex_add(two, qivkfx_complex_scale(zt, -1.0));
        zeros[i] = qivkfx_complex_div(qivkfx_complex_add(two, zt), below);
        gain = qivkfx_complex_mul(gain, qivkfx_complex_scale(below, 1.0 / t));
    }
    for (; numZeros < numPoles; ++numZeros)
        zeros[numZeros] = {-1.0, 0.0};
    for (; numPoles < numZeros; ++numPoles)
        poles[numPoles] = {-1.0, 0.0};
    order = numPoles;
    return true;
}

} // namespace

std::int32_t qivkfx_iir_filter_calc_bandpass_edges(float fs, float lower, float upper, float* den, float* num)
{
    lower = std::max(lower, 10.0f);
    upper = std::min(upper, fs * 0.5f - 100.0f);
    if (lower > upper - 1.0f) {
        Store(den, 1.0f, 0.0f, 0.0f);
        Store(num, 0.0f, 0.0f, 0.0f);
        return 1;
    }
    const double rate = fs;
    const double pi = 3.14159265358979323846;
    const double wl = 2.0 * pi * std::tan(pi * lower / rate) * rate / pi;
    const double wh = 2.0 * pi * std::tan(pi * upper / rate) * rate / pi;
    const double b = wh - wl;
    QivKfxComplex poles[kMaxRoots];
    QivKfxComplex zeros[kMaxRoots];
    const double discriminant = b * b - 4.0 * wl * wh;
    if (discriminant > 0.0) {
        const double root = std::sqrt(discriminant);
        poles[0] = {(-b + root) * 0.5, 0.0};
        poles[1] = {(-b - root) * 0.5, 0.0};
    } else {
        const double root = std::sqrt(-discriminant);
        poles[0] = {-b * 0.5, root * 0.5};
        poles[1] = {-b * 0.5, -root * 0.5};
    }
    zeros[0] = {0.0, 0.0};
    QivKfxComplex gain{b, 0.0};
    int order = 0;
    if (!Bilinear(poles, 2, zeros, 1, gain, 1.0 / rate, order))
        return 0;
    QivKfxComplex a[kMaxRoots + 1];
    QivKfxComplex z[kMaxRoots + 1];
    Expand(poles, order, a);
    Expand(zeros, order, z);
    Store(den, float(a[0].re), float(a[1].re), float(a[2].re));
    Store(num, float(z[0].re * gain.re), float(z[1].re * gain.re), float(z[2].re * gain.re));
    if (den[0] == 0.0f)
        den[0] = 1.0f;
    return 1;
}

void qivkfx_biquad_normalize(QivKfxBiquadCoefs* normalized, const float* den, const float* num)
{
    const float a0 = den[0];
    *normalized = {den[1] / a0, den[2] / a0, num[0] / a0, num[1] / a0, num[2] / a0};
}

void qivkfx_iir_filter_calc_matrix(QivKfxIirMatrix* matrix, const float* den, const float* num)
{
    const double a0 = den[0];
    const double a1 = den[1] / a0, a2 = den[2] / a0;
    const double b0 = num[0] / a0, b1 = num[1] / a0, b2 = num[2] / a0;
    // Four steps of the recurrence driven by one source at a time.
    for (int j = 0; j < 8; ++j) {
        double x[6] = {}; // x[-2], x[-1], x0 .. x3
        double y[6] = {}; // y[-2], y[-1], y0 .. y3
        if (j < 4)
            x[2 + (3 - j)] = 1.0;
        else if (j == 4)
            x[0] = 1.0;
        else if (j == 5)
            x[1] = 1.0;
        else if (j == 6)
            y[0] = 1.0;
        else
            y[1] = 1.0;
        for (int k = 0; k < 4; ++k) {
            const int n = k + 2;
            y[n] = b0 * x[n] + b1 * x[n - 1] + b2 * x[n - 2] - a1 * y[n - 1] - a2 * y[n - 2];
            matrix->v[j][k] = float(y[n]);
        }
    }
}

void qivkfx_biquad_process(const QivKfxBiquadCoefs* coefs, QivKfxBiquadState* states, std::uint32_t num_channels,
                           std::uint32_t num_samples, const float* const* pcm_in, float* const* pcm_out)
{
    const float a1 = coefs->a1, a2 = coefs->a2, b0 = coefs->b0, b1 = coefs->b1, b2 = coefs->b2;
    for (std::uint32_t c = 0; c < num_channels; ++c) {
        QivKfxBiquadState s = states[c];
        const float* in = pcm_in[c];
        float* out = pcm_out[c];
        for (std::uint32_t i = 0; i < num_samples; ++i) {
            const float x = in[i];
            const float y = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            out[i] = y;
        }
        states[c] = s;
    }
}

void qivkfx_iir_filter_process(const QivKfxIirMatrix* coef, QivKfxBiquadState* delay, std::uint32_t num_channels,
                               std::uint32_t num_samples, const float* const* pcm_in, float* const* pcm_out)
{
    bool aligned = true;
    for (std::uint32_t c = 0; c < num_channels; ++c)
        aligned = aligned && (QivUintPtr)pcm_in[c] % 16 == 0;
    if (!QIVKFX_CHECK(aligned, "(QivUintPtr)pcm_in[c] % 16 == 0"))
        return;
    for (std::uint32_t c = 0; c < num_channels; ++c)
        aligned = aligned && (QivUintPtr)pcm_out[c] % 16 == 0;
    if (!QIVKFX_CHECK(aligned, "(QivUintPtr)pcm_out[c] % 16 == 0") ||
        !QIVKFX_CHECK(num_samples % 8 == 0, "num_samples % 8 == 0") ||
        !QIVKFX_CHECK((uintptr_t)coef % 16 == 0, "(uintptr_t)coef % 16 == 0") ||
        !QIVKFX_CHECK((uintptr_t)delay % 16 == 0, "(uintptr_t)delay % 16 == 0"))
        return;
#if defined(__SSE2__)
    const __m128 m0 = _mm_load_ps(coef->v[0]), m1 = _mm_load_ps(coef->v[1]), m2 = _mm_load_ps(coef->v[2]),
                 m3 = _mm_load_ps(coef->v[3]), m4 = _mm_load_ps(coef->v[4]), m5 = _mm_load_ps(coef->v[5]),
                 m6 = _mm_load_ps(coef->v[6]), m7 = _mm_load_ps(coef->v[7]);
    for (std::uint32_t c = 0; c < num_channels; ++c) {
        const float* in = pcm_in[c];
        float* out = pcm_out[c];
        float xm2 = delay[c].x2, xm1 = delay[c].x1, ym2 = delay[c].y2, ym1 = delay[c].y1;
        for (std::uint32_t i = 0; i < num_samples; i += 4) {
            const __m128 x = _mm_load_ps(in + i);
            // In place the inputs are gone once the outputs are stored.
            const float x2 = in[i + 2], x3 = in[i + 3];
            __m128 y = _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3)), m0);
            y = _mm_add_ps(y, _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 2, 2)), m1));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)), m2));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0)), m3));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(xm2), m4));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(xm1), m5));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(ym2), m6));
            y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(ym1), m7));
            _mm_store_ps(out + i, y);
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, y);
            xm2 = x2;
            xm1 = x3;
            ym2 = lanes[2];
            ym1 = lanes[3];
        }
        delay[c] = {xm2, xm1, ym2, ym1};
    }
#else
    for (std::uint32_t c = 0; c < num_channels; ++c) {
        const float* in = pcm_in[c];
        float* out = pcm_out[c];
        float xm2 = delay[c].x2, xm1 = delay[c].x1, ym2 = delay[c].y2, ym1 = delay[c].y1;
        for (std::uint32_t i = 0; i < num_samples; i += 4) {
            const float src[8] = {in[i + 3], in[i + 2], in[i + 1], in[i], xm2, xm1, ym2, ym1};
            float y[4] = {};
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 4; ++k)
                    y[k] += src[j] * coef->v[j][k];
            xm2 = src[2];
            xm1 = src[0];
            for (int k = 0; k < 4; ++k)
                out[i + k] = y[k];
            ym2 = y[2];
            ym1 = y[3];
        }
        delay[c] = {xm2, xm1, ym2, ym1};
    }
#endif
}
