#include "runtime/dsp/QivKfxDelayBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kBlock = 256;

std::uint32_t Wrap(std::uint32_t index, std::uint32_t stride) { return index >= stride ? index - stride : index; }

std::uint32_t Behind(std::uint32_t index, std::uint32_t delay, std::uint32_t stride)
{
    return (index + stride - delay % stride) % stride;
}

float* Channel(const QivKfxDelayBuffer* b, std::uint32_t c) { return b->work + std::size_t(c) * b->stride; }

std::uint32_t ClampedDelay(const QivKfxDelayBuffer* b, std::uint32_t delay)
{
    return std::min(std::max(delay, 16U), b->max_delay);
}

float ClampedGain(float g) { return std::clamp(g, -0.99f, 0.99f); }

float Flushed(float v) { return std::fabs(v) < 1e-24f ? 0.0f : v; }

} // namespace

std::uint32_t qivkfx_delay_buffer_calc_stride(std::uint32_t max_delay) { return ((max_delay + 15U) & ~15U) + 256U; }

std::uint32_t qivkfx_delay_buffer_calc_work_size(std::uint32_t num_channels, std::uint32_t max_delay)
{
    return num_channels * qivkfx_delay_buffer_calc_stride(max_delay) * 4U;
}

void qivkfx_delay_buffer_init(QivKfxDelayBuffer* buffer, std::uint32_t num_channels, std::uint32_t max_delay,
                              void* work)
{
    if (!QIVKFX_CHECK((QivSintPtr)work % QIVKFX_DELAY_BUFFER_ALIGNMENT == 0,
                      "(QivSintPtr)work % QIVKFX_DELAY_BUFFER_ALIGNMENT == 0"))
        return;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->num_channels = std::min(num_channels, QIVKFX_DELAY_BUFFER_MAX_CHANNELS);
    buffer->max_delay = max_delay;
    buffer->stride = qivkfx_delay_buffer_calc_stride(max_delay);
    buffer->work = static_cast<float*>(work);
    buffer->delay = max_delay / 2;
    qivkfx_delay_buffer_reset(buffer);
}

void qivkfx_delay_buffer_reset(QivKfxDelayBuffer* buffer)
{
    buffer->read_index = 0;
    buffer->write_index = buffer->delay % buffer->stride;
    std::fill(buffer->work, buffer->work + std::size_t(buffer->num_channels) * buffer->stride, 0.0f);
}

void qivkfx_delay_buffer_set_delay(QivKfxDelayBuffer* buffer, std::uint32_t samples)
{
    buffer->delay = std::min(samples, buffer->max_delay);
    buffer->read_index = Behind(buffer->write_index, buffer->delay, buffer->stride);
}

void qivkfx_delay_buffer_get_span(const QivKfxDelayBuffer* buffer, std::uint32_t wanted, QivKfxDelaySpan* out)
{
    out->count = std::min(wanted, buffer->stride - std::max(buffer->read_index, buffer->write_index));
    for (std::uint32_t c = 0; c < buffer->num_channels; ++c) {
        out->read[c] = Channel(buffer, c) + buffer->read_index;
        out->write[c] = Channel(buffer, c) + buffer->write_index;
    }
}

void qivkfx_delay_buffer_get_tap(const QivKfxDelayBuffer* buffer, std::uint32_t delay, std::uint32_t wanted,
                                 QivKfxDelayTap* out)
{
    const std::uint32_t position = Behind(buffer->write_index, delay, buffer->stride);
    out->count = std::min(wanted, buffer->stride - position);
    for (std::uint32_t c = 0; c < buffer->num_channels; ++c)
        out->read[c] = Channel(buffer, c) + position;
}

void qivkfx_delay_buffer_advance(QivKfxDelayBuffer* buffer, std::uint32_t count)
{
    buffer->read_index = (buffer->read_index + count) % buffer->stride;
    buffer->write_index = (buffer->write_index + count) % buffer->stride;
}

void qivkfx_delay_buffer_write(QivKfxDelayBuffer* buffer, std::uint32_t count, const float* const* channels)
{
    for (std::uint32_t c = 0; c < buffer->num_channels; ++c) {
        float* line = Channel(buffer, c);
        std::uint32_t at = buffer->write_index;
        for (std::uint32_t i = 0; i < count; ++i, at = Wrap(at + 1, buffer->stride))
            line[at] = channels[c][i];
    }
    buffer->write_index = (buffer->write_index + count) % buffer->stride;
}

