#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/Chorus" (three voices whose delays a sine moves a third of a turn
// apart) and "QIVTONE/Flanger" (one voice on a 10 ms line): one
// implementation, one circular buffer per channel.

namespace QivKfxChorusImpl {

using namespace QivKfx;

constexpr float kTwoPi = 6.2831855F;

enum class Kind : std::uint8_t { Chorus, Flanger };

struct ChorusHandle {
    float params[8];
    float* buffers; // channels x length
    std::uint32_t channels;
    std::uint32_t length; // B, a multiple of 8
    std::uint32_t write;
    std::uint32_t silentSamples;
    float rate;
    float phase;
    float step;
    std::uint32_t centre;
    std::uint32_t depth;
    float dry;
    float levels[3];
    float feedback;
    Kind kind;
};
static_assert(sizeof(ChorusHandle) + 15 <= 136);

float MaxDelayMs(const KfxConfig& c, Kind kind)
{
    return kind == Kind::Flanger ? 10.0F : Clamp(ConfigValue(c, 0, 0.0F), 0.1F, 100.0F);
}

std::uint32_t RoundUp8(std::uint32_t n) { return (n + 7) & ~7U; }

std::uint32_t BufferLength(const KfxConfig& c, Kind kind)
{
    return RoundUp8(static_cast<std::uint32_t>(float(c.sampling_rate) * MaxDelayMs(c, kind) * 0.001F));
}

std::int32_t WorkSizeOf(const KfxConfig* c, Kind kind)
{
    if (!Usable(c))
        return -1;
    return SizeOrFail(32 * std::uint64_t(MaxChannels(*c)) * (BufferLength(*c, kind) / 8) + 136);
}

ChorusHandle* Of(KfxHn h) { return static_cast<ChorusHandle*>(h); }

std::uint32_t Voices(const ChorusHandle& h) { return h.kind == Kind::Chorus ? 3U : 1U; }
std::uint32_t ParameterCount(const ChorusHandle& h) { return h.kind == Kind::Chorus ? 8U : 6U; }

void Apply(KfxHn handle)
{
    ChorusHandle& h = *Of(handle);
    h.step = Clamp(h.params[2], 0.01F, 100.0F) * kTwoPi / h.rate;
    const float depthMs = (h.kind == Kind::Flanger ? Clamp(0.1F * h.params[1], 0.0F, 1.0F)
                                                   : Clamp(h.params[1], 0.0F, 1.0F)) *
                          20.0F;
    // The centre never lies beyond the buffer (the Flanger's 30 ms default
    // would).
    const auto centre = static_cast<std::uint32_t>(h.rate * Clamp(h.params[0] - depthMs, 0.1F, 100.0F) * 0.001F);
    h.centre = std::min(RoundUp8(centre), h.length);
    const auto depth = static_cast<std::uint32_t>(h.rate * depthMs * 0.001F);
    h.depth = std::min(depth, h.centre >= 2 ? h.centre / 2 - 1 : 0U);
    h.dry = Clamp(h.params[4], 0.0F, 1.0F);
    float sum = 0.0F;
    for (std::uint32_t v = 0; v < 3; ++v) {
        h.levels[v] = v < Voices(h) ? Clamp(h.params[5 + v], 0.0F, 1.0F) : 0.0F;
        sum += h.levels[v];
    }
    h.feedback = Clamp(h.params[3], 0.0F, 1.0F);
    if (sum * h.feedback > 1.0F)
        h.feedback = 1.0F / sum;
}

KfxHn CreateOf(const KfxConfig* config, void* work, std::int32_t size, Kind kind)
{
    Carve carve(work);
    ChorusHandle* h = TakeHandle<ChorusHandle>(carve, size, WorkSizeOf(config, kind));
    if (h == nullptr)
        return nullptr;
    h->kind = kind;
    h->channels = MaxChannels(*config);
    h->length = BufferLength(*config, kind);
    h->rate = static_cast<float>(config->sampling_rate);
    h->buffers = carve.Take<float>(std::size_t(h->channels) * h->length);
    const float defaults[8] = {30.0F, 0.1F, 1.0F, 0.0F, 0.71F, 0.71F, 0.71F, 0.71F};
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    if (kind == Kind::Flanger)
        h->params[6] = h->params[7] = 0.0F;
    Apply(h);
    return h;
}

void ClearMemory(ChorusHandle& h)
{
    std::fill(h.buffers, h.buffers + std::size_t(h.channels) * h.length, 0.0F);
    h.write = 0;
}

void Reset(KfxHn handle)
{
    ChorusHandle& h = *Of(handle);
    ClearMemory(h);
    h.phase = 0.0F;
    h.silentSamples = 0;
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    ChorusHandle& h = *Of(handle);
    // The buffer rings out once it has taken B silent samples.
    if (silent != 0) {
        if (h.silentSamples > h.length) {
            *result = 1;
            return;
        }
        h.silentSamples += n;
    } else {
        if (h.silentSamples > h.length)
            ClearMemory(h);
        h.silentSamples = 0;
    }
    const std::uint32_t voices = Voices(h);
    const std::uint32_t length = h.length;
    const float cs = std::cos(h.step);
    const float sn = std::sin(h.step);
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        float* buffer = h.buffers + std::size_t(c) * length;
        float s[3];
        float k[3];
        for (std::uint32_t v = 0; v < voices; ++v) {
            s[v] = std::sin(h.phase + kTwoPi * float(v) / float(voices));
            k[v] = std::cos(h.phase + kTwoPi * float(v) / float(voices));
        }
        std::uint32_t write = h.write;
        const float* x = in[c];
        float* y = out[c];
        for (std::uint32_t i = 0; i < n; ++i) {
            float wet = 0.0F;
            for (std::uint32_t v = 0; v < voices; ++v) {
                float at = float(write) - float(h.centre) + (s[v] + 1.0F) * float(h.depth);
                if (at < 0.0F)
                    at += float(length);
                const auto first = static_cast<std::uint32_t>(at) % length;
                const float frac = at - std::floor(at);
                const std::uint32_t second = first + 1 == length ? 0 : first + 1;
                wet += ((1.0F - frac) * buffer[first] + frac * buffer[second]) * h.levels[v];
                // The voice's sine moves on by one step.
                const float ns = s[v] * cs + k[v] * sn;
                k[v] = k[v] * cs - s[v] * sn;
                s[v] = ns;
            }
            const float input = silent != 0 ? 0.0F : x[i];
            const float output = input * h.dry + wet;
            buffer[write] = output * h.feedback + input;
            y[i] = output;
            if (++write == length)
                write = 0;
        }
    }
    h.write = (h.write + n) % length;
    h.phase = qivkfx_wrap_phase(h.phase + float(n) * h.step);
    *result = 0;
}

