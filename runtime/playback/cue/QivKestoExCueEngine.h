#pragma once

#include <cstdint>

#include "runtime/playback/cue/QivKestoExCueEngineContext.h"

// The cue engine: resolves a player's cue selection into a cue-sheet item
// and starts reference items (an item type and an index into a cue-sheet
// table) in a playback. Waveforms, MIDI notes, instrument notes, generated
// sounds and plug-in instruments end in voice requests; synths and
// sequences go to the starters below.

struct QivKestoExPlayerObj;
struct QivKestoExPlayerDataSelection;

// Reference item types as cue sheets store them.
inline constexpr std::int32_t QIVKESTO_ITEM_NONE = 0;
inline constexpr std::int32_t QIVKESTO_ITEM_WAVEFORM = 1;
inline constexpr std::int32_t QIVKESTO_ITEM_SYNTH = 2;
inline constexpr std::int32_t QIVKESTO_ITEM_SEQUENCE = 3;
inline constexpr std::int32_t QIVKESTO_ITEM_EXTERNAL_LINK = 5;
inline constexpr std::int32_t QIVKESTO_ITEM_SYNTH_LINK = 6;
inline constexpr std::int32_t QIVKESTO_ITEM_SEQUENCE_LINK = 7;
inline constexpr std::int32_t QIVKESTO_ITEM_BLOCK_SEQUENCE = 8;
inline constexpr std::int32_t QIVKESTO_ITEM_BLOCK_SEQUENCE_LINK = 9;
inline constexpr std::int32_t QIVKESTO_ITEM_GENERATED_SOUND = 11;
inline constexpr std::int32_t QIVKESTO_ITEM_MIDI_NOTE = 12;

// Voice request kinds.
inline constexpr std::int32_t QIVKESTO_VOICE_REQUEST_WAVEFORM = 0;
inline constexpr std::int32_t QIVKESTO_VOICE_REQUEST_INSTRUMENT = 1;
inline constexpr std::int32_t QIVKESTO_VOICE_REQUEST_GENERATED = 2;
inline constexpr std::int32_t QIVKESTO_VOICE_REQUEST_PLUGIN = 3;
inline constexpr std::int32_t QIVKESTO_VOICE_REQUEST_COMMIT = 4;

// A voice request: the kind, a kind's record and the playback; a voice id
// (0 or more) or a negative value for failure.
using QivKestoCueVoiceRequestFunc = std::int32_t (*)(std::int32_t kind, void* record, QivKestoExPlaybackInfo* playback);

// The record of a waveform voice request.
struct QivKestoCueWaveformRequest {
    std::uint8_t control_byte;
    std::int16_t voice_limit_group;
    QivKestoExKcbObj* cue_sheet;
    std::uint16_t item_index;
    std::uint8_t streaming;       // 0 memory, 1 stream, 2 both
    void* memory_bank;
    std::int32_t memory_wave_id;
    void* stream_bank;
    std::int32_t stream_wave_id;
    std::int32_t encode_type;
    std::int32_t channels;
    std::int32_t sampling_rate;
    float switch_value;
    std::int32_t rack_id;         // -1: the output port decides
    void* output_port;
    KestoSoundParameter* parameters; // the voice's own set (its parameter block)
    KestoSoundParameter* playback_parameters;
    KestoSoundParameter* track_parameters;
};

// The record of instrument, generated-sound and plug-in voice requests.
struct QivKestoCueInstrumentRequest {
    std::uint8_t control_byte;
    std::int16_t voice_limit_group;
    std::uint16_t track_number;
    const char* name;
    std::uint8_t note;
    std::uint8_t velocity;
    std::int32_t rack_id;
    std::int32_t generator_type;
    float frequency;
    std::int32_t channels;
    std::int32_t sampling_rate;
    KestoSoundParameter* parameters;
    KestoSoundParameter* track_parameters;
};

// The start request a player's start hands over.
struct QivKestoCueStartRequest {
    QivKestoCueVoiceRequestFunc voice_request;
    QivKestoExPlaybackInfo* playback;
    QivKestoExKcbObj* cue_sheet;
    std::uint16_t index;
    std::int64_t start_offset_us;
    std::int64_t absolute_start_time;
    QivKestoCueSourceRecord extra_parameters;
};

