#pragma once

#include <cstdint>

// The software voice's amplitude envelope: delay, attack, hold, decay,
// sustain and release, each shaped by one of the runtime's curves. The voice
// advances it by the samples it produced and takes its level as volume.

inline constexpr std::int32_t QIVKSR_ENVELOPE_IDLE = 0;
inline constexpr std::int32_t QIVKSR_ENVELOPE_DELAY = 1;
inline constexpr std::int32_t QIVKSR_ENVELOPE_ATTACK = 2;
inline constexpr std::int32_t QIVKSR_ENVELOPE_HOLD = 3;
inline constexpr std::int32_t QIVKSR_ENVELOPE_DECAY = 4;
inline constexpr std::int32_t QIVKSR_ENVELOPE_SUSTAIN = 5;
inline constexpr std::int32_t QIVKSR_ENVELOPE_RELEASE = 6;
inline constexpr std::int32_t QIVKSR_ENVELOPE_FINISHED = 7;

// Parameter indices (group 14 of the voice).
enum QivKsrEnvelopeParameter : std::int32_t {
    QIVKSR_ENVELOPE_ATTACK_MS = 0,
    QIVKSR_ENVELOPE_ATTACK_CURVE = 1,
    QIVKSR_ENVELOPE_ATTACK_STRENGTH = 2,
    QIVKSR_ENVELOPE_HOLD_MS = 3,
    QIVKSR_ENVELOPE_DECAY_MS = 4,
    QIVKSR_ENVELOPE_DECAY_CURVE = 5,
    QIVKSR_ENVELOPE_DECAY_STRENGTH = 6,
    QIVKSR_ENVELOPE_SUSTAIN_LEVEL = 7,
    QIVKSR_ENVELOPE_RELEASE_MS = 8,
    QIVKSR_ENVELOPE_RELEASE_CURVE = 9,
    QIVKSR_ENVELOPE_RELEASE_STRENGTH = 10,
    QIVKSR_ENVELOPE_DELAY_MS = 11,
    QIVKSR_ENVELOPE_DELAY_US = 12,
    QIVKSR_ENVELOPE_NUM_PARAMETERS = 13,
};

struct QivKsrVoiceEnvelope {
    float rate;
    float delayMs;
    float delayUs;
    float attackMs;
    std::int32_t attackCurve;
    float attackStrength;
    float holdMs;
    float decayMs;
    std::int32_t decayCurve;
    float decayStrength;
    float sustainLevel;
    float releaseMs;
    std::int32_t releaseCurve;
    float releaseStrength;
    std::int32_t state;
    std::int32_t stageCurve;
    float stageStrength;
    float stageStart;
    float stageDelta;
    std::uint32_t stageLength;
    float level;
    std::uint32_t position;
};

inline constexpr std::int32_t QIVKSR_ENVELOPE_WORK_SIZE = 88;
static_assert(sizeof(QivKsrVoiceEnvelope) == QIVKSR_ENVELOPE_WORK_SIZE);

// In a work area of QIVKSR_ENVELOPE_WORK_SIZE bytes, at its reset values.
QivKsrVoiceEnvelope* qivKsrVoiceEnvelope_Initialize(void* work, float rate);
void qivKsrVoiceEnvelope_Reset(QivKsrVoiceEnvelope* envelope);
void qivKsrVoiceEnvelope_SetRate(QivKsrVoiceEnvelope* envelope, float rate);
// Stored as given; curves are truncated to integers. Unknown indices are
// ignored.
void qivKsrVoiceEnvelope_SetParameter(QivKsrVoiceEnvelope* envelope, std::int32_t index, float value);
void qivKsrVoiceEnvelope_Start(QivKsrVoiceEnvelope* envelope);
// At least 5 ms from the current level down to 0.
void qivKsrVoiceEnvelope_Release(QivKsrVoiceEnvelope* envelope);
void qivKsrVoiceEnvelope_Advance(QivKsrVoiceEnvelope* envelope, std::uint32_t samples);
float qivKsrVoiceEnvelope_GetLevel(const QivKsrVoiceEnvelope* envelope);
// Beyond sustain and silent: the voice has ended.
bool qivKsrVoiceEnvelope_IsSilentEnd(const QivKsrVoiceEnvelope* envelope);
