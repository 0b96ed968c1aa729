#include "runtime/voice/platform/QivKestoExPlatform.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoPcmBufferSet.h"
#include "runtime/output/QivLorvSasapiVoice.h"
#include "runtime/playback/core/QivKestoExXpaMx.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoDelegate.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <mutex>

namespace {

constexpr std::int32_t kSilentSlot = 5;
constexpr std::int32_t kApiFinalizeWASAPI = 531;
constexpr std::uint8_t kCategoryPlatform = 4;
constexpr std::uint8_t kCategoryPlatformStart = 13;
constexpr std::uint32_t kBinauralizerSoundxR = 2;

struct Platform {
    bool ksrInitialized = false;
    bool xpaMxInitialized = false;
    bool deviceOutputInitialized = false;
    bool pcmCoordinator = false;
    alignas(8) unsigned char pcmCoordinatorWork[QIVKESTO_PCM_BUFFER_COORDINATOR_WORK_SIZE] = {};
    void* allocated = nullptr;
    QivKestoExPlatformRecord record{};
    bool hasRecord = false;
};

Platform g_platform;
// Starts and stops from several application threads run one at a time.
std::mutex g_entry;

struct InitializeCall {
    const QivKestoPcConfig* config;
    void* work;
    std::int32_t workSize;
};

void RunInitialize(void* user)
{
    const auto* call = static_cast<const InitializeCall*>(user);
    qivKestoPc_Initialize(call->config, call->work, call->workSize);
}

void RunFinalize(void*) { qivKestoPc_Finalize(); }

void SelectOutputs(const QivKestoExConfig& config)
{
    if (config.enable_kesto_sound_disabled_mode == 1) {
        qivKestoOutput_SelectSilent();
    } else {
        // This system has no spatial sound service: the registration warns
        // and the platform output serves types 1 and 13 as well.
        qivKestoDeviceOutput_Initialize();
        g_platform.deviceOutputInitialized = true;
        qivLorvSasapi_RegisterPlatformOutput();
        // With the output pulling, players' PCM buffer sets share one
        // coordinator.
        if (config.thread_model == 4)
            g_platform.pcmCoordinator = qivKestoPcmBufferCoordinator_Create(
                g_platform.pcmCoordinatorWork, sizeof g_platform.pcmCoordinatorWork, nullptr, nullptr, nullptr);
    }
    qivKestoOutput_SetInterface(kSilentSlot, qivKestoOutput_GetSilentInterface());
}

void ReleaseOutputs()
{
    if (g_platform.pcmCoordinator) {
        qivKestoPcmBufferCoordinator_Destroy();
        g_platform.pcmCoordinator = false;
    }
    if (g_platform.deviceOutputInitialized) {
        qivKestoDeviceOutput_Finalize();
        g_platform.deviceOutputInitialized = false;
    }
}

// The KCF names the binauralizer its data were made for; a different one
// registered with the mixer would render wrongly, so binaural output goes
// silent instead.
void CheckBinauralizer()
{
    std::uint32_t type = 0;
    const bool named = qivKestoEx_GetBinauralizerType(&type) != 0;
    if (qivKestoExKsr_IsSoundxRRegistered()) {
        if (!named) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023011805:Use the latest KCF file with an binauralizer type. "
                                               "Binaural processing is silent. ");
            qivKestoEx_SetBinauralEnabled(0);
        } else if (type != kBinauralizerSoundxR) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2023011804:There is a mismatch between the binauralizer type in the KCF file and the "
                          "binauralizer type ('soundxR') in the ZEL Library. Binaural processing is silent. ");
            qivKestoEx_SetBinauralEnabled(0);
        }
    } else if (named && type == kBinauralizerSoundxR) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "E2023011806:The binauralizer type is 'soundxR' of KCF file. Use of QIV binauralizer. ");
    }
}

