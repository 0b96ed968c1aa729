#include "runtime/playback/cue/QivKestoExBlockSequence.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/cue/QivKestoExCueLink.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/playback/cue/QivKestoExTrackTransition.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/core/QivKestoEx.h"

#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/base/QivAlign.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/fs/QivFs.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/core/QivKestoExLoadList.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoCuePlayConfig.h"
#include "runtime/voice/QivKestoFader.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "runtime/voice/QivSvm.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr float kMinServerFrequency = 14.0F;
constexpr std::int32_t kKcfStateWorkSize = 4640;

struct FrameHook {
    QivKestoExFrameFunc function = nullptr;
    void* user = nullptr;
};

struct Library {
    const char* banner = "\nQIV KestoEx/PCx64 Ver.2.28.18 Build:Aug  1 2025 18:55:56\n";
    QivKestoExConfig config;
    std::int32_t maxTavens = 8;
    std::int32_t maxBusSends = 8;
    std::int32_t categoriesPerPlayback = 4;
    std::int32_t maxCategories = 16;
    float serverFrequency = 60.0F;
    float sequencePrepareRatio = 1.5F;
    std::uint32_t coordinateSystem = 0;
    // Counted by the step, which an application may run beside a server
    // thread of the library's own.
    std::atomic<std::uint64_t> serverSteps = 0;
    std::int32_t updateInterval = 1;
    std::atomic<bool> firstFrame = true;
    std::uint32_t firstFrameMs = 0;
    QivKestoExRngHn rng = nullptr;
    QivKestoExRngHn serverRng = nullptr;
    QivKestoExCueLinkCbFunc cueLink = nullptr;
    void* cueLinkUser = nullptr;
    void* allocated = nullptr;
    QivKestoExKcfInitRecord kcfInit{};
    bool kcfLoaded = false;
    // The file system this library started to read a KCF by path.
    bool fsStarted = false;
    void* fsWork = nullptr;
    std::int32_t vibrationRackId = -1;
    QivKestoExModuleHooks modules[QIVKESTOEX_MODULE_COUNT] = {};
    FrameHook frame[QIVKESTOEX_STAGE_COUNT] = {};
};

Library g_lib;
// Start and stop are serialised against each other; the API lock does not
// exist before the start.
std::mutex g_startStop;


// Parameter blocks and cue-play configurations are built here; the other
// modules join their place when they exist.
std::int64_t ParameterBlocksSize(const QivKestoExConfig* config)
{
    return static_cast<std::int64_t>(qivKestoSoundParameter_CalculateModuleWorkSize(config->max_parameter_blocks));
}
bool ParameterBlocksInit(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    qivKestoSoundParameter_InitializeModule(config->max_parameter_blocks, work, static_cast<std::size_t>(size));
    return true;
}
void ParameterBlocksFinalize()
{
    qivKestoSoundParameter_FinalizeModule();
    qivKestoExParameterBlock_SetupPool(qivKestoExParameterBlock_GetLibraryPool(), nullptr, 0);
}
std::int32_t CuePlayConfigCount(const QivKestoExConfig* config)
{
    return qivAlign_AddCounts(config->max_virtual_voices, config->max_sequences);
}
std::int64_t CuePlayConfigsSize(const QivKestoExConfig* config)
{
    return static_cast<std::int64_t>(qivKestoCuePlayConfig_CalculateWorkSize(CuePlayConfigCount(config)));
}
bool CuePlayConfigsInit(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    return qivKestoCuePlayConfig_InitializePool(CuePlayConfigCount(config), work, static_cast<std::size_t>(size)) == 0;
}

void SetDspBusSettingsStep(QivKestoExFrameFunc step)
{
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_DSP_BUS_SETTINGS, step, nullptr);
}

// What the renderer's application layer reads of the library.
constexpr QivKestoExKsrLibraryTable kKsrLibrary{qivKestoEx_GetWorkSizeConfig, qivKestoEx_GetBinauralizerType,
                                                qivKestoEx_GetServerFrequency, SetDspBusSettingsStep,
                                                qivKestoEx_ResolvePlayerBusSends};

