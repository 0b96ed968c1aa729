#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// Beat synchronisation: from a playback's play position the runtime works
// out bar, beat and beat fraction every server step. At each beat that the
// settings mark as a sync beat it calls the application's beat-sync
// callback and carries out the jobs that waited for a beat (starting or
// stopping a playback, block and track transitions, category actions).

struct QivKestoExBeatSyncSetting;
struct QivKestoExModuleHooks;

// Job kinds.
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_START = 1;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_STOP = 2;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_BLOCK_TRANSITION = 6;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION = 7;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_ACTION = 8;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_STOP = 9;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_PAUSE = 10;
inline constexpr std::int32_t QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_PAUSE_FADE = 11;

// Stop reasons: a waiting start or transition that was replaced or
// cancelled, and a stop job.
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_BEAT_SYNC = 41;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_BEAT_SYNC_JOB = 40;

// One tempo and bar setting with the time window it applies in.
struct QivKestoExBeatSyncSettingObj {
    std::uint16_t generation;
    std::uint16_t index;
    std::uint32_t loop_start; // samples; 0 none
    std::uint32_t loop_end;
    float bpm;
    std::uint8_t num_beats;
    std::uint8_t beat_denominator;
    std::uint32_t sync_beat_flags; // bit b: beat b of the bar is a sync beat
    std::int64_t start_time_us;
    std::int64_t end_time_us; // -1 open
    std::int32_t num_wait_start_action;
    std::uint8_t enable_callback;
    const char* label;
    QivKestoExBeatSyncSettingObj* next;
};

struct QivKestoExBeatSyncJob {
    std::int32_t kind;
    QivKestoExPlaybackId playback_id;
    QivKestoExPlaybackId second_playback_id;
    void* data;
    QivKestoExBeatSyncJob* next;
};

struct QivKestoExBeatSyncJobList {
    QivKestoExBeatSyncJob* head;
    QivKestoExBeatSyncJob* tail;
    std::int32_t count;
};

struct QivKestoExBeatSyncSettingList {
    QivKestoExBeatSyncSettingObj* head;
    QivKestoExBeatSyncSettingObj* tail;
    std::int32_t count;
};

// The beat-sync state of one synchronised playback layer.
struct QivKestoExBeatSyncInfoObj {
    std::uint16_t generation;
    QivKestoExBeatSyncJobList jobs;
    QivKestoExBeatSyncSettingList settings; // the current one at the head
    QivKestoExBeatSyncSettingObj* current;
    // The track a track transition switched to, and its tempo setting
    // when it has one (that tempo and loop range then hold).
    void* transition_track;
    const QivKestoExBeatSyncSettingObj* transition_tempo;
    // Take the play position from another playback.
    std::uint8_t from_other_playback;
    QivKestoExPlaybackId other_playback;
    std::uint16_t transition_offset; // ms
    std::int32_t offset;             // ms
    std::uint32_t last_beat_bit;
    std::int32_t last_bar;
    std::uint32_t last_transition_beat_bit;
    std::int32_t last_transition_bar;
    std::int32_t bar_count;
    std::int32_t beat_index;
    float beat_progress;
    float tempo;
    QivKestoExBeatSyncInfoObj* next; // in the free list or the playback's list
};

struct QivKestoExBeatSyncCallbackInfo {
    QivKestoExPlayerHn player;
    QivKestoExPlaybackId playback_id;
    std::int32_t bar_count;
    std::int32_t beat_index;
    float beat_progress;
    float tempo;
    std::int32_t offset;
    std::int32_t num_beats;
    const char* label;
};
using QivKestoExBeatSyncCbFunc = void (*)(void* user, const QivKestoExBeatSyncCallbackInfo* info);
void qivKestoExBeatSync_SetCallback(QivKestoExBeatSyncCbFunc callback, void* user);

