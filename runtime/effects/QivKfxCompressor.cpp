#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/Compressor" and "QIVTONE/Limiter" reduce their bus's gain from
// their own level or from the level an analyser published under a
// side-chain id; "QIVTONE/AmplitudeAnalyzer" publishes its bus's level under
// its id (the bus number, which the DSP bus setting gives it). The levels
// travel through the rack's shared buffer slots: state 1, and per channel
// the block's peak power and RMS.

namespace QivKfxDynamics {

using namespace QivKfx;

constexpr std::uint32_t kMaxChannels = 16;
constexpr std::int32_t kCompressorBytes = 772;
constexpr std::int32_t kLimiterBytes = 760;
constexpr std::int32_t kAnalyzerBytes = 300;
constexpr std::uint32_t kLevelsPublished = 1;
constexpr float kMinGain = 1.5848932e-05F; // -96 dB
constexpr float kMaxGain = 251.18864F;     // +48 dB

// One channel's entry of a published level record.
struct PublishedLevel {
    float peakPower;
    float rms;
    std::uint8_t unused[8];
};
static_assert(sizeof(PublishedLevel) == 16);

PublishedLevel LevelAt(const QivKfxSharedBuffer& record, std::uint32_t channel)
{
    PublishedLevel level;
    std::memcpy(&level, record.channels[channel], sizeof level);
    return level;
}

void Publish(std::int32_t id, const QivKfxLevelMeter* meters, std::uint32_t channels)
{
    if (id < 1 || id > QIVKFX_SHARED_BUFFER_SLOTS)
        return;
    QivKfxSharedBuffer record{};
    record.state = kLevelsPublished;
    for (std::uint32_t c = 0; c < channels && c < kMaxChannels; ++c) {
        const PublishedLevel level{meters[c].peak_power, meters[c].history[0], {}};
        std::memcpy(record.channels[c], &level, sizeof level);
    }
    qivkfx_shared_buffer_set(id, &record);
}

enum class Kind : std::uint8_t { Compressor, Limiter };

// What the compressor and the limiter share: the gain computer, its
// channels and the side chain.
struct Dynamics {
    QivKfxLevelMeter levels[kMaxChannels];
    float gain[kMaxChannels];
    float previous[kMaxChannels];
    std::uint32_t channels;
    std::uint32_t maxSamples;
    std::int32_t sideChain;
    float rate;
    // Applied values.
    float threshold;
    float inverseRatio;
    std::uint32_t attack;
    std::uint32_t release;
    float makeup;
    float link;
    std::int32_t mode; // the limiter's detection mode
};

struct CompressorHandle {
    Dynamics d;
    float params[9];
    std::int32_t filterType;
    QivKfxBiquadCoefs coefs;
    QivKfxBiquadState states[kMaxChannels];
};
static_assert(sizeof(CompressorHandle) + 15 <= kCompressorBytes);

struct LimiterHandle {
    Dynamics d;
    float params[6];
};
static_assert(sizeof(LimiterHandle) + 15 <= kLimiterBytes);

std::uint32_t Samples(float rate, float ms) { return static_cast<std::uint32_t>(rate * ms * 0.001F); }

bool Complete(const KfxConfig* c) { return Usable(c); }

void InitDynamics(Dynamics& d, const KfxConfig& c)
{
    d.channels = std::min(c.num_input_channels, kMaxChannels);
    d.maxSamples = c.max_samples_per_process;
    d.rate = static_cast<float>(c.sampling_rate);
    d.sideChain = static_cast<std::int32_t>(ConfigValue(c, 1, 0.0F));
}

// No reduction after a reset: a new instance, or one whose bypass ends,
// passes its signal at once instead of fading in over the release time.
void ResetDynamics(Dynamics& d)
{
    std::memset(d.levels, 0, sizeof d.levels);
    std::fill(d.gain, d.gain + kMaxChannels, 1.0F);
    std::fill(d.previous, d.previous + kMaxChannels, 1.0F);
}

bool UsesSideChain(const Dynamics& d) { return d.sideChain >= 1; }

// The wanted gain of every channel, linked towards the smallest (so that a
// steady level gives a steady gain), then each channel's gain moves towards
// it by its time constant.
void ComputeGains(Dynamics& d, const float* level, std::uint32_t m)
{
    float wanted[kMaxChannels];
    for (std::uint32_t c = 0; c < d.channels; ++c) {
        const float x = level[c];
        const float t = d.threshold;
        const float reduction = x > t && t > 0.0F ? ((x - t) * d.inverseRatio + t) / x : 1.0F;
        wanted[c] = reduction * d.makeup;
    }
    if (d.link != 0.0F && d.channels > 0) {
        const float least = *std::min_element(wanted, wanted + d.channels);
        for (std::uint32_t c = 0; c < d.channels; ++c)
            if (wanted[c] > least)
                wanted[c] = (1.0F - d.link) * wanted[c] + d.link * least;
    }
    for (std::uint32_t c = 0; c < d.channels; ++c) {
        const std::uint32_t t = d.gain[c] > wanted[c] ? d.attack : d.release;
        d.previous[c] = d.gain[c];
        if (t < m) {
            d.gain[c] = wanted[c];
        } else {
            const float k = float(m) / float(t);
            d.gain[c] = (1.0F - k) * d.gain[c] + k * wanted[c];
        }
        if (t == 0)
            d.previous[c] = d.gain[c];
    }
}

// The output of one channel's piece: the input (or only its band, the rest
// added back unscaled) times the gain, ramped when it moved.
void ApplyGain(const Dynamics& d, std::uint32_t c, const float* in, float* out, std::uint32_t m)
{
    const float g0 = d.previous[c];
    const float g1 = d.gain[c];
    if (g0 != g1)
        qivkfx_mixing_scale_ramp(out, in, m, g0, g1);
    else if (g1 == 0.0F)
        std::fill(out, out + m, 0.0F);
    else if (g1 == 1.0F)
        std::memmove(out, in, sizeof(float) * m);
    else
        qivkfx_mixing_scale(out, in, m, g1);
}

float DetectorLevel(const Dynamics& d, const QivKfxLevelMeter& meter)
{
    switch (d.mode) {
    case 0: return std::sqrt(meter.peak_power); // an amplitude, like the threshold
    case 1: return meter.history[0];
    default: return 0.0F;
    }
}

float PublishedField(const Dynamics& d, const PublishedLevel& level)
{
    switch (d.mode) {
    case 0: return level.peakPower;
    case 1: return level.rms;
    default: return 0.0F;
    }
}

// Whether the side chain carries a level while the bus itself is silent.
bool SideChainSounds(const Dynamics& d)
{
    if (!UsesSideChain(d))
        return false;
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, d.sideChain);
    if (record.state != kLevelsPublished)
        return false;
    for (std::uint32_t c = 0; c < d.channels; ++c)
        if (PublishedField(d, LevelAt(record, c)) != 0.0F)
            return true;
    return false;
}