// The KSR and XPA-MX mixers and the registered KCF's settings, after the
// high-level library; false when the KSR mixer did not start.
bool StartMixers(const QivKestoPcConfig& config, void* work, std::int32_t workSize, std::int32_t high,
                 bool callerArea)
{
    std::int32_t ksrSize = 0;
    if (config.ksr_enabled != 0) {
        QivKestoExKsrConfig ksr;
        ksrSize = qivKestoExKsr_CalculateWorkSize(&config.ksr, &ksr);
        if (ksrSize < 0)
            return false;
        if (!callerArea && qivKesto_IsUserAllocatorRegistered() != 0)
            qivKestoExKsr_Initialize(&ksr, nullptr, 0);
        else
            qivKestoExKsr_Initialize(&ksr, static_cast<unsigned char*>(work) + high, ksrSize);
        if (!qivKestoKsr_IsInitialized())
            return false;
        g_platform.ksrInitialized = true;
    }
    if (config.xpa_mx_enabled != 0) {
        // Without a caller area the mixers take their memory from the
        // runtime allocator.
        if (!callerArea)
            qivKestoExXpaMx_Initialize(&config.xpa_mx, nullptr, 0);
        else
            qivKestoExXpaMx_Initialize(&config.xpa_mx, static_cast<unsigned char*>(work) + high + ksrSize,
                                       workSize - high - ksrSize);
        g_platform.xpaMxInitialized = qivKestoXpaMx_IsInitialized() != 0;
    }
    if (qivKestoEx_GetKcfInitConfig() != nullptr) {
        CheckBinauralizer();
        if (qivKestoExKcf_IsRegistered(0) != 0)
            qivKestoExKsr_OnKcfRegistered();
    }
    return true;
}

// The core of the start; false when it failed (the caller resets the
// initialisation method).
bool InitializeCore(const QivKestoPcConfig& config, void* work, std::int32_t workSize)
{
    const std::int32_t total = qivKestoPc_CalculateWorkSize(&config);
    QivKestoExConfig working;
    const std::int32_t high = total < 0 ? -1 : qivKestoEx_CalculateWorkSize(&config.kesto_ex, &working);
    if (total < 0 || high < 0)
        return false;
    const bool callerArea = work != nullptr || workSize != 0;
    void* block = work;
    if (callerArea) {
        if (work == nullptr || workSize < total) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012051401", -3);
            return false;
        }
    } else {
        block = qivKesto_Allocate(static_cast<std::uint64_t>(high));
        if (block == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012051401", -3);
            return false;
        }
    }
    if (qivKestoEx_Initialize(&config.kesto_ex, block, high) != 1) {
        if (!callerArea)
            qivKesto_Free(block);
        return false;
    }
    // The server thread (thread model 0) steps from here on: the racks, the
    // mixers and the KCF's settings are published inside the API lock that
    // its step holds while it reads them.
    qivKestoEx_EnterLock();
    const bool started = StartMixers(config, work, workSize, high, callerArea);
    qivKestoEx_LeaveLock();
    if (!started) {
        qivKestoEx_Finalize();
        if (!callerArea)
            qivKesto_Free(block);
        return false;
    }
    g_platform.allocated = callerArea ? nullptr : block;
    return true;
}

