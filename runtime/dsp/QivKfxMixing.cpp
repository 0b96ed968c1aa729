#include "runtime/dsp/QivKfxMixing.h"

#include "runtime/codec/QivKestoCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kInvSqrt2 = 0.70710677F;
constexpr char kWholeVectors[] = "(num_samples & 0xF) == 0";
constexpr char kDataGiven[] = "data != NULL";

bool WholeVectors(std::uint32_t n) { return QIVKFX_CHECK((n & 0xFU) == 0, kWholeVectors); }

#if defined(__SSE2__)
// Whole vectors of 16 samples, four lanes at a time: `lanes` takes the
// destination's and the source's lanes to the destination's new ones.
template <class Lanes>
void EachVector(float* d, const float* s, std::uint32_t n, Lanes&& lanes)
{
    for (std::uint32_t i = 0; i < n; i += 16)
        for (std::uint32_t j = i; j < i + 16; j += 4)
            _mm_store_ps(d + j, lanes(_mm_load_ps(d + j), _mm_load_ps(s + j)));
}
#endif

bool ChannelsGiven(float* const* data, std::initializer_list<int> channels, const char* text)
{
    if (!QIVKFX_CHECK(data != nullptr, kDataGiven))
        return false;
    bool all = true;
    for (const int c : channels)
        all = all && data[c] != nullptr;
    return QIVKFX_CHECK(all, text);
}

// d[i] += g × s[i]
void AddScaledInto(float* d, const float* s, std::uint32_t n, float g)
{
    for (std::uint32_t i = 0; i < n; ++i)
        d[i] += g * s[i];
}

// d[i] = (d[i] + s[i]) × g
void SumScaledInto(float* d, const float* s, std::uint32_t n, float g)
{
    for (std::uint32_t i = 0; i < n; ++i)
        d[i] = (d[i] + s[i]) * g;
}

void ScaleInto(float* d, const float* s, std::uint32_t n, float g)
{
    for (std::uint32_t i = 0; i < n; ++i)
        d[i] = g * s[i];
}

void Move(float* d, const float* s, std::uint32_t n) { std::memmove(d, s, sizeof(float) * n); }

void Zero(float* d, std::uint32_t n) { std::fill(d, d + n, 0.0F); }

// A gain moving linearly from g0 towards g1 over the samples, added into the
// destination or written over it.
template <bool Add>
void RampInto(float* d, const float* s, std::uint32_t n, float g0, float g1)
{
    if (n == 0)
        return;
    const float step = (g1 - g0) / float(n);
    float gain = g0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if constexpr (Add)
            d[i] += gain * s[i];
        else
            d[i] = gain * s[i];
        gain += step;
    }
}

QivKfxSharedBufferTable g_processTable;
thread_local QivKfxSharedBufferTable* t_boundTable = nullptr;

QivKfxSharedBufferTable& CurrentTable() { return t_boundTable != nullptr ? *t_boundTable : g_processTable; }

} // namespace

float qivkfx_db_to_gain(float db) { return std::pow(10.0F, db * 0.05F); }

float qivkfx_gain_to_db(float gain) { return 20.0F * std::log10(gain); }

float qivkfx_cent_to_ratio(float cents) { return std::exp2(cents * 0.00083333335F); }

float qivkfx_wrap_phase(float x) { return x - std::round(x * 0.15915494F) * 6.2831855F; }

std::int32_t qivkfx_is_prime(std::uint32_t n)
{
    if (n < 2)
        return 0;
    if (n < 4)
        return 1;
    if (n % 2 == 0 || n % 3 == 0)
        return 0;
    for (std::uint64_t k = 5; k * k <= n; k += 6)
        if (n % k == 0 || n % (k + 2) == 0)
            return 0;
    return 1;
}

std::uint32_t qivkfx_next_prime(std::uint32_t n)
{
    if (n <= 2)
        return 2;
    if (n == 3)
        return 3;
    if (n == 4)
        return 5;
    std::uint32_t candidate = n | 1U;
    while (qivkfx_is_prime(candidate) == 0)
        candidate += 2;
    return candidate;
}

void qivkfx_copy(float* dst, const float* src, std::uint32_t count) { Move(dst, src, count); }

void qivkfx_clear(float* dst, std::uint32_t count) { Zero(dst, count); }

