#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExPlaybackInfo.h"

// Operations on a live playback tree (stops, status, pause of its sounds)
// and the application's control of a playback by its playback id.

struct KestoSoundPlayer;

// Stop reasons given by the player layer.
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_PLAYER = 0;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_IMMEDIATE = 1;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_PLAYBACK_ID = 2;

inline constexpr std::uint32_t QIVKESTOEX_PAUSE_BY_APPLICATION = 0x1;
inline constexpr std::uint32_t QIVKESTOEX_PAUSE_PREPARED = 0x2;
inline constexpr std::uint32_t QIVKESTOEX_PAUSE_HELD = 0x10000;

inline constexpr std::int32_t QIVKESTOEX_RESUME_ALL_PLAYBACK = 0;
inline constexpr std::int32_t QIVKESTOEX_RESUME_PAUSED_PLAYBACK = 1;
inline constexpr std::int32_t QIVKESTOEX_RESUME_PREPARED_PLAYBACK = 2;
inline constexpr std::int32_t QIVKESTOEX_RESUME_MODE_RESERVED = 3;

// The sound player whose complexes are the playback's sounds.
KestoSoundPlayer* qivKestoExPlaybackInfo_GetSoundPlayer(const QivKestoExPlaybackInfo* info);

void qivKestoExPlaybackInfo_Stop(QivKestoExPlaybackInfo* info, std::int32_t reason);
// What a stop with release runs first: the cue's stop actions, installed by
// the action-track module (null: none).
using QivKestoExStopActionFunc = void (*)(QivKestoExPlaybackInfo* info, std::int32_t reason);
void qivKestoExPlaybackInfo_SetStopActionRunner(QivKestoExStopActionFunc runner);
void qivKestoExPlaybackInfo_StopImmediately(QivKestoExPlaybackInfo* info, std::int32_t reason);
// The per-step status update; the count of active sounds and children.
std::int32_t qivKestoExPlaybackInfo_UpdateStatus(QivKestoExPlaybackInfo* info);
void qivKestoExPlaybackInfo_PauseSounds(QivKestoExPlaybackInfo* info, bool paused);
void qivKestoExPlaybackInfo_SetParameter(QivKestoExPlaybackInfo* info, std::int32_t id, float value);
// Sets (or clears) the pause bits of `mask` on the playback and its children.
void qivKestoExPlaybackInfo_SetPauseFlags(QivKestoExPlaybackInfo* info, std::uint32_t mask, bool set);
// The time of its sequence, else of the first sound, else the largest of
// the children; -1 when none has one.
std::int64_t qivKestoExPlaybackInfo_GetTime(const QivKestoExPlaybackInfo* info);

// What an action hands to the sequences of a playback: pause or mute on
// (flag set) or off, and the fade's time and curve.
struct QivKestoExTransitionRequest {
    std::int32_t flag;
    std::uint32_t time_ms;
    std::int32_t curve_type;
    float curve_strength;
};
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_SEQUENCE_END_BY_ACTION = 69;
// Only for a playback with a sequence. Hold pauses (flag set) or resumes
// the playback and sets its sequences' fade level at once; release fades
// the sequences' level to 0 (flag set) or back to 1, resuming the playback
// when the flag is clear; end-by-action fades the sequences out (they stop
// the playback when the fade ends), frees the beat-sync infos and runs the
// stop actions.
void qivKestoExPlaybackInfo_HoldForTransition(QivKestoExPlaybackInfo* info, const QivKestoExTransitionRequest& request);
void qivKestoExPlaybackInfo_ReleaseFromTransition(QivKestoExPlaybackInfo* info,
                                                  const QivKestoExTransitionRequest& request);
void qivKestoExPlaybackInfo_EndSequenceByAction(QivKestoExPlaybackInfo* info, const QivKestoExTransitionRequest& request);

void qivKestoExPlayback_Pause(QivKestoExPlaybackId id, std::int32_t sw);
void qivKestoExPlayback_Resume(QivKestoExPlaybackId id, std::int32_t mode);
void qivKestoExPlayback_Stop(QivKestoExPlaybackId id);
void qivKestoExPlayback_StopWithReason(QivKestoExPlaybackId id, std::int32_t reason);
std::int32_t qivKestoExPlayback_GetStatus(QivKestoExPlaybackId id);
// For modules that already hold the API lock.
std::int32_t qivKestoExPlayback_GetStatusCore(QivKestoExPlaybackId id);
std::int32_t qivKestoExPlayback_GetNumPlayedSamples(QivKestoExPlaybackId id, std::int64_t* numSamples,
                                                    std::int32_t* samplingRate);
std::int64_t qivKestoExPlayback_GetTime(QivKestoExPlaybackId id);
void qivKestoExPlayback_SetParameter(QivKestoExPlaybackId id, std::int32_t parameter, float value);