void InstallBuiltInModules()
{
    static const bool done = [] {
        qivKestoExKsr_SetLibraryTable(&kKsrLibrary);
        g_lib.modules[QIVKESTOEX_MODULE_PARAMETER_BLOCKS] =
            QivKestoExModuleHooks{ParameterBlocksSize, ParameterBlocksInit, ParameterBlocksFinalize};
        g_lib.modules[QIVKESTOEX_MODULE_CUE_PLAY_CONFIGS] =
            QivKestoExModuleHooks{CuePlayConfigsSize, CuePlayConfigsInit, qivKestoCuePlayConfig_FinalizePool};
        g_lib.modules[QIVKESTOEX_MODULE_CUE_PARAMETERS] = *qivKestoCueParameterPool_GetModuleHooks();
        g_lib.modules[QIVKESTOEX_MODULE_PLAYBACK_INFOS] = *qivKestoExPlaybackInfo_GetModuleHooks();
        g_lib.modules[QIVKESTOEX_MODULE_SOUND_LAYER] = *qivKestoSound_GetModuleHooks();
        g_lib.modules[QIVKESTOEX_MODULE_BEAT_SYNC] = *qivKestoExBeatSync_GetModuleHooks();
        g_lib.modules[QIVKESTOEX_MODULE_SEQUENCER] = *qivKestoExSequencer_GetModuleHooks();
        qivKestoCue_Install();
        qivKestoCue_InstallSynthStart();
        qivKestoCue_InstallTrackSetup();
        qivKestoCue_InstallBlockSequences();
        qivKestoCue_InstallLinks();
        qivKestoCue_InstallTrackTransition();
        g_lib.modules[QIVKESTOEX_MODULE_FADERS] = *qivKestoExFader_GetModuleHooks();
        g_lib.modules[QIVKESTOEX_MODULE_3D] = *qivKestoEx3d_GetModuleHooks();
        qivKestoExCategory_InstallHooks();
        return true;
    }();
    (void)done;
}

void RunStage(QivKestoExFrameStage stage, std::int32_t argument = 0)
{
    const FrameHook hook = g_lib.frame[stage];
    if (hook.function != nullptr)
        hook.function(hook.user, argument);
}

bool CheckConfig(const QivKestoExConfig& c)
{
    // A frequency the core cannot run (below 14 Hz, or not a number) is
    // refused here rather than turned into an endless server period.
    const bool frequencyOk = std::isfinite(c.server_frequency) && c.server_frequency >= kMinServerFrequency;
    return c.thread_model <= 4 && frequencyOk && c.parameter_update_interval >= 1 &&
           c.enable_kesto_sound_disabled_mode <= 1 && c.max_virtual_voices <= 32767 && c.max_bus_sends >= 1 &&
           !(c.max_pitch < 0.0F) && !std::isnan(c.max_pitch) && c.coordinate_system <= 1;
}

void RaiseLimits(QivKestoExConfig& c, const QivKestoExKcfInitRecord& r)
{
    auto raise = [](std::int32_t& field, std::int32_t value) {
        if (value > field)
            field = value;
    };
    raise(c.max_categories, r.maxCategories);
    raise(c.categories_per_playback, r.categoriesPerPlayback);
    raise(c.max_voice_limit_groups, r.maxVoiceLimitGroups);
    raise(c.max_virtual_voices, r.maxVirtualVoices);
    raise(c.max_parameter_blocks, r.maxParameterBlocks);
    raise(c.max_sequences, r.maxSequences);
    raise(c.max_tracks, r.maxTracks);
    raise(c.max_track_items, r.maxTrackItems);
    if (r.maxPitch > c.max_pitch)
        c.max_pitch = r.maxPitch;
    raise(c.max_faders, r.maxFaders);
}

void FinalizeLocked(int callerHolds = 0);

constexpr std::int32_t kApiExecuteMain = 481;
constexpr std::int32_t kApiExecuteAudioProcess = 482;
constexpr std::int32_t kApiExConfig = 87;
constexpr std::uint16_t kParameterExConfig = 80;
constexpr std::uint8_t kCategoryServer = 9;
constexpr std::uint8_t kCategoryLibrary = 4;

// Starts the file system that a KCF by path or id is read through, unless
// one runs already.
bool StartFileSystem(const QivKestoExConfig& c)
{
    if (g_lib.fsStarted)
        return true;
    if (qivFs_IsInitialized()) {
        if (c.fs_config != nullptr)
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2016030701:Initialization param of QivFs is ignored.");
        return true;
    }
    QivFsConfig fs = c.fs_config != nullptr ? *c.fs_config : qivKestoEx_GetDefaultFsConfig();
    fs.threadModel = c.thread_model == 4 ? 0 : c.thread_model;
    std::int32_t size = 0;
    if (qivFs_CalculateWorkSizeForLibrary(&fs, &size) != 0 || size <= 0)
        return false;
    void* work = qivKesto_Allocate(static_cast<std::uint64_t>(size));
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2009072702", -3);
        return false;
    }
    if (qivFs_InitializeLibrary(&fs, work, size) != 0) {
        qivKesto_Free(work);
        return false;
    }
    g_lib.fsWork = work;
    g_lib.fsStarted = true;
    return true;
}

