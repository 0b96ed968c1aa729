#pragma once

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

// What the two I3DL2 reverbs share: their parameter set and how it is read,
// the set-up of a handle and its delay lines, and the front of the input
// pair. Each handle has `params`, `tail`, `inputs`, `outputs`, `rate`, the
// two gains, the six channel levels, the `reflections` line and `side`.

namespace QivKfxI3dl2Common {

using namespace QivKfx;

constexpr std::uint32_t kChunk = 256;
constexpr std::uint32_t kParameters = 17;
constexpr float kDefaults[kParameters] = {-1000.0F, -100.0F, 1.49F, 0.83F, -2602.0F, 0.007F, 200.0F, 0.011F, 100.0F,
                                          100.0F,   5000.0F, 0.0F,  0.0F,  -10000.0F, 0.0F,  0.0F,  -10000.0F};

// The parameters clamped to their ranges: levels as linear gains (at most 1
// when capped), times in seconds, diffusion and density in percent.
struct Settings {
    float reflectionsGain;
    float reverbGain;
    float roomHf;
    float decay;
    float ratio;
    float reflectionsDelay;
    float reverbDelay;
    float diffusion;
    float density;
    float reference;
    float frontIn, rearIn, centreIn, frontOut, rearOut, centreOut;
};

// A biquad with a state for each side of the pair.
struct Section {
    QivKfxBiquadCoefs coefs;
    QivKfxBiquadState state[2];
};

inline Settings ReadSettings(const float* p, bool capped)
{
    Settings s{};
    const float room = Clamp(p[0], -10000.0F, 0.0F);
    s.reflectionsGain = MillibelLevel(Clamp(p[4], -10000.0F, 1000.0F) + room, capped);
    s.reverbGain = MillibelLevel(Clamp(p[6], -10000.0F, 2000.0F) + room, capped);
    s.roomHf = MillibelLevel(Clamp(p[1], -10000.0F, 0.0F), capped);
    s.decay = Clamp(p[2], 0.1F, 20.0F);
    s.ratio = Clamp(p[3], 0.1F, 2.0F);
    s.reflectionsDelay = Clamp(p[5], 0.0F, 0.3F);
    s.reverbDelay = Clamp(p[7], 0.0F, 0.1F);
    s.diffusion = Clamp(p[8], 0.0F, 100.0F);
    s.density = Clamp(p[9], 0.0F, 100.0F);
    s.reference = Clamp(p[10], 20.0F, 20000.0F);
    s.frontIn = MillibelLevel(p[11], capped);
    s.rearIn = MillibelLevel(p[12], capped);
    s.centreIn = MillibelLevel(p[13], capped);
    s.frontOut = MillibelLevel(p[14], capped);
    s.rearOut = MillibelLevel(p[15], capped);
    s.centreOut = MillibelLevel(p[16], capped);
    return s;
}

// Sets what both handles keep alike: the gains, the channel levels (the
// centre output scaled by `centre`), the room filter, the reflections'
// pre-delay, and the tail, which lasts both delays and the decay.
template <class Handle>
void ApplySettings(Handle& h, const Settings& s, float centre)
{
    h.roomHf.coefs = ShelfCoefs(false, h.rate, s.reference, 1.0F, s.roomHf);
    h.reflectionsGain = s.reflectionsGain;
    h.reverbGain = s.reverbGain;
    h.frontIn = s.frontIn;
    h.rearIn = s.rearIn;
    h.centreIn = s.centreIn;
    h.frontOut = s.frontOut;
    h.rearOut = s.rearOut;
    h.centreOut = s.centreOut * centre;
    qivkfx_delay_buffer_set_delay(&h.reflections, static_cast<std::uint32_t>(h.rate * s.reflectionsDelay));
    h.tail.length = static_cast<std::uint32_t>((s.reverbDelay + s.reflectionsDelay + s.decay) * h.rate);
}

// The work of a handle of `FixedBytes` and its lines, which `CarveLines`
// sizes and lays out in the same walk.
template <class Handle, std::int32_t FixedBytes, void (*CarveLines)(Carve&, float, Handle*)>
std::int32_t HandleWorkSize(const KfxConfig* config)
{
    if (!Usable(config))
        return -1;
    Carve lines;
    CarveLines(lines, static_cast<float>(config->sampling_rate), nullptr);
    return SizeOrFail(std::size_t(FixedBytes) + lines.Taken());
}

// A cleared handle at the start of the work, with the default parameters
// stored (not yet applied) and its lines laid out; null when the work is
// missing or short.
template <class Handle, std::int32_t FixedBytes, void (*CarveLines)(Carve&, float, Handle*)>
Handle* StartHandle(const KfxConfig* config, void* work, std::int32_t workSize)
{
    Carve carve(work);
    Handle* h = TakeHandle<Handle>(carve, workSize, HandleWorkSize<Handle, FixedBytes, CarveLines>(config));
    if (h == nullptr)
        return nullptr;
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    std::copy(std::begin(kDefaults), std::end(kDefaults), h->params);
    h->tail.deferClear = 1;
    CarveLines(carve, h->rate, h);
    return h;
}

// Clears the input pair and adds the front channels to it; a mono input
// feeds both sides.
template <class Handle>
void StartPair(Handle& h, const float* const* in, std::uint32_t at, std::uint32_t m)
{
    float* l = h.side[0];
    float* r = h.side[1];
    std::fill(l, l + m, 0.0F);
    std::fill(r, r + m, 0.0F);
    if (h.inputs >= 1) {
        qivkfx_mixing_add_scaled(l, in[0] + at, m, h.frontIn);
        qivkfx_mixing_add_scaled(r, in[h.inputs >= 2 ? 1 : 0] + at, m, h.frontIn);
    }
}

// Runs one channel's samples through a biquad, in place.
inline void FilterInPlace(const QivKfxBiquadCoefs& coefs, QivKfxBiquadState& state, float* samples, std::uint32_t n)
{
    const float* from[1] = {samples};
    float* to[1] = {samples};
    qivkfx_biquad_process(&coefs, &state, 1, n, from, to);
}

inline void Filter(Section& section, std::uint32_t side, float* samples, std::uint32_t n)
{
    FilterInPlace(section.coefs, section.state[side], samples, n);
}

// Clears the memory both handles have: the pre-delay, the room filter, the
// network's lines and their all-passes.
template <class Handle>
void ClearShared(Handle& h)
{
    qivkfx_delay_buffer_reset(&h.reflections);
    for (QivKfxDelayBuffer& line : h.network)
        qivkfx_delay_buffer_reset(&line);
    for (QivKfxAllpass& a : h.allpass)
        qivkfx_delay_buffer_reset(&a.line);
    h.roomHf.state[0] = h.roomHf.state[1] = QivKfxBiquadState{};
}

// A block in chunks of at most kChunk samples, after the tail's rule (which
// may clear the memory): each chunk's input pair, through the room filter
// and the reflections' pre-delay, goes to `chunk` (offset, count).
template <class Handle, void (*InputPair)(Handle&, const float* const*, std::uint32_t, std::uint32_t),
          void (*ClearMemory)(Handle&), class Chunk>
void ProcessChunks(Handle& h, const float* const* in, std::uint32_t n, std::int32_t silent, std::int32_t* result,
                   Chunk&& chunk)
{
    if (!EnterBlock(h.tail, silent, n, result, [&] { ClearMemory(h); }))
        return;
    *result = 0;
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        InputPair(h, in, at, m);
        Filter(h.roomHf, 0, h.side[0], m);
        Filter(h.roomHf, 1, h.side[1], m);
        float* pair[2] = {h.side[0], h.side[1]};
        qivkfx_delay_buffer_process(&h.reflections, m, pair);
        chunk(at, m);
    }
}

} // namespace QivKfxI3dl2Common
