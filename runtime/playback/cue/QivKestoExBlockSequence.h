#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"

// Block sequences: a sequence divided into blocks that play one at a time
// under a holder (a block container of the sequencer). When a block ends or
// a jump is due, a block switch starts the next block as a new sequence
// playback under the same holder. The holder keeps the block-sequence row
// in its sequence index, and the current block's number and row in its two
// block indexes.

struct QivKestoCueEngineContext;
struct QivKestoExSequenceItem;
struct QivKestoExSeqTrackItem;

// Transition kinds: 1 to 4 the block's next-block rule by selection type.
inline constexpr std::int32_t QIVKESTO_BLOCK_NONE = 9;
inline constexpr std::int32_t QIVKESTO_BLOCK_NEXT_IN_ORDER = 10;
inline constexpr std::int32_t QIVKESTO_BLOCK_SAME = 11;
inline constexpr std::int32_t QIVKESTO_BLOCK_REQUESTED = 12;

// What the player's block-transition callback receives.
struct QivKestoExBlockTransitionInfo {
    QivKestoExPlaybackId playbackId;
    std::int32_t blockIndex;
};

// Item type 8: the context's item index is the block-sequence row.
void qivKestoCue_StartBlockSequence(QivKestoCueEngineContext* context);

// The next block by the kind, or the requested block (index into the block
// list, -1 none); 1 with the block's row and number. `kind` becomes 12 when
// the request was taken.
std::int32_t qivKestoCue_ChooseBlock(QivKestoExSequenceItem* holder, QivKestoExRngHn rng, std::int32_t* kind,
                                     std::int32_t requested, std::int32_t* blockRow, std::int32_t* blockNumber);
// The block row that the current block's rule (selection type 1 to 4)
// chooses, -1 none.
std::int32_t qivKestoCue_ChooseNextBlock(QivKestoExSequenceItem* holder, QivKestoExRngHn rng, std::int32_t type);
// Starts the next block under the holder, its position at `timeOffsetUs`
// (negative: a delay); 1 when a new block plays.
std::int32_t qivKestoCue_SwitchBlock(QivKestoExSequenceItem* holder, std::int64_t timeOffsetUs, std::int32_t kind,
                                     std::int32_t requested, std::int32_t repeatPosition);
// Whether a jump is due now for the requested block; `kind` becomes 12 for
// a request.
std::int32_t qivKestoCue_CheckBlockJump(QivKestoExSequenceItem* holder, std::int32_t* kind, std::int32_t requested);
// A track reaches the end of its block; 1 when a new block started.
std::int32_t qivKestoSeqTrack_EndBlock(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* block,
                                       QivKestoCueEngineContext* context);

// Installs the block-sequence start, the block jump of playing blocks and
// the block end of tracks.
void qivKestoCue_InstallBlockSequences();