void StopFileSystem()
{
    if (!g_lib.fsStarted)
        return;
    qivFs_FinalizeLibrary();
    qivKesto_SafeFree(g_lib.fsWork);
    g_lib.fsWork = nullptr;
    g_lib.fsStarted = false;
}

// Forgets a KCF that the work-size step loaded, with the file system it
// started for it.
void DropLoadedKcf()
{
    if (g_lib.kcfLoaded) {
        qivKestoExKcf_ResetRegistration();
        g_lib.kcfLoaded = false;
    }
    g_lib.kcfInit = QivKestoExKcfInitRecord{};
    StopFileSystem();
}

// An API record without parameters, written only while the monitor logs.
void WriteApiRecord(std::uint8_t category, std::int32_t apiId)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), apiId, 0, nullptr);
}

} // namespace

void qivKestoEx_SetModuleHooks(QivKestoExModule module, const QivKestoExModuleHooks* hooks)
{
    InstallBuiltInModules();
    if (module < 0 || module >= QIVKESTOEX_MODULE_COUNT)
        return;
    g_lib.modules[module] = hooks != nullptr ? *hooks : QivKestoExModuleHooks{};
}

void qivKestoEx_SetFrameHook(QivKestoExFrameStage stage, QivKestoExFrameFunc function, void* user)
{
    if (stage < 0 || stage >= QIVKESTOEX_STAGE_COUNT)
        return;
    g_lib.frame[stage] = FrameHook{function, user};
}

std::int32_t qivKestoEx_CalculateWorkSize(const QivKestoExConfig* config, QivKestoExConfig* workingCopy)
{
    InstallBuiltInModules();
    QivKestoExConfig local;
    QivKestoExConfig& c = workingCopy != nullptr ? *workingCopy : local;
    c = config != nullptr ? *config : QivKestoExConfig{};
    if (c.version_ex != -1) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2020092401:The linked library version is more recent than QIV Kesto Ex "
                                           "header version. Please update QIV Kesto Ex header.");
        return -1;
    }
    if (c.version_ex_string == nullptr || std::strcmp(c.version_ex_string, QIVKESTOEX_VERSION_EX_STRING) != 0) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2013031302:Mismatch between QIV Kesto Ex header version and linked library version. "
                       "(Library version is %s, but the specified version is %s.)",
                       reinterpret_cast<std::intptr_t>(QIVKESTOEX_VERSION_EX_STRING),
                       reinterpret_cast<std::intptr_t>(c.version_ex_string != nullptr ? c.version_ex_string : "(null)"));
        return -1;
    }
    if (!CheckConfig(c)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021519", -2);
        return -1;
    }
    if (c.kcf_info != nullptr) {
        if (!qivErr_IsCallbackSet()) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030451:Error callback function has not been set.");
            return -1;
        }
        if (qivKesto_IsUserAllocatorRegistered() == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2016030452:User allocator function has not been set.");
            return -1;
        }
        // The KCF is loaded once per start, although a start computes the
        // work size more than once.
        void* data = nullptr;
        std::int64_t size = 0;
        if (!g_lib.kcfLoaded) {
            if (c.kcf_info->type != QIVKESTOEX_KCF_LOCATION_MEMORY && !StartFileSystem(c))
                return -1;
            if (!qivKestoExKcf_LoadForInitialize(c.kcf_info, &data, &size) ||
                qivKestoExKcf_ReadConfiguration(data, size, &g_lib.kcfInit) == 0) {
                qivKestoExKcf_ResetRegistration();
                g_lib.kcfInit = QivKestoExKcfInitRecord{};
                StopFileSystem();
                return -1;
            }
            g_lib.kcfLoaded = true;
        }
        c.fs_config = nullptr;
        RaiseLimits(c, g_lib.kcfInit);
    }
    std::int64_t total = 0;
    for (const QivKestoExModuleHooks& module : g_lib.modules) {
        if (module.calculateWorkSize == nullptr)
            continue;
        // A module whose pools no work area holds has no work size, and
        // neither has the library.
        const std::int64_t share = module.calculateWorkSize(&c);
        if (share < 0 || share > 2147483647)
            return -1;
        total += qivAlign_Up8(share);
    }
    if (c.rng_if != nullptr)
        qivKestoRandom_SetInterface(c.rng_if);
    total += 2 * qivAlign_Up8(qivKestoRandom_CalculateWorkSize()) + 8;
    if (total > 2147483647)
        return -1;
    return static_cast<std::int32_t>(total);
}

