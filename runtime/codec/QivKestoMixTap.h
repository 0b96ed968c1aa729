#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// One output of a direct mix: the samples of a voice's channel `channel`
// are added into `output` at `gain`, with no buffer in between.
struct QivKestoMixTap {
    float* output;
    std::int32_t channel;
    float gain;
};

// Frames of a voice's data that its owner counts as handed over already and
// the voice mixes from in place: 16-bit little-endian samples, `channels` a
// frame, frames `stride` bytes apart. A run the voice does not mix goes
// back to its owner.
struct QivKestoMixRun {
    const std::uint8_t* next;
    std::int32_t frames;
    std::int16_t stride;
    std::int16_t channels;
};

namespace QivKestoMix {

// A 16-bit little-endian sample, read as one load where the host is
// little-endian so that the loops below vectorise.
inline std::int16_t Le16Sample(const std::uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
    }
}

// Decoding 16-bit samples and adding them at the taps' gains in one pass,
// with the sums of decoding into a buffer and adding it at the gain: a
// sample over 32768 is exact, so (x / 32768) * gain and x * (gain / 32768)
// round the same product once, as long as gain / 32768 is itself exact
// (not below the normal range). Frames `Block` bytes apart; a stride the
// compiler knows makes the mono and stereo loops vector loops.
template <std::int64_t Block>
inline void AddLe16(const std::uint8_t* data, const QivKestoMixTap* taps, std::int32_t tapCount,
                    std::int32_t channels, std::int64_t count, std::int64_t block)
{
    const std::int64_t stride = Block != 0 ? Block : block;
    for (std::int32_t t = 0; t < tapCount; ++t) {
        // A channel the data lacks adds silence.
        if (taps[t].channel >= channels)
            continue;
        // Sample data and bus buffers never overlap.
        const std::uint8_t* __restrict in = data + taps[t].channel * 2;
        float* __restrict out = taps[t].output;
        const float gain = taps[t].gain;
        if (std::fabs(gain) >= 0x1p-111F || !std::isfinite(gain)) {
            const float scaled = gain / 32768.0f;
            for (std::int64_t i = 0; i < count; ++i)
                out[i] += float(Le16Sample(in + i * stride)) * scaled;
        } else {
            for (std::int64_t i = 0; i < count; ++i)
                out[i] += (float(Le16Sample(in + i * stride)) / 32768.0f) * gain;
        }
    }
}

inline void AddFrames(const std::uint8_t* data, const QivKestoMixTap* taps, std::int32_t tapCount,
                      std::int32_t channels, std::int64_t count, std::int64_t block)
{
    if (block == 2)
        AddLe16<2>(data, taps, tapCount, channels, count, block);
    else if (block == 4)
        AddLe16<4>(data, taps, tapCount, channels, count, block);
    else
        AddLe16<0>(data, taps, tapCount, channels, count, block);
}

} // namespace QivKestoMix

// Adds the run's next `frames` frames (at most what it holds) into the
// taps' outputs at their gains and moves the run past them.
inline void qivKestoMixRun_Mix(QivKestoMixRun* run, const QivKestoMixTap* taps, std::int32_t tapCount,
                               std::int32_t frames)
{
    if (frames > run->frames)
        frames = run->frames;
    if (frames <= 0)
        return;
    QivKestoMix::AddFrames(run->next, taps, tapCount, run->channels, frames, run->stride);
    run->next += std::int64_t(frames) * run->stride;
    run->frames -= frames;
}
