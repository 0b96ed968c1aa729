#include "runtime/effects/QivKfxInterface.h"

#include "runtime/base/QivErr.h"
#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstddef>

// "QIVTONE/Reverb": a pre-delay, five all-pass diffusers in series and nine
// damped combs in parallel on a mono sum, spread to left and right by fixed
// gains, with four input and output modes.

namespace QivKfxReverbImpl {

using namespace QivKfx;

constexpr std::uint32_t kChunk = 256;
constexpr std::uint32_t kCombs = 9;
constexpr std::uint32_t kDiffusers = 5;
constexpr std::uint32_t kParameters = 5;
constexpr std::int32_t kPassThroughBytes = 4156;
constexpr std::int32_t kFixedBytes = 4380;
constexpr float kInputWeight = 0.078888886F;
constexpr float kSpeedOfSound = 334.0F;
constexpr float kDenormalGuard = 1.0F / 1048576.0F;

constexpr float kLengthFactor[kCombs] = {1.024107F,  0.6441419F, 0.70034975F, 0.7835373F, 0.91393954F,
                                         1.1657507F, 1.397327F,  1.2781664F,  1.0926805F};
constexpr float kCutoffFactor[kCombs] = {0.7528517F, 1.026616F,  0.85551333F, 1.3688213F, 0.99239546F,
                                         1.1292776F, 0.92395437F, 0.78707224F, 1.1634982F};
constexpr float kGainLeft[kCombs] = {1.6F, -1.3F, 1.0F, -0.769231F, 0.625F, 1.4F, 0.714286F, 1.8F, 0.555556F};
constexpr float kGainRight[kCombs] = {0.625F, 0.769231F, 1.0F, 1.3F, 1.6F, 0.714286F, 1.4F, 0.555556F, 1.8F};
constexpr float kDiffuserMs[kDiffusers] = {7.8F, 1.31F, 6.53F, 9.52F, 3.75F};
constexpr float kDiffusion = 0.618F;

// A reverb on fewer than two channels passes its input and keeps only the
// fields up to `passThrough`.
struct ReverbHandle {
    float params[kParameters];
    std::uint32_t inputs;
    std::uint32_t outputs;
    std::uint32_t mode;
    float rate;
    std::uint8_t passThrough;
    Tail tail;
    QivKfxDampedComb combs[kCombs];
    QivKfxAllpass diffusers[kDiffusers];
    QivKfxDelayBuffer preDelay;
    alignas(16) float mono[kChunk];
    alignas(16) float comb[kChunk];
};
static_assert(sizeof(ReverbHandle) + 15 <= kFixedBytes);
static_assert(offsetof(ReverbHandle, tail) + 15 <= kPassThroughBytes);

std::uint32_t Samples(float rate, float ms) { return static_cast<std::uint32_t>(rate * ms * 0.001F); }

std::uint32_t CombLength(float room, std::uint32_t i, float rate)
{
    return qivkfx_next_prime(static_cast<std::uint32_t>(room / kSpeedOfSound * kLengthFactor[i] * rate));
}

float MaxPreDelayMs(const KfxConfig& c) { return std::max(ConfigValue(c, 0, 0.0F), 10.0F); }

// Every line at its largest length; the same walk sizes and lays it out.
void CarveLines(Carve& carve, const KfxConfig& c, ReverbHandle* h)
{
    const float rate = static_cast<float>(c.sampling_rate);
    const auto line = [&](QivKfxDelayBuffer* buffer, std::uint32_t length) { CarveDelayLine(carve, buffer, 1, length); };
    line(h != nullptr ? &h->preDelay : nullptr,
         static_cast<std::uint32_t>(rate * MaxPreDelayMs(c) * 0.001F));
    for (std::uint32_t i = 0; i < kDiffusers; ++i)
        line(h != nullptr ? &h->diffusers[i].line : nullptr, Samples(rate, 20.0F));
    const float room = ConfigValue(c, 1, 0.0F);
    for (std::uint32_t i = 0; i < kCombs; ++i)
        line(h != nullptr ? &h->combs[i].line : nullptr, CombLength(room, i, rate));
}

const char* Name() { return "QIVTONE/Reverb"; }

std::int32_t WorkSize(const KfxConfig* config)
{
    if (!Usable(config))
        return -1;
    if (config->num_output_channels < 2)
        return kPassThroughBytes;
    // The fixed part holds the handle and its alignment slack.
    Carve lines;
    CarveLines(lines, *config, nullptr);
    return SizeOrFail(std::size_t(kFixedBytes) + lines.Taken());
}

ReverbHandle* Of(KfxHn h) { return static_cast<ReverbHandle*>(h); }

void Apply(KfxHn handle)
{
    ReverbHandle& h = *Of(handle);
    if (h.passThrough != 0)
        return;
    const float rate = h.rate;
    const std::uint32_t preDelay =
        std::max(static_cast<std::uint32_t>(Clamp(h.params[2], 10.0F, 1000.0F) * rate * 0.001F), 16U);
    qivkfx_delay_buffer_set_delay(&h.preDelay, preDelay);
    const float time = Clamp(h.params[0], 0.0F, 20000.0F);
    const float room = Clamp(h.params[1], 1.0F, 100.0F);
    const float low = Clamp(h.params[3], 0.0F, 24000.0F);
    const float high = Clamp(h.params[4], 8000.0F, 24000.0F);
    for (std::uint32_t i = 0; i < kCombs; ++i) {
        const std::uint32_t length = CombLength(room, i, rate);
        // No reverb time, no feedback: the power below would divide by 0.
        const float feedback =
            time == 0.0F ? 0.0F : std::pow(0.001F, static_cast<float>(length) / rate * 1000.0F / time);
        qivkfx_damped_comb_set(&h.combs[i], length, feedback, rate, kCutoffFactor[i] * low, kCutoffFactor[i] * high);
    }
    // The tail follows the parameters now in force.
    h.tail.length = preDelay + static_cast<std::uint32_t>(time * rate * 0.001F);
}

void ClearMemory(ReverbHandle& h)
{
    qivkfx_delay_buffer_reset(&h.preDelay);
    for (QivKfxAllpass& a : h.diffusers)
        qivkfx_delay_buffer_reset(&a.line);
    for (QivKfxDampedComb& c : h.combs)
        qivkfx_damped_comb_reset(&c);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t workSize)
{
    const std::int32_t needed = WorkSize(config);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    Carve carve(work);
    ReverbHandle* h = carve.Take<ReverbHandle>();
    const bool passThrough = config->num_output_channels < 2;
    std::memset(static_cast<void*>(h), 0, passThrough ? offsetof(ReverbHandle, tail) : sizeof *h);
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    const float mode = ConfigValue(*config, 2, 0.0F);
    h->mode = mode > 0.0F ? static_cast<std::uint32_t>(mode) : 0U;
    h->params[0] = 3000.0F;
    h->params[1] = ConfigValue(*config, 1, 0.0F) * 0.5F;
    h->params[2] = ConfigValue(*config, 0, 0.0F) * 0.5F;
    h->params[3] = 0.0F;
    h->params[4] = 8000.0F;
    if (passThrough) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021040246:KSR needs to be set at least %d ch to use Reverb Effect.",
                       2);
        h->passThrough = 1;
        return h;
    }
    h->tail.deferClear = 1;
    CarveLines(carve, *config, h);
    for (std::uint32_t i = 0; i < kDiffusers; ++i)
        qivkfx_allpass_set(&h->diffusers[i], Samples(h->rate, kDiffuserMs[i]), kDiffusion);
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    ReverbHandle& h = *Of(handle);
    if (h.passThrough != 0)
        return;
    h.tail.Reset();
    ClearMemory(h);
}