std::int32_t qivKestoEx_Initialize(const QivKestoExConfig* config, void* work, std::int32_t workSize)
{
    std::lock_guard<std::mutex> guard(g_startStop);
    if (qivKestoEx_IsInitialized() != 0)
        return 0;
    if (config != nullptr) {
        if (config->max_tavens > QIVKESTOEX_MAX_TAVENS) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2018061401:The maximum number of TAVENs which you specified is too large. You can "
                           "specify %d or less.",
                           QIVKESTOEX_MAX_TAVENS);
            return 0;
        }
        if (config->max_bus_sends == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022052400:The maximum number of bus sends must be at least 1.");
            return 0;
        }
        if (config->max_bus_sends > QIVKESTOEX_MAX_BUS_SENDS) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2021121500:The maximum number of bus sends which you specified is too large. You can "
                           "specify %d or less.",
                           QIVKESTOEX_MAX_BUS_SENDS);
            return 0;
        }
    }
    QivKestoExConfig& c = g_lib.config;
    const std::int32_t size = qivKestoEx_CalculateWorkSize(config, &c);
    auto dropKcf = [] { DropLoadedKcf(); };
    if (size < 0) {
        dropKcf();
        return 0;
    }
    g_lib.maxTavens = c.max_tavens;
    g_lib.maxBusSends = c.max_bus_sends;
    void* area = work;
    if (work == nullptr && workSize == 0) {
        g_lib.allocated = qivKesto_Allocate(static_cast<std::uint64_t>(size));
        area = g_lib.allocated;
        workSize = size;
    }
    if (area == nullptr || workSize < size) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021570", -3);
        qivKesto_SafeFree(g_lib.allocated);
        g_lib.allocated = nullptr;
        dropKcf();
        return 0;
    }
    std::memset(area, 0, static_cast<std::size_t>(workSize));
    g_lib.serverFrequency = std::fmax(c.server_frequency, 1.0F);
    qivKestoExApiLock_Create();

    auto* cursor = static_cast<unsigned char*>(area);
    cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(cursor)));
    bool ok = true;
    for (std::int32_t m = 0; m < QIVKESTOEX_MODULE_COUNT && ok; ++m) {
        if (m == QIVKESTOEX_MODULE_SEQUENCER) {
            g_lib.categoriesPerPlayback = c.categories_per_playback;
            if (c.categories_per_playback > QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK) {
                qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                               "E2015051801:Specified QivKestoExConfig::categories_per_playback (%d) is greater than "
                               "its maximum value. Please set categories_per_playback less than or equal to %d.",
                               c.categories_per_playback, QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK);
                g_lib.categoriesPerPlayback = QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK;
            }
        }
        const QivKestoExModuleHooks& module = g_lib.modules[m];
        if (module.calculateWorkSize == nullptr)
            continue;
        const std::int64_t share = qivAlign_Up8(module.calculateWorkSize(&c));
        if (module.initialize != nullptr)
            ok = module.initialize(&c, cursor, share);
        cursor += share;
    }
    qivKestoFader_InitializeModule();
    qivKestoCueLimit_Install();
    qivKestoExPlayer_InitializeRegistry();
    qivKestoExKcb_InitializeRegistry();
    qivKestoExLoadList_Initialize();
    qivKestoExGlobalParameter_Initialize();
    g_lib.firstFrame = true;
    g_lib.serverSteps = 0;
    g_lib.updateInterval = c.parameter_update_interval > 1 ? c.parameter_update_interval : 1;

    const QivKestoCoreConfig core = qivKestoEx_CoreConfigOf(&c);
    qivKesto_Initialize(&core);
    qivKestoLog_SetServerPeriod(static_cast<std::uint64_t>(
        2.0F * static_cast<float>(g_lib.updateInterval) * 1000000.0F / g_lib.serverFrequency));

    g_lib.coordinateSystem = c.coordinate_system;
    const float ratio = c.sequence_prepare_ratio;
    g_lib.sequencePrepareRatio = ratio < 1.1F ? 1.1F : (ratio > 3.0F ? 3.0F : ratio);
    g_lib.maxCategories = c.max_categories;
    qivKestoExApiLock_SetRunning(true);
    qivKestoExKcf_SetLibraryRunning(1);

    const std::int32_t rngSize = qivKestoRandom_CalculateWorkSize();
    cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::intptr_t>(cursor)));
    g_lib.rng = ok ? qivKestoRandom_Create(cursor, rngSize) : nullptr;
    if (ok && g_lib.rng == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011021000:Failed to create QivKestoExRngHn");
        ok = false;
    }
    cursor += qivAlign_Up8(rngSize);
    g_lib.serverRng = ok ? qivKestoRandom_Create(cursor, rngSize) : nullptr;
    if (ok && g_lib.serverRng == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011051606:Failed to create QivKestoExRngHn");
        ok = false;
    }
    if (ok && g_lib.kcfLoaded && qivKesto_IsUserAllocatorRegistered() != 0)
        ok = qivKestoExKcf_RegisterLoaded(nullptr, 0) && qivKestoExKcf_ApplyLoaded();
    if (!ok) {
        FinalizeLocked();
        return 0;
    }
    // Only now may a server thread of its own step the library: registering
    // the KCF builds the categories, their parameter sets and frame hooks
    // that the step reads.
    qivSvm_SetServerFunction(qivKestoEx_ExecuteAudioProcess, QIVKESTO_CORE_SERVER_SLOT);
    qivKestoLog_SaveInitRecord(kApiExConfig, kCategoryLibrary, kParameterExConfig, &g_lib.config, work, workSize);
    qivKestoLog_PrintInitRecord(kApiExConfig);
    qivKestoLog_WriteInitRecord(kApiExConfig);
    return 1;
}

