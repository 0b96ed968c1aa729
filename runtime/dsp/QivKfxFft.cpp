#include "runtime/dsp/QivKfxFft.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Qivx::Kfx {

namespace {

struct Complex {
    float re;
    float im;
};

Complex Load(const float* buffer, int i)
{
    const int at = BlockedRealIndex(i);
    return {buffer[at], buffer[at + 4]};
}

void Store(float* buffer, int i, Complex value)
{
    const int at = BlockedRealIndex(i);
    buffer[at] = value.re;
    buffer[at + 4] = value.im;
}

} // namespace

// Stockham radix-2: every stage reads one buffer and writes the other, so the
// result lands in natural order without a bit-reversal pass.
void qivkfx_fft_execute(float* dst, float* src, int size, int direction)
{
    const double pi = 3.14159265358979323846;
    float* in = src;
    float* out = dst;
    int stride = 1;
    for (int n = size; n > 1; n /= 2, stride *= 2) {
        const int half = n / 2;
        const double step = 2.0 * pi / n;
        for (int p = 0; p < half; ++p) {
            const float wRe = static_cast<float>(std::cos(step * p));
            const float wIm = static_cast<float>(direction * std::sin(step * p));
            for (int q = 0; q < stride; ++q) {
                const Complex a = Load(in, q + stride * p);
                const Complex b = Load(in, q + stride * (p + half));
                Store(out, q + stride * 2 * p, {a.re + b.re, a.im + b.im});
                const float dRe = a.re - b.re;
                const float dIm = a.im - b.im;
                Store(out, q + stride * (2 * p + 1), {dRe * wRe - dIm * wIm, dRe * wIm + dIm * wRe});
            }
        }
        std::swap(in, out);
    }
    if (in != dst) {
        std::memcpy(dst, in, sizeof(float) * 2 * static_cast<unsigned>(size));
    }
}

void qivkfx_complex_multiply_blocked(float* result, const float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i) {
        const Complex x = Load(a, i);
        const Complex y = Load(b, i);
        Store(result, i, {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re});
    }
}

} // namespace Qivx::Kfx
