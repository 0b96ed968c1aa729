#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

// The parameter command stream of cue sheets and configurations: records
// of a 16-bit code, an 8-bit payload length and the payload, all integers
// big-endian. Running a stream sets up one level's sound parameter set and
// the values of the cue engine that is starting the level.

struct KestoSoundParameter;
struct QivKestoExKcbObj;
struct QivKestoExPlaybackInfo;

// A stream in loaded data. `writable` is the same bytes when the caller
// lets playback write time stamps back into them, else null.
struct QivKestoExCommandBytes {
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint8_t* writable;
};

// Cue-limit values that a stream hands to its caller.
struct QivKestoExCueLimitRecord {
    std::uint16_t count;
    std::uint16_t list_index;
    std::uint8_t type;
    std::uint8_t* stamp;           // prohibition stamp in the loaded data, or null
    std::uint16_t prohibition_ms;
    std::uint8_t cue_limit_type;
};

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

// The track item a stream sets values on.
struct QivKestoExCommandTrackItem {
    std::uint8_t byte_value;
    const std::uint8_t* data_position;
    const char* name;
    QivKestoExBeatSyncSetting tempo;
    std::uint8_t has_tempo;
    std::uint8_t transition_state;
};

inline constexpr std::int32_t QIVKESTO_CUE_RACK_IDS = 8;

// The working record of one cue start, as far as set-up streams read and
// write it; zeroed, then filled by the caller.
struct QivKestoCueEngineContext {
    QivKestoExKcbObj* cue_sheet;
    QivKestoExPlaybackInfo* playback;
    QivKestoExCommandTrackItem* current_track;
    // The player's generator of the calling thread; null: the library's.
    QivKestoExRngHn rng;
    const char* cue_name;
    float switch_value;
    std::uint64_t combo_time_stamp;
    std::uint32_t combo_interval;
    std::int16_t combo_loop_back_index;
    std::uint16_t first_block_index;
    std::uint8_t rack_ids[QIVKESTO_CUE_RACK_IDS];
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
    std::uint8_t has_sequence_playback;
    std::uint8_t sequence_restart;
    // Beat-sync settings kept for the playback until a beat-sync module
    // takes them.
    QivKestoExBeatSyncSetting beat_sync[4];
    std::int32_t beat_sync_count;
};

// What a stream asks of modules beyond the parameter set. A module that is
// not there leaves its hook null: cue limits and category admissions are
// then granted and the values stay in the parameter set and records.
struct QivKestoExCommandServices {
    // 1 admits the playback under the cue-limit record, 0 refuses.
    std::int32_t (*register_cue_limit)(QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record);
    void (*count_category)(QivKestoExPlaybackInfo* playback, std::uint16_t category);
    // 1 when a category of the playback forbids another playback.
    std::int32_t (*is_multiple_playback_prohibited)(QivKestoExPlaybackInfo* playback);
    // 1 when the playback holds a cue-limit node of the category.
    std::int32_t (*acquire_category_cue_limit)(QivKestoExPlaybackInfo* playback, std::uint16_t category);
    // 1 when the beat-sync settings were attached to the playback.
    std::int32_t (*attach_beat_sync)(QivKestoCueEngineContext* engine, const QivKestoExBeatSyncSetting* settings,
                                     std::int32_t count);
    // Cancel notices of playbacks that did not pass their probability.
    void (*cancel_callback)(std::int32_t kind, QivKestoExPlaybackInfo* playback);
};
void qivKestoExParameterCommand_SetServices(const QivKestoExCommandServices* services);
// The services in force, so that a module can fill in only its own.
const QivKestoExCommandServices* qivKestoExParameterCommand_GetServices();

// Set-ups of the cue engine's levels (0, 1, 2, 4), of categories (3) and
// without cue context (5).
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_CUE = 0;
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_TRACK = 1;
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_SEQUENCE = 2;
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_CATEGORY = 3;
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_LEVEL = 4;
inline constexpr std::int32_t QIVKESTO_COMMAND_MODE_PLAIN = 5;

void qivKestoExParameterCommand_Apply(KestoSoundParameter* set, const QivKestoExCommandBytes* stream,
                                      QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record,
                                      std::int32_t mode, std::int32_t* continueFlag);
void qivKestoExParameterCommand_ApplyVolume(const QivKestoExCommandBytes* stream, KestoSoundParameter* set,
                                            QivKestoExRngHn rng);
void qivKestoExParameterCommand_ApplyRelativeVolume(const QivKestoExCommandBytes* stream,
                                                    QivKestoExPlaybackInfo* playback, KestoSoundParameter* set,
                                                    QivKestoExRngHn rng, std::int32_t* continueFlag);
void qivKestoExParameterCommand_SetLegacyBusSendDefaults(KestoSoundParameter* set);

// The volume of a category's stream run in mode 4 on a temporary set; 1.0
// when the stream sets none.
float qivKestoExParameterCommand_ReadVolume(const std::uint8_t* stream, std::uint32_t size);

// Walks the records of a stream. Every read is checked against the end of
// the data: a record cut short ends the stream, as code 0 does.
struct QivKestoExCommandReader {
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t position = 0;

    // The next record's code and length; false at code 0 or the end.
    bool Header(std::uint16_t* code, std::uint8_t* length)
    {
        if (data == nullptr || position > size || size - position < 3)
            return false;
        const std::uint8_t* p = data + position;
        *code = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
        *length = p[2];
        if (*code == 0)
            return false;
        position += 3;
        return true;
    }
    // The next `count` bytes without taking them, or null.
    const std::uint8_t* Peek(std::uint32_t count) const
    {
        if (position > size || size - position < count)
            return nullptr;
        return data + position;
    }
    // The next `count` payload bytes, or null (the stream then ends).
    const std::uint8_t* Take(std::uint32_t count)
    {
        if (position > size || size - position < count) {
            position = size;
            return nullptr;
        }
        const std::uint8_t* p = data + position;
        position += count;
        return p;
    }
};