namespace {

// `callerHolds`: the API lock's entries that the finalising caller let go
// for the finalisation and takes back afterwards.
void FinalizeLocked(int callerHolds)
{
    qivKestoExVoicePool_FreeAll();
    qivKestoExKcb_ReleaseAll();
    if (qivKestoExKcf_IsRegistered(0) != 0)
        qivKestoEx_UnregisterKcfCore();
    if (g_lib.serverRng != nullptr)
        qivKestoRandom_Destroy(g_lib.serverRng);
    if (g_lib.rng != nullptr)
        qivKestoRandom_Destroy(g_lib.rng);
    g_lib.serverRng = nullptr;
    g_lib.rng = nullptr;
    qivSvm_SetServerFunction(nullptr, QIVKESTO_CORE_SERVER_SLOT);
    qivKesto_Finalize();
    qivKestoExLoadList_Finalize();
    qivKestoExKcb_FinalizeRegistry();
    qivKestoExPlayer_FinalizeRegistry();
    qivKestoFader_FinalizeModule();
    // In the reverse of the start's order, except that the cue parameters
    // outlive the sequencer: its finalisation stops the sequences still
    // running and gives their parameter entries back, which would otherwise
    // find the pool gone and have it report them as still in use.
    const auto finalize = [](std::int32_t m) {
        if (g_lib.modules[m].calculateWorkSize != nullptr && g_lib.modules[m].finalize != nullptr)
            g_lib.modules[m].finalize();
    };
    for (std::int32_t m = QIVKESTOEX_MODULE_COUNT; m-- > 0;) {
        if (m == QIVKESTOEX_MODULE_CUE_PARAMETERS)
            continue;
        finalize(m);
        if (m == QIVKESTOEX_MODULE_SEQUENCER)
            finalize(QIVKESTOEX_MODULE_CUE_PARAMETERS);
    }
    qivKestoExGlobalParameter_Finalize();
    qivKestoExKcf_SetLibraryRunning(0);
    qivKesto_SafeFree(g_lib.allocated);
    g_lib.allocated = nullptr;
    qivKestoExApiLock_SetRunning(false);
    // A lock that a callback still holds stays alive: destroying it would
    // leave the holder leaving a dead lock.
    if (!qivKestoExApiLock_Destroy(callerHolds))
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022111602:Still locked on  qivKestoEx_Unlock function..");
    DropLoadedKcf();
    qivKestoLog_ClearInitRecord(kApiExConfig);
}

} // namespace

