#pragma once

#include "runtime/dsp/QivKfxAssert.h"
#include "runtime/dsp/QivKfxIirFilter.h"

#include <cstdint>

// A multichannel ring buffer for the delay and reverb effects and four ways
// of running it: plain writing and reading, a Schroeder all-pass, a feedback
// comb with a band-pass in its loop, and a delay whose length changes by a
// cross-fade between the old and the new tap. The samples live in a work
// area the effect carves from its own memory.

inline constexpr std::uint32_t QIVKFX_DELAY_BUFFER_ALIGNMENT = 16;
inline constexpr std::uint32_t QIVKFX_DELAY_BUFFER_MAX_CHANNELS = 16;
inline constexpr std::uint32_t QIVKFX_XFADE_LENGTH = 256;

// read_index = (write_index - delay) mod stride.
struct QivKfxDelayBuffer {
    std::uint32_t delay;
    std::uint32_t max_delay;
    std::uint32_t write_index;
    std::uint32_t read_index;
    std::uint32_t num_channels;
    std::uint32_t stride; // max_delay rounded up to 16, plus 256
    float* work;          // channel c at work + c × stride
};
static_assert(sizeof(QivKfxDelayBuffer) == 32);

struct QivKfxAllpass {
    QivKfxDelayBuffer line;
    float g;
};

struct QivKfxDampedComb {
    QivKfxDelayBuffer line;
    float g;
    QivKfxBiquadCoefs coefs;
    QivKfxIirMatrix matrix;
    alignas(16) QivKfxBiquadState state;
};

struct QivKfxXfadeDelay {
    QivKfxDelayBuffer line;
    std::uint32_t target;
    std::uint32_t active; // the delay being faded to
    std::uint32_t fade_position;
    std::uint32_t fade_length;
};

// Contiguous pieces of every channel at the read and write positions.
struct QivKfxDelaySpan {
    float* read[QIVKFX_DELAY_BUFFER_MAX_CHANNELS];
    float* write[QIVKFX_DELAY_BUFFER_MAX_CHANNELS];
    std::uint32_t count;
};
struct QivKfxDelayTap {
    const float* read[QIVKFX_DELAY_BUFFER_MAX_CHANNELS];
    std::uint32_t count;
};

std::uint32_t qivkfx_delay_buffer_calc_stride(std::uint32_t max_delay);
// Bytes of the work area: num_channels × stride floats.
std::uint32_t qivkfx_delay_buffer_calc_work_size(std::uint32_t num_channels, std::uint32_t max_delay);
void qivkfx_delay_buffer_init(QivKfxDelayBuffer* buffer, std::uint32_t num_channels, std::uint32_t max_delay,
                              void* work);
void qivkfx_delay_buffer_reset(QivKfxDelayBuffer* buffer);
void qivkfx_delay_buffer_set_delay(QivKfxDelayBuffer* buffer, std::uint32_t samples);
void qivkfx_delay_buffer_get_span(const QivKfxDelayBuffer* buffer, std::uint32_t wanted, QivKfxDelaySpan* out);
void qivkfx_delay_buffer_get_tap(const QivKfxDelayBuffer* buffer, std::uint32_t delay, std::uint32_t wanted,
                                 QivKfxDelayTap* out);
void qivkfx_delay_buffer_advance(QivKfxDelayBuffer* buffer, std::uint32_t count);
void qivkfx_delay_buffer_write(QivKfxDelayBuffer* buffer, std::uint32_t count, const float* const* channels);
void qivkfx_delay_buffer_read(QivKfxDelayBuffer* buffer, std::uint32_t count, float* const* channels);
// Write, then read, in place: every channel delayed by the current delay.
void qivkfx_delay_buffer_process(QivKfxDelayBuffer* buffer, std::uint32_t count, float* const* channels);

// Delay at least 16 and at most max_delay; g within ±0.99.
void qivkfx_allpass_set(QivKfxAllpass* allpass, std::uint32_t delay, float g);
// Mono, in place.
void qivkfx_allpass_process(QivKfxAllpass* allpass, std::uint32_t count, float* samples);

void qivkfx_damped_comb_set(QivKfxDampedComb* comb, std::uint32_t delay, float g, float sampling_rate, float lower,
                            float upper);
void qivkfx_damped_comb_reset(QivKfxDampedComb* comb);
// Mono: the output is the tap; the line takes g × H(tap) + input.
void qivkfx_damped_comb_process(QivKfxDampedComb* comb, std::uint32_t count, const float* input, float* output);

// The per-channel work of the cross-fading delay: the input goes into the
// line at the write position, the output comes from the old tap, faded
// towards the new one (null while no fade runs) from `fade` by `step` per
// sample.
using QivKfxXfadeCallback = void (*)(void* user, std::uint32_t count, const float* input, float* output,
                                     const float* old_tap, const float* new_tap, float* write, float fade,
                                     float step);
void qivkfx_xfade_delay_init(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t max_delay,
                             void* work);
// Takes effect through a fade of 256 samples; held to the line's maximum.
void qivkfx_xfade_delay_set_target(QivKfxXfadeDelay* delay, std::uint32_t samples);
void qivkfx_xfade_delay_reset(QivKfxXfadeDelay* delay);
void qivkfx_xfade_delay_process(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t count,
                                const float* const* in, float* const* out, QivKfxXfadeCallback callback, void* user);
void qivkfx_xfade_delay_copy(void* user, std::uint32_t count, const float* input, float* output, const float* old_tap,
                             const float* new_tap, float* write, float fade, float step);
void qivkfx_xfade_delay_run(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t count,
                            const float* const* in, float* const* out);
