#include "runtime/effects/QivKfxInterface.h"

#include "runtime/effects/QivKfxEffectSupport.h"

// "QIVTONE/3BandsEQ" and "QIVTONE/32BandsEQ" (one implementation, a chain
// of Biquad instances, one per band) and "QIVTONE/ChannelSplitEQ" (bands
// that apply to chosen channels, one one-channel Biquad per band and
// channel). The inner instances are made through the Biquad's own interface
// inside the equaliser's work area.

namespace QivKfxBandEq {

using namespace QivKfx;

constexpr std::uint32_t kMaxBands = 32;
constexpr std::uint32_t kMaxChannels = 16;
constexpr std::uint32_t kBandParameters = 4;
constexpr std::uint32_t kSplitBandParameters = 21;
constexpr std::int32_t kBandFixedBytes = 568;
constexpr std::int32_t kSplitFixedBytes = 8248;

// Band type codes of the equalisers: low shelf, high shelf, peaking, low-pass.
constexpr float kBiquadTypeOfBand[4] = {3.0F, 4.0F, 5.0F, 0.0F};

struct Inner {
    const KfxInterface* ops;
    KfxHn handle;
};

struct Common {
    std::uint8_t bands;
    std::uint8_t channels;
    std::uint8_t split;
    std::uint8_t reserved;
    // Bands whose filter values something set; the others pass.
    std::uint32_t configured;
    std::uint32_t maxSamples;
    float rate;
};

struct BandHandle {
    Common common;
    Inner inner[kMaxBands];
    float* params;
    float** scratch;
};
static_assert(sizeof(BandHandle) + 15 <= kBandFixedBytes);

struct SplitHandle {
    Common common;
    Inner inner[kMaxBands][kMaxChannels];
    float* params;
    float** scratch;
};
static_assert(sizeof(SplitHandle) + 15 <= kSplitFixedBytes);

std::uint32_t BandCount(const KfxConfig& c)
{
    const float value = ConfigValue(c, 0, 0.0F);
    return value > 0.0F ? std::min(static_cast<std::uint32_t>(value), kMaxBands) : 0U;
}

KfxConfig OneChannel(const KfxConfig& c)
{
    KfxConfig one = c;
    one.num_input_channels = one.num_output_channels = 1;
    return one;
}

template <bool Split>
std::int32_t WorkSize(const KfxConfig* config)
{
    if (!Usable(config) || MaxChannels(*config) > kMaxChannels)
        return -1;
    const KfxConfig inner = Split ? OneChannel(*config) : *config;
    const std::int64_t w = qivkfx_GetBiquadInterface()->CalculateWorkSize(&inner);
    if (w < 0)
        return -1;
    const std::int64_t n = BandCount(*config);
    const std::int64_t channels = MaxChannels(*config);
    const std::int64_t samples = config->max_samples_per_process;
    const std::int64_t total = Split ? 84 * n + channels * (4 * samples + n * w + 8) + kSplitFixedBytes
                                     : n * w + 4 * (channels * (samples + 2) + 4 * n) + kBandFixedBytes;
    return SizeOrFail(static_cast<std::size_t>(total));
}

// Lays out the parameters and the scratch buffers behind the handle.
void CarveBuffers(Carve& carve, const KfxConfig& config, std::uint32_t parameterCount, float*& params,
                  float**& scratch)
{
    // In this order the only padding is the scratch buffers' alignment,
    // which the fixed part of the work size leaves room for.
    const std::uint32_t channels = MaxChannels(config);
    scratch = carve.Take<float*>(channels, 8);
    float* samples = carve.Take<float>(std::size_t(channels) * config.max_samples_per_process);
    for (std::uint32_t c = 0; c < channels; ++c)
        scratch[c] = samples + std::size_t(c) * config.max_samples_per_process;
    params = carve.Take<float>(parameterCount, 4);
}

bool CreateInner(Carve& carve, const KfxConfig& config, Inner& inner)
{
    const KfxInterface* biquad = qivkfx_GetBiquadInterface();
    const std::int32_t size = biquad->CalculateWorkSize(&config);
    void* work = carve.TakeBytes(std::size_t(size));
    inner.ops = biquad;
    inner.handle = biquad->Create(&config, work, size);
    if (inner.handle != nullptr)
        biquad->Reset(inner.handle);
    return inner.handle != nullptr;
}

void Configure(const Inner& inner, const float* band)
{
    const int code = static_cast<int>(band[0]);
    // An unknown code keeps the inner filter's coefficients, as Biquad type 7
    // would.
    const float type = code >= 0 && code < 4 ? kBiquadTypeOfBand[code] : 7.0F;
    inner.ops->SetParameter(inner.handle, 0, type);
    for (std::uint32_t k = 1; k < 4; ++k)
        inner.ops->SetParameter(inner.handle, k, band[k]);
    inner.ops->ApplyParameters(inner.handle);
}

// One band over the current buffers into the other set; the band's result
// becomes the next band's silent flag, and a silent result leaves zeros.
void RunBand(const Inner& inner, float* const*& current, float* const*& other, std::uint32_t channels,
             std::uint32_t samples, std::int32_t& flag)
{
    std::int32_t result = 0;
    inner.ops->Process(inner.handle, current, other, samples, flag, &result);
    if (result != 0)
        ClearChannels(other, 0, channels, samples);
    flag = result;
    std::swap(current, other);
}

// ---- band equaliser ----

template <bool ThirtyTwo>
const char* BandName()
{
    return ThirtyTwo ? "QIVTONE/32BandsEQ" : "QIVTONE/3BandsEQ";
}

template <bool ThirtyTwo>
KfxHn BandCreate(const KfxConfig* config, void* work, std::int32_t workSize)
{
    Carve carve(work);
    auto* h = TakeHandle<BandHandle>(carve, workSize, WorkSize<false>(config));
    if (h == nullptr)
        return nullptr;
    h->common.bands = static_cast<std::uint8_t>(BandCount(*config));
    h->common.channels = static_cast<std::uint8_t>(config->num_input_channels);
    h->common.maxSamples = config->max_samples_per_process;
    h->common.rate = static_cast<float>(config->sampling_rate);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        if (!CreateInner(carve, *config, h->inner[b]))
            return nullptr;
    CarveBuffers(carve, *config, kBandParameters * h->common.bands, h->params, h->scratch);
    for (std::uint32_t b = 0; b < h->common.bands; ++b) {
        float* band = h->params + kBandParameters * b;
        band[0] = 3.0F;
        band[1] = 0.0F;
        band[2] = 1.0F;
        band[3] = 0.0F;
    }
    return h;
}

void BandDestroy(KfxHn handle)
{
    auto* h = static_cast<BandHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        h->inner[b].ops->Destroy(h->inner[b].handle);
}

void BandReset(KfxHn handle)
{
    auto* h = static_cast<BandHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        h->inner[b].ops->Reset(h->inner[b].handle);
}

void BandProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                 std::int32_t* result)
{
    auto* h = static_cast<BandHandle*>(handle);
    const std::uint32_t channels = h->common.channels;
    if (h->common.bands == 0) {
        CopyChannels(in, out, channels, n);
        *result = silent != 0 ? 1 : 0;
        return;
    }
    float* const* current = h->scratch;
    float* const* other = out;
    for (std::uint32_t c = 0; c < channels; ++c)
        std::memmove(h->scratch[c], in[c], sizeof(float) * n);
    std::int32_t flag = silent;
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        RunBand(h->inner[b], current, other, channels, n, flag);
    if (current != out)
        CopyChannels(current, out, channels, n);
    *result = flag;
}

