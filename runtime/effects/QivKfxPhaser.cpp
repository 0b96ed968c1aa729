#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/Phaser": an even number of second-order all-pass sections in
// series whose frequency a cosine sweeps, with feedback of the chain's
// output from 32 samples earlier.

namespace QivKfxPhaserImpl {

using namespace QivKfx;

constexpr std::uint32_t kChunk = 32;
constexpr std::uint32_t kMaxStages = 12;
constexpr std::uint32_t kParameters = 6;
constexpr float kTwoPi = 6.2831855F;
constexpr float kPi = 3.14159265F;
constexpr float kSqrt2 = 1.4142135F;

// 80 floats a channel: the feedback history and the sections' states.
struct PhaserChannel {
    float history[kChunk];
    QivKfxBiquadState stages[kMaxStages];
};
static_assert(sizeof(PhaserChannel) == 320);

struct PhaserHandle {
    float params[kParameters];
    PhaserChannel* channels;
    std::uint32_t numChannels;
    float rate;
    float phase;
    std::uint32_t stages;
    float depth;
    float lfoRate;
    float feedback;
    float dry;
    float wet;
};
static_assert(sizeof(PhaserHandle) + 15 <= 112);

const char* Name() { return "QIVTONE/Phaser"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    return Usable(c) ? SizeOrFail(320 * std::uint64_t(c->num_output_channels) + 112) : -1;
}

PhaserHandle* Of(KfxHn h) { return static_cast<PhaserHandle*>(h); }

void Apply(KfxHn handle)
{
    PhaserHandle& h = *Of(handle);
    const float stages = Clamp(std::trunc(h.params[0]), 4.0F, 12.0F);
    h.stages = static_cast<std::uint32_t>(stages) & ~1U;
    h.depth = Clamp(h.params[1], 0.0F, 1.0F);
    h.lfoRate = Clamp(h.params[2], 0.01F, 100.0F);
    h.feedback = Clamp(h.params[3], 0.0F, 1.0F);
    h.dry = Clamp(h.params[4], 0.0F, 1.0F);
    h.wet = Clamp(h.params[5], 0.0F, 1.0F);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    PhaserHandle* h = TakeHandle<PhaserHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->numChannels = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    h->channels = carve.Take<PhaserChannel>(h->numChannels);
    const float defaults[kParameters] = {8.0F, 0.5F, 1.0F, 0.0F, 0.71F, 0.71F};
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    PhaserHandle& h = *Of(handle);
    std::memset(static_cast<void*>(h.channels), 0, sizeof(PhaserChannel) * h.numChannels);
    h.phase = 0.0F;
}

// The section of this piece: the denominator's values reversed give the
// numerator, which makes it an all-pass.
QivKfxBiquadCoefs Section(float t)
{
    const float t2 = t * t;
    const float den[3] = {-(t2 + kSqrt2 * t + 1.0F), 2.0F - 2.0F * t2, kSqrt2 * t - t2 - 1.0F};
    const float num[3] = {den[2], den[1], den[0]};
    QivKfxBiquadCoefs coefs;
    qivkfx_biquad_normalize(&coefs, den, num);
    return coefs;
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    PhaserHandle& h = *Of(handle);
    if (silent != 0) {
        *result = 1;
        return;
    }
    float work[kChunk];
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        h.phase = qivkfx_wrap_phase(h.phase + h.lfoRate * kTwoPi * float(m) / h.rate);
        const float c = std::cos(h.phase);
        const float x = (0.45F - 0.45F * c) * h.depth + 0.01F;
        const QivKfxBiquadCoefs coefs = Section(std::tan(x * kPi / 2.0F));
        for (std::uint32_t ch = 0; ch < h.numChannels; ++ch) {
            PhaserChannel& state = h.channels[ch];
            const float* input = in[ch] + at;
            for (std::uint32_t i = 0; i < m; ++i)
                work[i] = input[i] + h.feedback * state.history[i];
            float* pcm[1] = {work};
            for (std::uint32_t s = 0; s < h.stages; ++s)
                qivkfx_biquad_process(&coefs, &state.stages[s], 1, m, pcm, pcm);
            std::memmove(state.history, state.history + m, sizeof(float) * (kChunk - m));
            std::memcpy(state.history + (kChunk - m), work, sizeof(float) * m);
            float* output = out[ch] + at;
            for (std::uint32_t i = 0; i < m; ++i)
                output[i] = input[i] * h.dry + work[i] * h.wet;
        }
    }
    *result = 0;
}

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Destroy,
                                 Reset,
                                 Process,
                                 StoreParameter<PhaserHandle, kParameters>,
                                 StoredParameter<PhaserHandle, kParameters>,
                                 Apply,
                                 EqualChannels<PhaserHandle, &PhaserHandle::numChannels>};

} // namespace QivKfxPhaserImpl

const KfxInterface* qivkfx_GetPhaserInterface() { return &QivKfxPhaserImpl::kInterface; }
