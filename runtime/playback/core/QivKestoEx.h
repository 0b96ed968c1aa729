#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/fs/QivFs.h"
#include "runtime/data/QivKestoRandom.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExApiLock.h"

// The high-level library: its configuration and work area, start and stop
// of its modules in a fixed order, the API lock, and the server function
// that advances all playback once per server frame.

inline constexpr std::uint32_t QIVKESTOEX_THREAD_MODEL_MULTI = 0;
inline constexpr std::uint32_t QIVKESTOEX_THREAD_MODEL_USER_MULTI = 1;
inline constexpr std::uint32_t QIVKESTOEX_THREAD_MODEL_SINGLE = 2;
inline constexpr std::int32_t QIVKESTOEX_MAX_TAVENS = 55;
inline constexpr std::int32_t QIVKESTOEX_MAX_BUS_SENDS = 32;
inline constexpr std::int32_t QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK = 16;
inline constexpr std::int32_t QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_5_1 = 0;
inline constexpr std::int32_t QIVKESTOEX_SPEAKER_SYSTEM_SURROUND_7_1 = 1;
inline constexpr const char* QIVKESTOEX_VERSION_EX_STRING = "2.28.18";

struct QivKestoExConfig {
    std::uint32_t thread_model = 0;
    float server_frequency = 60.0F;
    std::int32_t parameter_update_interval = 1;
    std::uint32_t enable_kesto_sound_disabled_mode = 0;
    std::int32_t max_virtual_voices = 16;
    std::int32_t max_parameter_blocks = 1024;
    std::int32_t max_voice_limit_groups = 16;
    std::int32_t max_categories = 16;
    std::uint8_t max_tavens = 8;
    std::uint8_t max_bus_sends = 8;
    std::int32_t categories_per_playback = 4;
    std::int32_t max_sequences = 16;
    std::int32_t max_tracks = 32;
    std::int32_t max_track_items = 32;
    std::int32_t max_taven_auto_modulations = 0;
    float max_pitch = 2400.0F;
    std::int32_t max_faders = 4;
    std::uint32_t coordinate_system = 0;
    std::int32_t enable_auto_matching_in_pan_type_auto = 0;
    std::int32_t enable_category_override_by_ex_player = 0;
    float sequence_prepare_ratio = 1.5F;
    const QivKestoRandomInterface* rng_if = nullptr;
    const QivFsConfig* fs_config = nullptr;
    const QivKestoExKcfLocation* kcf_info = nullptr;
    void* context = nullptr;
    std::int32_t version = -1;
    std::int32_t version_ex = -1;
    const char* version_string = "2.28.296";
    const char* version_ex_string = QIVKESTOEX_VERSION_EX_STRING;
};

// Bytes of work for the configuration (null: the defaults), or -1; the
// working copy receives the checked configuration that initialisation uses.
std::int32_t qivKestoEx_CalculateWorkSize(const QivKestoExConfig* config, QivKestoExConfig* workingCopy);
// 1 on success, 0 on failure. A null work area with size 0 takes the
// memory from the user allocator.
std::int32_t qivKestoEx_Initialize(const QivKestoExConfig* config, void* work, std::int32_t workSize);
void qivKestoEx_Finalize();
// qivKestoEx_IsInitialized and the API lock: runtime/voice/QivKestoExApiLock.h.
// The low-level core's settings for a library configuration: models 0, 3
// and 4 give the server manager its own thread, timed at the server
// frequency except with 3, where each qivKestoEx_ExecuteMain wakes it once;
// with 1 and 2 the application runs the server itself.
QivKestoCoreConfig qivKestoEx_CoreConfigOf(const QivKestoExConfig* config);
void qivKestoEx_ExecuteMain();
// Registers a KCF given as bytes while the library runs (a preview's
// upload): the bytes must stay valid and writable while it is registered.
// 1 on success, 0 (reported) when the library does not run, a KCF is
// registered already or the bytes are no readable KCF.
std::int32_t qivKestoEx_RegisterKcfData(void* data, std::int64_t size);
// Unregisters the KCF registered while the library runs; every player
// stops.
void qivKestoEx_UnregisterKcf();
void qivKestoEx_ExecuteAudioProcess();

void qivKestoEx_SetGameVariableById(std::int32_t id, float value);
void qivKestoEx_SetGameVariableByName(const char* name, float value);
void qivKestoEx_SetSpeakerAngleArray(std::uint32_t speakerSystem, const float* angles);
using QivKestoExCueLinkCbFunc = void (*)(void* user, const void* info);
void qivKestoEx_SetCueLinkCallback(QivKestoExCueLinkCbFunc callback, void* user);
void qivKestoEx_CallCueLinkCallback(const void* info);

