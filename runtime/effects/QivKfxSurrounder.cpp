#include "runtime/effects/QivKfxInterface.h"

#include "runtime/base/QivErr.h"
#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cstring>

// "QIVTONE/Surrounder" derives the surround pair from the delayed front pair
// (straight, crossed or as their difference); "QIVTONE/SurrounderWith-
// Equalizer" follows it with three-band equalisers on the front pair and on
// the surround pair.

namespace QivKfxSurrounderImpl {

using namespace QivKfx;

constexpr std::uint32_t kParameters = 3;
constexpr std::uint32_t kSurroundChannels = 6;
constexpr std::uint32_t kChunk = 256;
constexpr float kMaxGain = 251.18864F; // +48 dB

enum Mode : std::int32_t { kStraight = 0, kCrossed = 1, kDifference = 2 };

struct SurrounderHandle {
    float params[kParameters];
    QivKfxDelayBuffer line; // the front pair, with 6 or more outputs
    Tail tail;
    std::uint32_t length;
    std::uint32_t inputs;
    std::uint32_t outputs;
    std::int32_t mode;
    float gain;
    float rate;
    std::uint8_t passThrough;
};
static_assert(sizeof(SurrounderHandle) + 15 <= 116);

std::uint32_t MaxDelay(const KfxConfig& c)
{
    return static_cast<std::uint32_t>(float(c.sampling_rate) * ConfigValue(c, 0, 0.0F) * 0.001F);
}

std::int32_t WorkSize(const KfxConfig* c)
{
    if (!Usable(c))
        return -1;
    if (c->num_output_channels < kSurroundChannels)
        return 116;
    return SizeOrFail(128 * ((std::uint64_t(MaxDelay(*c)) + 15) / 16) + 2180);
}

SurrounderHandle* Of(KfxHn h) { return static_cast<SurrounderHandle*>(h); }

const char* Name() { return "QIVTONE/Surrounder"; }

void Apply(KfxHn handle)
{
    SurrounderHandle& h = *Of(handle);
    if (h.passThrough != 0)
        return;
    h.mode = static_cast<std::int32_t>(h.params[0]);
    h.gain = Clamp(h.params[2], 0.0F, kMaxGain);
    const auto delay = static_cast<std::uint32_t>(h.rate * Clamp(h.params[1], 0.0F, 500.0F) * 0.001F);
    qivkfx_delay_buffer_set_delay(&h.line, delay);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    SurrounderHandle* h = TakeHandle<SurrounderHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    h->params[2] = 1.0F;
    if (h->outputs < kSurroundChannels) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021040244:KSR needs to be set at least %d ch to use Surrounder Effect.",
                       std::int64_t(kSurroundChannels));
        h->passThrough = 1;
        return h;
    }
    h->length = MaxDelay(*config);
    h->tail.length = h->length;
    h->tail.deferClear = 1;
    CarveDelayLine(carve, &h->line, 2, h->length);
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    SurrounderHandle& h = *Of(handle);
    if (h.passThrough != 0)
        return;
    h.tail.Reset();
    qivkfx_delay_buffer_reset(&h.line);
}

// The surround pair from the (delayed) front pair.
void AddSurround(const SurrounderHandle& h, const float* dl, const float* dr, float* ls, float* rs, std::uint32_t m)
{
    const float g = h.gain;
    switch (h.mode) {
    case kCrossed:
        qivkfx_mixing_add_scaled(ls, dr, m, g);
        qivkfx_mixing_add_scaled(rs, dl, m, g);
        break;
    case kDifference:
        for (std::uint32_t i = 0; i < m; ++i) {
            const float d = dl[i] - dr[i];
            ls[i] += g * d;
            rs[i] -= g * d;
        }
        break;
    default:
        qivkfx_mixing_add_scaled(ls, dl, m, g);
        qivkfx_mixing_add_scaled(rs, dr, m, g);
        break;
    }
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    SurrounderHandle& h = *Of(handle);
    if (h.passThrough != 0) {
        *result = silent != 0 ? 1 : 0;
        if (silent == 0)
            CopyChannels(in, out, std::min(h.inputs, h.outputs), n);
        return;
    }
    if (!EnterBlock(h.tail, silent, n, result, [&] { qivkfx_delay_buffer_reset(&h.line); }))
        return;
    const std::uint32_t copied = silent != 0 ? 0 : std::min(h.inputs, h.outputs);
    CopyChannels(in, out, copied, n);
    ClearChannels(out, copied, std::max(copied, kSurroundChannels), n);
    const std::uint32_t right = h.inputs > 1 ? 1 : 0;
    for (std::uint32_t at = 0; at < n; at += kChunk) {
        const std::uint32_t m = std::min(kChunk, n - at);
        float l[kChunk];
        float r[kChunk];
        if (silent != 0) {
            std::fill(l, l + m, 0.0F);
            std::fill(r, r + m, 0.0F);
        } else {
            std::memcpy(l, in[0] + at, sizeof(float) * m);
            std::memcpy(r, in[right] + at, sizeof(float) * m);
        }
        // Written before read, so a delay shorter than the piece reads this
        // piece's samples.
        if (h.line.delay != 0) {
            float* pair[2] = {l, r};
            qivkfx_delay_buffer_process(&h.line, m, pair);
        }
        AddSurround(h, l, r, out[4] + at, out[5] + at, m);
    }
    *result = 0;
}