const char* ChorusName() { return "QIVTONE/Chorus"; }
const char* FlangerName() { return "QIVTONE/Flanger"; }
std::int32_t ChorusWorkSize(const KfxConfig* c) { return WorkSizeOf(c, Kind::Chorus); }
std::int32_t FlangerWorkSize(const KfxConfig* c) { return WorkSizeOf(c, Kind::Flanger); }
KfxHn ChorusCreate(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, Kind::Chorus); }
KfxHn FlangerCreate(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, Kind::Flanger); }

void Destroy(KfxHn) {}

const KfxInterface kChorus = {ChorusName,
                              ChorusWorkSize,
                              ChorusCreate,
                              Destroy,
                              Reset,
                              Process,
                              StoreCountedParameter<ChorusHandle, ParameterCount>,
                              StoredCountedParameter<ChorusHandle, ParameterCount>,
                              Apply,
                              EqualChannels<ChorusHandle, &ChorusHandle::channels>};
const KfxInterface kFlanger = {FlangerName,
                               FlangerWorkSize,
                               FlangerCreate,
                               Destroy,
                               Reset,
                               Process,
                               StoreCountedParameter<ChorusHandle, ParameterCount>,
                               StoredCountedParameter<ChorusHandle, ParameterCount>,
                               Apply,
                               EqualChannels<ChorusHandle, &ChorusHandle::channels>};

} // namespace QivKfxChorusImpl

const KfxInterface* qivkfx_GetChorusInterface() { return &QivKfxChorusImpl::kChorus; }
const KfxInterface* qivkfx_GetFlangerInterface() { return &QivKfxChorusImpl::kFlanger; }
