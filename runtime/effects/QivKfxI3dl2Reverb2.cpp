#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"
#include "runtime/effects/QivKfxI3dl2Common.h"

#include <cmath>

// "QIVTONE/I3DL2Reverb2": the I3DL2 parameter set over eighteen reflection
// taps in series and an eight-line network mixed by a Hadamard transform,
// for up to 16 channels. Levels above 0 mB amplify.

namespace QivKfxI3dl2Second {

using namespace QivKfx;
using namespace QivKfxI3dl2Common;

constexpr std::uint32_t kSegments = 18;
constexpr std::uint32_t kLines = 8;
constexpr std::int32_t kFixedBytes = 15932;
constexpr float kSide = 0.707946F;
constexpr float kFlush = 9.8607613e-32F;

constexpr float kSegmentSeconds[kSegments] = {0.005375F, 0.0215F,   0.00125F,  0.005375F, 0.00025F, 0.0035F,
                                              0.02F,     0.003375F, 0.010875F, 0.001875F, 0.001F,   0.002125F,
                                              0.011875F, 0.000125F, 0.00225F,  0.001875F, 0.0015F,  0.0055F};
constexpr float kTapGain[kSegments] = {0.841F, 0.504F, 0.491F, 0.379F, 0.38F,  0.346F, 0.289F, 0.272F, 0.192F,
                                       0.193F, 0.217F, 0.181F, 0.18F,  0.181F, 0.176F, 0.142F, 0.167F, 0.134F};
constexpr float kLineFactor[kLines] = {0.1062264F, 0.1487744F, 0.143028F,  0.1464448F,
                                       0.149988F,  0.1304096F, 0.0892336F, 0.1606944F};
constexpr float kAllpassFactor[kLines] = {0.0162768F, 0.0195368F, 0.0252832F, 0.0218664F,
                                          0.0183232F, 0.0234328F, 0.0107664F, 0.0152984F};
constexpr float kLateSign[kLines] = {1.0F, 1.0F, -1.0F, -1.0F, 1.0F, 1.0F, -1.0F, -1.0F};

struct Handle {
    float params[kParameters];
    Tail tail;
    std::uint32_t inputs;
    std::uint32_t outputs;
    float rate;
    float reflectionsGain;
    float reverbGain;
    float lineGain[kLines];
    float frontIn, rearIn, centreIn, frontOut, rearOut, centreOut;
    Section roomHf;
    QivKfxBiquadCoefs damping[kLines];
    QivKfxBiquadState dampingState[kLines];
    QivKfxDelayBuffer reflections; // two channels
    QivKfxDelayBuffer segments[kSegments]; // two channels each
    QivKfxDelayBuffer network[kLines];
    QivKfxAllpass allpass[kLines];
    alignas(16) float side[2][kChunk];
    alignas(16) float early[2][kChunk];
    alignas(16) float late[kChunk];
    alignas(16) float line[kLines][kChunk];
};
static_assert(sizeof(Handle) + 15 <= kFixedBytes);

std::uint32_t PrimeLength(float w, float factor)
{
    return qivkfx_next_prime(static_cast<std::uint32_t>(w * factor + 0.5F));
}

void CarveLines(Carve& carve, float rate, Handle* h)
{
    const auto line = [&](QivKfxDelayBuffer* buffer, std::uint32_t channels, std::uint32_t length) {
        CarveDelayLine(carve, buffer, channels, length);
    };
    line(h != nullptr ? &h->reflections : nullptr, 2, static_cast<std::uint32_t>(rate * 0.3F));
    for (std::uint32_t s = 0; s < kSegments; ++s)
        line(h != nullptr ? &h->segments[s] : nullptr, 2, static_cast<std::uint32_t>(rate * kSegmentSeconds[s]));
    // At density 100 % the lines are longest.
    const float w = rate * 1.08F;
    for (std::uint32_t j = 0; j < kLines; ++j) {
        line(h != nullptr ? &h->network[j] : nullptr, 1, PrimeLength(w, kLineFactor[j]));
        line(h != nullptr ? &h->allpass[j].line : nullptr, 1, PrimeLength(w, kAllpassFactor[j]));
    }
}

const char* Name() { return "QIVTONE/I3DL2Reverb2"; }

Handle* Of(KfxHn h) { return static_cast<Handle*>(h); }

void Apply(KfxHn handle)
{
    Handle& h = *Of(handle);
    const Settings s = ReadSettings(h.params, false);
    ApplySettings(h, s, kSide);
    for (std::uint32_t k = 0; k < kSegments; ++k)
        qivkfx_delay_buffer_set_delay(&h.segments[k],
                                      static_cast<std::uint32_t>(s.reverbDelay * 10.0F * kSegmentSeconds[k] * h.rate));
    const float w = (s.density * 0.01F + 0.08F) * h.rate;
    const float diffusion = 0.0061803297F * s.diffusion;
    for (std::uint32_t j = 0; j < kLines; ++j) {
        const std::uint32_t length = PrimeLength(w, kLineFactor[j]);
        const std::uint32_t allpass = PrimeLength(w, kAllpassFactor[j]);
        qivkfx_delay_buffer_set_delay(&h.network[j], length);
        qivkfx_allpass_set(&h.allpass[j], allpass, j % 2 == 0 ? diffusion : -diffusion);
        h.lineGain[j] = std::pow(0.001F, static_cast<float>(allpass + length) / (h.rate * s.decay));
        h.damping[j] = s.ratio >= 1.0F ? ShelfCoefs(true, h.rate, s.reference, 0.707106F, 1.0F / s.ratio)
                                       : ShelfCoefs(false, h.rate, s.reference, 0.707106F, s.ratio);
    }
}

void ClearMemory(Handle& h)
{
    ClearShared(h);
    for (QivKfxDelayBuffer& s : h.segments)
        qivkfx_delay_buffer_reset(&s);
    for (QivKfxBiquadState& s : h.dampingState)
        s = QivKfxBiquadState{};
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t workSize)
{
    Handle* h = StartHandle<Handle, kFixedBytes, CarveLines>(config, work, workSize);
    if (h != nullptr)
        Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void InputPair(Handle& h, const float* const* in, std::uint32_t at, std::uint32_t m)
{
    StartPair(h, in, at, m);
    float* l = h.side[0];
    float* r = h.side[1];
    if (h.inputs >= 6) {
        qivkfx_mixing_add_scaled(l, in[4] + at, m, h.rearIn);
        qivkfx_mixing_add_scaled(r, in[5] + at, m, h.rearIn);
        qivkfx_mixing_add_scaled(l, in[2] + at, m, h.centreIn);
        qivkfx_mixing_add_scaled(r, in[2] + at, m, h.centreIn);
    }
    // The heights and the further surrounds, even channels left and odd
    // right, all at the rear level.
    for (std::uint32_t c = 6; c < h.inputs && c < 16; ++c) {
        if ((c >= 8 && h.inputs < 12) || (c >= 12 && h.inputs < 16))
            break;
        qivkfx_mixing_add_scaled(c % 2 == 0 ? l : r, in[c] + at, m, h.rearIn);
    }
}

void Hadamard8(float* v)
{
    for (std::uint32_t len = 1; len < kLines; len <<= 1)
        for (std::uint32_t i = 0; i < kLines; i += 2 * len)
            for (std::uint32_t k = i; k < i + len; ++k) {
                const float a = v[k];
                const float b = v[k + len];
                v[k] = a + b;
                v[k + len] = a - b;
            }
}

void WriteGroup(float* const* out, std::uint32_t outputs, std::uint32_t first, std::uint32_t last, std::uint32_t at,
                std::uint32_t m, float level, const float* l, const float* r)
{
    for (std::uint32_t c = first; c <= last && c < outputs; ++c) {
        float* o = out[c] + at;
        if (level <= 0.0F)
            std::fill(o, o + m, 0.0F);
        else
            qivkfx_mixing_scale(o, (c - first) % 2 == 0 ? l : r, m, level);
    }
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    Handle& h = *Of(handle);
    ProcessChunks<Handle, InputPair, ClearMemory>(h, in, n, silent, result, [&](std::uint32_t at, std::uint32_t m) {
        float* pair[2] = {h.side[0], h.side[1]};
        std::fill(h.early[0], h.early[0] + m, 0.0F);
        std::fill(h.early[1], h.early[1] + m, 0.0F);
        for (std::uint32_t s = 0; s < kSegments; ++s) {
            qivkfx_delay_buffer_process(&h.segments[s], m, pair);
            qivkfx_mixing_add_scaled(h.early[0], h.side[0], m, kTapGain[s]);
            qivkfx_mixing_add_scaled(h.early[1], h.side[1], m, kTapGain[s]);
        }
        qivkfx_mixing_scale(h.early[0], h.early[0], m, h.reflectionsGain);
        qivkfx_mixing_scale(h.early[1], h.early[1], m, h.reflectionsGain);
        qivkfx_mixing_sum_scaled(h.late, h.side[0], h.side[1], m, kSide);
        for (std::uint32_t j = 0; j < kLines; ++j) {
            float* y[1] = {h.line[j]};
            qivkfx_delay_buffer_read(&h.network[j], m, y);
            qivkfx_mixing_add_scaled(h.line[j], h.late, m, kLateSign[j]);
            qivkfx_allpass_process(&h.allpass[j], m, h.line[j]);
        }
        const float lateGain = h.reverbGain * kSide;
        for (std::uint32_t i = 0; i < m; ++i) {
            float v[kLines];
            for (std::uint32_t j = 0; j < kLines; ++j)
                v[j] = h.line[j][i];
            Hadamard8(v);
            for (std::uint32_t j = 0; j < kLines; ++j)
                h.line[j][i] = v[j] * 0.3535553F;
            h.early[0][i] += lateGain * (h.line[0][i] + h.line[1][i] + h.line[4][i]);
            h.early[1][i] += lateGain * (h.line[0][i] - h.line[1][i] + h.line[6][i]);
        }
        for (std::uint32_t j = 0; j < kLines; ++j) {
            FilterInPlace(h.damping[j], h.dampingState[j], h.line[j], m);
            for (std::uint32_t i = 0; i < m; ++i)
                h.line[j][i] = (h.line[j][i] * h.lineGain[j] + kFlush) - kFlush;
            const float* from[1] = {h.line[j]};
            qivkfx_delay_buffer_write(&h.network[j], m, from);
        }
        const float* l = h.early[0];
        const float* r = h.early[1];
        WriteGroup(out, h.outputs, 0, 1, at, m, h.frontOut, l, r);
        if (h.outputs > 2) {
            float* o = out[2] + at;
            if (h.centreOut <= 0.0F)
                std::fill(o, o + m, 0.0F);
            else
                qivkfx_mixing_sum_scaled(o, l, r, m, h.centreOut);
        }
        if (h.outputs > 3)
            std::fill(out[3] + at, out[3] + at + m, 0.0F);
        WriteGroup(out, h.outputs, 4, 5, at, m, h.rearOut, l, r);
        WriteGroup(out, h.outputs, 6, 7, at, m, h.outputs >= 8 ? h.rearOut : 0.0F, l, r);
        WriteGroup(out, h.outputs, 8, 11, at, m, h.outputs >= 12 ? h.rearOut : 0.0F, l, r);
        WriteGroup(out, h.outputs, 12, 15, at, m, h.outputs >= 16 ? h.rearOut : 0.0F, l, r);
    });
}

const KfxInterface kInterface = {Name,
                                 HandleWorkSize<Handle, kFixedBytes, CarveLines>,
                                 Create,
                                 Destroy,
                                 ResetTail<Handle, ClearMemory>,
                                 Process,
                                 StoreParameter<Handle, kParameters>,
                                 StoredParameter<Handle, kParameters>,
                                 Apply,
                                 HandleChannels<Handle>};

} // namespace QivKfxI3dl2Second

const KfxInterface* qivkfx_GetI3dl2Reverb2Interface() { return &QivKfxI3dl2Second::kInterface; }