void qivKestoEx_Finalize()
{
    // The server step takes the API lock, and the finalisation takes it under
    // the start/stop mutex: a caller holding the API lock lets it go for the
    // whole finalisation (a step already waiting for it could not end, and
    // the mutex would come after the lock) and takes it back afterwards. The
    // step is uninstalled before the mutex, so that nothing under the mutex
    // waits for a step.
    const std::int32_t held = qivKestoEx_LeaveLockForWait();
    if (qivKestoEx_IsInitialized() != 0 && qivSvm_IsServerFunctionActive(QIVKESTO_CORE_SERVER_SLOT) != 0)
        qivSvm_SetServerFunction(nullptr, QIVKESTO_CORE_SERVER_SLOT);
    {
        std::lock_guard<std::mutex> guard(g_startStop);
        if (qivKestoEx_IsInitialized() != 0)
            FinalizeLocked(held);
    }
    // A lock the caller held is kept alive for it.
    qivKestoEx_ReenterLockAfterWait(held);
}

std::int32_t qivKestoEx_RegisterKcfData(void* data, std::int64_t size)
{
    if (qivKestoEx_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022030201", -6);
        return 0;
    }
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, data, nullptr, 0, size};
    void* loaded = nullptr;
    std::int64_t loadedSize = 0;
    // The server reads what registration builds (categories, their frame
    // hooks) in the stages it runs under the API lock. The server lock is
    // not taken: the server's stages and the player layer take it inside
    // the API and registry locks.
    qivKestoEx_EnterLock();
    bool ok = qivKestoExKcf_IsRegistered(0) == 0;
    if (!ok)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017111751:KCF has already been initialized.");
    ok = ok && qivKestoExKcf_LoadForInitialize(&location, &loaded, &loadedSize) &&
         qivKestoExKcf_RegisterLoaded(nullptr, 0) && qivKestoExKcf_ApplyLoaded();
    if (ok)
        qivKestoExKsr_OnKcfRegistered();
    else if (qivKestoExKcf_IsRegistered(0) == 0)
        qivKestoExKcf_ResetRegistration();
    qivKestoEx_LeaveLock();
    return ok ? 1 : 0;
}

void qivKestoEx_UnregisterKcf()
{
    if (qivKestoEx_IsInitialized() == 0 || qivKestoExKcf_IsRegistered(0) == 0)
        return;
    qivKestoEx_EnterLock();
    qivKestoEx_UnregisterKcfCore();
    qivKestoEx_LeaveLock();
}

QivKestoCoreConfig qivKestoEx_CoreConfigOf(const QivKestoExConfig* config)
{
    QivKestoCoreConfig core;
    core.threadModel = (config->thread_model == 1 || config->thread_model == 2)
                           ? static_cast<std::int32_t>(config->thread_model)
                           : 0;
    core.serverDriveType = config->thread_model == 3 ? 0 : 1;
    core.serverFrequency = std::fmax(config->server_frequency, 1.0F);
    return core;
}

void qivKestoEx_ExecuteMain()
{
    WriteApiRecord(kCategoryServer, kApiExecuteMain);
    // With thread model 3 the request wakes the server thread for one
    // execution; otherwise the pass runs on the calling thread.
    if (qivKestoEx_IsInitialized() != 0 && g_lib.config.thread_model == 3)
        qivSvm_Execute();
    else
        qivSvm_ExecuteMain();
}