// 1 with the cue sheet and cue index for a cue found by id, name or index;
// 0 otherwise, also for a valid sequence index (then in `index`).
std::int32_t qivKestoCue_ResolveSelection(const QivKestoExPlayerDataSelection* selection, QivKestoExKcbObj** cueSheet,
                                          std::int32_t* index);
// The same for a player's selection, through the player's cached lookup:
// a selection resolved before is not looked up again.
std::int32_t qivKestoCue_ResolvePlayerSelection(QivKestoExPlayerObj* player, QivKestoExKcbObj** cueSheet,
                                                std::int32_t* index);
// Forgets the cached lookup; every change of the selection calls it.
void qivKestoCue_ResetCachedLookup(QivKestoExPlayerObj* player);
void qivKestoCue_StartCue(const QivKestoCueStartRequest* request);
void qivKestoCue_StartSequenceByIndex(const QivKestoCueStartRequest* request);
void qivKestoCue_StartEntry(std::int32_t itemIndex, std::int32_t itemType, const QivKestoCueStartRequest* request);
void qivKestoCue_SetForcedTrack(std::uint16_t track);
std::uint16_t qivKestoCue_GetForcedTrack();
// The 16-byte GUID of the synth or sequence a cue refers to, or null.
const std::uint8_t* qivKestoCue_GetItemGuid(QivKestoExKcbObj* cueSheet, std::int32_t cueIndex);
std::int32_t qivKestoCue_IsWaveformCue(QivKestoExKcbObj* cueSheet, std::int32_t cueIndex);

// Clears a context and gives it the defaults of a cue start.
void qivKestoCue_InitContext(QivKestoCueEngineContext* context);
void qivKestoCue_StartItem(std::int32_t itemType, QivKestoCueEngineContext* context);
// Where a track's items play: the playback's output ports, else its rack
// ids, else the track's own rack ids.
void qivKestoCue_TakeOutputRouting(QivKestoCueEngineContext* context, const QivKestoExSeqTrackItem* track);
void qivKestoCue_StartItemFromTrack(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence,
                                    std::int32_t itemType, std::uint64_t startOffsetUs);
// 1 when the context has a parameter block (taken now or before), 0 when
// the pool is empty.
std::int32_t qivKestoCue_TakeParameterBlock(QivKestoCueEngineContext* context);
void qivKestoCue_ReleaseParameterBlocks(QivKestoCueEngineContext* context);
// Commits the voice requests of the playback; with a sequence the result
// goes to the sequencer's queued items and 0 is returned.
std::int32_t qivKestoCue_CommitVoiceRequests(QivKestoCueEngineContext* context, QivKestoExSequenceItem* sequence);
void qivKestoCue_StartWaveform(QivKestoCueEngineContext* context);
void qivKestoCue_StartMidiNote(QivKestoCueEngineContext* context);
void qivKestoCue_StartGeneratedSound(QivKestoCueEngineContext* context);
void qivKestoCue_StartInstrumentNote(QivKestoCueEngineContext* context, const char* name);
std::int32_t qivKestoCue_RequestPluginVoice(QivKestoCueEngineContext* context, const char* name,
                                            std::int32_t channels, std::int32_t samplingRate);
// Makes a sequence playback with one track for a cue-level item; null when
// a pool ran dry.
QivKestoExSequenceItem* qivKestoCue_StartImplicitSequence(QivKestoCueEngineContext* context);
// The sequence playback for an item: a new root info for the playback, or
// a child of the context's current sequence.
QivKestoExSequenceItem* qivKestoCue_MakeSequence(QivKestoCueEngineContext* context);

// The installed voice request function.
QivKestoCueVoiceRequestFunc qivKestoCue_GetVoiceRequest();
void qivKestoCue_SetVoiceRequest(QivKestoCueVoiceRequestFunc function);

// Starters of the item types that other modules own; a type without its
// starter starts nothing.
using QivKestoCueItemStarter = void (*)(QivKestoCueEngineContext* context);
void qivKestoCue_SetItemStarter(std::int32_t itemType, QivKestoCueItemStarter starter);

// Hooks the cue engine into the players and the library's frame.
void qivKestoCue_Install();