void qivkfx_delay_buffer_read(QivKfxDelayBuffer* buffer, std::uint32_t count, float* const* channels)
{
    for (std::uint32_t c = 0; c < buffer->num_channels; ++c) {
        const float* line = Channel(buffer, c);
        std::uint32_t at = buffer->read_index;
        for (std::uint32_t i = 0; i < count; ++i, at = Wrap(at + 1, buffer->stride))
            channels[c][i] = line[at];
    }
    buffer->read_index = (buffer->read_index + count) % buffer->stride;
}

void qivkfx_delay_buffer_process(QivKfxDelayBuffer* buffer, std::uint32_t count, float* const* channels)
{
    // The stride holds the longest delay plus one block: a piece written
    // beyond a block would overwrite samples not yet read.
    float* at[QIVKFX_DELAY_BUFFER_MAX_CHANNELS];
    for (std::uint32_t done = 0; done < count; done += kBlock) {
        const std::uint32_t piece = std::min(count - done, kBlock);
        for (std::uint32_t c = 0; c < buffer->num_channels; ++c)
            at[c] = channels[c] + done;
        qivkfx_delay_buffer_write(buffer, piece, at);
        qivkfx_delay_buffer_read(buffer, piece, at);
    }
}

namespace {

// Walks the next `count` samples of a mono line in spans that do not wrap:
// `body` gets each span and how many samples came before it, and the line
// moves on past the span.
template <class Body>
void EachSpan(QivKfxDelayBuffer* line, std::uint32_t count, Body&& body)
{
    std::uint32_t done = 0;
    while (done < count) {
        QivKfxDelaySpan span;
        qivkfx_delay_buffer_get_span(line, count - done, &span);
        body(span, done);
        qivkfx_delay_buffer_advance(line, span.count);
        done += span.count;
    }
}

} // namespace

void qivkfx_allpass_set(QivKfxAllpass* allpass, std::uint32_t delay, float g)
{
    allpass->g = ClampedGain(g);
    qivkfx_delay_buffer_set_delay(&allpass->line, ClampedDelay(&allpass->line, delay));
}

void qivkfx_allpass_process(QivKfxAllpass* allpass, std::uint32_t count, float* samples)
{
    const float g = allpass->g;
    const float pass = 1.0f - g * g;
    EachSpan(&allpass->line, count, [&](const QivKfxDelaySpan& span, std::uint32_t done) {
        const float* tap = span.read[0];
        float* into = span.write[0];
        float* x = samples + done;
        // The delay is at least 16, so a block of eight reads nothing it writes.
        std::uint32_t i = 0;
        for (; i + 8 <= span.count; i += 8)
            for (std::uint32_t k = i; k < i + 8; ++k) {
                const float t = tap[k];
                const float in = x[k];
                into[k] = t * g + in;
                x[k] = t * pass - in * g;
            }
        for (; i < span.count; ++i) {
            const float t = tap[i];
            const float in = x[i];
            into[i] = t * g + in;
            x[i] = t * pass - in * g;
        }
    });
}

void qivkfx_damped_comb_set(QivKfxDampedComb* comb, std::uint32_t delay, float g, float sampling_rate, float lower,
                            float upper)
{
    comb->g = ClampedGain(g);
    qivkfx_delay_buffer_set_delay(&comb->line, ClampedDelay(&comb->line, delay));
    float den[3];
    float num[3];
    qivkfx_iir_filter_calc_bandpass_edges(sampling_rate, lower, upper, den, num);
    qivkfx_biquad_normalize(&comb->coefs, den, num);
    qivkfx_iir_filter_calc_matrix(&comb->matrix, den, num);
}

void qivkfx_damped_comb_reset(QivKfxDampedComb* comb)
{
    qivkfx_delay_buffer_reset(&comb->line);
    comb->state = QivKfxBiquadState{};
}