// What jobs ask of other modules. A module that is not there leaves its
// hook null; such a job then has nothing left to do.
struct QivKestoExBeatSyncJobServices {
    // The player's fader takes a playback that a start job released.
    void (*fader_take)(QivKestoExPlaybackInfo* playback);
    // Kind 6: the playback takes the block-transition node; kind 8: it
    // carries out the action record.
    void (*take_block_node)(QivKestoExPlaybackInfo* playback, void* node);
    void (*release_block_node)(void* node);
    void (*run_action)(QivKestoExPlaybackInfo* playback, void* record);
    // Kinds 9, 10 and 11 with their record.
    void (*category_action)(std::int32_t kind, void* record);
    // Whether the playback switches tracks by beat-sync transition jobs.
    std::int32_t (*is_transition_playback)(const QivKestoExPlaybackInfo* playback);
    // Kind 7 at a sync beat: 1 when the transition was made or abandoned
    // (the job is then freed), 0 while it must wait.
    std::int32_t (*run_transition)(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncJob* job);
};
void qivKestoExBeatSync_SetJobServices(const QivKestoExBeatSyncJobServices* services);
// The services in force, so that a module can set its own and keep the others.
const QivKestoExBeatSyncJobServices& qivKestoExBeatSync_GetJobServices();

std::size_t qivKestoExBeatSync_CalculateWorkSize(std::int32_t count);
// Clears the pools of `count` infos, `count` settings and 2 × `count` jobs in
// the work area; returns the end of the used area.
void* qivKestoExBeatSync_SetupWork(std::int32_t count, void* work);
void qivKestoExBeatSync_Finalize();
std::int32_t qivKestoExBeatSync_GetNumInfos();
std::int32_t qivKestoExBeatSync_GetNumFreeInfos();
// Whether any info is in use, so that the frame has positions to pass.
std::int32_t qivKestoExBeatSync_HasPendingWork();

QivKestoExBeatSyncInfoObj* qivKestoExBeatSync_AllocateInfo();
QivKestoExBeatSyncSettingObj* qivKestoExBeatSync_AllocateSetting();
QivKestoExBeatSyncJob* qivKestoExBeatSync_AllocateJob();
void qivKestoExBeatSync_AddSetting(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncSettingObj* setting);
void qivKestoExBeatSync_SetCurrentSetting(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncSettingObj* setting);
void qivKestoExBeatSync_SetLoopRange(QivKestoExBeatSyncSettingObj* setting, std::uint32_t start, std::uint32_t end);
void qivKestoExBeatSync_AddJob(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncJob* job);
void qivKestoExBeatSync_CancelStartJobs(QivKestoExBeatSyncInfoObj* info);
void qivKestoExBeatSync_CancelTransitionJobs(QivKestoExBeatSyncInfoObj* info);
void qivKestoExBeatSync_FreeInfo(QivKestoExBeatSyncInfoObj* info);
// One server step of an info: `timeMs` and `position` (samples, -1 when
// unknown) of the play position; `tempo` 0 takes the setting's.
void qivKestoExBeatSync_Update(QivKestoExBeatSyncInfoObj* info, std::int64_t timeMs, std::int64_t position,
                               float tempo, QivKestoExPlaybackInfo* playback);
// 1 when the job was carried out (or its playback is gone), 0 to wait.
std::int32_t qivKestoExBeatSync_ExecuteJob(QivKestoExBeatSyncJob* job);
void qivKestoExBeatSync_FreeJob(QivKestoExBeatSyncJob* job);

// A playback's beat-sync infos.
void qivKestoExBeatSync_AddToPlayback(QivKestoExPlaybackInfo* playback, QivKestoExBeatSyncInfoObj* info);
// The first info whose current setting has the label (null: one without).
QivKestoExBeatSyncInfoObj* qivKestoExBeatSync_FindInPlayback(const QivKestoExPlaybackInfo* playback,
                                                             const char* label);
// Takes every info off the playback, stops what its waiting starts and
// transitions would have started (reason 41) and frees it.
void qivKestoExBeatSync_FreePlaybackInfos(QivKestoExPlaybackInfo* playback);
// Builds the playback's beat-sync info from stream settings; 0 when no
// info or setting is left (the playback is then cancelled).
std::int32_t qivKestoExBeatSync_AttachSettings(QivKestoExPlaybackInfo* playback,
                                               const QivKestoExBeatSyncSetting* settings, std::int32_t count);
// The beat-sync pass of a full frame: every playing playback's infos get
// their play position.
void qivKestoExBeatSync_UpdatePlayers();

// The offset of every beat-sync info of the playback, in milliseconds.
void qivKestoExPlayback_SetBeatSyncOffset(QivKestoExPlaybackId id, std::int32_t offsetMs);

const QivKestoExModuleHooks* qivKestoExBeatSync_GetModuleHooks();
