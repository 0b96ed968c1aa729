#pragma once

#include <cstdint>

#include "runtime/playback/cue/QivKestoExSequencer.h"

// Playing sequences: time, loops, block jumps on beat boundaries,
// block-transition conditions and ends.

// Resets a sequence record (on allocation and release).
void qivKestoSequence_Reset(QivKestoExSequenceItem* sequence);
// What the sequencer's frame reads of the library once for every settled
// sequence: the rack's time, the step window and the look-ahead's edge in
// rack-0 samples.
struct QivKestoSequenceFrame {
    std::int64_t now;
    double windowUs;
    double lookaheadEdge;
};
// The step of a top-level sequence that its last step left settled, while
// nothing it reads has changed since and no voice request is queued: it
// only moves the clock and position, as the full step would. False, with
// nothing done, when the full step must run.
bool qivKestoSequence_StepSettled(QivKestoExSequenceItem* sequence, const QivKestoSequenceFrame& frame,
                                  std::int64_t* elapsed);
// One step; 0 when the sequence has ended and can be released.
std::int32_t qivKestoSequence_Step(QivKestoExSequenceItem* sequence, QivKestoExSequenceItem* root,
                                   std::int64_t* elapsedOut);
std::int32_t qivKestoBlockContainer_Step(QivKestoExSequenceItem* container, QivKestoExSequenceItem* root,
                                         std::int64_t* elapsedOut);
void qivKestoSequence_StopAll(QivKestoExSequenceItem* sequence, std::int32_t reason);
// Mode below 2 sets stopped, mode 1 or 2 sets stopping.
void qivKestoSequence_Mark(QivKestoExSequenceItem* sequence, std::int32_t mode, std::int32_t reason);
std::int32_t qivKestoSequence_FindPlaybackTime(const QivKestoExSequenceItem* sequence, std::int64_t* timeMs);

// The outcome of the block-jump rule for one step.
struct QivKestoSequenceJump {
    std::uint8_t block_end; // the block's last beat is reached
    std::uint8_t jump;
    std::int64_t offset_us;
    std::int32_t beat_index;
};
// Block jump with elapsed time t at position p: `timing` 1 on beats, 2 at once.
QivKestoSequenceJump qivKestoSequence_EvaluateJump(std::uint8_t timing, std::uint8_t transitionType,
                                                   std::int16_t beatCount, std::uint32_t blockLengthUs,
                                                   std::int64_t position, std::int64_t elapsed,
                                                   std::int32_t lookaheadOffset, std::uint8_t beatIndexed);
// The start reason of a block transition; 0 when nothing starts now.
std::int32_t qivKestoSequence_BlockStartReason(QivKestoExSequenceItem* sequence, std::int32_t leaveRepetition);

// One comparison of a block-transition condition.
struct QivKestoSequenceComparison {
    float value;
    float threshold;
    std::uint8_t op;
    std::uint8_t combine; // 1: OR with the total so far, else AND
};
std::int32_t qivKestoSequence_Compare(float value, float threshold, std::uint8_t op);
std::int32_t qivKestoSequence_EvaluateComparisons(const QivKestoSequenceComparison* list, std::int32_t count);
// Steps one condition's state byte: returns 1 when its action fires now.
std::int32_t qivKestoSequence_StepCondition(std::uint8_t* state, std::uint8_t type, std::int32_t comparisonTrue,
                                            std::int32_t resetTrue);
// Reads a condition's comparisons from the cue sheet against the sequence's
// parameters and steps it; the action of a firing condition goes to the
// installed condition handler.
using QivKestoSequenceConditionAction = void (*)(QivKestoExSequenceItem* sequence, std::int32_t conditionIndex);
void qivKestoSequence_SetConditionAction(QivKestoSequenceConditionAction action);
QivKestoSequenceConditionAction qivKestoSequence_GetConditionAction();
// Starts the requested next block of a container when one is requested;
// 1 when a block started. Installed by the block module.
using QivKestoSequenceBlockStarter = std::int32_t (*)(QivKestoExSequenceItem* container,
                                                      QivKestoExSequenceItem* current, std::int64_t offsetUs,
                                                      std::int32_t beatIndex);
void qivKestoSequence_SetBlockStarter(QivKestoSequenceBlockStarter starter);

// Fade requests that a playback hands to each of its sequences (a block
// container passes them to its blocks). They move the fade parameter (151)
// of the sequence's holder; a finished mute pauses the playback and a
// finished fade-out stops it.
void qivKestoSequence_RequestPause(QivKestoExSequenceItem* sequence, std::int32_t pause);
void qivKestoSequence_RequestMuteFade(QivKestoExSequenceItem* sequence, std::int32_t on, std::uint32_t timeMs,
                                      std::int32_t curveType, float curveStrength);
void qivKestoSequence_RequestFadeOut(QivKestoExSequenceItem* sequence, std::uint32_t timeMs, std::int32_t curveType,
                                     float curveStrength);
// Fade states of a sequence.
inline constexpr std::uint8_t QIVKESTO_SEQUENCE_FADE_NONE = 0;
inline constexpr std::uint8_t QIVKESTO_SEQUENCE_FADE_MUTING = 1;
inline constexpr std::uint8_t QIVKESTO_SEQUENCE_FADE_UNMUTING = 2;
inline constexpr std::uint8_t QIVKESTO_SEQUENCE_FADE_OUT = 3;
// Whether a playback scheduled to start at a rack-0 sample is still beyond
// the window the sequencer prepares ahead.
std::int32_t qivKestoSequence_IsBeyondLookahead(const QivKestoExPlaybackInfo* playback);
// The edge of that window: rack 0's sample count and the step window in its
// samples.
double qivKestoSequence_GetLookaheadEdge();
// After its cue sheet changed in place: a sequence of that row (0xFFFF:
// any) clears its own and its tracks' parameters and reads them again from
// their set-up streams; the fade and mute levels stay. Containers and
// children pass it on.
void qivKestoSequence_Refresh(QivKestoExSequenceItem* sequence, QivKestoExKcbObj* cueSheet,
                              std::uint16_t sequenceIndex);