void qivkfx_damped_comb_process(QivKfxDampedComb* comb, std::uint32_t count, const float* input, float* output)
{
    const float g = comb->g;
    EachSpan(&comb->line, count, [&](const QivKfxDelaySpan& span, std::uint32_t done) {
        const float* tap = span.read[0];
        float* into = span.write[0];
        const float* in = input + done;
        float* out = output + done;
        std::uint32_t i = 0;
        alignas(16) float taps[8];
        alignas(16) float filtered[8];
        const float* from[1] = {taps};
        float* to[1] = {filtered};
        for (; i + 8 <= span.count; i += 8) {
            std::memcpy(taps, tap + i, sizeof taps);
            qivkfx_iir_filter_process(&comb->matrix, &comb->state, 1, 8, from, to);
            for (std::uint32_t k = 0; k < 8; ++k) {
                out[i + k] = taps[k];
                into[i + k] = g * filtered[k] + in[i + k];
            }
        }
        const std::uint32_t rest = span.count - i;
        if (rest > 0) {
            std::memcpy(taps, tap + i, sizeof(float) * rest);
            qivkfx_biquad_process(&comb->coefs, &comb->state, 1, rest, from, to);
            for (std::uint32_t k = 0; k < rest; ++k) {
                out[i + k] = taps[k];
                into[i + k] = g * filtered[k] + in[i + k];
            }
        }
    });
    comb->state.y1 = Flushed(comb->state.y1);
    comb->state.y2 = Flushed(comb->state.y2);
}

void qivkfx_xfade_delay_init(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t max_delay, void* work)
{
    qivkfx_delay_buffer_init(&delay->line, num_channels, max_delay, work);
    delay->target = delay->active = max_delay / 2;
    delay->fade_position = delay->fade_length = QIVKFX_XFADE_LENGTH;
}

void qivkfx_xfade_delay_set_target(QivKfxXfadeDelay* delay, std::uint32_t samples)
{
    // Beyond the maximum the tap would reach the write position and the
    // delay would jump back to the maximum when the fade ends.
    delay->target = std::min(samples, delay->line.max_delay);
}

void qivkfx_xfade_delay_reset(QivKfxXfadeDelay* delay)
{
    delay->line.delay = std::min(delay->target, delay->line.max_delay);
    qivkfx_delay_buffer_reset(&delay->line);
}

void qivkfx_xfade_delay_process(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t count,
                                const float* const* in, float* const* out, QivKfxXfadeCallback callback, void* user)
{
    QivKfxDelayBuffer* line = &delay->line;
    num_channels = std::min(num_channels, line->num_channels);
    std::uint32_t done = 0;
    while (done < count) {
        if (delay->target != delay->active && delay->fade_position == delay->fade_length) {
            delay->fade_position = 0;
            delay->active = delay->target;
        }
        QivKfxDelaySpan span;
        const bool fading = delay->fade_position < delay->fade_length;
        std::uint32_t wanted = std::min(count - done, kBlock);
        if (fading)
            wanted = std::min(wanted, delay->fade_length - delay->fade_position);
        qivkfx_delay_buffer_get_span(line, wanted, &span);
        std::uint32_t chunk = span.count;
        QivKfxDelayTap tap{};
        if (fading) {
            qivkfx_delay_buffer_get_tap(line, delay->active, chunk, &tap);
            chunk = std::min(chunk, tap.count);
        }
        const float fade = fading ? float(delay->fade_position) / float(delay->fade_length) : 0.0f;
        const float step = fading ? 1.0f / float(delay->fade_length) : 0.0f;
        for (std::uint32_t c = 0; c < num_channels; ++c)
            callback(user, chunk, in[c] + done, out[c] + done, span.read[c], fading ? tap.read[c] : nullptr,
                     span.write[c], fade, step);
        for (std::uint32_t c = num_channels; c < line->num_channels; ++c)
            std::fill(span.write[c], span.write[c] + chunk, 0.0f);
        qivkfx_delay_buffer_advance(line, chunk);
        done += chunk;
        if (fading) {
            delay->fade_position += chunk;
            if (delay->fade_position >= delay->fade_length) {
                delay->fade_position = delay->fade_length;
                qivkfx_delay_buffer_set_delay(line, delay->active);
            }
        }
    }
}

void qivkfx_xfade_delay_copy(void*, std::uint32_t count, const float* input, float* output, const float* old_tap,
                             const float* new_tap, float* write, float fade, float step)
{
    std::memmove(write, input, sizeof(float) * count);
    if (new_tap == nullptr) {
        std::memmove(output, old_tap, sizeof(float) * count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        output[i] = (1.0f - fade) * old_tap[i] + fade * new_tap[i];
        fade += step;
    }
}

void qivkfx_xfade_delay_run(QivKfxXfadeDelay* delay, std::uint32_t num_channels, std::uint32_t count,
                            const float* const* in, float* const* out)
{
    qivkfx_xfade_delay_process(delay, num_channels, count, in, out, qivkfx_xfade_delay_copy, nullptr);
}
