#pragma once

#include "runtime/dsp/QivKfxAssert.h"

#include <cstdint>

// The sample-level operations that the effects and the renderer repeat:
// adding, scaling and ramping channel buffers, folding layouts down, gain
// and pitch conversions, mid/side, a block level, primes for delay lengths,
// phase wrapping, the shared buffer slots and the byte offset of a time in
// encoded audio. Plain functions on caller-owned buffers: none allocates or
// locks. The `_simd` kernels need 16-byte aligned buffers and a count that is
// a multiple of 16; the others take any count.

float qivkfx_db_to_gain(float db);
// No floor: 0 gives -infinity.
float qivkfx_gain_to_db(float gain);
float qivkfx_cent_to_ratio(float cents);
// The angle brought into [-pi, pi].
float qivkfx_wrap_phase(float x);
std::int32_t qivkfx_is_prime(std::uint32_t n);
// The smallest prime not below n (2 for n <= 2).
std::uint32_t qivkfx_next_prime(std::uint32_t n);

void qivkfx_copy(float* dst, const float* src, std::uint32_t count);
void qivkfx_clear(float* dst, std::uint32_t count);
// out0 = in0 + in1, out1 = in0 - in1.
void qivkfx_mid_side_encode(float* const* out, const float* const* in, std::uint32_t count);
// out0 = (in0 + in1) / 2, out1 = (in0 - in1) / 2.
void qivkfx_mid_side_decode(float* const* out, const float* const* in, std::uint32_t count);

struct QivKfxLevelMeter {
    float peak_power; // the largest squared sample of the last block
    float total;      // running total of the block RMS values
    float history[1];
    std::uint32_t index;
};
void qivkfx_level_meter_update(QivKfxLevelMeter* meter, const float* samples, std::uint32_t count);

void qivkfx_mixing_add(float* dst, const float* src, std::uint32_t num_samples);
void qivkfx_mixing_add_simd(float* dst, const float* src, std::uint32_t num_samples);
void qivkfx_mixing_add_scaled(float* dst, const float* src, std::uint32_t num_samples, float gain);
void qivkfx_mixing_add_scaled_simd(float* dst, const float* src, std::uint32_t num_samples, float gain);
// The gain runs from g0 towards g1 without reaching it: sample i gets
// g0 + i (g1 - g0) / num_samples, and the next call starts at g1.
void qivkfx_mixing_add_ramp(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1);
void qivkfx_mixing_add_ramp_simd(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1);
void qivkfx_mixing_scale(float* dst, const float* src, std::uint32_t num_samples, float gain);
void qivkfx_mixing_scale_simd(float* dst, const float* src, std::uint32_t num_samples, float gain);
void qivkfx_mixing_scale_ramp(float* dst, const float* src, std::uint32_t num_samples, float g0, float g1);
// dst = (src1 + src2) × gain; dst may be one of the sources.
void qivkfx_mixing_sum_scaled(float* dst, const float* src1, const float* src2, std::uint32_t num_samples,
                              float gain);

// Layout folds, in place on the channel pointer array (k = 1/sqrt 2).
void qivkfx_mixing_mono_to_stereo(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_stereo_to_mono(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_quad_to_stereo(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_6ch_to_quad(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_8ch_to_6ch(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_fold_c0c0f(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_fold_c0c3f(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_fold_33c3f(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_fold_3c33c3f(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_merge_pairs_8_10(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_shift_pair_8_to_6(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_merge_and_shift(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_move_pair_6_to_8(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_split_pair_8(float* const* data, std::uint32_t num_samples);
void qivkfx_mixing_spread_pair_6(float* const* data, std::uint32_t num_samples);
// Folds step by step (8 -> 6 -> 4 -> 2 -> 1) down to the target; at most 8
// input channels.
void qivkfx_mixing_downmix(float* const* data, std::uint32_t num_samples, std::uint32_t num_input_channels,
                           std::uint32_t target);
// Folds the height positions of a speaker mask onto the layout below it.
void qivkfx_mixing_fold_by_mask(float* const* data, std::uint32_t num_samples, std::uint32_t channel_mask);

// One shared buffer slot: a state word, then 16 channel entries whose content
// the writer defines (state 1 levels, state 2 buffers).
struct QivKfxSharedBuffer {
    std::uint32_t state;
    std::uint32_t reserved;
    std::uint8_t channels[16][16];
};
static_assert(sizeof(QivKfxSharedBuffer) == 264);

inline constexpr std::int32_t QIVKFX_SHARED_BUFFER_SLOTS = 63;

// Slots 1 to 63. A rack keeps a table of its own and binds it to its
// rendering thread while it renders, so racks never see each other's slots;
// outside a rack's render the calls reach the process's own table.
struct QivKfxSharedBufferTable {
    QivKfxSharedBuffer slots[QIVKFX_SHARED_BUFFER_SLOTS];
};
// Binds the table to the calling thread (null: the process's table); the one
// bound before.
QivKfxSharedBufferTable* qivkfx_shared_buffer_bind(QivKfxSharedBufferTable* table);
// Zeros for an id outside 1 to 63.
void qivkfx_shared_buffer_get(QivKfxSharedBuffer* out, std::int32_t id);
// Ignored for an id outside 1 to 63.
void qivkfx_shared_buffer_set(std::int32_t id, const QivKfxSharedBuffer* record);

// The byte offset of a time position in ZEL, XPA or WAVE data: header size
// plus whole blocks up to the position; -1 for an unrecognised header.
std::int64_t qivkfx_offset_of_time(const void* data, std::int32_t size, std::int32_t milliseconds);