void GetChannels(KfxHn, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = 2;
    *outputs = std::int32_t(kSurroundChannels);
}

const KfxInterface kSurrounder = {Name,
                                  WorkSize,
                                  Create,
                                  Destroy,
                                  Reset,
                                  Process,
                                  StoreParameter<SurrounderHandle, kParameters>,
                                  StoredParameter<SurrounderHandle, kParameters>,
                                  Apply,
                                  GetChannels};

// ---- SurrounderWithEqualizer

constexpr std::uint32_t kComposedParameters = 28;
constexpr std::uint32_t kEqParameters = 12;

// The three inner instances; each role has its interface.
struct ComposedHandle {
    KfxHn surrounder;
    KfxHn front;
    KfxHn surround;
    float frontLevel;
    float frontParameter;
    std::uint32_t channels;
};
static_assert(sizeof(ComposedHandle) + 15 <= 76);

struct Inner {
    const KfxInterface* ops;
    KfxHn handle;
};

const KfxInterface* Equaliser() { return qivkfx_Get3BandsEqInterface(); }

Inner SurrounderOf(const ComposedHandle& h) { return {&kSurrounder, h.surrounder}; }
Inner FrontOf(const ComposedHandle& h) { return {Equaliser(), h.front}; }
Inner SurroundOf(const ComposedHandle& h) { return {Equaliser(), h.surround}; }

struct InnerConfigs {
    KfxConfig surrounder;
    KfxConfig equaliser;
    float bands[1] = {3.0F};
};

InnerConfigs ConfigsOf(const KfxConfig& outer)
{
    InnerConfigs c;
    c.surrounder = outer;
    c.surrounder.num_config_values = std::min(outer.num_config_values, 1U);
    c.equaliser = outer;
    c.equaliser.num_input_channels = c.equaliser.num_output_channels = 2;
    c.equaliser.num_config_values = 1;
    return c;
}

const char* ComposedName() { return "QIVTONE/SurrounderWithEqualizer"; }

std::int32_t ComposedWorkSize(const KfxConfig* c)
{
    if (!Usable(c))
        return -1;
    InnerConfigs inner = ConfigsOf(*c);
    inner.equaliser.config_values = inner.bands;
    const std::int32_t surrounder = WorkSize(&inner.surrounder);
    const std::int32_t equaliser = qivkfx_Get3BandsEqInterface()->CalculateWorkSize(&inner.equaliser);
    if (surrounder < 0 || equaliser < 0)
        return -1;
    return SizeOrFail(std::size_t(surrounder) + 2 * std::size_t(equaliser) + 76);
}

ComposedHandle* Composed(KfxHn h) { return static_cast<ComposedHandle*>(h); }

// Each inner instance aligns its own area: the areas follow each other
// without gaps.
bool CreateInner(Carve& carve, const KfxInterface* ops, const KfxConfig& config, KfxHn& handle)
{
    const std::int32_t size = ops->CalculateWorkSize(&config);
    handle = size >= 0 ? ops->Create(&config, carve.Take<std::uint8_t>(std::size_t(size), 1), size) : nullptr;
    return handle != nullptr;
}