// The configuration's file-system and KCF-location records are given apart:
// the saved copy keeps them by value.
void WriteStartRecord(const QivKestoExConfig_WASAPI& config, const QivFsConfig* fsConfig,
                      const QivKestoExKcfLocation* kcfLocation, const void* work, std::int32_t workSize,
                      std::uint64_t threadId, std::uint64_t timeStamp)
{
    QivKestoLogRecord r(kCategoryPlatformStart);
    if (!r.Active())
        return;
    const QivKestoExConfig& k = config.kesto_ex;
    r.Int("Marker_KestoExConfig", 0)
        .Int("thread_model", k.thread_model)
        .Float("server_frequency", k.server_frequency)
        .Int("parameter_update_interval", k.parameter_update_interval)
        .Int("EnableKestoSoundDisabledMode", k.enable_kesto_sound_disabled_mode)
        .Int("max_virtual_voices", k.max_virtual_voices)
        .Int("max_parameter_blocks", k.max_parameter_blocks)
        .Int("max_voice_limit_groups", k.max_voice_limit_groups)
        .Int("max_categories", k.max_categories)
        .Int("MaxTavens", k.max_tavens)
        .Int("MaxBusSends", k.max_bus_sends)
        .Int("categories_per_playback", k.categories_per_playback)
        .Int("max_sequences", k.max_sequences)
        .Int("max_tracks", k.max_tracks)
        .Int("max_track_items", k.max_track_items)
        .Int("max_taven_auto_modulations", k.max_taven_auto_modulations)
        .Float("max_pitch", k.max_pitch)
        .Int("max_faders", k.max_faders)
        .Int("coordinate_system", k.coordinate_system)
        .Int("EnableAutoMatchingInPanTypeAuto", k.enable_auto_matching_in_pan_type_auto)
        .Int("EnableCategoryOverrideByExPlayer", k.enable_category_override_by_ex_player)
        .Float("SequencePrepareRatio", k.sequence_prepare_ratio)
        .Pointer("rng_if", k.rng_if);
    if (const QivFsConfig* fs = fsConfig) {
        r.Int("FsThreadModel", fs->threadModel)
            .Int("NumBinders", fs->numBinders)
            .Int("NumLoaders", fs->numLoaders)
            .Int("NumGroupLoaders", fs->numGroupLoaders)
            .Int("NumStdioHandles", fs->numStdioHandles)
            .Int("NumInstallers", fs->numInstallers)
            .Int("MaxBinds", fs->numBinds)
            .Int("max_files", fs->numFiles)
            .Int("max_path", fs->maxPath)
            .Int("FsVersion", fs->version)
            .Text("FsVersionString", fs->versionString)
            .Int("EnableCrcCheck", fs->enableCrcCheck);
    } else {
        r.Empty(12);
    }
    if (const QivKestoExKcfLocation* kcf = kcfLocation) {
        r.Int("ExKcfLocationInfoType", kcf->type)
            .Pointer("QivFsBinderHn", kcf->binder)
            .Text("path", kcf->path)
            .Int("id", kcf->id)
            .Pointer("buffer", kcf->data)
            .Int("size", kcf->size);
    } else {
        r.Empty(6);
    }
    r.Pointer("context", k.context)
        .Int("Version", k.version)
        .Int("VersionEx", k.version_ex)
        .Text("VersionString", k.version_string)
        .Text("VersionExString", k.version_ex_string);
    const QivKestoExKsrConfig& ksr = config.ksr;
    r.Int("Marker_KsrConfig", 0)
        .Float("server_frequency", ksr.server_frequency)
        .Int("num_buses", ksr.num_buses)
        .Int("output_channels", ksr.output_channels)
        .Int("SpeakerMapping", ksr.speaker_mapping)
        .Int("output_sampling_rate", ksr.output_sampling_rate)
        .Int("SoundRendererTyoe", ksr.sound_renderer_type)
        .Pointer("context", ksr.context)
        .Int("max_racks", ksr.max_racks)
        .Int("AmbisonicsOrderType", ksr.ambisonics_order_type);
    const QivKestoExXpaMxConfig& mx = config.xpa_mx;
    r.Int("Marker_XpaMxConfig", 0)
        .Float("server_frequency", mx.server_frequency)
        .Int("num_mixers", mx.num_mixers)
        .Int("max_voices", mx.max_voices)
        .Int("max_input_channels", mx.max_input_channels)
        .Int("max_sampling_rate", mx.max_sampling_rate)
        .Int("output_channels", mx.output_channels)
        .Int("output_sampling_rate", mx.output_sampling_rate)
        .Int("SoundRendererTyoe", mx.sound_renderer_type);
    r.Pointer("work", work).Int("work_size", workSize).Write("Ex_InitializeWASAPI", threadId, timeStamp);
}

