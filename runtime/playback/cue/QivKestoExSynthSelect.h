#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

struct QivKestoExKcbObj;

// The choice of which tracks of a synth or sequence play. The rows' current
// indexes, shuffle orders and recent lists live in the loaded cue sheet, so
// the choice state lasts while it stays loaded and is shared by all players.

inline constexpr std::int32_t QIVKESTO_SELECT_POLYPHONIC = 0;
inline constexpr std::int32_t QIVKESTO_SELECT_SEQUENTIAL = 1;
inline constexpr std::int32_t QIVKESTO_SELECT_SHUFFLE = 2;
inline constexpr std::int32_t QIVKESTO_SELECT_RANDOM = 3;
inline constexpr std::int32_t QIVKESTO_SELECT_RANDOM_NO_REPEAT = 4;
inline constexpr std::int32_t QIVKESTO_SELECT_SWITCH = 5;
inline constexpr std::int32_t QIVKESTO_SELECT_COMBO_SEQUENTIAL = 6;
inline constexpr std::int32_t QIVKESTO_SELECT_SWITCH_SELECTOR = 7;
inline constexpr std::int32_t QIVKESTO_SELECT_TRANSITION_BY_SELECTOR = 8;

inline constexpr std::uint16_t QIVKESTO_NO_TRACK = 0xFFFF;

// Big-endian u16 lists in the loaded data. A list shorter than the track
// count counts as absent, so no index reads past it.
struct QivKestoExU16List {
    const std::uint8_t* data;
    std::uint32_t count;
};

// The threshold of a weighted draw. `index` is the current index (older
// no-repeat rules: the last index, 0xFFFF none); `nonZero` receives the
// number of non-zero weights considered (may be null).
std::uint16_t qivKestoCue_DrawThreshold(std::int32_t type, std::int32_t trackCount, std::uint16_t index,
                                        QivKestoExRngHn rng, QivKestoExU16List weights, QivKestoExU16List recent,
                                        std::uint32_t formatVersion, std::int32_t* nonZero);

// Moves the current index before the choice. `list` holds `trackCount`
// entries of `width` bytes; `order` (writable, same size, or null) keeps the
// shuffled copy. Returns the entries to walk: the order for Shuffle when it
// exists, else the list.
struct QivKestoExComboState {
    std::int16_t loopBackIndex;  // -1: none
    std::int64_t sinceStampUs;   // time since the combo time stamp
    std::uint32_t intervalMs;
};
const std::uint8_t* qivKestoCue_AdvanceIndex(std::int32_t type, std::int32_t width, QivKestoExRngHn rng,
                                             std::int32_t trackCount, std::uint16_t* index,
                                             const std::uint8_t* list, std::uint8_t* order,
                                             const QivKestoExComboState* combo);

// Everything the walk over the tracks reads and writes.
struct QivKestoExTrackChoice {
    std::int32_t type;
    std::int32_t trackCount;
    std::int32_t width;          // 2 (track indexes) or 4 (type, index pairs)
    const std::uint8_t* list;    // the row's entries in their own order
    const std::uint8_t* walk;    // what qivKestoCue_AdvanceIndex returned
    QivKestoExU16List weights;   // weights, ranges in thousandths or label indexes
    std::uint8_t* recent;        // writable recent list, or null
    std::uint32_t recentCount;
    std::uint32_t formatVersion; // 0 for synths: they keep the older no-repeat rules
    std::uint16_t threshold;
    std::uint16_t currentIndex;  // in: after advancing; out: what to write back
    std::uint16_t forcedTrack;   // 0xFFFF none
    float switchValue;
    // 1 when the selector label of that label index is set on the player.
    std::int32_t (*labelIsSet)(void* user, std::uint16_t labelIndex);
    void* user;
};

// Called for each chosen track with its number (its position in the row's
// own list) and its entry (a track index, or type << 16 | index).
using QivKestoExTrackChosenFunc = void (*)(void* user, std::int32_t trackNumber, std::uint32_t entry);

struct QivKestoExChoiceResult {
    std::int32_t chosen;
    std::int32_t forced;      // the forced track was taken
    std::int32_t writeIndex;  // currentIndex must be written back into the row
};
QivKestoExChoiceResult qivKestoCue_ChooseTracks(QivKestoExTrackChoice* choice, QivKestoExTrackChosenFunc chosen,
                                                void* user);

// A whole choice over a row of the loaded cue sheet: the synth's children
// (table SYNTH) or a sequence's tracks (SEQUENCE, BLOCK_SEQUENCE), with the
// state written back into the row. Rows that do not exist choose nothing.
struct QivKestoExSelectInput {
    QivKestoExRngHn rng;
    std::uint16_t forcedTrack;
    float switchValue;
    QivKestoExComboState combo;
    std::int32_t (*labelIsSet)(void* user, std::uint16_t labelIndex);
    void* labelUser;
};
QivKestoExChoiceResult qivKestoCue_SelectRow(QivKestoExKcbObj* kcb, std::int32_t table, std::int32_t row,
                                             const QivKestoExSelectInput* input, QivKestoExTrackChosenFunc chosen,
                                             void* user);