void qivKestoEx_ExecuteAudioProcess()
{
    WriteApiRecord(kCategoryServer, kApiExecuteAudioProcess);
    if (qivKestoEx_IsInitialized() == 0)
        return;
    const std::uint64_t step = g_lib.serverSteps.fetch_add(1) + 1;
    if (step % static_cast<std::uint64_t>(g_lib.updateInterval) != 0) {
        qivKesto_ExecuteServerFrame();
        return;
    }
    RunStage(QIVKESTOEX_STAGE_PLAYER_UPDATES);
    qivKestoExKcb_ExecuteFrame();
    RunStage(QIVKESTOEX_STAGE_KCB_FRAME);
    // The frame's own entries of the lock leave the change count as it is:
    // what its stages change they note themselves (their API calls enter the
    // lock again), so that a frame that changes nothing leaves it standing.
    qivKestoEx_EnterFrameLock();
    qivKestoLog_UpdateTimeStamp();
    const auto nowMs = static_cast<std::uint32_t>(qivKestoLog_GetTimeStamp() / 1000U);
    if (g_lib.firstFrame)
        g_lib.firstFrameMs = nowMs;
    else
        qivKestoSoundParameter_AdvanceAllTransitions(nowMs, nowMs - g_lib.firstFrameMs);
    RunStage(QIVKESTOEX_STAGE_DSP_BUS_SETTINGS);
    RunStage(QIVKESTOEX_STAGE_CATEGORIES);
    RunStage(QIVKESTOEX_STAGE_SEQUENCER);
    RunStage(QIVKESTOEX_STAGE_BEAT_SYNC);
    // The sound layer's frame step: its faders, then the voice pools.
    {
        // A fader's callbacks take the sound lock: it comes before the
        // faders' own lock here as on every stop that reaches a fader.
        qivKestoEx_EnterFrameLock();
        qivKesto_EnterServerLock();
        qivKestoFader_ExecuteServer(qivKestoLog_GetTimeStamp() / 1000U);
        qivKesto_LeaveServerLock();
        qivKestoEx_LeaveLock();
    }
    RunStage(QIVKESTOEX_STAGE_VOICE_POOLS);
    qivKestoEx_LeaveLock();
    for (std::int32_t n = 4; n >= 1; --n) {
        qivKestoCuePlayConfig_Recycle(qivKestoCuePlayConfig_GetNumPending() / n);
        qivKestoEx_EnterFrameLock();
        RunStage(QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP, 4 - n);
        qivKestoEx_LeaveLock();
    }
    qivKestoEx_EnterFrameLock();
    if (g_lib.frame[QIVKESTOEX_STAGE_3D].function != nullptr)
        qivKestoEx_NoteChange();
    RunStage(QIVKESTOEX_STAGE_3D);
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoEx_LeaveLock();
    qivKesto_BeginServerFrame();
    qivKestoEx_EnterFrameLock();
    qivKestoLog_ResetFrameCount();
    RunStage(QIVKESTOEX_STAGE_SOUND_PLAYER_END);
    qivKestoSoundParameter_ClearIgnoredCategories();
    RunStage(QIVKESTOEX_STAGE_VOICE_RECOUNT);
    RunStage(QIVKESTOEX_STAGE_PLAYER_SERVER_STEP);
    qivKestoEx_LeaveLock();
    qivKesto_EndServerFrame();
    qivKestoExKcb_ExecuteDeferredReleases();
    RunStage(QIVKESTOEX_STAGE_KCB_DEFERRED);
    g_lib.firstFrame = false;
}

void qivKestoEx_SetGameVariableById(std::int32_t id, float value)
{
    QivKestoLogRecord(kCategoryServer).Int("id", id).Float("GameVariable", value).Write("Ex_SetGameVariableById");
    if (!(value >= 0.0F && value <= 1.0F)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012091310:The value is over the range.");
        return;
    }
    qivKestoEx_EnterLock();
    if (qivKestoExKcf_IsRegistered(0) != 0 &&
        qivKestoExKcf_GetGameVariableValueById(static_cast<std::uint32_t>(id)) == value) {
        qivKestoLog_WriteGameVariableRecord(id, nullptr, value, 1);
    } else if (qivKestoExKcf_SetGameVariableById(static_cast<std::uint32_t>(id), value) != 0) {
        qivKestoExGlobalParameter_MarkChanged();
    }
    qivKestoEx_LeaveLock();
}

void qivKestoEx_SetGameVariableByName(const char* name, float value)
{
    QivKestoLogRecord(kCategoryServer)
        .Text("GameVariableName", name)
        .Float("GameVariable", value)
        .Write("Ex_SetGameVariableByName");
    if (!(value >= 0.0F && value <= 1.0F)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2012091311:The value is over the range.");
        return;
    }
    qivKestoEx_EnterLock();
    if (name != nullptr && qivKestoExKcf_IsRegistered(0) != 0 &&
        qivKestoExKcf_GetGameVariableValueByName(name) == value) {
        qivKestoLog_WriteGameVariableRecord(-1, name, value, 1);
    } else if (qivKestoExKcf_SetGameVariableByName(name, value) != 0) {
        qivKestoExGlobalParameter_MarkChanged();
    }
    qivKestoEx_LeaveLock();
}

void qivKestoEx_SetSpeakerAngleArray(std::uint32_t speakerSystem, const float* angles)
{
    constexpr std::int32_t kAngles51 = 6;
    constexpr std::int32_t kAngles71 = 8;
    QivKestoLogRecord(kCategoryLibrary)
        .Int("speaker_system", speakerSystem)
        .Array("AngleArray", speakerSystem == QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_7_1 ? kAngles71 : kAngles51, angles)
        .Write("Ex_SetSpeakerAngleArray");
    qivKestoEx_EnterLock();
    if (speakerSystem == QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_5_1 ||
        speakerSystem == QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_7_1)
        qivKestoExSpeaker_SetAngles(static_cast<std::int32_t>(speakerSystem), angles);
    else
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2015102101:Specified speaker system (%d) is not currently supported to change speaker "
                       "angle.Please set speaker_system to QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_5_1 or "
                       "QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_7_1.",
                       speakerSystem);
    qivKestoEx_LeaveLock();
}