namespace {

// Both directions: 16 samples per vector step, the rest one at a time.
void MidSide(float* const* out, const float* const* in, std::uint32_t count, float scale)
{
    const float* a = in[0];
    const float* b = in[1];
    float* sum = out[0];
    float* difference = out[1];
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps(scale);
    for (; i + 16 <= count; i += 16)
        for (std::uint32_t j = i; j < i + 16; j += 4) {
            const __m128 x = _mm_loadu_ps(a + j);
            const __m128 y = _mm_loadu_ps(b + j);
            _mm_storeu_ps(sum + j, _mm_mul_ps(_mm_add_ps(x, y), k));
            _mm_storeu_ps(difference + j, _mm_mul_ps(_mm_sub_ps(x, y), k));
        }
#endif
    for (; i < count; ++i) {
        const float x = a[i];
        const float y = b[i];
        sum[i] = (x + y) * scale;
        difference[i] = (x - y) * scale;
    }
}

} // namespace

void qivkfx_mid_side_encode(float* const* out, const float* const* in, std::uint32_t count)
{
    MidSide(out, in, count, 1.0F);
}

void qivkfx_mid_side_decode(float* const* out, const float* const* in, std::uint32_t count)
{
    MidSide(out, in, count, 0.5F);
}

void qivkfx_level_meter_update(QivKfxLevelMeter* meter, const float* samples, std::uint32_t count)
{
    float peak = 0.0F;
    float sum = 0.0F;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float square = samples[i] * samples[i];
        peak = std::max(peak, square);
        sum += square;
    }
    const float rms = count > 0 ? std::sqrt(sum / float(count)) : 0.0F;
    meter->peak_power = peak;
    meter->total += rms - meter->history[meter->index];
    meter->history[meter->index] = rms;
    meter->index = 0;
}

void qivkfx_mixing_add(float* dst, const float* src, std::uint32_t num_samples)
{
    for (std::uint32_t i = 0; i < num_samples; ++i)
        dst[i] += src[i];
}

void qivkfx_mixing_add_simd(float* dst, const float* src, std::uint32_t num_samples)
{
    if (!WholeVectors(num_samples))
        return;
#if defined(__SSE2__)
    EachVector(dst, src, num_samples, [](__m128 d, __m128 s) { return _mm_add_ps(d, s); });
#else
    qivkfx_mixing_add(dst, src, num_samples);
#endif
}

void qivkfx_mixing_add_scaled(float* dst, const float* src, std::uint32_t num_samples, float gain)
{
    AddScaledInto(dst, src, num_samples, gain);
}

void qivkfx_mixing_add_scaled_simd(float* dst, const float* src, std::uint32_t num_samples, float gain)
{
    if (!WholeVectors(num_samples))
        return;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    EachVector(dst, src, num_samples, [g](__m128 d, __m128 s) { return _mm_add_ps(d, _mm_mul_ps(g, s)); });
#else
    AddScaledInto(dst, src, num_samples, gain);
#endif
}

void qivkfx_mixing_add_ramp(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1)
{
    RampInto<true>(dst, src, num_samples, g0, g1);
}

void qivkfx_mixing_add_ramp_simd(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1)
{
    if (!WholeVectors(num_samples) || num_samples == 0)
        return;
#if defined(__SSE2__)
    const float step = (g1 - g0) / float(num_samples);
    __m128 gain = _mm_setr_ps(g0, g0 + step, g0 + 2.0F * step, g0 + 3.0F * step);
    const __m128 advance = _mm_set1_ps(4.0F * step);
    EachVector(dst, src, num_samples, [&gain, advance](__m128 d, __m128 s) {
        const __m128 sum = _mm_add_ps(d, _mm_mul_ps(gain, s));
        gain = _mm_add_ps(gain, advance);
        return sum;
    });
#else
    qivkfx_mixing_add_ramp(dst, src, num_samples, g0, g1);
#endif
}

void qivkfx_mixing_scale(float* dst, const float* src, std::uint32_t num_samples, float gain)
{
    ScaleInto(dst, src, num_samples, gain);
}

void qivkfx_mixing_scale_simd(float* dst, const float* src, std::uint32_t num_samples, float gain)
{
    if (!WholeVectors(num_samples))
        return;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    EachVector(dst, src, num_samples, [g](__m128, __m128 s) { return _mm_mul_ps(g, s); });
#else
    ScaleInto(dst, src, num_samples, gain);
#endif
}

void qivkfx_mixing_scale_ramp(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1)
{
    RampInto<false>(dst, src, num_samples, g0, g1);
}

void qivkfx_mixing_sum_scaled(float* dst, const float* src1, const float* src2, std::uint32_t num_samples, float gain)
{
    if (!QIVKFX_CHECK(dst != nullptr, "dst != NULL") ||
        !QIVKFX_CHECK((src1 != nullptr) && (src2 != nullptr), "(src1 != NULL) && (src2 != NULL)"))
        return;
    for (std::uint32_t i = 0; i < num_samples; ++i)
        dst[i] = (src1[i] + src2[i]) * gain;
}

