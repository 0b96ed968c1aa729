#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/MidSide": gains of the mid (L + R) and the side (L - R) of the
// front pair and of the result, each ramped over a block when it changes.

namespace QivKfxMidSideImpl {

using namespace QivKfx;

constexpr std::uint32_t kParameters = 3;

struct MidSideHandle {
    float params[kParameters];
    float previous[kParameters]; // mid, side, output
    float target[kParameters];
    float* mid;
    float* side;
    std::uint32_t maxSamples;
    std::uint32_t inputs;
    std::uint32_t outputs;
};
static_assert(sizeof(MidSideHandle) + 15 <= 92);

const char* Name() { return "QIVTONE/MidSide"; }

std::int32_t WorkSize(const KfxConfig* c)
{
    return Usable(c) ? SizeOrFail(8 * std::uint64_t(c->max_samples_per_process) + 92) : -1;
}

MidSideHandle* Of(KfxHn h) { return static_cast<MidSideHandle*>(h); }

void Apply(KfxHn handle)
{
    MidSideHandle& h = *Of(handle);
    for (std::uint32_t k = 0; k < kParameters; ++k)
        h.target[k] = std::pow(10.0F, Clamp(h.params[k], -96.0F, 48.0F) / 20.0F);
}

KfxHn Create(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    MidSideHandle* h = TakeHandle<MidSideHandle>(carve, size, WorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->maxSamples = config->max_samples_per_process;
    h->inputs = config->num_input_channels;
    h->outputs = config->num_output_channels;
    h->mid = carve.Take<float>(h->maxSamples, 4);
    h->side = carve.Take<float>(h->maxSamples, 4);
    Apply(h);
    std::copy(h->target, h->target + kParameters, h->previous);
    return h;
}

void Nothing(KfxHn) {}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    MidSideHandle& h = *Of(handle);
    if (silent != 0) {
        *result = 1;
        return;
    }
    *result = 0;
    // A pair is needed; a mono bus passes.
    if (h.inputs < 2 || h.outputs < 2) {
        CopyChannels(in, out, std::min(h.inputs, h.outputs), n);
        return;
    }
    // The gains move in a straight line over the whole call, whatever its
    // pieces.
    const auto gainAt = [&](std::uint32_t k, std::uint32_t at) {
        return h.previous[k] + (h.target[k] - h.previous[k]) * float(at) / float(n);
    };
    for (std::uint32_t at = 0; at < n; at += h.maxSamples) {
        const std::uint32_t m = std::min(h.maxSamples, n - at);
        const float* pair[2] = {in[0] + at, in[1] + at};
        float* ms[2] = {h.mid, h.side};
        qivkfx_mid_side_encode(ms, pair, m);
        qivkfx_mixing_scale_ramp(h.mid, h.mid, m, gainAt(0, at), gainAt(0, at + m));
        qivkfx_mixing_scale_ramp(h.side, h.side, m, gainAt(1, at), gainAt(1, at + m));
        const float* from[2] = {h.mid, h.side};
        float* to[2] = {out[0] + at, out[1] + at};
        qivkfx_mid_side_decode(to, from, m);
        for (float* channel : to)
            qivkfx_mixing_scale_ramp(channel, channel, m, gainAt(2, at), gainAt(2, at + m));
    }
    std::copy(h.target, h.target + kParameters, h.previous);
}

void GetChannels(KfxHn, std::int32_t* inputs, std::int32_t* outputs) { *inputs = *outputs = 2; }

const KfxInterface kInterface = {Name,
                                 WorkSize,
                                 Create,
                                 Nothing,
                                 Nothing,
                                 Process,
                                 StoreParameter<MidSideHandle, kParameters>,
                                 StoredParameter<MidSideHandle, kParameters>,
                                 Apply,
                                 GetChannels};

} // namespace QivKfxMidSideImpl

const KfxInterface* qivkfx_GetMidSideInterface() { return &QivKfxMidSideImpl::kInterface; }
