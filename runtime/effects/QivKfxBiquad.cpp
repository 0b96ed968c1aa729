#include "runtime/effects/QivKfxInterface.h"

#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/effects/QivKfxEffectSupport.h"

#include <cmath>

// "QIVTONE/Biquad" (one section of a chosen type) and "QIVTONE/Bandpass"
// (a band between two edges): one implementation, one section per channel.

namespace QivKfxSection {

using namespace QivKfx;

constexpr std::uint32_t kMaxChannels = 16;
constexpr float kDecayed = 1.0f / 32768.0f;
constexpr std::int32_t kBiquadWorkSize = 448;
constexpr std::int32_t kBandpassWorkSize = 440;

enum class Kind : std::uint8_t { Biquad, Bandpass };

struct SectionHandle {
    QivKfxBiquadState states[kMaxChannels];
    QivKfxIirMatrix matrix;
    float params[4];
    std::uint32_t channels;
    float rate;
    Kind kind;
    std::uint8_t cleared;
    // A Biquad whose parameters nothing set passes its input: its defaults
    // would be a 10 Hz low-pass.
    std::uint8_t configured;
};
static_assert(alignof(SectionHandle) == 16);
static_assert(sizeof(SectionHandle) + 15 <= kBandpassWorkSize);

std::uint32_t ParameterCount(Kind kind) { return kind == Kind::Biquad ? 4U : 2U; }

SectionHandle* Handle(KfxHn h) { return static_cast<SectionHandle*>(h); }

void PassThrough(float* den, float* num)
{
    den[0] = 1.0f;
    den[1] = den[2] = 0.0f;
    num[0] = 1.0f;
    num[1] = num[2] = 0.0f;
}

// The coefficients of the recurrence, from the block form's first lane.
QivKfxBiquadCoefs CoefsOf(const QivKfxIirMatrix& m)
{
    return {-m.v[7][0], -m.v[6][0], m.v[3][0], m.v[5][0], m.v[4][0]};
}

bool DesignBiquad(const SectionHandle& h, float* den, float* num)
{
    const int type = static_cast<int>(h.params[0]);
    const float freq = h.params[1];
    const float q = Clamp(h.params[2], 0.0f, 10.0f);
    const float gain = h.params[3];
    switch (type) {
    case 0: qivkfx_iir_filter_calc_lowpass(h.rate, freq, q, den, num); return true;
    case 1: qivkfx_iir_filter_calc_highpass(h.rate, freq, q, den, num); return true;
    case 2: qivkfx_iir_filter_calc_notch(h.rate, freq, q, den, num); return true;
    case 3: qivkfx_iir_filter_calc_lowshelf(h.rate, freq, q, gain, den, num); return true;
    case 4: qivkfx_iir_filter_calc_highshelf(h.rate, freq, q, gain, den, num); return true;
    case 5: qivkfx_iir_filter_calc_peaking(h.rate, freq, q, gain, den, num); return true;
    case 6: qivkfx_iir_filter_calc_bandpass(h.rate, freq, q, den, num); return true;
    default: return false; // the previous coefficients stay in force
    }
}

void DesignBandpass(const SectionHandle& h, float* den, float* num)
{
    // A band narrower than 1 Hz passes the signal; the shared design would
    // give silence for it.
    const float lower = std::max(h.params[0], 10.0f);
    const float upper = std::min(h.params[1], h.rate * 0.5f - 100.0f);
    if (lower > upper - 1.0f)
        PassThrough(den, num);
    else
        qivkfx_iir_filter_calc_bandpass_edges(h.rate, h.params[0], h.params[1], den, num);
}

void Apply(KfxHn handle)
{
    SectionHandle& h = *Handle(handle);
    float den[3];
    float num[3];
    if (h.kind == Kind::Bandpass) {
        DesignBandpass(h, den, num);
    } else if (h.configured == 0) {
        PassThrough(den, num);
    } else if (!DesignBiquad(h, den, num)) {
        return;
    }
    qivkfx_iir_filter_calc_matrix(&h.matrix, den, num);
}

template <Kind K>
const char* Name()
{
    return K == Kind::Biquad ? "QIVTONE/Biquad" : "QIVTONE/Bandpass";
}

template <Kind K>
std::int32_t WorkSize(const KfxConfig* config)
{
    if (!Usable(config) || config->num_input_channels > kMaxChannels)
        return -1;
    return K == Kind::Biquad ? kBiquadWorkSize : kBandpassWorkSize;
}

template <Kind K>
KfxHn Create(const KfxConfig* config, void* work, std::int32_t workSize)
{
    if (work == nullptr || WorkSize<K>(config) < 0 || workSize < WorkSize<K>(config))
        return nullptr;
    Carve carve(work);
    auto* h = carve.Take<SectionHandle>();
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->kind = K;
    h->channels = config->num_input_channels;
    h->rate = static_cast<float>(config->sampling_rate);
    if (K == Kind::Biquad) {
        h->params[2] = 1.0f;
    } else {
        h->params[1] = 24000.0f;
    }
    h->cleared = 1;
    Apply(h);
    return h;
}

void Destroy(KfxHn) {}

void Reset(KfxHn handle)
{
    SectionHandle& h = *Handle(handle);
    std::memset(h.states, 0, sizeof h.states);
    h.cleared = 1;
}

void Process(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
             std::int32_t* result)
{
    SectionHandle& h = *Handle(handle);
    if (silent != 0) {
        *result = 1;
        bool ringing = false;
        for (std::uint32_t c = 0; c < h.channels && !ringing; ++c) {
            const QivKfxBiquadState& s = h.states[c];
            ringing = std::fabs(s.x1) > kDecayed || std::fabs(s.x2) > kDecayed || std::fabs(s.y1) > kDecayed ||
                      std::fabs(s.y2) > kDecayed;
        }
        if (!ringing) {
            h.cleared = 1;
            return;
        }
    } else if (h.cleared != 0) {
        std::memset(h.states, 0, sizeof h.states);
        h.cleared = 0;
    }
    *result = 0;
    // The block kernel takes whole steps of eight from aligned buffers; the
    // rest goes through the recurrence.
    bool aligned = true;
    for (std::uint32_t c = 0; c < h.channels; ++c)
        aligned = aligned && reinterpret_cast<std::uintptr_t>(in[c]) % 16 == 0 &&
                  reinterpret_cast<std::uintptr_t>(out[c]) % 16 == 0;
    const std::uint32_t blocked = aligned ? n & ~7U : 0;
    if (blocked > 0)
        qivkfx_iir_filter_process(&h.matrix, h.states, h.channels, blocked, in, out);
    if (blocked < n) {
        const float* restIn[kMaxChannels];
        float* restOut[kMaxChannels];
        for (std::uint32_t c = 0; c < h.channels; ++c) {
            restIn[c] = in[c] + blocked;
            restOut[c] = out[c] + blocked;
        }
        const QivKfxBiquadCoefs coefs = CoefsOf(h.matrix);
        qivkfx_biquad_process(&coefs, h.states, h.channels, n - blocked, restIn, restOut);
    }
    for (std::uint32_t c = 0; c < h.channels; ++c) {
        QivKfxBiquadState& s = h.states[c];
        if (std::fabs(s.y1) < 1e-24f)
            s.y1 = 0.0f;
        if (std::fabs(s.y2) < 1e-24f)
            s.y2 = 0.0f;
    }
}

void SetParameter(KfxHn handle, std::uint32_t index, float value)
{
    SectionHandle& h = *Handle(handle);
    if (index >= ParameterCount(h.kind))
        return;
    h.params[index] = value;
    h.configured = 1;
}

float GetParameter(KfxHn handle, std::uint32_t index)
{
    const SectionHandle& h = *Handle(handle);
    return index < ParameterCount(h.kind) ? h.params[index] : 0.0f;
}

void GetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const SectionHandle& h = *Handle(handle);
    *inputs = static_cast<std::int32_t>(h.channels);
    *outputs = static_cast<std::int32_t>(h.channels);
}

template <Kind K>
const KfxInterface kInterface = {Name<K>, WorkSize<K>, Create<K>, Destroy, Reset, Process, SetParameter,
                                 GetParameter, Apply, GetChannels};

} // namespace QivKfxSection

const KfxInterface* qivkfx_GetBiquadInterface() { return &QivKfxSection::kInterface<QivKfxSection::Kind::Biquad>; }

const KfxInterface* qivkfx_GetBandpassInterface()
{
    return &QivKfxSection::kInterface<QivKfxSection::Kind::Bandpass>;
}
