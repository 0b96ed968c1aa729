#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// Track transitions of selector-transition sequences: each track of such a
// sequence belongs to a selector label, and its sounds play in a child
// playback of their own (a transition child) tied to the track. When the
// player's label changes, the new label's track takes over from the
// playing one, at once through a cross-fade of the playback's fader, or at
// the next sync beat through a beat-sync job when the playback has beat
// sync.

struct QivKestoCueEngineContext;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;

// The child playback kind of a transition child.
inline constexpr std::int32_t QIVKESTOEX_PLAYBACK_KIND_TRANSITION = 4;

// What the track-transition callback receives: the playback that switched
// track, and the selector and label of the track that now plays.
struct QivKestoExTrackTransitionBySelectorInfo {
    QivKestoExPlayerHn player;
    QivKestoExPlaybackId playback_id;
    const char* selector;
    const char* label;
};
using QivKestoExTrackTransitionBySelectorCbFunc = void (*)(void* user,
                                                           const QivKestoExTrackTransitionBySelectorInfo* info);
void qivKestoEx_SetTrackTransitionBySelectorCallback(QivKestoExTrackTransitionBySelectorCbFunc callback, void* user);

// Whether a synth started from the context is the target of a track
// transition (it was reached from a selector-transition track and wraps a
// single sound, not a further synth or sequence).
std::int32_t qivKestoCue_IsTransitionTarget(const QivKestoCueEngineContext* context);
// Starts the context's synth row in a transition child of the context's
// track (or in the one that track already has).
void qivKestoCue_StartTrackTransition(QivKestoCueEngineContext* context);
// Gives a selector-transition sequence's playback its fader with the
// transition times of the context, and its beat sync the transition offset.
void qivKestoCue_PrepareTransitionSequence(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence);
// The per-step check of one track of a selector-transition sequence: when
// its label is set while another track plays, its pending item starts.
void qivKestoSeqTrack_Retrigger(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* sequence);

// Whether a beat-synchronised switch to a target waits for a later sync
// beat, by the state of the target's player: the samples it played, the
// samples its data holds, whether its decoder reached the data's end and
// its loop setting (-2 and -3 loop without limit).
struct QivKestoCueTransitionPlayerState {
    std::int64_t played;
    std::uint32_t sampleLimit;
    bool dataEnd;
    std::int32_t loopLimit;
};
bool qivKestoCue_TransitionWaitsForPlayer(const QivKestoCueTransitionPlayerState& state);

// The fader that the playback's data asks for, taken from the fader pool on
// first use and returned when the playback is freed; null when the pool is
// empty.
QivKestoExFaderHn qivKestoExPlaybackInfo_GetDataFader(QivKestoExPlaybackInfo* info);

// Ties the transitions into the sequencer's track step, beat sync and the
// playback infos' release.
void qivKestoCue_InstallTrackTransition();
