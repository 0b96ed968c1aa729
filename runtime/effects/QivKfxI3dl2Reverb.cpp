#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"
#include "runtime/effects/QivKfxI3dl2Common.h"

#include <cmath>

// "QIVTONE/I3DL2Reverb": the I3DL2 parameter set over a chain of early
// reflections per side and a four-line feedback network with a Hadamard mix.

namespace QivKfxI3dl2 {

using namespace QivKfx;
using namespace QivKfxI3dl2Common;

constexpr std::uint32_t kEarly = 5;
constexpr std::uint32_t kLines = 4;
constexpr std::int32_t kFixedBytes = 12236;
constexpr float kGuard = 1.0F / 1048576.0F;

constexpr float kEarlyMs[2][kEarly] = {{5.43216F, 8.45346F, 12.4367F, 21.546301F, 34.3876F},
                                       {4.73216F, 9.23446F, 13.4367F, 22.546301F, 33.3876F}};
constexpr float kEarlyGain[2][kEarly] = {{-0.83216F, 0.75346F, -0.6367F, -0.8763F, 0.7876F},
                                         {0.85346F, -0.8763F, 0.75346F, -0.83216F, -0.6367F}};
constexpr float kLineMs[kLines] = {60.0F, 71.9345F, 86.7545F, 95.945F};
constexpr float kDamping[kLines] = {0.9528517F, 0.8707224F, 0.973384F, 0.85551333F};
constexpr float kAllpassMs[kLines] = {7.8F, 1.31F, 6.53F, 3.75F};

struct Handle {
    float params[kParameters];
    Tail tail;
    std::uint32_t inputs;
    std::uint32_t outputs;
    float rate;
    float reflectionsGain;
    float reverbGain;
    float networkGain;
    float earlyGain[2][kEarly];
    float frontIn, rearIn, centreIn, frontOut, rearOut, centreOut;
    Section roomHf;
    Section damping[kLines];
    QivKfxDelayBuffer reflections; // two channels
    QivKfxDelayBuffer reverbDelay; // two channels
    QivKfxDelayBuffer early[2][kEarly];
    QivKfxDelayBuffer network[kLines];
    QivKfxAllpass allpass[kLines];
    alignas(16) float side[2][kChunk];
    alignas(16) float tap[2][kChunk];
    alignas(16) float temp[kChunk];
    alignas(16) float h[kLines][kChunk];
};
static_assert(sizeof(Handle) + 15 <= kFixedBytes);

std::uint32_t Samples(float rate, float seconds) { return static_cast<std::uint32_t>(rate * seconds); }

void CarveLines(Carve& carve, float rate, Handle* h)
{
    const auto line = [&](QivKfxDelayBuffer* buffer, std::uint32_t channels, std::uint32_t length) {
        CarveDelayLine(carve, buffer, channels, length);
    };
    for (std::uint32_t k = 0; k < kLines; ++k)
        line(h != nullptr ? &h->allpass[k].line : nullptr, 1, Samples(rate, kAllpassMs[k] * 0.001F));
    line(h != nullptr ? &h->reflections : nullptr, 2, Samples(rate, 0.3F));
    line(h != nullptr ? &h->reverbDelay : nullptr, 2, Samples(rate, 0.1F));
    for (std::uint32_t s = 0; s < 2; ++s)
        for (std::uint32_t k = 0; k < kEarly; ++k)
            line(h != nullptr ? &h->early[s][k] : nullptr, 1, Samples(rate, kEarlyMs[s][k] * 0.001F));
    for (std::uint32_t k = 0; k < kLines; ++k)
        line(h != nullptr ? &h->network[k] : nullptr, 1, Samples(rate, kLineMs[k] * 0.001F));
}

const char* Name() { return "QIVTONE/I3DL2Reverb"; }

Handle* Of(KfxHn h) { return static_cast<Handle*>(h); }

void Apply(KfxHn handle)
{
    Handle& h = *Of(handle);
    const Settings s = ReadSettings(h.params, true);
    ApplySettings(h, s, 0.71F);
    h.networkGain = std::pow(0.001F, 0.1F / s.decay) * 0.5F;
    qivkfx_delay_buffer_set_delay(&h.reverbDelay, Samples(h.rate, s.reverbDelay));
    const float diffusion = s.diffusion * 0.0081F;
    for (std::uint32_t k = 0; k < kLines; ++k)
        qivkfx_allpass_set(&h.allpass[k], Samples(h.rate, kAllpassMs[k] * 0.001F), diffusion);
    const float density = s.density * 0.01F;
    for (std::uint32_t side = 0; side < 2; ++side)
        for (std::uint32_t k = 0; k < kEarly; ++k)
            h.earlyGain[side][k] = kEarlyGain[side][k] * (k < 2 ? density : 1.0F);
    for (std::uint32_t k = 0; k < kLines; ++k) {
        if (s.ratio >= 1.0F)
            h.damping[k].coefs = ShelfCoefs(true, h.rate, s.reference, 0.8F, kDamping[k] / s.ratio);
        else
            h.damping[k].coefs = ShelfCoefs(false, h.rate, s.reference, 0.8F, kDamping[k] * s.ratio);
    }
}

void ClearMemory(Handle& h)
{
    ClearShared(h);
    qivkfx_delay_buffer_reset(&h.reverbDelay);
    for (auto& side : h.early)
        for (QivKfxDelayBuffer& line : side)
            qivkfx_delay_buffer_reset(&line);
    for (Section& d : h.damping)
        d.state[0] = QivKfxBiquadState{};
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t workSize)
{
    Handle* h = StartHandle<Handle, kFixedBytes, CarveLines>(config, work, workSize);
    if (h == nullptr)
        return nullptr;
    for (std::uint32_t s = 0; s < 2; ++s)
        for (std::uint32_t k = 0; k < kEarly; ++k)
            qivkfx_delay_buffer_set_delay(&h->early[s][k], h->early[s][k].max_delay);
    for (std::uint32_t k = 0; k < kLines; ++k)
        qivkfx_delay_buffer_set_delay(&h->network[k], h->network[k].max_delay);
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

// Runs a mono buffer through a line, in place.
void Delay(QivKfxDelayBuffer& line, float* samples, std::uint32_t n)
{
    float* channels[1] = {samples};
    qivkfx_delay_buffer_process(&line, n, channels);
}

void InputPair(Handle& h, const float* const* in, std::uint32_t at, std::uint32_t m)
{
    StartPair(h, in, at, m);
    float* l = h.side[0];
    float* r = h.side[1];
    if (h.inputs >= 3) {
        qivkfx_mixing_add_scaled(l, in[2] + at, m, h.centreIn);
        qivkfx_mixing_add_scaled(r, in[2] + at, m, h.centreIn);
    }
    if (h.inputs >= 6) {
        qivkfx_mixing_add_scaled(l, in[4] + at, m, h.rearIn);
        qivkfx_mixing_add_scaled(r, in[5] + at, m, h.rearIn);
    }
    if (h.inputs >= 8) {
        qivkfx_mixing_add(l, in[6] + at, m);
        qivkfx_mixing_add(r, in[7] + at, m);
    }
    for (float* side : {l, r}) {
        side[0] += kGuard;
        if (m > 1)
            side[1] -= kGuard;
    }
}

// The chain of one side: its early signal s, and t4 in `tap`.
void EarlyChain(Handle& h, std::uint32_t side, std::uint32_t m)
{
    float* s = h.side[side];
    float* a = h.temp;
    float* b = h.tap[side];
    qivkfx_mixing_scale(a, s, m, h.earlyGain[side][0]);
    Delay(h.early[side][0], a, m);
    for (std::uint32_t k = 1; k < kEarly; ++k) {
        const float g = h.earlyGain[side][k];
        for (std::uint32_t i = 0; i < m; ++i) {
            b[i] = (s[i] - a[i]) * g;
            s[i] += a[i];
        }
        Delay(h.early[side][k], b, m);
        std::swap(a, b);
    }
    if (a != h.tap[side])
        std::memcpy(h.tap[side], a, sizeof(float) * m);
}

void Write(float* const* out, std::uint32_t outputs, std::uint32_t channel, std::uint32_t at, std::uint32_t m,
           float level, const float* x, float xGain, const float* y, float yGain)
{
    if (channel >= outputs)
        return;
    float* o = out[channel] + at;
    if (level <= 0.0F) {
        std::fill(o, o + m, 0.0F);
        return;
    }
    for (std::uint32_t i = 0; i < m; ++i)
        o[i] = (x[i] * xGain + (y != nullptr ? y[i] * yGain : 0.0F)) * level;
}

void Redistribute(float* const* out, std::uint32_t outputs, std::uint32_t at, std::uint32_t m)
{
    const float sqrt2 = std::sqrt(2.0F);
    const float a = (1.0F + sqrt2 * std::sin(3.14159265F / 6.0F)) / 4.0F;
    const float b = (1.0F - sqrt2 * std::sin(3.14159265F / 6.0F)) / 4.0F;
    const float c = (1.0F + sqrt2 * std::sin(3.14159265F / 9.0F)) / 4.0F;
    const float d = (1.0F - sqrt2 * std::sin(3.14159265F / 9.0F)) / 4.0F;
    for (std::uint32_t i = at; i < at + m; ++i) {
        const float l = out[0][i], r = out[1][i], ls = out[4][i], rs = out[5][i];
        out[0][i] = a * l + b * r;
        out[1][i] = a * r + b * l;
        out[4][i] = c * ls + d * l;
        out[5][i] = c * rs + d * r;
        out[6][i] = a * ls + b * rs;
        out[7][i] = a * rs + b * ls;
    }
    for (std::uint32_t ch = 8; ch < outputs; ++ch)
        std::fill(out[ch] + at, out[ch] + at + m, 0.0F);
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    Handle& h = *Of(handle);
    ProcessChunks<Handle, InputPair, ClearMemory>(h, in, n, silent, result, [&](std::uint32_t at, std::uint32_t m) {
        float* pair[2] = {h.side[0], h.side[1]};
        EarlyChain(h, 0, m);
        EarlyChain(h, 1, m);
        float* eL = h.side[0];
        float* eR = h.side[1];
        qivkfx_mixing_add(eL, h.tap[1], m);
        qivkfx_mixing_add(eR, h.tap[0], m);
        qivkfx_delay_buffer_process(&h.reverbDelay, m, pair);
        for (std::uint32_t k = 0; k < kLines; ++k) {
            float* y[1] = {h.h[k]};
            qivkfx_delay_buffer_read(&h.network[k], m, y);
        }
        for (std::uint32_t i = 0; i < m; ++i) {
            const float y0 = h.h[0][i], y1 = h.h[1][i], y2 = h.h[2][i], y3 = h.h[3][i];
            h.h[0][i] = y0 + y1 + y2 + y3;
            h.h[1][i] = y0 - y1 + y2 - y3;
            h.h[2][i] = y0 + y1 - y2 - y3;
            h.h[3][i] = y0 - y1 - y2 + y3;
        }
        for (std::uint32_t k = 0; k < kLines; ++k) {
            Filter(h.damping[k], 0, h.h[k], m);
            qivkfx_allpass_process(&h.allpass[k], m, h.h[k]);
            qivkfx_mixing_scale(h.h[k], h.h[k], m, h.networkGain);
        }
        const float r = h.reverbGain;
        const float f = h.reflectionsGain;
        for (std::uint32_t ch = 6; ch < h.outputs; ++ch)
            std::fill(out[ch] + at, out[ch] + at + m, 0.0F);
        Write(out, h.outputs, 0, at, m, h.frontOut, h.h[0], r, eL, f);
        Write(out, h.outputs, 1, at, m, h.frontOut, h.h[1], r, eR, f);
        if (h.outputs > 2) {
            for (std::uint32_t i = 0; i < m; ++i)
                h.temp[i] = (h.h[0][i] + h.h[1][i]) * r + (eL[i] + eR[i]) * f;
            Write(out, h.outputs, 2, at, m, h.centreOut, h.temp, 1.0F, nullptr, 0.0F);
        }
        if (h.outputs > 3)
            std::fill(out[3] + at, out[3] + at + m, 0.0F);
        Write(out, h.outputs, 4, at, m, h.rearOut, h.h[2], r, eR, -f);
        Write(out, h.outputs, 5, at, m, h.rearOut, h.h[3], r, eL, -f);
        if (h.outputs >= 8)
            Redistribute(out, h.outputs, at, m);
        for (std::uint32_t i = 0; i < m; ++i) {
            h.h[0][i] += eL[i];
            h.h[1][i] += eR[i];
        }
        for (std::uint32_t k = 0; k < kLines; ++k) {
            const float* x[1] = {h.h[k]};
            qivkfx_delay_buffer_write(&h.network[k], m, x);
        }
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

} // namespace QivKfxI3dl2

const KfxInterface* qivkfx_GetI3dl2ReverbInterface() { return &QivKfxI3dl2::kInterface; }