std::uint32_t ReportedOutputs(const ReverbHandle& h)
{
    std::uint32_t outputs = h.outputs;
    switch (h.mode) {
    case 0: outputs = 6; break;
    case 1: outputs = 2; break;
    case 2: outputs = 6; break;
    case 3: outputs = 3; break;
    default: break;
    }
    // Never wider than the bus.
    return std::min(outputs, h.outputs);
}

// The mono input of one chunk by mode.
void MonoInput(const ReverbHandle& h, const float* const* in, std::uint32_t at, std::uint32_t n, float* mono)
{
    std::fill(mono, mono + n, 0.0F);
    const auto add = [&](std::uint32_t channel) {
        if (channel < h.inputs)
            qivkfx_mixing_add_scaled(mono, in[channel] + at, n, kInputWeight);
    };
    switch (h.mode) {
    case 0:
        for (std::uint32_t c = 0; c < h.inputs; ++c)
            add(c);
        break;
    case 1:
        if (h.inputs >= 2) {
            add(0);
            add(1);
        }
        break;
    case 2:
        if (h.inputs >= 6) {
            add(4);
            add(5);
        }
        break;
    case 3:
        if (h.inputs >= 3)
            add(2);
        break;
    default:
        for (std::uint32_t c = 0; c < h.inputs; ++c)
            add(c);
        break;
    }
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    ReverbHandle& h = *Of(handle);
    if (h.passThrough != 0) {
        *result = silent != 0 ? 1 : 0;
        if (silent == 0)
            CopyChannels(in, out, std::min(h.inputs, h.outputs), n);
        return;
    }
    if (!EnterBlock(h.tail, silent, n, result, [&] { ClearMemory(h); }))
        return;
    *result = 0;
    const std::uint32_t reported = ReportedOutputs(h);
    float* const* o = out;
    const auto channel = [&](std::uint32_t c, std::uint32_t at) { return c < h.outputs ? o[c] + at : nullptr; };
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        MonoInput(h, in, at, m, h.mono);
        h.mono[0] += kDenormalGuard;
        float* mono[1] = {h.mono};
        qivkfx_delay_buffer_process(&h.preDelay, m, mono);
        for (QivKfxAllpass& a : h.diffusers)
            qivkfx_allpass_process(&a, m, h.mono);
        for (std::uint32_t c = 0; c < reported; ++c)
            std::fill(o[c] + at, o[c] + at + m, 0.0F);
        float* left = nullptr;
        float* right = nullptr;
        switch (h.mode) {
        case 2: left = channel(4, at); right = channel(5, at); break;
        case 3: left = channel(2, at); break;
        default: left = channel(0, at); right = channel(1, at); break;
        }
        for (std::uint32_t i = 0; i < kCombs; ++i) {
            qivkfx_damped_comb_process(&h.combs[i], m, h.mono, h.comb);
            if (left != nullptr)
                qivkfx_mixing_add_scaled(left, h.comb, m, kGainLeft[i]);
            if (right != nullptr)
                qivkfx_mixing_add_scaled(right, h.comb, m, kGainRight[i]);
        }
        if (h.mode == 0 && h.outputs > 5) {
            qivkfx_mixing_scale(o[4] + at, right, m, -1.0F);
            qivkfx_mixing_scale(o[5] + at, left, m, -1.0F);
        }
    }
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const ReverbHandle& h = *Of(handle);
    std::uint32_t in = h.inputs;
    switch (h.mode) {
    case 1: in = 2; break;
    case 2: in = 6; break;
    case 3: in = 3; break;
    default: break;
    }
    *inputs = static_cast<std::int32_t>(std::min(in, h.inputs));
    *outputs = static_cast<std::int32_t>(h.passThrough != 0 ? h.outputs : ReportedOutputs(h));
}

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Destroy,
                                 Reset,
                                 Process,
                                 StoreParameter<ReverbHandle, kParameters>,
                                 StoredParameter<ReverbHandle, kParameters>,
                                 Apply,
                                 GetChannels};

} // namespace QivKfxReverbImpl

const KfxInterface* qivkfx_GetReverbInterface() { return &QivKfxReverbImpl::kInterface; }