// The detector levels of one piece, from the input or the side chain.
void Detect(Dynamics& d, const float* const* in, std::uint32_t at, std::uint32_t m, float* level)
{
    if (!UsesSideChain(d)) {
        for (std::uint32_t c = 0; c < d.channels; ++c) {
            qivkfx_level_meter_update(&d.levels[c], in[c] + at, m);
            level[c] = DetectorLevel(d, d.levels[c]);
        }
        return;
    }
    QivKfxSharedBuffer record;
    qivkfx_shared_buffer_get(&record, d.sideChain);
    const bool valid = record.state == kLevelsPublished;
    for (std::uint32_t c = 0; c < d.channels; ++c) {
        const PublishedLevel published = valid ? LevelAt(record, c) : PublishedLevel{};
        d.levels[c] = QivKfxLevelMeter{published.peakPower, published.rms, {published.rms}, 0};
        level[c] = DetectorLevel(d, d.levels[c]);
    }
}

// Silence with no key from the side chain: the gains follow a level of 0
// and nothing is written.
bool SilentPass(Dynamics& d, std::int32_t silent, std::uint32_t n, std::int32_t* result)
{
    if (silent == 0 || SideChainSounds(d))
        return false;
    const float zeros[kMaxChannels] = {};
    ComputeGains(d, zeros, std::min(n, d.maxSamples));
    *result = 1;
    return true;
}

// A block of a gain effect: in pieces of at most `maxSamples`, the levels
// are detected and the gains computed, then `apply` (channel, offset, count)
// writes each channel.
template <class Apply>
void ProcessDynamics(Dynamics& d, const float* const* in, std::uint32_t n, std::int32_t silent, std::int32_t* result,
                     Apply&& apply)
{
    if (SilentPass(d, silent, n, result))
        return;
    float level[kMaxChannels];
    for (std::uint32_t at = 0; at < n; at += d.maxSamples) {
        const std::uint32_t m = std::min(d.maxSamples, n - at);
        Detect(d, in, at, m, level);
        ComputeGains(d, level, m);
        for (std::uint32_t c = 0; c < d.channels; ++c)
            apply(c, at, m);
    }
    *result = 0;
}

void ApplyDynamics(Dynamics& d, const float* p, std::uint32_t attackMax)
{
    d.threshold = Clamp(p[0], 0.0F, 1.0F);
    d.attack = Samples(d.rate, Clamp(p[1], 0.0F, float(attackMax)));
    d.release = Samples(d.rate, Clamp(p[2], 0.0F, 50000.0F));
    d.makeup = Clamp(p[3], kMinGain, kMaxGain);
    d.link = Clamp(p[4], 0.0F, 1.0F);
}

