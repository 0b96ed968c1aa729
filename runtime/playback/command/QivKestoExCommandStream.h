#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/cue/QivKestoExCueEngineContext.h"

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
// The hooks in force, so that a module can set its own and keep the others.
const QivKestoExCommandServices& qivKestoExParameterCommand_GetServices();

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