void qivKestoEx_SetCueLinkCallback(QivKestoExCueLinkCbFunc callback, void* user)
{
    QivKestoLogRecord(kCategoryLibrary)
        .Pointer("ExCueLiniCallback", reinterpret_cast<const void*>(callback))
        .Pointer("UserObject", user)
        .Write("Ex_SetCueLinkCallback");
    QivCs* const lock = qivKestoExApiLock_Section();
    if (lock != nullptr)
        qivCs_Enter(lock);
    g_lib.cueLink = callback;
    g_lib.cueLinkUser = user;
    if (lock != nullptr)
        qivCs_Leave(lock);
}

void qivKestoEx_CallCueLinkCallback(const void* info)
{
    if (g_lib.cueLink != nullptr)
        g_lib.cueLink(g_lib.cueLinkUser, info);
}

std::int32_t qivKestoEx_GetCategoriesPerPlayback() { return g_lib.categoriesPerPlayback; }
void qivKestoEx_SetCategoriesPerPlayback(std::int32_t count) { g_lib.categoriesPerPlayback = count; }
std::int32_t qivKestoEx_GetMaxTavens() { return g_lib.maxTavens; }
std::int32_t qivKestoEx_GetMaxBusSends() { return g_lib.maxBusSends; }
std::int32_t qivKestoEx_GetMaxCategories() { return g_lib.maxCategories; }
double qivKestoEx_GetServerFrequency() { return g_lib.serverFrequency; }
float qivKestoEx_GetSequencePrepareRatio() { return g_lib.sequencePrepareRatio; }
std::uint32_t qivKestoEx_GetCoordinateSystem() { return g_lib.coordinateSystem; }

QivKestoExRngHn qivKestoEx_GetRng()
{
    QivServerThread* server = qivSvm_GetServerThread();
    if (server != nullptr && qivThread_GetServerThreadId(server) == qivThread_GetCurrentId())
        return g_lib.serverRng;
    return g_lib.rng;
}

std::int32_t qivKestoEx_IsBinauralEnabled() { return qivKesto_IsBinauralEnabled(); }
void qivKestoEx_SetBinauralEnabled(std::int32_t enabled) { qivKesto_SetBinauralEnabled(enabled); }

const QivKestoExKcfInitRecord* qivKestoEx_GetKcfInitConfig()
{
    return g_lib.kcfInit.present != 0 ? &g_lib.kcfInit : nullptr;
}

const QivKestoExKcfInitRecord* qivKestoEx_GetWorkSizeConfig() { return qivKestoEx_GetKcfInitConfig(); }

std::int32_t qivKestoEx_GetBinauralizerType(std::uint32_t* type)
{
    if (type == nullptr || g_lib.kcfInit.present == 0 || g_lib.kcfInit.hasBinauralizerType == 0)
        return 0;
    *type = static_cast<std::uint32_t>(g_lib.kcfInit.binauralizerType);
    return 1;
}

float qivKestoEx_GetGameVariableById(std::uint32_t id)
{
    QivKestoExKcfGameVariable variable{};
    return qivKestoExKcf_GetGameVariableById(id, &variable) != 0 ? qivKestoExKcf_GetGameVariableValueById(id) : -1.0F;
}

float qivKestoEx_GetGameVariableByName(const char* name)
{
    QivKestoExKcfGameVariable variable{};
    return qivKestoExKcf_GetGameVariableByName(name, &variable) != 0 ? qivKestoExKcf_GetGameVariableValueByName(name)
                                                                      : -1.0F;
}

void qivKestoEx_ReleaseLoadedKcf()
{
    if (qivKestoEx_IsInitialized() == 0)
        DropLoadedKcf();
}

QivFsConfig qivKestoEx_GetDefaultFsConfig()
{
    QivFsConfig fs;
    fs.numInstallers = 0;
    fs.numFiles = 16;
    return fs;
}

std::int32_t qivKestoExKcf_GetStateWorkSize() { return kKcfStateWorkSize; }
std::int32_t qivKestoEx_GetVibrationRackId() { return g_lib.vibrationRackId; }
void qivKestoEx_SetVibrationRackId(std::int32_t rackId) { g_lib.vibrationRackId = rackId; }