KfxHn ComposedCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    ComposedHandle* h = TakeHandle<ComposedHandle>(carve, size, ComposedWorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->channels = MaxChannels(*config);
    h->frontLevel = h->frontParameter = 1.0F;
    InnerConfigs inner = ConfigsOf(*config);
    inner.equaliser.config_values = inner.bands;
    if (!CreateInner(carve, &kSurrounder, inner.surrounder, h->surrounder) ||
        !CreateInner(carve, Equaliser(), inner.equaliser, h->front) ||
        !CreateInner(carve, Equaliser(), inner.equaliser, h->surround))
        return nullptr;
    return h;
}

// Parameters 0 .. 2 are the surrounder's, 3 the front level, 4 .. 15 the
// front equaliser's and 16 .. 27 the surround equaliser's.
Inner Route(const ComposedHandle& h, std::uint32_t& index)
{
    if (index < kParameters)
        return SurrounderOf(h);
    if (index == kParameters || index >= kComposedParameters)
        return {nullptr, nullptr};
    index -= kParameters + 1;
    if (index < kEqParameters)
        return FrontOf(h);
    index -= kEqParameters;
    return SurroundOf(h);
}

void ComposedSetParameter(KfxHn handle, std::uint32_t index, float value)
{
    ComposedHandle& h = *Composed(handle);
    if (index == kParameters)
        h.frontParameter = value;
    const Inner inner = Route(h, index);
    if (inner.ops != nullptr)
        inner.ops->SetParameter(inner.handle, index, value);
}

float ComposedGetParameter(KfxHn handle, std::uint32_t index)
{
    const ComposedHandle& h = *Composed(handle);
    if (index == kParameters)
        return h.frontParameter;
    const Inner inner = Route(h, index);
    return inner.ops != nullptr ? inner.ops->GetParameter(inner.handle, index) : 0.0F;
}

template <class Call>
void EachInner(const ComposedHandle& h, Call call)
{
    for (const Inner& inner : {SurrounderOf(h), FrontOf(h), SurroundOf(h)})
        call(inner);
}

void ComposedApply(KfxHn handle)
{
    ComposedHandle& h = *Composed(handle);
    EachInner(h, [](const Inner& i) { i.ops->ApplyParameters(i.handle); });
    h.frontLevel = Clamp(h.frontParameter, 0.0F, 1.0F);
}

void ComposedReset(KfxHn handle)
{
    EachInner(*Composed(handle), [](const Inner& i) { i.ops->Reset(i.handle); });
}

void ComposedDestroy(KfxHn handle)
{
    EachInner(*Composed(handle), [](const Inner& i) { i.ops->Destroy(i.handle); });
}

void ComposedProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                     std::int32_t* result)
{
    ComposedHandle& h = *Composed(handle);
    std::int32_t surrounded = 0;
    kSurrounder.Process(h.surrounder, in, out, n, silent, &surrounded);
    if (surrounded != 0)
        ClearChannels(out, 0, h.channels, n);
    for (std::uint32_t c = 0; c < 2 && c < h.channels; ++c)
        qivkfx_mixing_scale(out[c], out[c], n, h.frontLevel);
    std::int32_t front = 1;
    std::int32_t surround = 1;
    if (h.channels >= 2) {
        float* pair[2] = {out[0], out[1]};
        Equaliser()->Process(h.front, pair, pair, n, h.frontLevel == 0.0F || silent != 0 ? 1 : 0, &front);
        if (front != 0)
            ClearChannels(pair, 0, 2, n);
    }
    if (h.channels >= kSurroundChannels) {
        float* pair[2] = {out[4], out[5]};
        Equaliser()->Process(h.surround, pair, pair, n, surrounded, &surround);
        if (surround != 0)
            ClearChannels(pair, 0, 2, n);
    }
    *result = front != 0 && surround != 0 ? 1 : 0;
}

void ComposedChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = *outputs = static_cast<std::int32_t>(Composed(handle)->channels);
}

const KfxInterface kComposed = {ComposedName,   ComposedWorkSize,     ComposedCreate,       ComposedDestroy,
                                ComposedReset,  ComposedProcess,      ComposedSetParameter, ComposedGetParameter,
                                ComposedApply,  ComposedChannels};

} // namespace QivKfxSurrounderImpl

const KfxInterface* qivkfx_GetSurrounderInterface() { return &QivKfxSurrounderImpl::kSurrounder; }
const KfxInterface* qivkfx_GetSurrounderWithEqualizerInterface() { return &QivKfxSurrounderImpl::kComposed; }
