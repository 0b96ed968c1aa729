#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxMath.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/MultiTapDelay" and "QIVTONE/MultiTapDelay2": four taps on one
// mono line, each with a level, a feedback into the line and a pan over the
// bus's speakers (version 1 by fixed pairs of a 5.1 layout, version 2 over
// the bus layout's speakers, with elevation where the layout has heights).
// The output carries the taps only.

namespace QivKfxMultiTap {

using namespace QivKfx;

constexpr std::uint32_t kTaps = 4;
constexpr std::uint32_t kParameters = 20;
constexpr std::uint32_t kChunk = 64;
constexpr std::uint32_t kMaxInputs = 16;
constexpr float kDecayed = 3.055488e-5F;
constexpr float kPi = 3.14159265F;

struct Tap {
    std::uint32_t delay;
    float level;
    float feedback;
    float* pan; // max(outputs, 6) gains
};

struct MultiTapHandle {
    float params[kParameters];
    Tap taps[kTaps];
    QivKfxDelayBuffer line;
    Tail tail;
    std::uint32_t version;
    std::uint32_t channels;
    std::uint32_t inputs;
    std::uint32_t outputs;
    std::uint32_t panChannels;
    std::uint32_t layout;
    std::uint32_t length;
    float rate;
};
static_assert(sizeof(MultiTapHandle) + 15 <= 1320 - 1024);

std::uint32_t MaxDelay(const KfxConfig& c)
{
    return static_cast<std::uint32_t>(float(c.sampling_rate) * ConfigValue(c, 0, 0.0F) * 0.001F);
}

std::uint32_t PanChannels(const KfxConfig& c) { return std::max(c.num_output_channels, 6U); }

std::int32_t WorkSize(const KfxConfig* c)
{
    if (!Usable(c))
        return -1;
    const std::uint64_t blocks = (std::uint64_t(MaxDelay(*c)) + 15) / 16;
    return SizeOrFail(16 * (PanChannels(*c) + 4 * blocks) + 1320);
}

MultiTapHandle* Of(KfxHn h) { return static_cast<MultiTapHandle*>(h); }

float Wrap180(float degrees)
{
    float a = std::fmod(degrees + 180.0F, 360.0F);
    if (a < 0.0F)
        a += 360.0F;
    return a - 180.0F;
}

// Version 1: constant power between the two neighbouring speakers of L, R,
// C, LFE, Ls, Rs, folded down for a bus of five channels or fewer.
void PanVersion1(const MultiTapHandle& h, float angle, float* gains)
{
    float six[6] = {};
    const float a = Wrap180(angle);
    if (a >= -30.0F && a <= 30.0F) {
        const float x = a * kPi / 120.0F + kPi / 4.0F;
        six[0] = std::cos(x);
        six[1] = std::sin(x);
    } else if (a > 30.0F && a <= 120.0F) {
        const float x = (a - 30.0F) * kPi / 180.0F;
        six[1] = std::cos(x);
        six[5] = std::sin(x);
    } else if (a >= -120.0F && a < -30.0F) {
        const float x = a * kPi / 180.0F + 2.0F * kPi / 3.0F;
        six[4] = std::cos(x);
        six[0] = std::sin(x);
    } else {
        const float x = Wrap180(a - 120.0F) / 120.0F * kPi / 2.0F;
        six[5] = std::cos(x);
        six[4] = std::sin(x);
    }
    if (h.outputs <= 5) {
        float* data[6];
        for (int c = 0; c < 6; ++c)
            data[c] = &six[c];
        qivkfx_mixing_downmix(data, 1, 6, h.outputs);
    }
    std::copy(six, six + 6, gains);
}

// Version 2: the speaker panner of the bus layout.
void PanVersion2(const MultiTapHandle& h, float azimuth, float elevation, float* gains)
{
    std::int32_t mode = 0;
    switch (h.layout) {
    case 3135: mode = 2; elevation = 0.0F; break;
    case 212031: mode = 2; break;
    case 789519:
    case 789567: mode = 0; break;
    case 63126591: mode = 4; break;
    default: mode = 0; elevation = 0.0F; break;
    }
    const float a = azimuth * kPi / 180.0F;
    const float e = elevation * kPi / 180.0F;
    std::int32_t speakers[4];
    float found[4];
    const auto add = [&](std::uint32_t channel, float g) {
        if (channel < h.panChannels)
            gains[channel] += g;
    };
    if (qivkfx_vbap_pan(mode, std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a), speakers, found) != 0) {
        for (int k = 0; k < 4; ++k)
            if (speakers[k] >= 0)
                add(std::uint32_t(speakers[k]), found[k]);
        return;
    }
    if (mode != 0) {
        for (std::uint32_t c : {0U, 1U, 4U, 5U, 6U, 7U})
            add(c, 0.4082483F);
    } else {
        for (std::uint32_t c : {0U, 1U, 4U, 5U})
            add(c, 0.5F);
    }
}

void Apply(KfxHn handle)
{
    MultiTapHandle& h = *Of(handle);
    float sum = 0.0F;
    for (std::uint32_t t = 0; t < kTaps; ++t) {
        Tap& tap = h.taps[t];
        const float ms = Clamp(h.params[4 * t], 20.0F * float(t + 1), 10000.0F);
        const auto samples = static_cast<std::uint32_t>(h.rate * ms * 0.001F);
        tap.delay = std::max(std::min(samples, h.line.stride), 64U);
        tap.level = Clamp(h.params[4 * t + 1], 0.0F, 1.0F);
        tap.feedback = Clamp(h.params[4 * t + 3], 0.0F, 1.0F);
        sum += tap.feedback;
        std::fill(tap.pan, tap.pan + h.panChannels, 0.0F);
        if (h.version == 1)
            PanVersion1(h, h.params[4 * t + 2], tap.pan);
        else
            PanVersion2(h, h.params[4 * t + 2], h.params[16 + t], tap.pan);
    }
    // The line must lose energy on every pass.
    if (sum > 0.9F) {
        for (Tap& tap : h.taps)
            tap.feedback *= 0.9F / sum;
        sum = 0.9F;
    }
    const float repeats = std::log(kDecayed) / std::log(sum);
    h.tail.length = static_cast<std::uint32_t>(float(h.length) * (repeats + 1.0F));
}