// A stored band value: `PerBand` values for each of the handle's bands.
template <class Handle, std::uint32_t PerBand>
float BandValue(KfxHn handle, std::uint32_t index)
{
    const auto* h = static_cast<const Handle*>(handle);
    return index < PerBand * h->common.bands ? h->params[index] : 0.0F;
}

void BandSetParameter(KfxHn handle, std::uint32_t index, float value)
{
    auto* h = static_cast<BandHandle*>(handle);
    if (index >= kBandParameters * h->common.bands)
        return;
    h->params[index] = value;
    h->common.configured |= 1U << (index / kBandParameters);
}


void BandApply(KfxHn handle)
{
    auto* h = static_cast<BandHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        if ((h->common.configured & (1U << b)) != 0)
            Configure(h->inner[b], h->params + kBandParameters * b);
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const auto* common = static_cast<const Common*>(handle);
    *inputs = *outputs = common->channels;
}

template <bool ThirtyTwo>
const KfxInterface kBandInterface = {BandName<ThirtyTwo>, WorkSize<false>, BandCreate<ThirtyTwo>, BandDestroy,
                                     BandReset,           BandProcess,     BandSetParameter,      BandValue<BandHandle, kBandParameters>,
                                     BandApply,           GetChannels};

// ---- channel split equaliser ----

const char* SplitName() { return "QIVTONE/ChannelSplitEQ"; }