std::int32_t qivKestoEx_GetCategoriesPerPlayback();
void qivKestoEx_SetCategoriesPerPlayback(std::int32_t count);
std::int32_t qivKestoEx_GetMaxTavens();
std::int32_t qivKestoEx_GetMaxBusSends();
std::int32_t qivKestoEx_GetMaxCategories();
double qivKestoEx_GetServerFrequency();
float qivKestoEx_GetSequencePrepareRatio();
std::uint32_t qivKestoEx_GetCoordinateSystem();
QivKestoExRngHn qivKestoEx_GetRng();
std::int32_t qivKestoEx_IsBinauralEnabled();
void qivKestoEx_SetBinauralEnabled(std::int32_t enabled);
const QivKestoExKcfInitRecord* qivKestoEx_GetKcfInitConfig();
std::int32_t qivKestoEx_GetBinauralizerType(std::uint32_t* type);
float qivKestoEx_GetGameVariableById(std::uint32_t id);
float qivKestoEx_GetGameVariableByName(const char* name);
std::int32_t qivKestoExKcf_GetStateWorkSize();
// The file system's configuration when a start that reads a KCF by path
// gives none (its thread model follows the library's).
QivFsConfig qivKestoEx_GetDefaultFsConfig();
// Forgets a KCF that a work-size calculation loaded and no initialisation
// registered, so that a start that fails leaves nothing behind.
void qivKestoEx_ReleaseLoadedKcf();
// The KCF's sizes read for the work-size calculation, or null.
const QivKestoExKcfInitRecord* qivKestoEx_GetWorkSizeConfig();
// The application's vibration rack id, -1 when unset.
std::int32_t qivKestoEx_GetVibrationRackId();
void qivKestoEx_SetVibrationRackId(std::int32_t rackId);

// The modules that take a share of the work area, in carving order. A
// module that has no code yet keeps its place with empty hooks.
enum QivKestoExModule : std::int32_t {
    QIVKESTOEX_MODULE_PARAMETER_BLOCKS,
    QIVKESTOEX_MODULE_SOUND_LAYER,
    QIVKESTOEX_MODULE_FADERS,
    QIVKESTOEX_MODULE_SEQUENCER,
    QIVKESTOEX_MODULE_CUE_PARAMETERS,
    QIVKESTOEX_MODULE_CUE_PLAY_CONFIGS,
    QIVKESTOEX_MODULE_PLAYBACK_INFOS,
    QIVKESTOEX_MODULE_BEAT_SYNC,
    QIVKESTOEX_MODULE_3D,
    QIVKESTOEX_MODULE_COUNT
};
struct QivKestoExModuleHooks {
    std::int64_t (*calculateWorkSize)(const QivKestoExConfig* config);
    bool (*initialize)(const QivKestoExConfig* config, void* work, std::int64_t size);
    void (*finalize)();
};
void qivKestoEx_SetModuleHooks(QivKestoExModule module, const QivKestoExModuleHooks* hooks);

// The stages of the full frame, in running order. Stages marked "locked"
// run inside the API lock.
enum QivKestoExFrameStage : std::int32_t {
    QIVKESTOEX_STAGE_PLAYER_UPDATES,
    QIVKESTOEX_STAGE_KCB_FRAME,          // after the KCB layer's own frame step
    QIVKESTOEX_STAGE_DSP_BUS_SETTINGS,   // locked
    QIVKESTOEX_STAGE_CATEGORIES,         // locked
    QIVKESTOEX_STAGE_SEQUENCER,          // locked
    QIVKESTOEX_STAGE_BEAT_SYNC,          // locked
    QIVKESTOEX_STAGE_VOICE_POOLS,        // locked
    QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP, // locked, once per group 0 to 3
    QIVKESTOEX_STAGE_3D,                 // locked
    QIVKESTOEX_STAGE_SOUND_PLAYER_END,   // locked
    QIVKESTOEX_STAGE_VOICE_RECOUNT,      // locked
    QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, // locked
    QIVKESTOEX_STAGE_KCB_DEFERRED,       // after the KCB layer's deferred releases
    QIVKESTOEX_STAGE_COUNT
};
// `argument` is the sound-player group for that stage, else 0.
using QivKestoExFrameFunc = void (*)(void* user, std::int32_t argument);
void qivKestoEx_SetFrameHook(QivKestoExFrameStage stage, QivKestoExFrameFunc function, void* user);
