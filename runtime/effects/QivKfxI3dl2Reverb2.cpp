#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>

// "QIVTONE/I3DL2Reverb2": the I3DL2 parameter set over eighteen reflection
// taps in series and an eight-line network mixed by a Hadamard transform,
// for up to 16 channels. Levels above 0 mB amplify.

namespace QivKfxI3dl2Second {

using namespace QivKfx;

constexpr std::uint32_t kChunk = 256;
constexpr std::uint32_t kParameters = 17;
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
constexpr float kDefaults[kParameters] = {-1000.0F, -100.0F, 1.49F, 0.83F, -2602.0F, 0.007F, 200.0F, 0.011F, 100.0F,
                                          100.0F,   5000.0F, 0.0F,  0.0F,  -10000.0F, 0.0F,  0.0F,  -10000.0F};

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
    QivKfxBiquadCoefs roomHf;
    QivKfxBiquadState roomHfState[2];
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

std::int32_t WorkSize(const KfxConfig* config)
{
    if (!Usable(config))
        return -1;
    Carve lines;
    CarveLines(lines, static_cast<float>(config->sampling_rate), nullptr);
    return SizeOrFail(std::size_t(kFixedBytes) + lines.Taken());
}

Handle* Of(KfxHn h) { return static_cast<Handle*>(h); }

void Apply(KfxHn handle)
{
    Handle& h = *Of(handle);
    const float* p = h.params;
    const float room = Clamp(p[0], -10000.0F, 0.0F);
    h.reflectionsGain = MillibelLevel(Clamp(p[4], -10000.0F, 1000.0F) + room, false);
    h.reverbGain = MillibelLevel(Clamp(p[6], -10000.0F, 2000.0F) + room, false);
    const float reference = Clamp(p[10], 20.0F, 20000.0F);
    h.roomHf = ShelfCoefs(false, h.rate, reference, 1.0F, MillibelLevel(Clamp(p[1], -10000.0F, 0.0F), false));
    const float decay = Clamp(p[2], 0.1F, 20.0F);
    const float reflectionsDelay = Clamp(p[5], 0.0F, 0.3F);
    const float reverbDelay = Clamp(p[7], 0.0F, 0.1F);
    qivkfx_delay_buffer_set_delay(&h.reflections, static_cast<std::uint32_t>(h.rate * reflectionsDelay));
    for (std::uint32_t s = 0; s < kSegments; ++s)
        qivkfx_delay_buffer_set_delay(&h.segments[s],
                                      static_cast<std::uint32_t>(reverbDelay * 10.0F * kSegmentSeconds[s] * h.rate));
    const float w = (Clamp(p[9], 0.0F, 100.0F) * 0.01F + 0.08F) * h.rate;
    const float diffusion = 0.0061803297F * Clamp(p[8], 0.0F, 100.0F);
    const float ratio = Clamp(p[3], 0.1F, 2.0F);
    for (std::uint32_t j = 0; j < kLines; ++j) {
        const std::uint32_t length = PrimeLength(w, kLineFactor[j]);
        const std::uint32_t allpass = PrimeLength(w, kAllpassFactor[j]);
        qivkfx_delay_buffer_set_delay(&h.network[j], length);
        qivkfx_allpass_set(&h.allpass[j], allpass, j % 2 == 0 ? diffusion : -diffusion);
        h.lineGain[j] = std::pow(0.001F, static_cast<float>(allpass + length) / (h.rate * decay));
        h.damping[j] = ratio >= 1.0F ? ShelfCoefs(true, h.rate, reference, 0.707106F, 1.0F / ratio)
                                     : ShelfCoefs(false, h.rate, reference, 0.707106F, ratio);
    }
    h.frontIn = MillibelLevel(p[11], false);
    h.rearIn = MillibelLevel(p[12], false);
    h.centreIn = MillibelLevel(p[13], false);
    h.frontOut = MillibelLevel(p[14], false);
    h.rearOut = MillibelLevel(p[15], false);
    h.centreOut = MillibelLevel(p[16], false) * kSide;
    h.tail.length = static_cast<std::uint32_t>((reverbDelay + reflectionsDelay + decay) * h.rate);
}

void ClearMemory(Handle& h)
{
    qivkfx_delay_buffer_reset(&h.reflections);
    for (QivKfxDelayBuffer& s : h.segments)
        qivkfx_delay_buffer_reset(&s);
    for (QivKfxDelayBuffer& l : h.network)
        qivkfx_delay_buffer_reset(&l);
    for (QivKfxAllpass& a : h.allpass)
        qivkfx_delay_buffer_reset(&a.line);
    h.roomHfState[0] = h.roomHfState[1] = QivKfxBiquadState{};
    for (QivKfxBiquadState& s : h.dampingState)
        s = QivKfxBiquadState{};
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t workSize)
{
    const std::int32_t needed = WorkSize(config);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    Carve carve(work);
    Handle* h = carve.Take<Handle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    std::copy(std::begin(kDefaults), std::end(kDefaults), h->params);
    h->tail.deferClear = 1;
    CarveLines(carve, h->rate, h);
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    Handle& h = *Of(handle);
    h.tail.Reset();
    ClearMemory(h);
}

void InputPair(Handle& h, const float* const* in, std::uint32_t at, std::uint32_t m)
{
    float* l = h.side[0];
    float* r = h.side[1];
    std::fill(l, l + m, 0.0F);
    std::fill(r, r + m, 0.0F);
    if (h.inputs >= 1) {
        qivkfx_mixing_add_scaled(l, in[0] + at, m, h.frontIn);
        qivkfx_mixing_add_scaled(r, in[h.inputs >= 2 ? 1 : 0] + at, m, h.frontIn);
    }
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
    if (!EnterBlock(h.tail, silent, n, result, [&] { ClearMemory(h); }))
        return;
    *result = 0;
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        InputPair(h, in, at, m);
        for (std::uint32_t s = 0; s < 2; ++s) {
            const float* from[1] = {h.side[s]};
            float* to[1] = {h.side[s]};
            qivkfx_biquad_process(&h.roomHf, &h.roomHfState[s], 1, m, from, to);
        }
        float* pair[2] = {h.side[0], h.side[1]};
        qivkfx_delay_buffer_process(&h.reflections, m, pair);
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
            const float* from[1] = {h.line[j]};
            float* to[1] = {h.line[j]};
            qivkfx_biquad_process(&h.damping[j], &h.dampingState[j], 1, m, from, to);
            for (std::uint32_t i = 0; i < m; ++i)
                h.line[j][i] = (h.line[j][i] * h.lineGain[j] + kFlush) - kFlush;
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
    }
}

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Destroy,
                                 Reset,
                                 Process,
                                 StoreParameter<Handle, kParameters>,
                                 StoredParameter<Handle, kParameters>,
                                 Apply,
                                 HandleChannels<Handle>};

} // namespace QivKfxI3dl2Second

const KfxInterface* qivkfx_GetI3dl2Reverb2Interface() { return &QivKfxI3dl2Second::kInterface; }
