#include "runtime/dsp/QivKfxFft.h"

#include "runtime/dsp/QivKfxMath.h"
#include "runtime/dsp/QivKfxVector.h"

#include <cstring>
#include <utility>


namespace Qivx::Kfx {

namespace {

using namespace QivKfxVector;

constexpr float kPi = 3.14159265F;


// The butterfly of a decimation-in-time stage: a + b w and a - b w.
inline void Butterfly(const C4& a, const C4& b, const C4& w, float* upper, float* lower)
{
    const C4 t = Mul(b, w);
    StoreBlock(upper, {a.re + t.re, a.im + t.im});
    StoreBlock(lower, {a.re - t.re, a.im - t.im});
}

struct Turn {
    float c;
    float s;
};

// cos and sin of an angle in [0, pi]. The series are exact to float only up
// to about pi/4, so larger angles are folded there by symmetry.
Turn TurnOf(float angle)
{
    if (angle > kPi / 2.0F) {
        const Turn t = TurnOf(kPi - angle);
        return {-t.c, t.s};
    }
    if (angle > kPi / 4.0F) {
        const Turn t = TurnOf(kPi / 2.0F - angle);
        return {t.s, t.c};
    }
    return {qivkfx_cos_approx(angle), qivkfx_sin_approx(angle)};
}

// w <- w e^(i angle), lane by lane.
inline void Rotate(C4& w, const Turn& t)
{
    const V4 c = Splat(t.c);
    const V4 s = Splat(t.s);
    w = {w.re * c - w.im * s, w.re * s + w.im * c};
}

// Lane twiddles at the given angles, their imaginary parts signed by the
// direction when applied.
C4 LaneTwiddles(const float* angles)
{
    float re[4];
    float im[4];
    for (int k = 0; k < 4; ++k) {
        const Turn t = TurnOf(angles[k]);
        re[k] = t.c;
        im[k] = t.s;
    }
    return {Lanes(re[0], re[1], re[2], re[3]), Lanes(im[0], im[1], im[2], im[3])};
}

inline C4 Signed(const C4& w, float direction) { return {w.re, w.im * Splat(direction)}; }

} // namespace

// A Stockham transform, decimation in time: each stage combines values s
// apart into sub-transforms twice as long and writes them in order into the
// other buffer, so the result lands in natural order without a bit-reversal
// pass. While s covers whole blocks (s >= 4) one twiddle serves a group of
// blocks; the last two stages (s = 2 and 1) combine lanes of one block pair
// with a twiddle per lane.
void qivkfx_fft_execute(float* dst, float* src, int size, int direction)
{
    const float sign = direction < 0 ? -1.0F : 1.0F;
    const int halfBlocks = size / 8; // N/2 values
    float* in = src;
    float* out = dst;
    float theta = kPi;
    int groups = 1;
    for (int s = size / 2; s >= 4; s /= 2) {
        const int blocks = s / 4;
        const Turn step = TurnOf(theta);
        C4 w{Splat(1.0F), Splat(0.0F)};
        for (int p = 0; p < groups; ++p) {
            const C4 twiddle = Signed(w, sign);
            const float* a = in + 8 * (2 * p * blocks);
            const float* b = a + 8 * blocks;
            float* upper = out + 8 * (p * blocks);
            float* lower = upper + 8 * halfBlocks;
            for (int q = 0; q < blocks; ++q)
                Butterfly(LoadBlock(a + 8 * q), LoadBlock(b + 8 * q), twiddle, upper + 8 * q, lower + 8 * q);
            Rotate(w, step);
        }
        theta *= 0.5F;
        groups *= 2;
        std::swap(in, out);
    }

    // Both lane stages step by theta per block pair.
    const float lane = 8.0F * kPi / static_cast<float>(size);
    const Turn step = TurnOf(lane);
    for (int stage = 0; stage < 2; ++stage) {
        const float pairs[4] = {0.0F, 0.0F, lane / 2.0F, lane / 2.0F};
        const float singles[4] = {0.0F, lane / 4.0F, lane / 2.0F, 3.0F * lane / 4.0F};
        C4 w = LaneTwiddles(stage == 0 ? pairs : singles);
        for (int r = 0; r < halfBlocks; ++r) {
            const C4 first = LoadBlock(in + 8 * (2 * r));
            const C4 second = LoadBlock(in + 8 * (2 * r + 1));
            C4 a;
            C4 b;
            if (stage == 0) {
                // Lanes {0, 1} with lanes {2, 3} of each block.
                a = {LowHalves(first.re, second.re), LowHalves(first.im, second.im)};
                b = {HighHalves(first.re, second.re), HighHalves(first.im, second.im)};
            } else {
                // Even lanes with odd lanes.
                a = {EvenLanes(first.re, second.re), EvenLanes(first.im, second.im)};
                b = {OddLanes(first.re, second.re), OddLanes(first.im, second.im)};
            }
            Butterfly(a, b, Signed(w, sign), out + 8 * r, out + 8 * (r + halfBlocks));
            Rotate(w, step);
        }
        std::swap(in, out);
    }
    if (in != dst)
        std::memcpy(dst, in, sizeof(float) * 2 * static_cast<unsigned>(size));
}

void qivkfx_complex_multiply_blocked(float* result, const float* a, const float* b, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        for (int k = 0; k < 4; ++k) {
            const int at = 2 * i + 8 * k;
            StoreBlock(result + at, Mul(LoadBlock(a + at), LoadBlock(b + at)));
        }
    }
    for (; i < count; ++i) {
        const int at = BlockedRealIndex(i);
        const float re = a[at] * b[at] - a[at + 4] * b[at + 4];
        const float im = a[at] * b[at + 4] + a[at + 4] * b[at];
        result[at] = re;
        result[at + 4] = im;
    }
}

} // namespace Qivx::Kfx