// ---- Compressor

CompressorHandle* Compressor(KfxHn h) { return static_cast<CompressorHandle*>(h); }

const char* CompressorName() { return "QIVTONE/Compressor"; }

std::int32_t CompressorWorkSize(const KfxConfig* c) { return Complete(c) ? kCompressorBytes : -1; }

void CompressorApply(KfxHn handle)
{
    CompressorHandle& h = *Compressor(handle);
    Dynamics& d = h.d;
    const float* p = h.params;
    // Threshold, attack, release, gain and link sit around the ratio.
    const float shared[5] = {p[0], p[2], p[3], p[4], p[5]};
    ApplyDynamics(d, shared, 3000);
    // A ratio of 0 or below would divide by zero: it compresses nothing.
    d.inverseRatio = p[1] > 0.0F ? 1.0F / p[1] : 1.0F;
    d.mode = 1;
    h.filterType = static_cast<std::int32_t>(p[6]);
    const float hz = Clamp(p[7], 24.0F, 24000.0F);
    const float q = Clamp(p[8], 0.0F, 10.0F);
    float den[3];
    float num[3];
    switch (h.filterType) {
    case 1: qivkfx_iir_filter_calc_lowpass(d.rate, hz, q, den, num); break;
    case 2: qivkfx_iir_filter_calc_highpass(d.rate, hz, q, den, num); break;
    case 3: qivkfx_iir_filter_calc_bandpass(d.rate, hz, q, den, num); break;
    case 4: qivkfx_iir_filter_calc_notch(d.rate, hz, q, den, num); break;
    default: h.filterType = 0; return;
    }
    qivkfx_biquad_normalize(&h.coefs, den, num);
}

// The compressor's and the limiter's shared set-up: a zeroed handle carved
// from the work area, the detector state for the configuration, the given
// defaults, gains at 1, then the defaults applied.
template <class Handle, std::size_t N>
KfxHn CreateDynamics(const KfxConfig* config, void* work, std::int32_t size, std::int32_t bytes,
                     const float (&defaults)[N], void (*apply)(KfxHn))
{
    static_assert(N * sizeof(float) <= sizeof(Handle::params));
    if (work == nullptr || !Complete(config) || size < bytes)
        return nullptr;
    Carve carve(work);
    Handle* h = carve.Take<Handle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    InitDynamics(h->d, *config);
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    ResetDynamics(h->d);
    apply(h);
    return h;
}

KfxHn CompressorCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    // The filter frequency defaults to the Nyquist frequency of the rate.
    const float nyquist = Complete(config) ? float(config->sampling_rate) / 2.0F : 0.0F;
    const float defaults[9] = {1.0F, 1.0F, 0.0F, 0.0F, 1.0F, 1.0F, 0.0F, nyquist, 1.0F};
    return CreateDynamics<CompressorHandle>(config, work, size, kCompressorBytes, defaults, CompressorApply);
}

void CompressorReset(KfxHn handle)
{
    CompressorHandle& h = *Compressor(handle);
    ResetDynamics(h.d);
    std::memset(h.states, 0, sizeof h.states);
}

void CompressorProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n,
                       std::int32_t silent, std::int32_t* result)
{
    CompressorHandle& h = *Compressor(handle);
    Dynamics& d = h.d;
    ProcessDynamics(d, in, n, silent, result, [&](std::uint32_t c, std::uint32_t at, std::uint32_t m) {
        float* o = out[c] + at;
        const float* x = in[c] + at;
        if (h.filterType == 0) {
            ApplyGain(d, c, x, o, m);
            return;
        }
        // The band is scaled, the rest passes as it is:
        // g band + (x - band) = x + (g - 1) band.
        const float* source[1] = {x};
        float* band[1] = {o};
        qivkfx_biquad_process(&h.coefs, &h.states[c], 1, m, source, band);
        qivkfx_mixing_scale_ramp(o, o, m, d.previous[c] - 1.0F, d.gain[c] - 1.0F);
        qivkfx_mixing_add(o, x, m);
    });
}

// ---- Limiter

LimiterHandle* Limiter(KfxHn h) { return static_cast<LimiterHandle*>(h); }

const char* LimiterName() { return "QIVTONE/Limiter"; }

std::int32_t LimiterWorkSize(const KfxConfig* c) { return Complete(c) ? kLimiterBytes : -1; }

void LimiterApply(KfxHn handle)
{
    LimiterHandle& h = *Limiter(handle);
    ApplyDynamics(h.d, h.params, 200);
    h.d.inverseRatio = 0.0F; // an infinite ratio
    h.d.mode = static_cast<std::int32_t>(h.params[5]);
}

