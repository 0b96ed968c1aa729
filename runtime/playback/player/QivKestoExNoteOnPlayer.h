#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// A player that plays instrument notes of a cue sheet the way a MIDI
// channel does: one playback per note number, program change, pitch bend
// and control changes that become the wrapped player's volume, pitch, 3D
// pan angle and bus sends when a note starts or on UpdateAll.

inline constexpr std::int32_t QIVKESTOEX_NOTE_ON_NUM_NOTES = 128;
inline constexpr std::int32_t QIVKESTOEX_NOTE_ON_NUM_BUS_SENDS = 8;
inline constexpr std::int32_t QIVKESTOEX_NOTE_ON_NUM_CONTROLLERS = 128;
inline constexpr std::uint8_t QIVKESTOEX_NOTE_ON_BUS_FREE = 255;

struct QivKestoExNoteOnPlayerConfig {
    // Null: the player defaults.
    const QivKestoExPlayerConfig* player_config;
};

struct QivKestoExNoteOnSlot {
    QivKestoExPlaybackId playback_id; // -1 when none
    std::uint32_t velocity;
};

struct QivKestoExNoteOnBusSend {
    std::uint8_t bus; // QIVKESTOEX_NOTE_ON_BUS_FREE when unused
    std::uint8_t level;
};

struct QivKestoExNoteOnPlayerObj {
    QivKestoExKcbHn kcb;
    QivKestoExPlayerHn player;
    void* allocated;
    QivKestoExNoteOnSlot slots[QIVKESTOEX_NOTE_ON_NUM_NOTES];
    QivKestoExNoteOnBusSend bus_sends[QIVKESTOEX_NOTE_ON_NUM_BUS_SENDS];
    std::uint16_t controllers[QIVKESTOEX_NOTE_ON_NUM_CONTROLLERS];
    std::uint16_t program;
    std::int16_t pitch_bend;
    std::uint8_t bend_sensitivity;
};
using QivKestoExNoteOnPlayerHn = QivKestoExNoteOnPlayerObj*;

// The wrapped player's work plus the record and its alignment.
std::int32_t qivKestoExNoteOnPlayer_CalculateWorkSize(const QivKestoExNoteOnPlayerConfig* config);
QivKestoExNoteOnPlayerHn qivKestoExNoteOnPlayer_Create(const QivKestoExNoteOnPlayerConfig* config, void* work,
                                                      std::int32_t workSize);
void qivKestoExNoteOnPlayer_Destroy(QivKestoExNoteOnPlayerHn noteOn);
QivKestoExPlayerHn qivKestoExNoteOnPlayer_GetPlayer(QivKestoExNoteOnPlayerHn noteOn);
void qivKestoExNoteOnPlayer_SetKcb(QivKestoExNoteOnPlayerHn noteOn, QivKestoExKcbHn kcb);
void qivKestoExNoteOnPlayer_SetCueSheet(QivKestoExNoteOnPlayerHn noteOn, QivKestoExKcbHn kcb);
// The playback of the note, or -1.
QivKestoExPlaybackId qivKestoExNoteOnPlayer_NoteOn(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note,
                                                   std::uint32_t velocity);
void qivKestoExNoteOnPlayer_NoteOff(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note);
QivKestoExPlaybackId qivKestoExNoteOnPlayer_GetPlaybackId(QivKestoExNoteOnPlayerHn noteOn, std::uint32_t note);
void qivKestoExNoteOnPlayer_ControlChange(QivKestoExNoteOnPlayerHn noteOn, std::int32_t controller,
                                          std::uint32_t value);
void qivKestoExNoteOnPlayer_PitchBend(QivKestoExNoteOnPlayerHn noteOn, std::int32_t bend);
void qivKestoExNoteOnPlayer_ProgramChange(QivKestoExNoteOnPlayerHn noteOn, std::int32_t program);
// Pushes the controllers to every note that still plays.
void qivKestoExNoteOnPlayer_UpdateAll(QivKestoExNoteOnPlayerHn noteOn);
void qivKestoExNoteOnPlayer_Update(QivKestoExNoteOnPlayerHn noteOn);
// Controller 16 selects the bus whose send level controller 17 sets.
std::int32_t qivKestoExNoteOnPlayer_GetBusSelectController();
std::int32_t qivKestoExNoteOnPlayer_GetBusLevelController();
std::int32_t qivKestoExNoteOnPlayer_GetFirstPresetControl();
std::int32_t qivKestoExNoteOnPlayer_GetSecondPresetControl();
