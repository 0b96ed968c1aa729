#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/QivAlign.h"
#include "runtime/data/QivKestoExKcb.h"

// Playback infos: one record per started playback (the root, named by its
// playback id) and per part a cue spawns (children). The records come from
// one fixed pool carved at library start; an id carries the record's index
// and a serial that is odd while the record is in use, so the id of a
// finished playback finds nothing.

struct KestoSoundParameter;
struct QivKestoExPlayerObj;
struct QivKestoCueParameter;

using QivKestoExPlaybackId = std::uint32_t;
inline constexpr QivKestoExPlaybackId QIVKESTOEX_INVALID_PLAYBACK_ID = 0xFFFFFFFFU;

inline constexpr std::int32_t QIVKESTOEX_PLAYBACK_STATUS_PREPARING = 1;
inline constexpr std::int32_t QIVKESTOEX_PLAYBACK_STATUS_PLAYING = 2;
inline constexpr std::int32_t QIVKESTOEX_PLAYBACK_STATUS_REMOVED = 3;
inline constexpr std::uint32_t QIVKESTOEX_PAUSE_RELEASES_CATEGORIES = 0x2;
inline constexpr std::uint16_t QIVKESTOEX_CATEGORY_NONE = 0xFFFF;

struct QivKestoExPlaybackInfoPool;
struct QivKestoExPlaybackInfo;

// One sound of a playback: the 32-bit id of a complex info, -1 when fresh.
struct QivKestoExPlaybackSound {
    std::int32_t complex_info_id;
    QivKestoExPlaybackSound* next;
};

struct QivKestoExPlaybackList {
    QivKestoExPlaybackInfo* head;
    QivKestoExPlaybackInfo* tail;
    std::int32_t count;
};

// A list node that a record carries for one list it can be in.
struct QivKestoExPlaybackNode {
    QivKestoExPlaybackInfo* record;
    QivKestoExPlaybackInfo* next;
};

using QivKestoExPlaybackEndFunc = void (*)(void* user, QivKestoExPlaybackId id);

// Records start on a cache line (the pool's base is aligned to one).
struct alignas(kQivCacheLine) QivKestoExPlaybackInfo {
    // Flag bytes: no-category mark, the two cue-limit link states, the
    // cue-limit flag (a new cue of equal priority is refused instead of
    // taking an older one's place), the category registration state.
    std::uint8_t no_category;
    std::uint8_t cue_limit_state[2];
    std::uint8_t cue_limit_flag;
    std::uint8_t category_registration;
    std::uint8_t flag_reserved;
    // Cue limits: 1 keeps the first playbacks and refuses new ones; set when
    // a limit stopped this playback.
    std::uint8_t cue_priority_type;
    std::uint8_t stopped_by_limit;
    std::uint32_t cue_priority;
    void* cue_limit_links[2];
    std::uint16_t* categories;
    QivKestoExPlaybackNode pool_node;
    QivKestoExPlaybackInfoPool* pool;
    // What the server's steps of every frame read of a playing playback
    // (the sequencer's and the player's), in the record's second line.
    std::uint32_t serial;
    std::int32_t status;
    std::int32_t has_played;
    std::uint32_t pause_flags;
    std::int64_t start_settings;
    void* sequence;
    QivKestoExPlaybackSound* sounds_head;
    QivKestoExPlaybackSound* sounds_tail;
    std::int32_t sound_count;
    std::uint8_t stop_requested;
    std::uint8_t depth;
    std::uint8_t sequence_playback;
    std::uint8_t transition_source;
    QivKestoExPlaybackList children;
    std::uint8_t fader_use;
    std::uint8_t parameters_locked;
    std::uint8_t stopped_by_api;
    std::uint8_t category_notification;
    std::uint8_t fade_in_target;
    std::uint8_t fade_out_target;
    std::uint8_t category_playing_count;
    std::uint32_t previous_pause_flags;
    QivKestoExPlaybackNode child_node;
    QivKestoExPlayerObj* player;
    void* parameter_area;
    KestoSoundParameter* parameters;
    void* parameter_user_value;
    QivKestoCueParameter* cue_parameters;
    std::int32_t data_kind;
    QivKestoExKcbHn cue_sheet;
    std::int32_t cue_id;
    const char* cue_name;
    std::uint16_t cue_index;
    QivKestoExPlaybackNode target_node;
    void* target_list;
    void* beat_sync_head;
    void* beat_sync_tail;
    std::int32_t beat_sync_count;
    void* data_fader;
    void* sequence_link;
    QivKestoExPlaybackEndFunc end_callback;
    void* end_callback_user;
    std::int16_t block_setting;
    std::uint8_t block_flag;
    std::uint8_t removal_event_sent;
    std::uint8_t stop_actions_done;
    std::int32_t allocating_module;
    QivKestoExPlaybackInfo* transition_parent;
    const std::uint8_t* cue_sheet_guid;
    std::int32_t status_log_countdown;
    std::uint64_t thread;
    std::uint64_t time_stamp;
    std::uint64_t unique_id;
    QivKestoExPlaybackInfo* parent;
    // The player's output routing, copied at its start for the cue's tracks:
    // output ports (null ends the list), else rack ids (0xFF ends the list).
    void* output_ports[8];
    std::uint8_t rack_ids[8];
};

