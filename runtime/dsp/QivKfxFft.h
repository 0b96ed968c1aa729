#pragma once

// Complex transform on the blocked layout: a signal of N complex values is
// N/4 blocks of eight floats, the four real parts of values 4k..4k+3 followed
// by their four imaginary parts.
namespace Qivx::Kfx {

// One block of the layout: four complex values.
struct QivKfxBlockedComplex {
    float re[4];
    float im[4];
};
static_assert(sizeof(QivKfxBlockedComplex) == 32);

// The float index of value i's real part; its imaginary part is four later.
constexpr int BlockedRealIndex(int i) { return (i / 4) * 8 + (i % 4); }

// dst[k] = sum over n of src[n] * e^(direction * 2 pi i k n / size), natural
// order, no scaling either way. `size` is a power of two of at least 8;
// `direction` is -1 (forward) or +1. `src` is used as work space and holds
// no defined values afterwards; the two buffers must not overlap. Neither
// needs any alignment.
void qivkfx_fft_execute(float* dst, float* src, int size, int direction);
inline void qivkfx_fft_execute(QivKfxBlockedComplex* dst, QivKfxBlockedComplex* src, int size, int direction)
{
    qivkfx_fft_execute(dst->re, src->re, size, direction);
}

// result[i] = a[i] * b[i] for `count` values of the blocked layout; the
// result buffer is distinct from both factors.
void qivkfx_complex_multiply_blocked(float* result, const float* a, const float* b, int count);

} // namespace Qivx::Kfx
