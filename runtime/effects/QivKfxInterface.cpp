#include "runtime/effects/QivKfxInterface.h"

#include "runtime/effects/QivKfxEffectSupport.h"

#include <atomic>

namespace {

// The build's date and time in the form "Aug  1 2025 18:55:52".
constexpr char kBanner[] = "\nQIV Audio Effect/PCx64 Ver.1.2.56 Build:" __DATE__ " " __TIME__ "\n";

std::atomic<const char*> g_banner{nullptr};

} // namespace

const char* qivkfx_GetVersionBanner() { return g_banner.load(); }

void qivkfx_RecordVersionBanner() { g_banner.store(kBanner); }

std::int32_t qivkfx_GetParameterCount(const KfxInterface* ops, const KfxConfig* config)
{
    if (ops == nullptr || config == nullptr)
        return -1;
    struct Fixed {
        const KfxInterface* (*get)();
        std::int32_t count;
    };
    // The counts that do not depend on the creation values.
    static const Fixed kFixed[] = {
        {qivkfx_GetBiquadInterface, 4},
        {qivkfx_GetBandpassInterface, 2},
        {qivkfx_GetDelayInterface, 1},
        {qivkfx_GetEchoInterface, 2},
        {qivkfx_GetMultiTapDelayInterface, 20},
        {qivkfx_GetMultiTapDelay2Interface, 20},
        {qivkfx_GetChorusInterface, 8},
        {qivkfx_GetFlangerInterface, 6},
        {qivkfx_GetPhaserInterface, 6},
        {qivkfx_GetReverbInterface, 5},
        {qivkfx_GetI3dl2ReverbInterface, 17},
        {qivkfx_GetI3dl2Reverb2Interface, 17},
        {qivkfx_GetPitchShifterInterface, 4},
        {qivkfx_GetDistortionInterface, 4},
        {qivkfx_GetBitCrusherInterface, 6},
        {qivkfx_GetCompressorInterface, 9},
        {qivkfx_GetLimiterInterface, 6},
        {qivkfx_GetAmplitudeAnalyzerInterface, 1},
        {qivkfx_GetMidSideInterface, 3},
        {qivkfx_GetSurrounderInterface, 3},
        {qivkfx_GetSurrounderWithEqualizerInterface, 28},
        {qivkfx_GetHeadphoneVirtualSurroundInterface, 2},
        {qivkfx_GetBusBufferPoolInterface, 0},
        {qivkfx_GetIrReverbInterface, 13},
    };
    for (const Fixed& fixed : kFixed)
        if (fixed.get() == ops)
            return fixed.count;
    if (ops == qivkfx_GetMatrixInterface() || ops == qivkfx_GetMatrix16Interface())
        return std::int32_t(QivKfx::MatrixParameterCount(*config));
    if (ops == qivkfx_Get3BandsEqInterface() || ops == qivkfx_Get32BandsEqInterface())
        return std::int32_t(QivKfx::BandEqParameterCount(*config, false));
    if (ops == qivkfx_GetChannelSplitEqInterface())
        return std::int32_t(QivKfx::BandEqParameterCount(*config, true));
    return -1;
}