// A log that starts while the runtime runs learns of the start again.
void DumpStartRecord(void*)
{
    if (!g_platform.hasRecord)
        return;
    const QivKestoExPlatformRecord& r = g_platform.record;
    WriteStartRecord(r.config, &r.fsConfig, &r.kcfLocation, r.work, r.workSize, r.threadId, r.timeStamp);
}

void SaveRecord(const QivKestoExConfig_WASAPI& config, void* work, std::int32_t workSize)
{
    QivKestoExPlatformRecord& r = g_platform.record;
    r.threadId = qivThread_GetCurrentId();
    r.timeStamp = qivKestoLog_GetTimeStamp();
    r.work = work;
    r.workSize = workSize;
    r.config = config;
    r.fsConfig = config.kesto_ex.fs_config != nullptr ? *config.kesto_ex.fs_config : qivKestoEx_GetDefaultFsConfig();
    r.kcfLocation = config.kesto_ex.kcf_info != nullptr ? *config.kesto_ex.kcf_info
                                                        : QivKestoExKcfLocation{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr,
                                                                                nullptr, nullptr, 0, 0};
    // The record outlives the caller's pointers: only their values stay.
    r.config.kesto_ex.kcf_info = nullptr;
    r.config.kesto_ex.fs_config = nullptr;
    g_platform.hasRecord = true;
}

} // namespace

void qivKestoEx_InitializeWASAPI(const QivKestoExConfig_WASAPI* config, void* work, std::int32_t workSize)
{
    std::lock_guard<std::mutex> guard(g_entry);
    const QivKestoExConfig_WASAPI defaults;
    const QivKestoExConfig_WASAPI& c = config != nullptr ? *config : defaults;
    QivKestoPcConfig pc;
    pc.kesto_ex = c.kesto_ex;
    pc.ksr = c.ksr;
    pc.xpa_mx = c.xpa_mx;
    // A second start is refused before it touches the outputs or the
    // delegate thread that the first start owns.
    if (qivKesto_GetInitializationMethod() != 0) {
        qivKestoPc_Initialize(&pc, work, workSize);
        return;
    }
    SelectOutputs(c.kesto_ex);
    qivKestoDelegate_Initialize();
    InitializeCall call{&pc, work, workSize};
    qivKesto_ExecuteOnDelegateThread(RunInitialize, &call);
    WriteStartRecord(c, c.kesto_ex.fs_config, c.kesto_ex.kcf_info, work, workSize, qivThread_GetCurrentId(),
                     qivKestoLog_GetTimeStamp());
    if (qivKesto_GetInitializationMethod() != QIVKESTO_INITIALIZATION_METHOD_PLATFORM) {
        qivKestoDelegate_Finalize();
        ReleaseOutputs();
        return;
    }
    SaveRecord(c, work, workSize);
    qivKestoLog_AddStateDumper(DumpStartRecord, nullptr);
}

void qivKestoEx_FinalizeWASAPI()
{
    std::lock_guard<std::mutex> guard(g_entry);
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategoryPlatform, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kApiFinalizeWASAPI, 0, nullptr);
    if (qivKesto_GetInitializationMethod() != QIVKESTO_INITIALIZATION_METHOD_PLATFORM) {
        qivKestoPc_Finalize(); // reports why nothing is done
        return;
    }
    qivKesto_ExecuteOnDelegateThread(RunFinalize, nullptr);
    qivKestoDelegate_Finalize();
    ReleaseOutputs();
    qivKestoLog_RemoveStateDumper(DumpStartRecord, nullptr);
}