// Each input's weight in a mono downmix of the bus layout.
void WeighInputs(const MultiTapHandle& h, float* weights)
{
    for (std::uint32_t i = 0; i < kMaxInputs; ++i) {
        float unit[16] = {};
        float* data[16];
        for (int c = 0; c < 16; ++c)
            data[c] = &unit[c];
        unit[i] = 1.0F;
        qivkfx_mixing_fold_by_mask(data, 1, h.layout);
        qivkfx_mixing_downmix(data, 1, 8, 1);
        weights[i] = unit[0];
    }
}

KfxHn CreateOf(const KfxConfig* config, void* work, std::int32_t size, std::uint32_t version)
{
    Carve carve(work);
    MultiTapHandle* h = TakeHandle<MultiTapHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->version = version;
    h->channels = MaxChannels(*config);
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->panChannels = PanChannels(*config);
    h->layout = config->channel_layout;
    h->rate = static_cast<float>(config->sampling_rate);
    h->length = MaxDelay(*config);
    for (Tap& tap : h->taps)
        tap.pan = carve.Take<float>(h->panChannels, 4);
    CarveDelayLine(carve, &h->line, 1, h->length);
    Apply(h);
    return h;
}

const char* Name1() { return "QIVTONE/MultiTapDelay"; }
const char* Name2() { return "QIVTONE/MultiTapDelay2"; }
KfxHn Create1(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, 1); }
KfxHn Create2(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, 2); }

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    MultiTapHandle& h = *Of(handle);
    h.tail.Reset();
    qivkfx_delay_buffer_reset(&h.line);
}

// `count` samples of the line from `delay` samples before the write position.
void ReadTap(const QivKfxDelayBuffer& line, std::uint32_t delay, std::uint32_t count, float* to)
{
    std::uint32_t at = (line.write_index + line.stride - delay % line.stride) % line.stride;
    for (std::uint32_t i = 0; i < count; ++i) {
        to[i] = line.work[at];
        if (++at == line.stride)
            at = 0;
    }
}

void MonoInput(const MultiTapHandle& h, const float* weights, const float* const* in, std::uint32_t from,
               std::uint32_t m, float* mono)
{
    std::fill(mono, mono + m, 0.0F);
    const auto add = [&](std::uint32_t channel, float weight) {
        if (channel < h.inputs && weight != 0.0F)
            qivkfx_mixing_add_scaled(mono, in[channel] + from, m, weight);
    };
    if (h.version == 1) {
        add(0, 1.0F);
        add(1, 1.0F);
        add(2, 2.0F);
        if (h.inputs > 5) {
            add(4, 1.0F);
            add(5, 1.0F);
        }
        return;
    }
    for (std::uint32_t c = 0; c < kMaxInputs; ++c)
        add(c, weights[c]);
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    MultiTapHandle& h = *Of(handle);
    if (!EnterBlock(h.tail, silent, n, result, [&] { qivkfx_delay_buffer_reset(&h.line); }))
        return;
    ClearChannels(out, 0, h.outputs, n);
    const std::uint32_t panned = h.version == 1 && h.outputs > 5 ? 6 : h.outputs;
    float mono[kChunk];
    float tap[kChunk];
    float weights[kMaxInputs] = {};
    if (h.version == 2 && silent == 0)
        WeighInputs(h, weights);
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        if (silent != 0)
            std::fill(mono, mono + m, 0.0F);
        else
            MonoInput(h, weights, in, at, m, mono);
        // Every tap is read before the piece is written: a tap at the
        // line's stride hears the sample written a stride ago.
        for (const Tap& t : h.taps) {
            if (t.delay == 0)
                continue;
            ReadTap(h.line, t.delay, m, tap);
            if (t.feedback > 0.0F)
                qivkfx_mixing_add_scaled(mono, tap, m, t.feedback);
            for (std::uint32_t c = 0; c < panned; ++c) {
                const float g = t.pan[c] * t.level;
                if (g > 0.0F)
                    qivkfx_mixing_add_scaled(out[c] + at, tap, m, g);
            }
        }
        const float* pieces[1] = {mono};
        qivkfx_delay_buffer_write(&h.line, m, pieces);
    }
    *result = 0;
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = static_cast<std::int32_t>(Of(handle)->inputs);
    *outputs = static_cast<std::int32_t>(Of(handle)->outputs);
}

const KfxInterface kVersion1 = {Name1,
                                WorkSize,
                                Create1,
                                Destroy,
                                Reset,
                                Process,
                                StoreParameter<MultiTapHandle, kParameters>,
                                StoredParameter<MultiTapHandle, kParameters>,
                                Apply,
                                GetChannels};
const KfxInterface kVersion2 = {Name2,
                                WorkSize,
                                Create2,
                                Destroy,
                                Reset,
                                Process,
                                StoreParameter<MultiTapHandle, kParameters>,
                                StoredParameter<MultiTapHandle, kParameters>,
                                Apply,
                                GetChannels};

} // namespace QivKfxMultiTap

const KfxInterface* qivkfx_GetMultiTapDelayInterface() { return &QivKfxMultiTap::kVersion1; }
const KfxInterface* qivkfx_GetMultiTapDelay2Interface() { return &QivKfxMultiTap::kVersion2; }