void qivkfx_mixing_mono_to_stereo(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1}, "(data[0] != NULL) && (data[1] != NULL)"))
        return;
    ScaleInto(data[0], data[0], n, kInvSqrt2);
    Move(data[1], data[0], n);
}

void qivkfx_mixing_stereo_to_mono(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1}, "(data[0] != NULL) && (data[1] != NULL)"))
        return;
    SumScaledInto(data[0], data[1], n, kInvSqrt2);
}

void qivkfx_mixing_quad_to_stereo(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1, 2, 3},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[2] != NULL) && (data[3] != NULL)"))
        return;
    AddScaledInto(data[0], data[2], n, kInvSqrt2);
    AddScaledInto(data[1], data[3], n, kInvSqrt2);
}

void qivkfx_mixing_6ch_to_quad(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1, 2, 3, 4, 5},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[2] != NULL) && (data[3] != NULL) && "
                       "(data[4] != NULL) && (data[5] != NULL)"))
        return;
    AddScaledInto(data[0], data[2], n, kInvSqrt2);
    AddScaledInto(data[1], data[2], n, kInvSqrt2);
    Move(data[2], data[4], n);
    Move(data[3], data[5], n);
}

void qivkfx_mixing_8ch_to_6ch(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {4, 5, 6, 7},
                       "(data[4] != NULL) && (data[5] != NULL) && (data[6] != NULL) && (data[7] != NULL)"))
        return;
    AddScaledInto(data[4], data[6], n, kInvSqrt2);
    AddScaledInto(data[5], data[7], n, kInvSqrt2);
}

void qivkfx_mixing_fold_c0c0f(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {6, 7}, "(data[6] != NULL) && (data[7] != NULL)") ||
        !ChannelsGiven(data, {0, 1, 4, 5, 6, 7},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[4] != NULL) && (data[5] != NULL) && "
                       "(data[6] != NULL) && (data[7] != NULL)"))
        return;
    AddScaledInto(data[0], data[6], n, 0.5F);
    AddScaledInto(data[1], data[7], n, 0.5F);
    AddScaledInto(data[4], data[6], n, 0.35355338F);
    AddScaledInto(data[5], data[7], n, 0.35355338F);
    Zero(data[6], n);
    Zero(data[7], n);
}

void qivkfx_mixing_fold_c0c3f(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1, 6, 7, 8, 9},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[6] != NULL) && (data[7] != NULL) && "
                       "(data[8] != NULL) && (data[9] != NULL)"))
        return;
    AddScaledInto(data[0], data[8], n, 0.5F);
    AddScaledInto(data[1], data[9], n, 0.5F);
    AddScaledInto(data[6], data[8], n, 0.5F);
    AddScaledInto(data[7], data[9], n, 0.5F);
}

void qivkfx_mixing_fold_33c3f(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1, 6, 7, 8, 9, 10, 11},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[6] != NULL) && (data[7] != NULL) && "
                       "(data[8] != NULL) && (data[9] != NULL) && (data[10] != NULL) && (data[11] != NULL)"))
        return;
    AddScaledInto(data[0], data[8], n, kInvSqrt2);
    AddScaledInto(data[1], data[9], n, kInvSqrt2);
    AddScaledInto(data[6], data[10], n, kInvSqrt2);
    AddScaledInto(data[7], data[11], n, kInvSqrt2);
}

void qivkfx_mixing_fold_3c33c3f(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {0, 1, 6, 7, 12, 13, 14, 15},
                       "(data[0] != NULL) && (data[1] != NULL) && (data[6] != NULL) && (data[7] != NULL) && "
                       "(data[12] != NULL) && (data[13] != NULL) && (data[14] != NULL) && (data[15] != NULL)"))
        return;
    AddScaledInto(data[0], data[12], n, kInvSqrt2);
    AddScaledInto(data[1], data[13], n, kInvSqrt2);
    AddScaledInto(data[6], data[14], n, kInvSqrt2);
    AddScaledInto(data[7], data[15], n, kInvSqrt2);
}

void qivkfx_mixing_merge_pairs_8_10(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {8, 9, 10, 11},
                       "(data[8] != NULL) && (data[9] != NULL) && (data[10] != NULL) && (data[11] != NULL)"))
        return;
    SumScaledInto(data[8], data[10], n, kInvSqrt2);
    SumScaledInto(data[9], data[11], n, kInvSqrt2);
}

void qivkfx_mixing_shift_pair_8_to_6(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {6, 7, 8, 9},
                       "(data[6] != NULL) && (data[7] != NULL) && (data[8] != NULL) && (data[9] != NULL)"))
        return;
    qivkfx_mixing_8ch_to_6ch(data, n);
    Move(data[6], data[8], n);
    Move(data[7], data[9], n);
}

