#pragma once

#include <cstdint>

// The effect library's interface: every effect is one record of ten
// operations over an opaque handle that lives in a work area the caller
// sizes with the effect's own work-size operation. Effects allocate nothing,
// take no locks and report nothing for an unusable record (work size -1,
// create null); they are registered by name ("QIVTONE/" and the effect's
// name) in the renderer's registry.

// The creation record; the effect copies what it keeps.
struct KfxConfig {
    std::uint32_t num_input_channels = 0;
    std::uint32_t num_output_channels = 0;
    std::uint32_t sampling_rate = 0;
    std::uint32_t max_samples_per_process = 0;
    std::uint32_t num_config_values = 0;
    const float* config_values = nullptr;
    const char* name = nullptr;
    std::uint32_t channel_layout = 0; // the bus's speaker mask
};
static_assert(sizeof(KfxConfig) == 48);

using KfxHn = void*;

struct KfxInterface {
    const char* (*GetName)();
    std::int32_t (*CalculateWorkSize)(const KfxConfig* config);
    KfxHn (*Create)(const KfxConfig* config, void* work, std::int32_t workSize);
    void (*Destroy)(KfxHn handle);
    void (*Reset)(KfxHn handle);
    // `result` becomes 1 when the effect wrote nothing (the caller clears the
    // outputs), 0 when it wrote the outputs.
    void (*Process)(KfxHn handle, const float* const* in, float* const* out, std::uint32_t numSamples,
                    std::int32_t inputIsSilent, std::int32_t* result);
    // Stored without effect until ApplyParameters; an index at or beyond the
    // count is ignored (and reads as 0).
    void (*SetParameter)(KfxHn handle, std::uint32_t index, float value);
    float (*GetParameter)(KfxHn handle, std::uint32_t index);
    void (*ApplyParameters)(KfxHn handle);
    void (*GetChannels)(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs);
};

inline constexpr std::uint32_t KFX_INTERFACE_VERSION = 2;

// What the registry accepts: the version (2 for effects) and the table.
struct KfxInterfaceWithVersion {
    std::uint32_t version;
    const KfxInterface* interface;
};

// The library's version banner, recorded when the built-in interfaces are
// registered; null before that.
const char* qivkfx_GetVersionBanner();
void qivkfx_RecordVersionBanner();

// The number of parameters a built-in effect created from `config` keeps
// (its valid indices are 0 to that number - 1); -1 for an interface that is
// not built in and for the bridges, whose parameters are the hosted
// plug-in's.
std::int32_t qivkfx_GetParameterCount(const KfxInterface* ops, const KfxConfig* config);

// The built-in effects of this library, by name; null for a name it does
// not have.
const KfxInterface* qivkfx_GetBiquadInterface();
const KfxInterface* qivkfx_GetBandpassInterface();
const KfxInterface* qivkfx_Get3BandsEqInterface();
const KfxInterface* qivkfx_Get32BandsEqInterface();
const KfxInterface* qivkfx_GetChannelSplitEqInterface();
const KfxInterface* qivkfx_GetReverbInterface();
const KfxInterface* qivkfx_GetI3dl2ReverbInterface();
const KfxInterface* qivkfx_GetI3dl2Reverb2Interface();
const KfxInterface* qivkfx_GetDelayInterface();
const KfxInterface* qivkfx_GetEchoInterface();
const KfxInterface* qivkfx_GetMultiTapDelayInterface();
const KfxInterface* qivkfx_GetMultiTapDelay2Interface();
const KfxInterface* qivkfx_GetChorusInterface();
const KfxInterface* qivkfx_GetFlangerInterface();
const KfxInterface* qivkfx_GetPhaserInterface();
const KfxInterface* qivkfx_GetPitchShifterInterface();
const KfxInterface* qivkfx_GetDistortionInterface();
const KfxInterface* qivkfx_GetBitCrusherInterface();
const KfxInterface* qivkfx_GetCompressorInterface();
const KfxInterface* qivkfx_GetLimiterInterface();
const KfxInterface* qivkfx_GetAmplitudeAnalyzerInterface();
const KfxInterface* qivkfx_GetMatrixInterface();
const KfxInterface* qivkfx_GetMatrix16Interface();
const KfxInterface* qivkfx_GetMidSideInterface();
const KfxInterface* qivkfx_GetSurrounderInterface();
const KfxInterface* qivkfx_GetSurrounderWithEqualizerInterface();
const KfxInterface* qivkfx_GetHeadphoneVirtualSurroundInterface();
const KfxInterface* qivkfx_GetBusBufferPoolInterface();
const KfxInterface* qivkfx_GetIrReverbInterface();
// The bridges record their banners when their interfaces are fetched.
const KfxInterface* qivkfx_GetVst2BridgeInterface();
const KfxInterface* qivkfx_GetVst3BridgeInterface();
const char* qivkfx_GetVst2BridgeBanner();
const char* qivkfx_GetVst3BridgeBanner();
