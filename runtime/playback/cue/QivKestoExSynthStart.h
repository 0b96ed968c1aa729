#pragma once

#include <cstdint>

struct KestoSoundParameter;
struct QivKestoCueEngineContext;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;

// Starts of synths (item type 2) and sequences (item type 3) with the choice
// of their tracks, and the track hooks that run each track's commands and
// age its items in the sequencer's step. Installed once with the library's
// built-in modules.
void qivKestoCue_InstallSynthStart();

// What the player's track-info notification receives when a selection
// chooses a track.
struct QivKestoExPlaybackTrackInfo {
    std::uint32_t playbackId;
    std::int32_t selectionType;
    std::int32_t trackNumber;
};

struct QivKestoCueEngineContext;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;
struct QivKestoExKcbSequenceRow;
struct QivKestoExKcbTrackRow;

// Track kinds beyond the start tracks: their set-up around a sequence's
// start tracks, and the commands that the interpreter hands on to them.
// Null members do nothing.
struct QivKestoExTrackKindHooks {
    // Before the start tracks (action tracks) and after them (instrument
    // and MIDI tracks).
    void (*setUpBefore)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                        const QivKestoExKcbSequenceRow* row);
    void (*setUpAfter)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                       const QivKestoExKcbSequenceRow* row);
    // A start track of a track-table row joined the sequence.
    void (*trackAdded)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                       QivKestoExSeqTrackItem* track, const QivKestoExKcbTrackRow* row);
    void (*action)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence, QivKestoExSeqTrackItem* track,
                   std::uint16_t code, const std::uint8_t* payload, std::uint32_t length);
    void (*instrumentNote)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                           QivKestoExSeqTrackItem* track, std::uint16_t code, const char* name, std::uint8_t value,
                           std::uint8_t control);
    void (*instrumentEvent)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                            QivKestoExSeqTrackItem* track, std::int32_t kind);
    void (*midiBroadcast)(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                          QivKestoExSeqTrackItem* track, std::uint8_t channel, const std::uint8_t* block,
                          std::uint32_t length);
};
void qivKestoCue_SetTrackKindHooks(const QivKestoExTrackKindHooks* hooks);
// Runs the set-up stream of a command-table row on a parameter set; 0 when
// the stream refused the start.
std::int32_t qivKestoCue_ApplySetupStream(QivKestoCueEngineContext* context, KestoSoundParameter* set,
                                          std::int32_t table, std::int32_t row, std::int32_t mode);
// Starts the track of a track-table row as track `number` of the sequence;
// 1 when the track joined the sequence.
std::int32_t qivKestoCue_StartTrackRow(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                       std::int32_t number, std::uint32_t trackRow);
// What a track does at a block end; the block module installs it.
using QivKestoCueBlockEndFunc = void (*)(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* sequence,
                                         QivKestoCueEngineContext* context);
void qivKestoCue_SetBlockEndHandler(QivKestoCueBlockEndFunc handler);
