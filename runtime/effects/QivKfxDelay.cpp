#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/Delay" (every channel delayed) and "QIVTONE/Echo" (only the
// delayed signal, fed back into the line): one cross-fading delay line per
// instance, so that a change of the delay time fades over 256 samples.

namespace QivKfxDelayImpl {

using namespace QivKfx;

// The level below which an echo counts as gone: about -90 dB.
constexpr float kDecayed = 3.055488e-5F;

enum class Kind : std::uint8_t { Delay, Echo };

struct DelayHandle {
    QivKfxXfadeDelay line;
    Tail tail;
    float params[2];
    std::uint32_t channels;
    float rate;
    float feedback;
    Kind kind;
};
static_assert(sizeof(DelayHandle) + 15 <= 124);

std::uint32_t MaxDelay(const KfxConfig& c)
{
    return static_cast<std::uint32_t>(float(c.sampling_rate) * ConfigValue(c, 0, 0.0F) * 0.001F);
}

std::int32_t LineBytes(const KfxConfig& c)
{
    const std::uint64_t blocks = (std::uint64_t(MaxDelay(c)) + 15) / 16 + 16;
    return SizeOrFail(64 * MaxChannels(c) * blocks);
}

std::int32_t WorkSizeOf(const KfxConfig* c, Kind kind)
{
    if (!Usable(c))
        return -1;
    const std::int32_t line = LineBytes(*c);
    if (line < 0)
        return -1;
    return SizeOrFail(std::size_t(line) + (kind == Kind::Delay ? 124 : 128));
}

DelayHandle* Of(KfxHn h) { return static_cast<DelayHandle*>(h); }

std::uint32_t ParameterCount(const DelayHandle& h) { return h.kind == Kind::Delay ? 1U : 2U; }

void Apply(KfxHn handle)
{
    DelayHandle& h = *Of(handle);
    const std::uint32_t delay = static_cast<std::uint32_t>(h.rate * Clamp(h.params[0], 1.0F, 1000.0F) * 0.001F);
    qivkfx_xfade_delay_set_target(&h.line, delay);
    if (h.kind == Kind::Delay) {
        h.tail.length = delay;
        return;
    }
    h.feedback = Clamp(h.params[1], -0.99F, 0.99F);
    // Until the echoes have fallen by about 90 dB; no feedback rings one
    // delay long.
    const float repeats = std::log(kDecayed) / std::log(std::fabs(h.feedback));
    h.tail.length = static_cast<std::uint32_t>(float(delay) * (repeats + 1.0F));
}

KfxHn CreateOf(const KfxConfig* config, void* work, std::int32_t size, Kind kind)
{
    Carve carve(work);
    DelayHandle* h = TakeHandle<DelayHandle>(carve, size, WorkSizeOf(config, kind));
    if (h == nullptr)
        return nullptr;
    h->kind = kind;
    h->channels = MaxChannels(*config);
    h->rate = static_cast<float>(config->sampling_rate);
    const std::uint32_t length = MaxDelay(*config);
    void* lineWork = carve.TakeBytes(qivkfx_delay_buffer_calc_work_size(h->channels, length));
    qivkfx_xfade_delay_init(&h->line, h->channels, length, lineWork);
    h->params[0] = 50.0F;
    h->params[1] = 0.3F;
    Apply(h);
    // The first delay is in force at once, without a fade.
    h->line.active = h->line.target;
    qivkfx_xfade_delay_reset(&h->line);
    return h;
}

const char* DelayName() { return "QIVTONE/Delay"; }
const char* EchoName() { return "QIVTONE/Echo"; }
std::int32_t DelayWorkSize(const KfxConfig* c) { return WorkSizeOf(c, Kind::Delay); }
std::int32_t EchoWorkSize(const KfxConfig* c) { return WorkSizeOf(c, Kind::Echo); }
KfxHn DelayCreate(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, Kind::Delay); }
KfxHn EchoCreate(const KfxConfig* c, void* w, std::int32_t s) { return CreateOf(c, w, s, Kind::Echo); }

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    DelayHandle& h = *Of(handle);
    h.tail.Reset();
    qivkfx_xfade_delay_reset(&h.line);
}

// The echo's work per channel: the output is the (cross-faded) tap alone,
// the line takes the input plus the tap times the feedback. Sample by
// sample, so that a delay shorter than the piece reads what it just wrote.
void EchoTap(void* user, std::uint32_t count, const float* input, float* output, const float* oldTap,
             const float* newTap, float* write, float fade, float step)
{
    const float feedback = *static_cast<const float*>(user);
    for (std::uint32_t i = 0; i < count; ++i) {
        float d = oldTap[i];
        if (newTap != nullptr) {
            d = (1.0F - fade) * d + fade * newTap[i];
            fade += step;
        }
        write[i] = input[i] + d * feedback;
        output[i] = d;
    }
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    DelayHandle& h = *Of(handle);
    if (!EnterBlock(h.tail, silent, n, result, [&] { qivkfx_delay_buffer_reset(&h.line.line); }))
        return;
    if (h.kind == Kind::Delay)
        qivkfx_xfade_delay_run(&h.line, h.channels, n, in, out);
    else
        qivkfx_xfade_delay_process(&h.line, h.channels, n, in, out, EchoTap, &h.feedback);
    *result = 0;
}

const KfxInterface kDelay = {DelayName,
                             DelayWorkSize,
                             DelayCreate,
                             Destroy,
                             Reset,
                             Process,
                             StoreCountedParameter<DelayHandle, ParameterCount>,
                             StoredCountedParameter<DelayHandle, ParameterCount>,
                             Apply,
                             EqualChannels<DelayHandle, &DelayHandle::channels>};
const KfxInterface kEcho = {EchoName,
                            EchoWorkSize,
                            EchoCreate,
                            Destroy,
                            Reset,
                            Process,
                            StoreCountedParameter<DelayHandle, ParameterCount>,
                            StoredCountedParameter<DelayHandle, ParameterCount>,
                            Apply,
                            EqualChannels<DelayHandle, &DelayHandle::channels>};

} // namespace QivKfxDelayImpl

const KfxInterface* qivkfx_GetDelayInterface() { return &QivKfxDelayImpl::kDelay; }
const KfxInterface* qivkfx_GetEchoInterface() { return &QivKfxDelayImpl::kEcho; }
