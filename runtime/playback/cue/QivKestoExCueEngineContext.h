#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

// The working record of one cue start. It lives in the caller's frame for
// one start request and says where the item being started comes from: the
// playback, the sequence and track that receive what starts, and the
// values that set-up streams hand down to the voices.

struct KestoSoundParameter;
struct QivKestoExKcbObj;
struct QivKestoExPlaybackInfo;
struct QivKestoCueParameter;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;
struct QivKestoExSequenceInfo;

// A tempo or beat-sync setting read from a stream.
struct QivKestoExBeatSyncSetting {
    float bpm;
    std::int32_t num_beats;
    std::int32_t beat_denominator;
    std::uint32_t sync_beat_flags;
    std::int64_t start_time_us;
    std::int64_t end_time_us;
    std::int32_t num_wait_start_action;
    std::int32_t enable_callback;
    const char* label;
};

// The values a set-up stream writes on the track it runs for.
struct QivKestoExCommandTrackItem {
    std::uint8_t byte_value;
    const std::uint8_t* data_position;
    const char* name;
    QivKestoExBeatSyncSetting tempo;
    std::uint8_t has_tempo;
    std::uint8_t transition_state;
};

inline constexpr std::int32_t QIVKESTO_CUE_RACK_IDS = 8;
inline constexpr std::int32_t QIVKESTO_CUE_OUTPUT_PORTS = 8;
inline constexpr std::int32_t QIVKESTO_CUE_MAX_CATEGORIES = 16;
inline constexpr std::int32_t QIVKESTO_CUE_MAX_BLOCKS = 16;

// Where started items come from.
inline constexpr std::uint8_t QIVKESTO_CUE_ORIGIN_CUE = 0;
inline constexpr std::uint8_t QIVKESTO_CUE_ORIGIN_COMMAND = 1;
inline constexpr std::uint8_t QIVKESTO_CUE_ORIGIN_SYNTH_CHILD = 2;
inline constexpr std::uint8_t QIVKESTO_CUE_ORIGIN_IMPLICIT = 3;
inline constexpr std::uint8_t QIVKESTO_CUE_ORIGIN_SELECTOR = 4;

// A command or parameter stream of the synth that wraps the started item.
struct QivKestoCueSourceRecord {
    const std::uint8_t* data;
    std::uint32_t size;
};

struct QivKestoCueEngineContext {
    QivKestoExKcbObj* cue_sheet;
    QivKestoExPlaybackInfo* playback;
    // The values a set-up stream writes for the track being set up.
    QivKestoExCommandTrackItem* current_track;
    // The player's generator of the calling thread; null: the library's.
    QivKestoExRngHn rng;
    const char* cue_name;
    float switch_value;
    std::uint64_t combo_time_stamp;
    std::uint32_t combo_interval;
    std::int16_t combo_loop_back_index;
    std::uint16_t first_block_index;
    std::uint8_t rack_ids[QIVKESTO_CUE_RACK_IDS]; // 0xFF ends the list
    std::uint8_t register_cue_limit;
    std::uint8_t control_byte;
    std::uint8_t value_103;
    std::uint8_t value_116;
    std::uint8_t value_123;
    std::uint8_t value_8;
    std::uint8_t value_11;
    std::uint8_t has_3d_value;
    std::int32_t selector;
    // Selector labels as selector index × 65536 + label index: the one the
    // playback requires (code 100) and those it adds (code 125).
    std::uint32_t selector_label;
    std::uint32_t selector_labels[8];
    std::int32_t selector_label_count;
    std::uint16_t transition_fade_in;
    std::uint16_t transition_fade_out;
    std::uint16_t transition_offsets[2];
    std::uint8_t transition_setting;
    std::uint8_t has_sequence_playback;
    std::uint8_t sequence_restart;
    // Beat-sync settings kept for the playback until a beat-sync module
    // takes them.
    QivKestoExBeatSyncSetting beat_sync[4];
    std::int32_t beat_sync_count;

    // Where started tracks and voices go.
    QivKestoExSequenceItem* current_sequence;
    QivKestoExSeqTrackItem* track;
    QivKestoExSequenceItem* setup_sequence;
    QivKestoExSeqTrackItem* setup_track;
    // The parameter block of the item being started, and every block taken
    // during this request (released at its end).
    QivKestoCueParameter* parameter_block;
    QivKestoCueParameter* taken_blocks;
    QivKestoExSequenceInfo* sequence_root;
    void* beat_sync_record;
    std::uint32_t beat_sync_value;
    // A further set-up stream that started sequences apply (from the player).
    QivKestoCueSourceRecord extra_parameters;
    std::int64_t duration_us;    // 0: unlimited
    std::int64_t start_offset_us; // how far into the item playback starts
    std::int64_t absolute_start_time;
    std::uint16_t categories[QIVKESTO_CUE_MAX_CATEGORIES]; // 0xFFFF unused
    std::uint16_t track_number;   // 0xFFFF none
    std::uint16_t forced_track;   // 0xFFFF none
    std::uint16_t program_number;
    std::uint16_t item_index;
    std::uint8_t item_type;       // of the item being started
    std::int16_t voice_limit_group; // -1 none
    std::uint8_t element_stop;
    std::uint8_t note_number;
    std::uint8_t velocity;
    std::uint8_t origin;
    QivKestoExSeqTrackItem* previous_track;
    void* output_ports[QIVKESTO_CUE_OUTPUT_PORTS]; // null ends the list
    QivKestoCueSourceRecord sources[2];
    // Voices started during this request, for the caller's bookkeeping.
    std::int32_t started_voices;
};