KfxHn SplitCreate(const KfxConfig* config, void* work, std::int32_t workSize)
{
    Carve carve(work);
    auto* h = TakeHandle<SplitHandle>(carve, workSize, WorkSize<true>(config));
    if (h == nullptr)
        return nullptr;
    h->common.bands = static_cast<std::uint8_t>(BandCount(*config));
    h->common.channels = static_cast<std::uint8_t>(config->num_input_channels);
    h->common.split = 1;
    h->common.maxSamples = config->max_samples_per_process;
    h->common.rate = static_cast<float>(config->sampling_rate);
    const KfxConfig one = OneChannel(*config);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        for (std::uint32_t c = 0; c < h->common.channels; ++c)
            if (!CreateInner(carve, one, h->inner[b][c]))
                return nullptr;
    CarveBuffers(carve, *config, kSplitBandParameters * h->common.bands, h->params, h->scratch);
    for (std::uint32_t b = 0; b < h->common.bands; ++b) {
        float* band = h->params + kSplitBandParameters * b;
        band[0] = 0.0F;
        band[1] = 3.0F;
        band[2] = 0.0F;
        band[3] = 1.0F;
        band[4] = 0.0F;
        for (std::uint32_t c = 0; c < kMaxChannels; ++c)
            band[5 + c] = c < h->common.channels ? 1.0F : 0.0F;
    }
    return h;
}

void SplitDestroy(KfxHn handle)
{
    auto* h = static_cast<SplitHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        for (std::uint32_t c = 0; c < h->common.channels; ++c)
            h->inner[b][c].ops->Destroy(h->inner[b][c].handle);
}

void SplitReset(KfxHn handle)
{
    auto* h = static_cast<SplitHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b)
        for (std::uint32_t c = 0; c < h->common.channels; ++c)
            h->inner[b][c].ops->Reset(h->inner[b][c].handle);
}

void SplitProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                  std::int32_t* result)
{
    auto* h = static_cast<SplitHandle*>(handle);
    std::int32_t last = 0;
    for (std::uint32_t c = 0; c < h->common.channels; ++c) {
        float* scratch[1] = {h->scratch[c]};
        float* target[1] = {out[c]};
        std::memmove(scratch[0], in[c], sizeof(float) * n);
        float* const* current = scratch;
        float* const* other = target;
        std::int32_t flag = silent;
        for (std::uint32_t b = 0; b < h->common.bands; ++b) {
            const float* band = h->params + kSplitBandParameters * b;
            if (band[0] > 0.0F && band[5 + c] > 0.0F) {
                RunBand(h->inner[b][c], current, other, 1, n, flag);
                last = flag;
            }
        }
        if (current[0] != out[c])
            std::memmove(out[c], current[0], sizeof(float) * n);
    }
    *result = last;
}

void SplitSetParameter(KfxHn handle, std::uint32_t index, float value)
{
    auto* h = static_cast<SplitHandle*>(handle);
    if (index >= kSplitBandParameters * h->common.bands)
        return;
    h->params[index] = value;
    const std::uint32_t k = index % kSplitBandParameters;
    if (k >= 1 && k <= 4)
        h->common.configured |= 1U << (index / kSplitBandParameters);
}


void SplitApply(KfxHn handle)
{
    auto* h = static_cast<SplitHandle*>(handle);
    for (std::uint32_t b = 0; b < h->common.bands; ++b) {
        if ((h->common.configured & (1U << b)) == 0)
            continue;
        const float* band = h->params + kSplitBandParameters * b + 1;
        for (std::uint32_t c = 0; c < h->common.channels; ++c)
            Configure(h->inner[b][c], band);
    }
}

const KfxInterface kSplitInterface = {SplitName,         WorkSize<true>,    SplitCreate, SplitDestroy, SplitReset,
                                      SplitProcess,      SplitSetParameter, BandValue<SplitHandle, kSplitBandParameters>, SplitApply, GetChannels};

} // namespace QivKfxBandEq

std::uint32_t QivKfx::BandEqParameterCount(const KfxConfig& c, bool split)
{
    return QivKfxBandEq::BandCount(c) * (split ? QivKfxBandEq::kSplitBandParameters : QivKfxBandEq::kBandParameters);
}

const KfxInterface* qivkfx_Get3BandsEqInterface() { return &QivKfxBandEq::kBandInterface<false>; }

const KfxInterface* qivkfx_Get32BandsEqInterface() { return &QivKfxBandEq::kBandInterface<true>; }

const KfxInterface* qivkfx_GetChannelSplitEqInterface() { return &QivKfxBandEq::kSplitInterface; }
