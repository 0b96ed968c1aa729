#include "runtime/output/QivLorvBinauralEffect.h"

#include "runtime/dsp/QivLorvSpatializerInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::int32_t kMaxInputs = 16;
constexpr std::int32_t kChunk = 256;
const float kZeros[kChunk] = {};

KfxConfig EffectConfig(std::int32_t inputs, std::int32_t layout)
{
    KfxConfig config{};
    config.num_input_channels = std::uint32_t(inputs);
    config.num_output_channels = 2;
    config.sampling_rate = 48000;
    config.channel_layout = std::uint32_t(layout);
    return config;
}

} // namespace

const KfxInterface* qivLorvBinauralEffect_GetBuiltIn() { return qivkfx_GetHeadphoneVirtualSurroundInterface(); }

std::int32_t qivLorvBinauralEffect_CalculateWorkSize(const KfxInterface* effect, std::int32_t inputs,
                                                     std::int32_t layout)
{
    if (effect == nullptr || inputs <= 0 || inputs > kMaxInputs)
        return -1;
    const KfxConfig config = EffectConfig(inputs, layout);
    return effect->CalculateWorkSize(&config);
}

KfxHn qivLorvBinauralEffect_Create(const KfxInterface* effect, std::int32_t inputs, std::int32_t layout, void* work,
                                   std::int32_t size)
{
    if (effect == nullptr || inputs <= 0 || inputs > kMaxInputs)
        return nullptr;
    const KfxConfig config = EffectConfig(inputs, layout);
    return effect->Create(&config, work, size);
}

void qivLorvBinauralEffect_Process(const KfxInterface* effect, KfxHn handle, std::int32_t inputs,
                                   std::int32_t frames, const float* const* in, float* const* out)
{
    if (effect == nullptr || handle == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr)
        return;
    inputs = std::clamp(inputs, 0, kMaxInputs);
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(kChunk, frames - done);
        const float* chunk[kMaxInputs];
        for (std::int32_t c = 0; c < inputs; ++c)
            chunk[c] = in != nullptr && in[c] != nullptr ? in[c] + done : kZeros;
        float* ears[2] = {out[0] + done, out[1] + done};
        const bool silent = qivLorvSpatializer_IsSilent(chunk, inputs, n);
        std::int32_t result = 0;
        effect->Process(handle, chunk, ears, std::uint32_t(n), silent ? 1 : 0, &result);
        if (result == 1)
            for (float* ear : ears)
                std::memset(ear, 0, sizeof(float) * std::size_t(n));
        done += n;
    }
}

void qivLorvBinauralEffect_SetParameter(const KfxInterface* effect, KfxHn handle, std::int32_t code,
                                        const void* value)
{
    // Only the plug-in binauralizer takes the setting; the built-in effect
    // has no such parameter.
    if (effect == nullptr || handle == nullptr || value == nullptr || code != QIVLORV_SPATIALIZER_PARAM_BINAURALIZER)
        return;
    if (std::strcmp(effect->GetName(), "SoundxR/ChannelBinauralizer") != 0)
        return;
    std::int32_t setting = 0;
    std::memcpy(&setting, value, sizeof setting);
    if (setting == 0)
        return;
    effect->SetParameter(handle, 1, float(setting - 1));
    effect->ApplyParameters(handle);
}
