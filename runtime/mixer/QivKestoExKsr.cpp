#include "runtime/mixer/QivKestoExKsr.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/output/QivLorvAmbisonicsBinauralizer.h"
#include "runtime/output/QivLorvChannelBinauralizer.h"
#include "runtime/output/QivLorvPluginBinauralizer.h"
#include "runtime/mixer/QivLorvSpatial.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint8_t kLogCategory = 4;
constexpr std::uint32_t kFinalizeLineCategory = 8;

QivKestoExKsrConfig g_last;
bool g_hasLast = false;
std::atomic<std::int32_t> g_binauralizer{0};

// A rack whose output is the spatial voice.
bool SpatialRackExists()
{
    const std::int32_t ids = qivKestoKsr_GetTableSize();
    for (std::int32_t id = 0; id < ids; ++id) {
        const QivKsrRack* rack = qivKestoKsr_GetRack(id);
        if (rack != nullptr && rack->outputKind == 16)
            return true;
    }
    return false;
}

void UpdateSettings(void*, std::int32_t) { qivKestoExKsr_UpdateDspBusSettings(); }

std::atomic<const QivKestoExKsrLibraryTable*> g_library{nullptr};

const QivKestoExKsrLibraryTable* KsrLibrary() { return g_library.load(std::memory_order_acquire); }

const QivKestoExKcfInitRecord* KcfSizes()
{
    const QivKestoExKsrLibraryTable* library = KsrLibrary();
    return library != nullptr ? library->kcfSizes() : nullptr;
}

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
    const QivKestoExKcfInitRecord* sizes = KcfSizes();
    if (sizes != nullptr) {
        if (sizes->numBuses > copy.num_buses)
            copy.num_buses = sizes->numBuses;
        std::uint32_t binauralizer = 0;
        if (KsrLibrary()->binauralizerType(&binauralizer) != 0 && (binauralizer == 1 || binauralizer == 2))
            copy.sound_renderer_type = 4;
    }
    if (adjusted != nullptr)
        *adjusted = copy;
    return qivKestoKsr_CalculateWorkSize(&copy);
}

void qivKestoExKsr_Initialize(const QivKestoExKsrConfig* config, void* work, std::int32_t workSize)
{
    const QivKestoExKsrConfig defaults;
    QivKestoExKsrConfig copy = config != nullptr ? *config : defaults;
    QivKestoLogRecord(kLogCategory)
        .Pointer("QivKestoExKsrConfig", config)
        .Pointer("work", work)
        .Int("work_size", workSize)
        .Float("server_frequency", copy.server_frequency)
        .Int("num_buses", copy.num_buses)
        .Int("output_channels", copy.output_channels)
        .Int("SpeakerMapping", copy.speaker_mapping)
        .Int("output_sampling_rate", copy.output_sampling_rate)
        .Int("SoundRendererTyoe", copy.sound_renderer_type)
        .Pointer("context", copy.context)
        .Int("max_racks", copy.max_racks)
        .Int("AmbisonicsOrderType", copy.ambisonics_order_type)
        .Write("ExKsr_Initialize");
    // The running library has installed its table.
    const QivKestoExKsrLibraryTable* library = KsrLibrary();
    if (qivKestoEx_IsInitialized() == 0 || library == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010061023", -6);
        return;
    }
    // Whole hertz are compared; a value that is no number never matches.
    if (!std::isfinite(copy.server_frequency) || static_cast<std::int64_t>(copy.server_frequency) !=
                                                     static_cast<std::int64_t>(library->serverFrequency())) {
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
    if (!qivKestoKsr_IsInitialized())
        return;
    g_last = copy;
    g_hasLast = true;
    // The spatial voices' library starts with the renderer and forgets the
    // switch when it stops; a restart keeps what the application chose.
    qivLorvSpatial_SetBinauralMode(g_binauralizer.load());
    // The high-level server step moves the settings' snapshots and TAVENs.
    library->setSettingsStep(UpdateSettings);
}

void qivKestoExKsr_Finalize()
{
    qivKestoLog_Print(kFinalizeLineCategory, "%s, %lld, %lld, %s", "#QIVKESTO",
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), "ExKsr_Finalize");
    QivKestoLogRecord(kLogCategory).Write("ExKsr_Finalize");
    // Every id of the table, the reserved racks too.
    const std::int32_t ids = qivKestoKsr_GetTableSize();
    for (std::int32_t id = 0; id < ids; ++id) {
        qivKestoExKsrRack_DetachDspBusSetting(id);
        if (QivKsrRack* rack = qivKestoKsr_GetRack(id))
            qivKsrRack_StopOutput(rack);
    }
    const QivKestoExKsrLibraryTable* library = KsrLibrary();
    if (qivKestoKsr_IsInitialized() && library != nullptr)
        library->setSettingsStep(nullptr);
    qivKestoKsr_Finalize();
}