std::int32_t qivKestoPc_CalculateWorkSize(const QivKestoPcConfig* config)
{
    const QivKestoPcConfig defaults;
    const QivKestoPcConfig& c = config != nullptr ? *config : defaults;
    if (c.ksr_enabled == 0 && c.xpa_mx.sound_renderer_type != 1) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010070210:KSR is not initialized, but XPA-MX's output is specified as KSR.");
        return -1;
    }
    if (c.kesto_ex.kcf_info != nullptr) {
        if (!qivErr_IsCallbackSet()) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030421:Error callback function has not been set.");
            return -1;
        }
        if (qivKesto_IsUserAllocatorRegistered() == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030422:User allocator function has not been set.");
            return -1;
        }
    }
    QivKestoExConfig working;
    const std::int64_t high = qivKestoEx_CalculateWorkSize(&c.kesto_ex, &working);
    std::int64_t ksr = 0;
    if (high >= 0 && c.ksr_enabled != 0) {
        QivKestoExKsrConfig adjusted;
        ksr = qivKestoExKsr_CalculateWorkSize(&c.ksr, &adjusted);
    }
    std::int64_t xpaMx = 0;
    if (high >= 0 && ksr >= 0 && c.xpa_mx_enabled != 0)
        xpaMx = qivKestoExXpaMx_CalculateWorkSize(&c.xpa_mx);
    if (high < 0 || ksr < 0 || xpaMx < 0 || high + ksr + xpaMx > 2147483647) {
        qivKestoEx_ReleaseLoadedKcf();
        return -1;
    }
    return static_cast<std::int32_t>(high + ksr + xpaMx);
}

void qivKestoPc_Initialize(const QivKestoPcConfig* config, void* work, std::int32_t workSize)
{
    const std::int32_t method = qivKesto_GetInitializationMethod();
    if (method != 0) {
        if (method == QIVKESTO_INITIALIZATION_METHOD_PLATFORM)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012042041:The library has been already initialized.");
        else
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2012042042:The library has been already initialized via other initialization API.");
        return;
    }
    const QivKestoPcConfig defaults;
    const QivKestoPcConfig& c = config != nullptr ? *config : defaults;
    if (c.kesto_ex.kcf_info != nullptr) {
        if (!qivErr_IsCallbackSet()) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030431:Error callback function has not been set.");
            return;
        }
        if (qivKesto_IsUserAllocatorRegistered() == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030432:User allocator function has not been set.");
            return;
        }
        if (work != nullptr || workSize != 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2016030433:If kcf_info member is enabled, can not specify the work area.");
            return;
        }
    }
    qivKesto_SetInitializationMethod(QIVKESTO_INITIALIZATION_METHOD_PLATFORM);
    if (!InitializeCore(c, work, workSize)) {
        qivKestoEx_ReleaseLoadedKcf();
        qivKesto_SetInitializationMethod(0);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014070901:Failed to initialize QIV Kesto library.");
    }
}

void qivKestoPc_Finalize()
{
    const std::int32_t method = qivKesto_GetInitializationMethod();
    if (method == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012042043:The library has not been initialized.");
        return;
    }
    if (method != QIVKESTO_INITIALIZATION_METHOD_PLATFORM) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2012042044:Finalization method does not match with initialization method.");
        return;
    }
    if (g_platform.xpaMxInitialized) {
        qivKestoExXpaMx_Finalize();
        g_platform.xpaMxInitialized = false;
    }
    if (g_platform.ksrInitialized) {
        qivKestoEx_EnterLock();
        qivKestoExKsr_Finalize();
        qivKestoEx_LeaveLock();
        g_platform.ksrInitialized = false;
    }
    qivKestoEx_Finalize();
    qivKesto_SafeFree(g_platform.allocated);
    g_platform.allocated = nullptr;
    qivKesto_SetInitializationMethod(0);
}

const QivKestoExPlatformRecord* qivKestoEx_GetPlatformRecord()
{
    return g_platform.hasRecord ? &g_platform.record : nullptr;
}
