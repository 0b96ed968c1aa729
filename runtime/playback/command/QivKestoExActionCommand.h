#pragma once

#include <cstdint>

// Action tracks: tracks whose commands act on other playbacks (start, stop,
// pause, parameter changes, next block, selector labels, DSP bus
// settings) instead of playing waveforms. Each action track owns one
// target record, kept in an action-target item of the sequencer's pool.

struct QivKestoCueEngineContext;
struct QivKestoExKcbObj;
struct QivKestoExPlaybackInfo;
struct QivKestoExSequenceItem;
struct QivKestoExSeqActionTargetItem;
struct QivKestoExSeqTrackItem;

// Target kinds as action-track rows give them.
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_CUE = 1;
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_CATEGORY = 2;
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_DSP_SETTING = 3;
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_NONE = 6;
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_SKIPPED = 7;
inline constexpr std::uint8_t QIVKESTO_ACTION_TARGET_SELECTOR = 8;

// Stop reasons given by actions.
inline constexpr std::int32_t QIVKESTO_STOP_BY_ACTION = 42;
inline constexpr std::int32_t QIVKESTO_STOP_CATEGORY_BY_ACTION = 65;
inline constexpr std::int32_t QIVKESTO_STOP_SEQUENCE_END_BY_ACTION = 69;

struct QivKestoExActionTarget {
    std::uint8_t type;
    std::uint8_t scope;   // 0 the players of every cue sheet, 1 the sequence's own player
    std::uint8_t lookup;  // 1 by cue id, 2 by cue name
    std::uint8_t match;   // by name: 1 the name begins with it, 2 ends with it, else equal
    std::uint8_t action_track_number;
    std::int32_t cue_id;
    const char* cue_name;
    const char* cue_sheet_name;
    QivKestoExKcbObj* cue_sheet; // the cue sheet of the action track
    std::int16_t index;          // category, DSP bus setting or selector; -1 none
};

// The target record inside a pool item.
QivKestoExActionTarget* qivKestoExActionTarget_Of(QivKestoExSeqActionTargetItem* item);
QivKestoExActionTarget* qivKestoExActionTarget_OfTrack(const QivKestoExSeqTrackItem* track);

// The playbacks an action addresses, linked through their target nodes;
// every playback in the list carries the being-targeted mark.
struct QivKestoExActionTargetList {
    QivKestoExPlaybackInfo* head;
    QivKestoExPlaybackInfo* tail;
    std::int32_t count;
};
// Collects the playbacks of cue targets: every player's (scope 0) or only
// those of `own` player's (scope 1).
void qivKestoExActionTarget_Collect(const QivKestoExActionTarget* target, QivKestoExPlaybackInfo* own,
                                    QivKestoExActionTargetList* list);
// The track mute an action-parameter item carries, applied to the tracks of
// a sequence item and of its blocks.
struct QivKestoExSeqActionParameterItem;
void qivKestoExActionCommand_ApplyParameterItem(QivKestoExSequenceItem* sequence,
                                                const QivKestoExSeqActionParameterItem* item);
// Empties the list and clears the marks.
void qivKestoExActionTarget_Release(QivKestoExActionTargetList* list);

// The name of the DSP bus setting a mixer rack uses; null when the rack is
// not there. Installed by the mixer; without it no rack takes a setting.
using QivKestoExRackSettingFunc = const char* (*)(std::int32_t rack);
void qivKestoExActionCommand_SetRackSettingQuery(QivKestoExRackSettingFunc query);
const char* qivKestoExActionCommand_RackDspSetting(std::int32_t rack);

// One action command of an action track; operands are read only within
// `length` bytes of `payload`.
void qivKestoExActionCommand_Execute(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                     QivKestoExSeqTrackItem* track, std::uint16_t code,
                                     const std::uint8_t* payload, std::uint32_t length);
// The same for a target outside a track (the stop actions).
void qivKestoExActionCommand_RunTarget(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                       QivKestoExPlaybackInfo* own, QivKestoExKcbObj* cueSheet,
                                       const QivKestoExActionTarget* target, std::uint16_t code,
                                       const std::uint8_t* payload, std::uint32_t length);
// Start of the target cue (7099 with data, 7100): commits the voice
// requests made so far, then starts the cue found in the first registered
// cue sheet of the target's name as a playback of the sequence's player.
void qivKestoExActionCommand_StartTarget(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                         const QivKestoExActionTarget* target, const std::uint8_t* data,
                                         std::uint32_t length);
// The MIDI block of a broadcast, replayed on the tracks of the target
// playbacks whose MIDI channel matches.
void qivKestoExActionCommand_MidiBroadcast(QivKestoExSeqTrackItem* track, QivKestoExPlaybackInfo* own,
                                           std::uint8_t channel, const std::uint8_t* block, std::uint32_t length);
