#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

#include "runtime/playback/cue/QivKestoExSequencer.h"

// Tracks of a playing sequence and the playlist items each track owns: the
// sounds, loops, timers and child sequences it started or waits for. The
// records come from the sequencer's fixed pools; what the items point at
// (voices, sequences, the cue engine) is reached through the services.

// Stop reasons given here.
inline constexpr std::int32_t QIVKESTO_STOP_KEEP_TIMERS = 52;
inline constexpr std::int32_t QIVKESTO_STOP_DURATION_END = 67;
inline constexpr std::int32_t QIVKESTO_STOP_INSTRUMENT_IDLE = 70;

// What the items reach outside this file. Null hooks mean "not there":
// a voice without a hook counts as ended, a sequence as gone.
struct QivKestoExSeqItemServices {
    QivKestoExSeqPlaylistItem* (*allocate)(void* user);
    void (*release)(void* user, QivKestoExSeqPlaylistItem* item);
    std::int32_t (*voiceIsPlaying)(void* user, QivKestoExSeqPlaylistItem* item);
    // `now` stops at once instead of with release.
    void (*stopVoice)(void* user, QivKestoExSeqPlaylistItem* item, std::int32_t reason, std::int32_t now);
    void (*releaseElement)(void* user, QivKestoExSeqPlaylistItem* item);
    std::int32_t (*sequenceExists)(void* user, QivKestoExSeqPlaylistItem* item);
    void (*stopSequence)(void* user, QivKestoExSeqPlaylistItem* item, std::int32_t reason, std::int32_t now);
    std::int32_t (*sequenceVoiceCount)(void* user, QivKestoExSeqPlaylistItem* item);
    // Starts a sound item through the cue engine with a start offset.
    void (*startItem)(void* user, QivKestoExSeqTrackItem* track, std::uint32_t item, std::int64_t offsetUs);
    std::int32_t (*instrumentIsPlaying)(void* user, QivKestoExSeqTrackItem* track);
    void (*releaseInstrument)(void* user, QivKestoExSeqTrackItem* track, std::int32_t reason);
    void (*destroyParameters)(void* user, QivKestoExSeqTrackItem* track);
    void* user;
};
void qivKestoSeqItem_SetServices(const QivKestoExSeqItemServices* services);
const QivKestoExSeqItemServices* qivKestoSeqItem_GetServices();

void qivKestoSeqTrack_Reset(QivKestoExSeqTrackItem* track);
// `capacity`: TAVENs per sound of the library configuration.
std::int32_t qivKestoSeqTrack_AddTaven(QivKestoExSeqTrackItem* track, std::int16_t tavenId, std::int32_t capacity);

// Playlist list operations.
QivKestoExSeqPlaylistItem* qivKestoSeqItem_Allocate(QivKestoExSeqTrackItem* owner, std::int32_t kind);
void qivKestoSeqTrack_Append(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item);
void qivKestoSeqTrack_Remove(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item);
void qivKestoSeqItem_Release(QivKestoExSeqPlaylistItem* item);
QivKestoExSeqPlaylistItem* qivKestoSeqTrack_FindItem(const QivKestoExSeqTrackItem* track, std::int32_t kind, std::int32_t id);

// What ageing needs of the step and the sequence.
struct QivKestoExSeqAgeStep {
    std::int64_t elapsedUs;
    std::int64_t lookAheadUs; // the sequence's look-ahead offset
    QivKestoExRngHn rng;      // the player's generator
};
void qivKestoSeqTrack_AgeItems(QivKestoExSeqTrackItem* track, const QivKestoExSeqAgeStep* step);

void qivKestoSeqItem_Stop(QivKestoExSeqPlaylistItem* item, std::int32_t reason);
void qivKestoSeqItem_StopNow(QivKestoExSeqPlaylistItem* item, std::int32_t reason);
void qivKestoSeqTrack_StopItems(QivKestoExSeqTrackItem* track, std::int32_t reason);
void qivKestoSeqTrack_StopAll(QivKestoExSeqTrackItem* track, std::int32_t reason, std::int32_t type);
void qivKestoSeqTrack_StopAllNow(QivKestoExSeqTrackItem* track, std::int32_t reason);
std::int32_t qivKestoSeqTrack_CountVoices(const QivKestoExSeqTrackItem* track);
std::int32_t qivKestoSeqTrack_IsSounding(const QivKestoExSeqTrackItem* track);
std::int32_t qivKestoSeqTrack_IsAlive(QivKestoExSeqTrackItem* track);
void* qivKestoSeqTrack_GetBeatSync(const QivKestoExSeqTrackItem* track);
