#pragma once

#include <cstdint>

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
