#include "runtime/mixer/QivKsrVoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

QivKsrVoiceFilter* Place(void* work, float rate, std::int32_t kind, std::int32_t numParameters)
{
    if (work == nullptr)
        return nullptr;
    const auto address = (reinterpret_cast<std::uintptr_t>(work) + 15) & ~std::uintptr_t{15};
    auto* f = new (reinterpret_cast<void*>(address)) QivKsrVoiceFilter{};
    f->kind = kind;
    f->numParameters = numParameters;
    f->parameters = f->values;
    f->rate = rate;
    return f;
}

void Store(QivKsrVoiceFilter* f, const float* den, const float* num)
{
    qivkfx_biquad_normalize(&f->coefs, den, num);
    qivkfx_iir_filter_calc_matrix(&f->matrix, den, num);
}

bool Aligned(const float* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

} // namespace

QivKsrVoiceBiquad* qivKsrVoiceBiquad_Create(float rate, void* work)
{
    QivKsrVoiceFilter* f = Place(work, rate, QIVKSR_VOICE_FILTER_BIQUAD, QIVKSR_BIQUAD_PARAMETERS);
    if (f == nullptr)
        return nullptr;
    f->values[0] = 0.0F;
    f->values[1] = rate * 0.25F;
    f->values[2] = 1.0F;
    f->values[3] = 1.0F;
    qivKsrVoiceBiquad_Update(f);
    return f;
}

QivKsrVoiceBandPass* qivKsrVoiceBandPass_Create(float rate, void* work)
{
    QivKsrVoiceFilter* f = Place(work, rate, QIVKSR_VOICE_FILTER_BANDPASS, QIVKSR_BANDPASS_PARAMETERS);
    if (f == nullptr)
        return nullptr;
    f->values[0] = 0.0F;
    f->values[1] = 0.0F;
    f->values[2] = rate * 0.5F;
    qivKsrVoiceBandPass_Update(f);
    return f;
}

void qivKsrVoiceBiquad_Update(QivKsrVoiceBiquad* f)
{
    const auto type = std::int32_t(std::floor(f->parameters[0] + 0.5F));
    const float frequency = f->parameters[1];
    const float q = std::clamp(f->parameters[2], 0.0F, 10.0F);
    const float gain = std::clamp(f->parameters[3], 0.0F, 5.0F);
    float den[3] = {1.0F, 0.0F, 0.0F};
    float num[3] = {1.0F, 0.0F, 0.0F};
    switch (type) {
    case 0: qivkfx_iir_filter_calc_lowpass(f->rate, frequency, q, den, num); break;
    case 1: qivkfx_iir_filter_calc_highpass(f->rate, frequency, q, den, num); break;
    case 2: qivkfx_iir_filter_calc_notch(f->rate, frequency, q, den, num); break;
    case 3: qivkfx_iir_filter_calc_lowshelf(f->rate, frequency, q, gain, den, num); break;
    case 4: qivkfx_iir_filter_calc_highshelf(f->rate, frequency, q, gain, den, num); break;
    case 5: qivkfx_iir_filter_calc_peaking(f->rate, frequency, q, gain, den, num); break;
    default: return;
    }
    Store(f, den, num);
}

void qivKsrVoiceBandPass_Update(QivKsrVoiceBandPass* f)
{
    const float low = std::max(f->parameters[1], 10.0F);
    const float high = std::min(f->parameters[2], f->rate * 0.5F - 100.0F);
    float den[3] = {1.0F, 0.0F, 0.0F};
    float num[3] = {1.0F, 0.0F, 0.0F};
    // A band too narrow to design passes the voice unchanged rather than
    // muting it.
    if (!(low > high - 1.0F)) {
        qivkfx_iir_filter_calc_bandpass_edges(f->rate, low, high, den, num);
        if (den[0] == 0.0F)
            den[0] = 1.0F;
    }
    Store(f, den, num);
}

void qivKsrVoiceFilter_Update(QivKsrVoiceFilter* f)
{
    if (f->kind == QIVKSR_VOICE_FILTER_BANDPASS)
        qivKsrVoiceBandPass_Update(f);
    else
        qivKsrVoiceBiquad_Update(f);
}

void qivKsrVoiceFilter_Clear(QivKsrVoiceFilter* f)
{
    std::memset(static_cast<void*>(f), 0, sizeof(QivKsrVoiceFilter));
    f->parameters = f->values;
}

void qivKsrVoiceFilter_ClearHistory(QivKsrVoiceFilter* f)
{
    f->channelsInUse = 0;
    f->tail = 0;
    std::memset(static_cast<void*>(f->states), 0, sizeof(f->states));
}

void qivKsrVoiceFilter_SetRate(QivKsrVoiceFilter* f, float rate) { f->rate = rate; }

void qivKsrVoiceFilter_SetParameter(QivKsrVoiceFilter* f, std::int32_t index, float value)
{
    if (index >= 0 && index < f->numParameters)
        f->parameters[index] = value;
}

void qivKsrVoiceFilter_Process(QivKsrVoiceFilter* f, std::int32_t channels, std::int32_t produced,
                               float* const* buffers, std::int32_t block, std::int32_t* channelsOut,
                               std::int32_t* samplesOut)
{
    if (produced <= 0 && f->tail == 0) {
        f->channelsInUse = 0;
        *channelsOut = 0;
        *samplesOut = 0;
        return;
    }
    channels = std::clamp(channels, 0, QIVKSR_VOICE_FILTER_MAX_CHANNELS);
    f->channelsInUse = std::max(f->channelsInUse, channels);
    if (produced < block) {
        for (std::int32_t c = 0; c < f->channelsInUse; ++c)
            std::fill(buffers[c] + produced, buffers[c] + block, 0.0F);
        const std::int32_t padded = block - produced;
        f->tail = padded < f->tail ? f->tail - padded : 0;
        produced = block;
    } else {
        f->tail = QIVKSR_VOICE_FILTER_TAIL;
        f->channelsInUse = channels;
    }
    const auto n = std::uint32_t(produced);
    bool blockForm = n % 8 == 0;
    for (std::int32_t c = 0; c < f->channelsInUse && blockForm; ++c)
        blockForm = Aligned(buffers[c]);
    // The block kernel needs aligned buffers and whole steps of eight; a
    // pulled block of another length takes the plain recurrence.
    if (blockForm)
        qivkfx_iir_filter_process(&f->matrix, f->states, std::uint32_t(f->channelsInUse), n, buffers, buffers);
    else
        qivkfx_biquad_process(&f->coefs, f->states, std::uint32_t(f->channelsInUse), n, buffers, buffers);
    *channelsOut = f->channelsInUse;
    *samplesOut = produced;
}
