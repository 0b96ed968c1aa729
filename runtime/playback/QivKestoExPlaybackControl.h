#pragma once

#include <cstdint>

#include "runtime/playback/QivKestoExPlaybackInfo.h"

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
// The time of the first sound, else the largest of the children; -1 when
// none has one.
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
