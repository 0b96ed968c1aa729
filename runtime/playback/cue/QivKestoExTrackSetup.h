#pragma once

#include <cstdint>

// The track kinds that a starting sequence sets up beside its start
// tracks: action tracks, instrument-plug-in tracks and MIDI tracks, and the
// attachment of TAVENs to parameter sets with the per-sound limit, default
// control values and automatic modulations.

struct KestoSoundParameter;
struct QivKestoCueEngineContext;
struct QivKestoExKcbObj;
struct QivKestoExPlaybackInfo;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;
struct QivKestoExSeqAutoModulation;

inline constexpr std::int32_t QIVKESTO_TAVENS_LIST = 0;
inline constexpr std::int32_t QIVKESTO_TAVENS_GLOBAL = 1;
// Global TAVEN ids carry this bit over their configuration index.
inline constexpr std::uint16_t QIVKESTO_TAVEN_GLOBAL_BIT = 0x8000;

// What an attachment reads and where it reports.
struct QivKestoExTavenAttach {
    KestoSoundParameter* set;
    KestoSoundParameter* parent;    // takes the default control values
    QivKestoExKcbObj* cue_sheet;
    std::int32_t count;
    const std::uint8_t* list;       // kind 0: big-endian u16 TAVEN indexes
    std::int32_t start;             // kind 1: first global reference
    std::int32_t kind;
    std::uint16_t* time_taven;      // optional: the TAVEN that follows sequence time
    std::uint8_t* has_auto_modulation; // optional
    QivKestoExSeqAutoModulation* entries; // optional: modulations that wait for their key
    std::int32_t entry_count;
    // Kind 0: the warnings for a missing TAVEN row and a full set (one %d
    // each); null: those of sequences and tracks.
    const char* missing_text;
    const char* full_text;
};
// The number of TAVENs attached.
std::int32_t qivKestoCue_AttachTavens(const QivKestoExTavenAttach* attach);

void qivKestoCue_SetUpActionTracks(QivKestoCueEngineContext* context, std::int32_t first, std::int32_t count,
                                   QivKestoExSequenceItem* sequence);
void qivKestoCue_SetUpInstrumentTracks(QivKestoCueEngineContext* context, std::int32_t first, std::int32_t count,
                                       QivKestoExSequenceItem* sequence);
void qivKestoCue_SetUpMidiTracks(QivKestoCueEngineContext* context, std::int32_t first, std::int32_t count,
                                 QivKestoExSequenceItem* sequence);

// The cue's stop actions: once per playback, for the reasons that run
// them, the action tracks of the cue's sequence run with the playback as
// context.
void qivKestoExPlaybackInfo_RunStopActions(QivKestoExPlaybackInfo* info, std::int32_t reason);

// The low-level player of the instrument voice that a plug-in voice
// request returned; installed by whoever hosts instrument plug-ins. Without
// it an instrument track has no voice and its note events go nowhere.
using QivKestoExInstrumentVoiceFunc = void* (*)(QivKestoExPlaybackInfo* playback, std::int32_t playerId);
void qivKestoCue_SetInstrumentVoiceResolver(QivKestoExInstrumentVoiceFunc resolver);

// When an instrument track has its voice, the host of its plug-in is asked
// for an instance for it (request kind 0) and answers, before the call
// returns, by attaching one to the player (qivKestoInstrumentPlayer_SetInstance).
// The description begins with the plug-in's 16-bit index.
struct QivKestoExInstrumentDescription {
    std::uint16_t pluginIndex;
    const char* pluginName;
    const std::uint8_t* configParameters; // 32-bit little-endian words
    std::uint16_t numConfigParameters;
};
using QivKestoExInstrumentInstanceFunc = void (*)(void* object, std::int32_t kind, const void* description,
                                                  std::uint64_t, std::uint64_t, void* player);
// None removes it.
void qivKestoCue_SetInstrumentInstanceCallback(QivKestoExInstrumentInstanceFunc callback, void* object);

// Installs the set-up, the action commands and the stop actions; once,
// with the library's built-in modules.
void qivKestoCue_InstallTrackSetup();