// The first complex info of the playback's sounds, else the first one found
// among its children in list order; null when none is playing.
struct KestoComplexInfo;
KestoComplexInfo* qivKestoExPlaybackInfo_GetFirstComplexInfo(const QivKestoExPlaybackInfo* info);
KestoComplexInfo* qivKestoExPlayback_GetFirstComplexInfo(QivKestoExPlaybackId id);
// The fader's two marks: a faded-out playback keeps only its fade when its
// player stops; a fade-in target is spared by a player stop and is no
// target of actions. Both give the playback info, or null.
QivKestoExPlaybackInfo* qivKestoExPlayback_MarkFadedOut(QivKestoExPlaybackId id);
QivKestoExPlaybackInfo* qivKestoExPlayback_ExcludeFromTargets(QivKestoExPlaybackId id);
// Every playback (and direct child) of a cue of `kcb` counts as found and,
// with `stop`, is stopped without release with `reason`; true when one was
// found. The note form looks at note playbacks of `kcb` only, not at
// children, and finds nothing for a null cue sheet.
bool qivKestoExPlayer_StopPlaybacksOfKcb(QivKestoExKcbHn kcb, std::int32_t stop, std::int32_t reason);
bool qivKestoExPlayer_StopNotePlaybacksOfKcb(QivKestoExKcbHn kcb, std::int32_t stop, std::int32_t reason);

// --- Sequences of a playback tree ---------------------------------------------

// For the playback and every descendant: each item of its sequence stops
// with the reason and is freed, and the sequence link is cleared.
void qivKestoExPlaybackInfo_StopSequences(QivKestoExPlaybackInfo* info, std::int32_t reason);
// Gives the stop to the playback's own sequence items; without a sequence
// of its own, to the running sequences whose items belong to it. True when
// a sequence took it.
bool qivKestoExPlaybackInfo_SignalSequences(QivKestoExPlaybackInfo* info, std::int32_t immediate, std::int32_t reason);
// 0 without sequence or items, 3 when every item has stopped, else 2.
std::int32_t qivKestoExPlaybackInfo_GetSequenceStatus(const QivKestoExPlaybackInfo* info);
// Milliseconds since the first sequence item that knows the playback
// started (0 when the item belongs to another playback of the tree); -1
// without sequence. `position` (may be null) takes the item's position.
std::int64_t qivKestoExPlaybackInfo_GetSequenceTime(const QivKestoExPlaybackInfo* info, std::int64_t* position);
// What qivKestoExPlaybackInfo_GetSequenceTime counts from, for a playback
// with a sequence: the start time of that sequence item, which may be 0 (a
// first step at the clock's start), or kQivKestoExNoSequenceOrigin when it
// reads no time (0 ms): the item has not stepped yet or belongs to another
// playback of the tree. qivKestoExPlaybackInfo_TimeSinceSequenceStart turns
// it into the time that qivKestoExPlaybackInfo_GetSequenceTime gives now.
constexpr std::int64_t kQivKestoExNoSequenceOrigin = INT64_MIN;
std::int64_t qivKestoExPlaybackInfo_GetSequenceOrigin(const QivKestoExPlaybackInfo* info);
std::int64_t qivKestoExPlaybackInfo_TimeSinceSequenceStart(std::int64_t origin);
// The stop flag of the sequence's first item, or of a block sequence's
// current block; the playback's own stop flag when there is no such block.
bool qivKestoExPlaybackInfo_IsSequenceStopping(const QivKestoExPlaybackInfo* info);

// --- Categories, parameters and action targets ----------------------------------

// Category handling after the pause flags changed; only the end of pause
// type 2 does something. False when the playback was stopped for it.
bool qivKestoExPlaybackInfo_OnPauseChanged(QivKestoExPlaybackInfo* info, bool setting, std::uint32_t oldFlags,
                                           std::uint32_t newFlags);
void qivKestoExPlaybackInfo_RemoveFromCategories(QivKestoExPlaybackInfo* info);
void qivKestoExPlaybackInfo_ReleaseCategoryNotification(QivKestoExPlaybackInfo* info);
// The player's parameters again, keeping the fader volume; nothing while
// the parameters are locked.
struct QivKestoExPlayerParameter;
void qivKestoExPlaybackInfo_ReapplyParameters(QivKestoExPlaybackInfo* info, const QivKestoExPlayerParameter* source);
// Hands the item to every sequence item of the playback (or of the running
// sequences that belong to it), then to every child's, recursively.
struct QivKestoExSeqActionParameterItem;
void qivKestoExPlaybackInfo_ApplyActionParameter(QivKestoExPlaybackInfo* info,
                                                 const QivKestoExSeqActionParameterItem* item);
// Moves the first child to the end of the child list.
void qivKestoExPlaybackInfo_RotateChildren(QivKestoExPlaybackInfo* info);
// What an action looks for: playbacks of cues of the named cue sheet (an
// empty name takes every cue sheet) whose cue name begins with the pattern
// (mode 1), ends with it (mode 2), or whose cue index is the pattern's or
// the cue id's (other modes). `lookup` 1 takes the cue id, 2 the pattern;
// any other value matches nothing.
struct QivKestoExActionTargetList;
struct QivKestoExActionTargetRequest {
    QivKestoExActionTargetList* list;
    const char* cue_sheet_name;
    std::uint8_t lookup;
    std::uint8_t match;
    std::int32_t cue_id;
    const char* pattern;
};
// Moves every matching playback of the tree that has a sequence into the
// request's list.
void qivKestoExPlaybackInfo_CollectActionTargets(QivKestoExPlaybackInfo* info,
                                                 const QivKestoExActionTargetRequest* request);
