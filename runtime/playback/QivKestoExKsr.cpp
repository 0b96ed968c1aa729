#include "runtime/playback/QivKestoExKsr.h"

#include "runtime/base/QivErr.h"
#include "runtime/playback/QivKestoEx.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/voice/QivKestoCore.h"

#include <atomic>
#include <cstring>

#include <cmath>

namespace {

QivKestoExKsrConfig g_last;
bool g_hasLast = false;

std::atomic<const QivKestoBinauralObjectInterface*> g_soundxrSpatializer{nullptr};
std::atomic<const QivKestoBinauralChannelInterface*> g_soundxrBinauralizer{nullptr};
std::atomic<bool> g_soundxrRegistered{false};

bool NameIs(const char* (*name)(), const char* expected)
{
    const char* actual = name != nullptr ? name() : nullptr;
    return actual != nullptr && std::strcmp(actual, expected) == 0;
}

} // namespace

std::int32_t qivKestoExKsr_CalculateWorkSize(const QivKestoExKsrConfig* config, QivKestoExKsrConfig* adjusted)
{
    if (config == nullptr)
        return qivKestoKsr_CalculateWorkSize(nullptr);
    QivKestoExKsrConfig copy = *config;
    const QivKestoExKcfInitRecord* sizes = qivKestoEx_GetWorkSizeConfig();
    if (sizes != nullptr) {
        if (sizes->numBuses > copy.num_buses)
            copy.num_buses = sizes->numBuses;
        std::uint32_t binauralizer = 0;
        if (qivKestoEx_GetBinauralizerType(&binauralizer) != 0 && (binauralizer == 1 || binauralizer == 2))
            copy.sound_renderer_type = 4;
    }
    if (adjusted != nullptr)
        *adjusted = copy;
    return qivKestoKsr_CalculateWorkSize(&copy);
}

void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize)
{
    if (qivKestoEx_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010061023", -6);
        return;
    }
    const QivKestoExKsrConfig defaults;
    QivKestoExKsrConfig copy = config != nullptr ? *config : defaults;
    // Whole hertz are compared; a value that is no number never matches.
    if (!std::isfinite(copy.server_frequency) || static_cast<std::int64_t>(copy.server_frequency) !=
                                                     static_cast<std::int64_t>(qivKestoEx_GetServerFrequency())) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010061030:Invalid KSR server frequency. Set same frequency as KestoEx library's.");
        return;
    }
    const std::int32_t limit = copy.ambisonics_order_type == 0 ? 127 : 126;
    if (copy.max_racks > limit) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015091030:The max_racks of QivKestoExKsrConfig must be %d or less.",
                       limit);
        return;
    }
    qivKestoKsr_Initialize(&copy, work, workSize);
    g_last = copy;
    g_hasLast = true;
}

void qivKestoExKsr_Finalize() { qivKestoKsr_Finalize(); }

const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig() { return g_hasLast ? &g_last : nullptr; }

std::int32_t qivKestoExKsr_RegisterSoundxRPluginInterface(const QivKestoSoundxrPluginInterface* record)
{
    if (qivKesto_IsInitialized() != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024101101:The qivKestoExKsr_RegisterSoundxRPluginInterface function "
                                             "must be called before library initialization.");
        return 0;
    }
    const auto* spatializer =
        record != nullptr ? static_cast<const QivKestoBinauralObjectInterface*>(record->objectRenderer.table) : nullptr;
    const auto* binauralizer = record != nullptr ? static_cast<const QivKestoBinauralChannelInterface*>(
                                                      record->channelBinauralizer.table)
                                                : nullptr;
    g_soundxrSpatializer.store(spatializer);
    g_soundxrBinauralizer.store(binauralizer);
    g_soundxrRegistered.store((spatializer != nullptr && NameIs(spatializer->name, "QIVTONE/SoundxR")) ||
                              (binauralizer != nullptr && NameIs(binauralizer->name, "SoundxR/ChannelBinauralizer")));
    return 1;
}

bool qivKestoExKsr_IsSoundxRRegistered() { return g_soundxrRegistered.load(); }

const QivKestoBinauralObjectInterface* qivKestoExKsr_GetSoundxRSpatializer() { return g_soundxrSpatializer.load(); }

const QivKestoBinauralChannelInterface* qivKestoExKsr_GetSoundxRBinauralizer()
{
    return g_soundxrBinauralizer.load();
}
