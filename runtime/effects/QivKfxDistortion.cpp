#include "runtime/effects/QivKfxInterface.h"

#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>
#include <cstring>

// "QIVTONE/Distortion" (a hard clipper mixed with the dry signal) and
// "QIVTONE/BitCrusher" (the clipper, then a lower sample rate by holding the
// mean of n samples, then fewer bits).

namespace QivKfxDistortionImpl {

using namespace QivKfx;

constexpr float kMaxDriveDb = 48.0F;

struct DistortionHandle {
    float params[4];
    std::uint32_t channels;
    float rate;
    float drive;
    float clip;
    float dry;
    float wet;
    float gain;
};
static_assert(sizeof(DistortionHandle) + 15 <= 72);

// Per channel: the held value, the running sum and the sample count.
struct CrusherChannel {
    float held;
    float sum;
    std::uint32_t count;
};

struct CrusherHandle {
    float params[6];
    CrusherChannel* state;
    std::uint32_t channels;
    float rate;
    float drive;
    float clip;
    float step; // 2^bits
    std::uint32_t factor;
    float dry;
    float wet;
    float gain;
};
static_assert(sizeof(CrusherHandle) + 15 <= 96);

// Drive as a gain, and the clip level that keeps the driven peak in place.
void Drive(float db, float& drive, float& clip)
{
    const float d = Clamp(db, 0.0F, kMaxDriveDb);
    drive = std::pow(10.0F, d / 20.0F);
    clip = std::pow(10.0F, -d / 40.0F);
}

// Truncated, taken as unsigned (a negative value wraps to the top), then
// held to the range.
std::uint32_t WholeInRange(float value, std::uint32_t lo, std::uint32_t hi)
{
    const auto whole = static_cast<std::int64_t>(value);
    if (whole < 0)
        return hi;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(whole, lo, hi));
}

// ---- Distortion

DistortionHandle* Distortion(KfxHn h) { return static_cast<DistortionHandle*>(h); }

const char* DistortionName() { return "QIVTONE/Distortion"; }

std::int32_t DistortionWorkSize(const KfxConfig* c) { return Usable(c) ? 72 : -1; }

void DistortionApply(KfxHn handle)
{
    DistortionHandle& h = *Distortion(handle);
    Drive(h.params[0], h.drive, h.clip);
    h.dry = Clamp(h.params[1], 0.0F, 1.0F);
    h.wet = Clamp(h.params[2], 0.0F, 1.0F);
    h.gain = Clamp(h.params[3], 0.0F, std::pow(10.0F, kMaxDriveDb / 20.0F));
}

KfxHn DistortionCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    if (work == nullptr || DistortionWorkSize(config) < 0 || size < 72)
        return nullptr;
    Carve carve(work);
    DistortionHandle* h = carve.Take<DistortionHandle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->channels = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    const float defaults[4] = {0.5F, 0.71F, 0.71F, 0.5F};
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    DistortionApply(h);
    return h;
}

void DistortionProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n,
                       std::int32_t silent, std::int32_t* result)
{
    const DistortionHandle& h = *Distortion(handle);
    if (silent != 0) {
        *result = 1;
        return;
    }
    for (std::uint32_t c = 0; c < h.channels; ++c)
        for (std::uint32_t i = 0; i < n; ++i) {
            const float x = in[c][i];
            out[c][i] = (Clamp(x * h.drive, -h.clip, h.clip) * h.wet + x * h.dry) * h.gain;
        }
    *result = 0;
}

// ---- BitCrusher

CrusherHandle* Crusher(KfxHn h) { return static_cast<CrusherHandle*>(h); }

const char* CrusherName() { return "QIVTONE/BitCrusher"; }

std::int32_t CrusherWorkSize(const KfxConfig* c)
{
    return Usable(c) ? SizeOrFail(12 * std::uint64_t(c->num_output_channels) + 96) : -1;
}

void CrusherApply(KfxHn handle)
{
    CrusherHandle& h = *Crusher(handle);
    Drive(h.params[0], h.drive, h.clip);
    h.step = std::ldexp(1.0F, static_cast<int>(WholeInRange(h.params[1], 1, 24)));
    h.factor = WholeInRange(h.params[2], 1, 100);
    h.dry = Clamp(h.params[3], 0.0F, 1.0F);
    h.wet = Clamp(h.params[4], 0.0F, 1.0F);
    h.gain = std::pow(10.0F, Clamp(h.params[5], -96.0F, kMaxDriveDb) / 20.0F);
}

KfxHn CrusherCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    Carve carve(work);
    CrusherHandle* h = TakeHandle<CrusherHandle>(carve, size, CrusherWorkSize(config));
    if (h == nullptr)
        return nullptr;
    h->channels = config->num_output_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    h->state = carve.Take<CrusherChannel>(h->channels, 4);
    std::memset(static_cast<void*>(h->state), 0, sizeof(CrusherChannel) * h->channels);
    const float defaults[6] = {3.0F, 8.0F, 8.0F, 0.71F, 0.71F, 1.0F};
    std::copy(std::begin(defaults), std::end(defaults), h->params);
    CrusherApply(h);
    return h;
}

void CrusherReset(KfxHn handle)
{
    CrusherHandle& h = *Crusher(handle);
    std::memset(static_cast<void*>(h.state), 0, sizeof(CrusherChannel) * h.channels);
}

void CrusherProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                    std::int32_t* result)
{
    const CrusherHandle& h = *Crusher(handle);
    if (silent != 0) {
        *result = 1;
        return;
    }
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        CrusherChannel& s = h.state[c];
        for (std::uint32_t i = 0; i < n; ++i) {
            const float x = in[c][i];
            s.sum += Clamp(x * h.drive, -h.clip, h.clip);
            if (++s.count >= h.factor) {
                // Halves round away from zero.
                s.held = std::round(s.sum / float(h.factor) * h.step) / h.step;
                s.sum = 0.0F;
                s.count = 0;
            }
            out[c][i] = (x * h.dry + s.held * h.wet) * h.gain;
        }
    }
    *result = 0;
}

void Nothing(KfxHn) {}

const KfxInterface kDistortion = {DistortionName,
                                  DistortionWorkSize,
                                  DistortionCreate,
                                  Nothing,
                                  Nothing,
                                  DistortionProcess,
                                  StoreParameter<DistortionHandle, 4>,
                                  StoredParameter<DistortionHandle, 4>,
                                  DistortionApply,
                                  EqualChannels<DistortionHandle, &DistortionHandle::channels>};

const KfxInterface kCrusher = {CrusherName,
                               CrusherWorkSize,
                               CrusherCreate,
                               Nothing,
                               CrusherReset,
                               CrusherProcess,
                               StoreParameter<CrusherHandle, 6>,
                               StoredParameter<CrusherHandle, 6>,
                               CrusherApply,
                               EqualChannels<CrusherHandle, &CrusherHandle::channels>};

} // namespace QivKfxDistortionImpl

const KfxInterface* qivkfx_GetDistortionInterface() { return &QivKfxDistortionImpl::kDistortion; }
const KfxInterface* qivkfx_GetBitCrusherInterface() { return &QivKfxDistortionImpl::kCrusher; }
