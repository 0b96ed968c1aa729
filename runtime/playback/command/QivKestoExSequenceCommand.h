#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

struct QivKestoExSeqTrackItem;

// The command stream of a sequence track: records of a big-endian u16 code,
// a one-byte payload length and the payload, read in place from the loaded
// cue sheet. Each server step a track runs its commands until its time
// balance goes negative; waits, loops, start positions and seeking happen
// here.

// A sound that a command starts.
struct QivKestoExSeqSoundStart {
    std::uint16_t type;      // item type; 12 for a MIDI note
    std::uint16_t index;
    std::int64_t offsetUs;   // start offset within the step, never negative
    std::int64_t durationUs; // 0: unlimited
    std::int64_t seekUs;     // what is left of the start offset being consumed
    std::uint8_t note;
    std::uint8_t velocity;
    std::int16_t program;
};

// The record handed to the sequencer event callback.
struct QivKestoExSequencerEventInfo {
    std::uint64_t positionMs;
    void* player;
    std::uint32_t playbackId;
    std::uint32_t id;   // 0 when the command carries none
    const char* name;   // null when the command carries none
};

// Operations of the modules around the interpreter; a null hook does
// nothing (a missing string reads as none, a selector label as not set).
struct QivKestoExSeqCommandHooks {
    void* user;
    void (*startSound)(void* user, QivKestoExSeqTrackItem* track, const QivKestoExSeqSoundStart* start);
    // End of sequence: commit voice requests and mark the sequence stopped.
    void (*endSequence)(void* user, QivKestoExSeqTrackItem* track);
    void (*stopCounting)(void* user, QivKestoExSeqTrackItem* track);
    void (*blockEnd)(void* user, QivKestoExSeqTrackItem* track);
    // Action-track commands with their payload.
    void (*action)(void* user, QivKestoExSeqTrackItem* track, std::uint16_t code, const std::uint8_t* payload,
                   std::uint32_t length);
    void (*instrumentNote)(void* user, QivKestoExSeqTrackItem* track, std::uint16_t code, const char* name,
                           std::uint8_t value, std::uint8_t control);
    void (*instrumentEvent)(void* user, QivKestoExSeqTrackItem* track, std::int32_t kind);
    // The MIDI block of a broadcast, for the tracks of the action target's playbacks.
    void (*midiBroadcast)(void* user, QivKestoExSeqTrackItem* track, std::uint8_t channel, const std::uint8_t* block,
                          std::uint32_t length);
    std::int32_t (*labelIsSet)(void* user, std::uint16_t labelIndex);
    const char* (*string)(void* user, std::uint16_t index);
    // "SequenceLoopInfo" of the first track.
    void (*loopInfo)(void* user, QivKestoExSeqTrackItem* track, std::uint16_t loopId, std::int32_t remaining,
                     std::int64_t positionMs);
};

// One step of one track.
struct QivKestoExSeqCommandStep {
    std::int64_t elapsedUs;
    std::int32_t firstTrack;
    std::int32_t seek;                  // the sequence was started at a start time
    std::int64_t* pendingStartOffsetUs; // the cue engine's; restored on return
    std::int64_t lookAheadUs;
    float speed;
    std::int64_t sequenceTimeUs;
    std::int64_t sequencePositionUs;
    std::int64_t blockOffsetUs;
    std::int64_t serverPeriodUs;
    std::int32_t mayStartSounds;
    QivKestoExRngHn rng;
    void* player;
    std::uint32_t playbackId;
    const QivKestoExSeqCommandHooks* hooks;
};

// Runs the track's commands for this step; the time by which the sequence
// time moved (elapsed, minus loop-backs, plus start-position jumps).
std::int64_t qivKestoSeqTrack_ExecuteCommands(QivKestoExSeqTrackItem* track, QivKestoExSeqCommandStep* step);

// A MIDI controller change (code 9472 + controller) with its value byte at
// `cursor`; `end` bounds the read.
void qivKestoSeqTrack_ControlChange(QivKestoExSeqTrackItem* track, std::uint16_t code, const std::uint8_t* cursor,
                                    const std::uint8_t* end);

// Forgets the start-position index that tracks of one step share.
void qivKestoSeqTrack_ResetStartPositionIndex();