void qivkfx_mixing_merge_and_shift(float* const* data, std::uint32_t n)
{
    qivkfx_mixing_merge_pairs_8_10(data, n);
    qivkfx_mixing_shift_pair_8_to_6(data, n);
}

void qivkfx_mixing_move_pair_6_to_8(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {6, 7, 8, 9},
                       "(data[6] != NULL) && (data[7] != NULL) && (data[8] != NULL) && (data[9] != NULL)"))
        return;
    Move(data[8], data[6], n);
    Move(data[9], data[7], n);
    Zero(data[6], n);
    Zero(data[7], n);
}

void qivkfx_mixing_split_pair_8(float* const* data, std::uint32_t n)
{
    if (!ChannelsGiven(data, {8, 9, 10, 11},
                       "(data[8] != NULL) && (data[9] != NULL) && (data[10] != NULL) && (data[11] != NULL)"))
        return;
    ScaleInto(data[10], data[8], n, kInvSqrt2);
    ScaleInto(data[11], data[9], n, kInvSqrt2);
    Move(data[8], data[10], n);
    Move(data[9], data[11], n);
}

void qivkfx_mixing_spread_pair_6(float* const* data, std::uint32_t n)
{
    qivkfx_mixing_move_pair_6_to_8(data, n);
    qivkfx_mixing_split_pair_8(data, n);
}

void qivkfx_mixing_downmix(float* const* data, std::uint32_t n, std::uint32_t num_input_channels, std::uint32_t target)
{
    if (!QIVKFX_CHECK(data != nullptr, kDataGiven) ||
        !QIVKFX_CHECK(num_input_channels <= 8, "num_input_channels <= 8"))
        return;
    if (target >= num_input_channels)
        return;
    std::uint32_t channels = num_input_channels;
    if (channels > 6) {
        qivkfx_mixing_8ch_to_6ch(data, n);
        channels = 6;
        if (target >= 6)
            return;
    }
    if (channels > 4) {
        qivkfx_mixing_6ch_to_quad(data, n);
        channels = 4;
        if (target >= 4)
            return;
    }
    if (channels > 2) {
        qivkfx_mixing_quad_to_stereo(data, n);
        channels = 2;
        if (target >= 2)
            return;
    }
    if (channels > 1)
        qivkfx_mixing_stereo_to_mono(data, n);
}

void qivkfx_mixing_fold_by_mask(float* const* data, std::uint32_t n, std::uint32_t channel_mask)
{
    switch (channel_mask) {
    case 0x4:
        qivkfx_mixing_mono_to_stereo(data, n);
        break;
    case 0xC0C0F:
        qivkfx_mixing_fold_c0c0f(data, n);
        break;
    case 0xC0C3F:
        qivkfx_mixing_fold_c0c3f(data, n);
        break;
    case 0x3C33C3F:
        qivkfx_mixing_fold_3c33c3f(data, n);
        qivkfx_mixing_fold_33c3f(data, n);
        break;
    case 0x33C3F:
        qivkfx_mixing_fold_33c3f(data, n);
        break;
    default:
        break;
    }
}

QivKfxSharedBufferTable* qivkfx_shared_buffer_bind(QivKfxSharedBufferTable* table)
{
    QivKfxSharedBufferTable* before = t_boundTable;
    t_boundTable = table;
    return before;
}

void qivkfx_shared_buffer_get(QivKfxSharedBuffer* out, std::int32_t id)
{
    if (out == nullptr)
        return;
    if (id <= 0 || id > QIVKFX_SHARED_BUFFER_SLOTS) {
        std::memset(out, 0, sizeof *out);
        return;
    }
    std::memcpy(out, &CurrentTable().slots[id - 1], sizeof *out);
}

void qivkfx_shared_buffer_set(std::int32_t id, const QivKfxSharedBuffer* record)
{
    if (record == nullptr || id <= 0 || id > QIVKFX_SHARED_BUFFER_SLOTS)
        return;
    std::memcpy(&CurrentTable().slots[id - 1], record, sizeof *record);
}

std::int64_t qivkfx_offset_of_time(const void* data, std::int32_t size, std::int32_t milliseconds)
{
    QivKestoCodecHeaderInfo info{};
    if (qivKesto_ParseHeaderInfo(data, size, &info) == 0)
        return -1;
    const std::int64_t samples = std::max<std::int64_t>(0, std::int64_t(milliseconds) * info.samplingRate / 1000);
    const std::int64_t perBlock = std::max<std::int64_t>(1, info.unitSamples);
    const std::int64_t blocks = (samples + perBlock - 1) / perBlock;
    return info.headerSize + blocks * info.unitBytes;
}