KfxHn LimiterCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    const float defaults[6] = {1.0F, 0.0F, 0.0F, 1.0F, 1.0F, 0.0F};
    return CreateDynamics<LimiterHandle>(config, work, size, kLimiterBytes, defaults, LimiterApply);
}

void LimiterReset(KfxHn handle) { ResetDynamics(Limiter(handle)->d); }

void LimiterProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                    std::int32_t* result)
{
    Dynamics& d = Limiter(handle)->d;
    ProcessDynamics(d, in, n, silent, result, [&](std::uint32_t c, std::uint32_t at, std::uint32_t m) {
        ApplyGain(d, c, in[c] + at, out[c] + at, m);
    });
}

template <class Handle>
void DynamicsChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = *outputs = static_cast<std::int32_t>(static_cast<const Handle*>(handle)->d.channels);
}

// ---- Amplitude analyser

struct AnalyzerHandle {
    QivKfxLevelMeter levels[kMaxChannels];
    float params[1];
    std::int32_t id;
    std::uint32_t channels;
};
static_assert(sizeof(AnalyzerHandle) + 15 <= kAnalyzerBytes);

AnalyzerHandle* Analyzer(KfxHn h) { return static_cast<AnalyzerHandle*>(h); }

const char* AnalyzerName() { return "QIVTONE/AmplitudeAnalyzer"; }

std::int32_t AnalyzerWorkSize(const KfxConfig* c) { return Complete(c) ? kAnalyzerBytes : -1; }

void AnalyzerApply(KfxHn handle)
{
    AnalyzerHandle& h = *Analyzer(handle);
    h.id = static_cast<std::int32_t>(h.params[0]);
}

KfxHn AnalyzerCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    if (work == nullptr || AnalyzerWorkSize(config) < 0 || size < kAnalyzerBytes)
        return nullptr;
    Carve carve(work);
    AnalyzerHandle* h = carve.Take<AnalyzerHandle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->channels = std::min(config->num_input_channels, kMaxChannels);
    h->params[0] = -1.0F;
    AnalyzerApply(h);
    return h;
}

void AnalyzerReset(KfxHn handle)
{
    AnalyzerHandle& h = *Analyzer(handle);
    std::memset(h.levels, 0, sizeof h.levels);
    Publish(h.id, h.levels, h.channels);
}

void AnalyzerProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                     std::int32_t* result)
{
    AnalyzerHandle& h = *Analyzer(handle);
    if (silent != 0) {
        std::memset(h.levels, 0, sizeof h.levels);
        Publish(h.id, h.levels, h.channels);
        *result = 1;
        return;
    }
    CopyChannels(in, out, h.channels, n);
    for (std::uint32_t c = 0; c < h.channels; ++c)
        qivkfx_level_meter_update(&h.levels[c], in[c], n);
    Publish(h.id, h.levels, h.channels);
    *result = 0;
}

void AnalyzerChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = *outputs = static_cast<std::int32_t>(Analyzer(handle)->channels);
}

void Nothing(KfxHn) {}

const KfxInterface kCompressor = {CompressorName,
                                  CompressorWorkSize,
                                  CompressorCreate,
                                  Nothing,
                                  CompressorReset,
                                  CompressorProcess,
                                  StoreParameter<CompressorHandle, 9>,
                                  StoredParameter<CompressorHandle, 9>,
                                  CompressorApply,
                                  DynamicsChannels<CompressorHandle>};

const KfxInterface kLimiter = {LimiterName,
                               LimiterWorkSize,
                               LimiterCreate,
                               Nothing,
                               LimiterReset,
                               LimiterProcess,
                               StoreParameter<LimiterHandle, 6>,
                               StoredParameter<LimiterHandle, 6>,
                               LimiterApply,
                               DynamicsChannels<LimiterHandle>};

const KfxInterface kAnalyzer = {AnalyzerName,
                                AnalyzerWorkSize,
                                AnalyzerCreate,
                                Nothing,
                                AnalyzerReset,
                                AnalyzerProcess,
                                StoreParameter<AnalyzerHandle, 1>,
                                StoredParameter<AnalyzerHandle, 1>,
                                AnalyzerApply,
                                AnalyzerChannels};

} // namespace QivKfxDynamics

const KfxInterface* qivkfx_GetCompressorInterface() { return &QivKfxDynamics::kCompressor; }
const KfxInterface* qivkfx_GetLimiterInterface() { return &QivKfxDynamics::kLimiter; }
const KfxInterface* qivkfx_GetAmplitudeAnalyzerInterface() { return &QivKfxDynamics::kAnalyzer; }