const QivKestoExKsrConfig* qivKestoExKsr_GetLastConfig() { return g_hasLast ? &g_last : nullptr; }

void qivKestoExKsr_SetLibraryTable(const QivKestoExKsrLibraryTable* table)
{
    g_library.store(table, std::memory_order_release);
}

void qivKestoExKsr_ResolvePlayerBusSends()
{
    if (const QivKestoExKsrLibraryTable* library = KsrLibrary())
        library->resolvePlayerBusSends();
}

void qivKestoExKsr_FollowKcf()
{
    qivKestoExKcf_SetMixerUnregistering(qivKestoExKsr_OnKcfUnregistering);
    qivKestoExKcb_SetLoadedHook(qivKestoExKsrRack_ForgetMissingBusWarningsOf);
}

void qivKestoExKsr_EnableBinauralizer(std::int32_t on)
{
    QivKestoLogRecord(kLogCategory).Int("sw", on).Write("ExKsr_EnableBinauralizer");
    if (on != 0 && !SpatialRackExists())
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024011700:Spatial KSR Rack has not been created. ");
    if (on != 0 && qivKesto_GetBinauralizerSetting() == 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2024011800:Invalid Binauralizer Setting. Binaural processing is silent. ");
    g_binauralizer.store(on);
    qivLorvSpatial_SetBinauralMode(on);
}

std::int32_t qivKestoExKsr_IsBinauralizerEnabled() { return g_binauralizer.load(); }

void qivKestoExKsr_OnKcfRegistered()
{
    const QivKestoExKcfInitRecord* sizes = KcfSizes();
    QivKsrBusMixer* rack0 = qivKestoExKsrRack_GetHandle(0);
    if (!g_hasLast || sizes == nullptr || rack0 == nullptr || sizes->numBuses <= rack0->numBuses)
        return;
    // The last accepted configuration with the KCF's buses, in memory of the
    // allocator.
    QivKestoExKsrConfig again = g_last;
    again.num_buses = std::min(sizes->numBuses, QIVKSR_MAX_BUSES);
    qivKestoExKsr_Finalize();
    qivKestoExKsr_Initialize(&again, nullptr, 0);
}

void qivKestoExKsr_OnKcfUnregistering()
{
    qivKestoKsr_DestroyKcfLinkedRacks();
    qivKestoExKsrRack_DetachAllDspBusSettings();
    qivKestoExOutputPort_ClearGlobal();
}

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
    // Its binauralizer renders for both binauralizers, its object renderer
    // is the spatial voice's type 1; null takes the built-in ones again.
    qivLorvSpatial_RegisterSpatializer(1, qivLorvPluginBinauralizer_AdaptObject(spatializer), nullptr);
    const KfxInterface* effect = qivLorvPluginBinauralizer_AdaptChannel(binauralizer);
    qivLorvChannelBinauralizer_SetEffect(effect);
    qivLorvAmbisonicsBinauralizer_SetEffect(effect);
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
