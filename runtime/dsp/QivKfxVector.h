#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four float lanes for the spectral kernels (one block of the blocked
// complex layout is two of them: real parts, imaginary parts), on 128-bit
// vectors where the compiler has them and as plain arrays elsewhere. Loads
// and stores need no alignment.
namespace QivKfxVector {

#if defined(__SSE2__)
struct V4 {
    __m128 v;
};
inline V4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void Store(float* p, V4 a) { _mm_storeu_ps(p, a.v); }
inline V4 Splat(float x) { return {_mm_set1_ps(x)}; }
inline V4 Lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline V4 operator+(V4 a, V4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline V4 operator-(V4 a, V4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline V4 operator*(V4 a, V4 b) { return {_mm_mul_ps(a.v, b.v)}; }
// (a0, a1, b0, b1) and (a2, a3, b2, b3)
inline V4 LowHalves(V4 a, V4 b) { return {_mm_movelh_ps(a.v, b.v)}; }
inline V4 HighHalves(V4 a, V4 b) { return {_mm_movehl_ps(b.v, a.v)}; }
// (a0, a2, b0, b2) and (a1, a3, b1, b3)
inline V4 EvenLanes(V4 a, V4 b) { return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))}; }
inline V4 OddLanes(V4 a, V4 b) { return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1))}; }
#else
struct V4 {
    float v[4];
};
inline V4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void Store(float* p, V4 a) { std::memcpy(p, a.v, sizeof a.v); }
inline V4 Splat(float x) { return {{x, x, x, x}}; }
inline V4 Lanes(float a, float b, float c, float d) { return {{a, b, c, d}}; }
template <class Op>
inline V4 Each(V4 a, V4 b, Op op)
{
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
inline V4 operator+(V4 a, V4 b) { return Each(a, b, [](float x, float y) { return x + y; }); }
inline V4 operator-(V4 a, V4 b) { return Each(a, b, [](float x, float y) { return x - y; }); }
inline V4 operator*(V4 a, V4 b) { return Each(a, b, [](float x, float y) { return x * y; }); }
inline V4 LowHalves(V4 a, V4 b) { return {{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
inline V4 HighHalves(V4 a, V4 b) { return {{a.v[2], a.v[3], b.v[2], b.v[3]}}; }
inline V4 EvenLanes(V4 a, V4 b) { return {{a.v[0], a.v[2], b.v[0], b.v[2]}}; }
inline V4 OddLanes(V4 a, V4 b) { return {{a.v[1], a.v[3], b.v[1], b.v[3]}}; }
#endif

// Four complex values as lanes.
struct C4 {
    V4 re;
    V4 im;
};
inline C4 LoadBlock(const float* block) { return {Load(block), Load(block + 4)}; }
inline void StoreBlock(float* block, const C4& c)
{
    Store(block, c.re);
    Store(block + 4, c.im);
}
inline C4 Mul(const C4& a, const C4& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

} // namespace QivKfxVector