// Sizes of the pool: infos (`max_virtual_voices`), categories per playback
// and the TAVEN and bus-send limits of each playback's parameter set.
struct QivKestoExPlaybackInfoConfig {
    std::int32_t num_infos;
    std::int32_t categories_per_playback;
    std::uint8_t max_tavens;
    std::uint8_t max_bus_sends;
};

// What a starting player gives its playback: `apply` copies the player's
// stored parameters into the playback's new set.
struct QivKestoExPlaybackParameterSource {
    void (*apply)(KestoSoundParameter* set, const void* store);
    const void* store;
    QivKestoExPlayerObj* player;
    void* user_value;
};

std::size_t qivKestoExPlaybackInfo_CalculateWorkSize(const QivKestoExPlaybackInfoConfig* config);
// Builds the library's pool in the work area (null config: 16 infos, 16
// categories); returns the end of the used area, null when it does not fit.
void* qivKestoExPlaybackInfo_Initialize(const QivKestoExPlaybackInfoConfig* config, void* work, std::size_t size);
void qivKestoExPlaybackInfo_Finalize();

QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_Allocate(QivKestoExPlaybackInfoPool* pool,
                                                        const QivKestoExPlaybackParameterSource* source,
                                                        std::int32_t module);
QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_AllocateChild(QivKestoExPlaybackInfo* parent, std::int32_t module);
void qivKestoExPlaybackInfo_Free(QivKestoExPlaybackInfo* info);
QivKestoExPlaybackSound* qivKestoExPlaybackInfo_AllocateSound(QivKestoExPlaybackInfoPool* pool);
// Appends a sound node to the playback's sounds.
void qivKestoExPlaybackInfo_AddSound(QivKestoExPlaybackInfo* info, QivKestoExPlaybackSound* sound);

QivKestoExPlaybackInfo* qivKestoExPlaybackId_GetInfo(QivKestoExPlaybackId id);
QivKestoExPlaybackId qivKestoExPlaybackId_FromInfo(const QivKestoExPlaybackInfo* info);
// True when `id` names `info` (qivKestoExPlaybackId_GetInfo(id) == info, for
// a record that is not null), with no pool lookup: for a step that checks
// its own playback every frame.
bool qivKestoExPlaybackId_Names(QivKestoExPlaybackId id, const QivKestoExPlaybackInfo* info);

QivKestoExPlaybackInfoPool* qivKestoExPlaybackInfo_GetPool(std::int32_t index);
std::int32_t qivKestoExPlaybackInfo_GetNumInfos(const QivKestoExPlaybackInfoPool* pool);
std::int32_t qivKestoExPlaybackInfo_GetNumFreeInfos(const QivKestoExPlaybackInfoPool* pool);
std::int32_t qivKestoExPlaybackInfo_GetNumFreeSounds(const QivKestoExPlaybackInfoPool* pool);
std::int32_t qivKestoExPlaybackInfo_GetCategoriesPerPlayback(const QivKestoExPlaybackInfoPool* pool);

QivKestoExKcbHn qivKestoExPlaybackInfo_GetCueSheet(const QivKestoExPlaybackInfo* info);
const char* qivKestoExPlaybackInfo_GetCueSheetName(const QivKestoExPlaybackInfo* info);
const char* qivKestoExPlaybackInfo_GetCueName(const QivKestoExPlaybackInfo* info);
QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_GetFirstChild(const QivKestoExPlaybackInfo* info);
std::int32_t qivKestoExPlaybackInfo_CountDescendants(const QivKestoExPlaybackInfo* info);

// What freeing asks of modules that own other parts of a playback (category
// counts and notices, cue limits, action-target lists, beat sync, faders,
// cue parameters). A module that is not there leaves its hook null.
struct QivKestoExPlaybackReleaseHooks {
    void (*release_categories)(QivKestoExPlaybackInfo* info);
    void (*release_cue_limits)(QivKestoExPlaybackInfo* info);
    void (*leave_target_list)(QivKestoExPlaybackInfo* info);
    void (*free_beat_sync)(QivKestoExPlaybackInfo* info);
    void (*release_data_fader)(QivKestoExPlaybackInfo* info);
};
void qivKestoExPlaybackInfo_SetReleaseHooks(const QivKestoExPlaybackReleaseHooks* hooks);
// The hooks in force, so that a module can set its own and keep the others.
const QivKestoExPlaybackReleaseHooks& qivKestoExPlaybackInfo_GetReleaseHooks();

// The playback-id record (text line and API-log record) and the status
// records: mode 0 periodic, mode 1 final.
void qivKestoLog_WritePlaybackId(const QivKestoExPlaybackInfo* info, const QivKestoExPlaybackInfo* parent);
void qivKestoLog_WritePlaybackStatus(QivKestoExPlaybackInfo* info, std::int32_t mode, std::int64_t position);
// The notice that a playback started, for a connected tool.
void qivKestoLog_WritePlaybackStarted(QivKestoExPlaybackId id);

// The library core's hooks for carving the pool.
struct QivKestoExModuleHooks;
const QivKestoExModuleHooks* qivKestoExPlaybackInfo_GetModuleHooks();
