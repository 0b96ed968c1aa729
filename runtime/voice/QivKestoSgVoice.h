#pragma once

#include "runtime/voice/QivKestoStreamBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include <cstdint>

// Sound Generator voices: a phase-accumulator oscillator shaped by an
// attack-hold-decay-sustain-release envelope and an optional biquad. Each
// voice renders one block per server step into its own two buffers and
// hands them to a voice of the real sound renderer. The module is the voice
// interface of renderer type 8.

inline constexpr std::int32_t QIVKESTO_SG_RENDERER_TYPE = 8;
// The module's work: its state and the sine table.
inline constexpr std::int32_t QIVKESTO_SG_MODULE_WORK_SIZE = 16440;
inline constexpr std::int32_t QIVKESTO_SG_SINE_TABLE_SIZE = 4096;

inline constexpr std::uint8_t QIVKESTO_SG_STATE_RELEASING = 0;
inline constexpr std::uint8_t QIVKESTO_SG_STATE_PLAYING = 1;
inline constexpr std::uint8_t QIVKESTO_SG_STATE_STOPPED = 2;

inline constexpr std::uint8_t QIVKESTO_SG_WAVE_SINE = 0;
inline constexpr std::uint8_t QIVKESTO_SG_WAVE_SQUARE = 1;
inline constexpr std::uint8_t QIVKESTO_SG_WAVE_TRIANGLE = 2;
inline constexpr std::uint8_t QIVKESTO_SG_WAVE_SAW_DOWN = 3;
inline constexpr std::uint8_t QIVKESTO_SG_WAVE_SAW_UP = 4;

inline constexpr std::int32_t QIVKESTO_SG_ENV_FINISHED = 0;
inline constexpr std::int32_t QIVKESTO_SG_ENV_ATTACK = 1;
inline constexpr std::int32_t QIVKESTO_SG_ENV_HOLD = 2;
inline constexpr std::int32_t QIVKESTO_SG_ENV_DECAY = 3;
inline constexpr std::int32_t QIVKESTO_SG_ENV_SUSTAIN = 4;
inline constexpr std::int32_t QIVKESTO_SG_ENV_RELEASE = 5;

// Parameter groups of the integer and float setters.
inline constexpr std::int32_t QIVKESTO_SG_GROUP_FILTER = 1;
inline constexpr std::int32_t QIVKESTO_SG_GROUP_ENVELOPE = 14;

struct QivKestoSgModuleConfig {
    float serverFrequency;
    std::int32_t soundRendererType;
    std::int32_t samplingRate;
};

struct QivKestoSgVoice;

struct QivKestoSgModule {
    std::int32_t samplingRate;
    std::int32_t blockSamples;
    std::int32_t blockBytes;
    std::int32_t rendererType;
    QivKestoSgVoice* head;
    QivKestoSgVoice* tail;
    std::int32_t count;
    float sine[QIVKESTO_SG_SINE_TABLE_SIZE + 1];
};

// Values that wait until the envelope is enabled again.
struct QivKestoSgEnvelopeParams {
    std::uint8_t attackCurve;
    std::uint8_t decayCurve;
    std::uint8_t releaseCurve;
    float attackMs;
    float attackStrength;
    float holdMs;
    float decayMs;
    float decayStrength;
    float sustain;
    float releaseMs;
    float releaseStrength;
};

struct QivKestoSgEnvelope {
    std::int32_t enabled;
    std::int32_t state;
    QivKestoSgEnvelopeParams active;
    QivKestoSgEnvelopeParams pending;
    std::int32_t attackSamples;
    float attackStep;
    std::int32_t holdEnd;
    float decayStep;
    std::int32_t decayEnd;
    std::int32_t releaseSamples;
    float releaseStep;
    float releaseStartLevel;
    // Held at its maximum so a long sustain never wraps.
    std::int32_t elapsed;
    float progress;
    float level;
};

struct QivKestoSgVoice {
    std::int32_t inUse;
    std::uint8_t state;
    std::uint8_t waveform;
    std::uint8_t paused;
    float outputLevel;
    float frequency;
    std::uint32_t phase;
    std::uint32_t phaseStep;
    const float* sine;
    QivKestoSgEnvelope* envelope;
    // Samples until the next envelope step; negative: no envelope.
    std::int32_t envelopeCounter;
    float gain;
    float gainStep;
    std::int32_t filterEnabled;
    std::int32_t filterType;
    float filterQ;
    float filterGain;
    float filterCutoff;
    float den[3];
    float num[3];
    float filterState[2];
    QivKestoBufferQueue queue;
    QivKestoStreamBuffer* buffers[2];
    QivKestoVoice* realVoice;
    QivKestoSgVoice* next;
    QivKestoSgEnvelope envelopeRecord;
};

// What prepare takes; none means 440 Hz sine.
struct QivKestoSgPrepareRecord {
    float frequency;
    std::uint8_t waveform;
};

const QivKestoVoiceInterface* qivKestoSoundGenerator_GetVoiceInterface();
// The running module, or null.
const QivKestoSgModule* qivKestoSgVoice_GetModule();

// A positive rate and a server frequency of 1 Hz up to the rate.
bool qivKestoSgVoice_IsValidModuleConfig(const QivKestoSgModuleConfig* config);
std::int32_t qivKestoSgVoice_GetModuleWorkSize(const void* config);
std::int32_t qivKestoSgVoice_InitializeModule(const void* config, void* work, std::int32_t size);
void qivKestoSgVoice_FinalizeModule();
std::int32_t qivKestoSgVoice_CalculateWorkSize(const QivKestoVoiceConfig* config);
QivKestoVoiceHn qivKestoSgVoice_Create(const QivKestoVoiceConfig* config, void* work, std::int32_t size);
void qivKestoSgVoice_Destroy(QivKestoVoiceHn voice);
// Frequency and waveform; the real voice is set up for one channel.
std::int32_t qivKestoSgVoice_Prepare(QivKestoSgVoice* voice, const QivKestoSgPrepareRecord* record);
void qivKestoSgVoice_Start(QivKestoVoiceHn voice);
void qivKestoSgVoice_Stop(QivKestoVoiceHn voice);
std::int32_t qivKestoSgVoice_Execute(QivKestoVoiceHn voice);
void qivKestoSgVoice_SetPause(QivKestoVoiceHn voice, std::int32_t on);
std::int32_t qivKestoSgVoice_IsActive(QivKestoVoiceHn voice);
void qivKestoSgVoice_GetCounts(QivKestoVoiceHn voice, std::int64_t* first, std::int32_t* second);
void qivKestoSgVoice_SetOutputLevel(QivKestoVoiceHn voice, std::int32_t inputs, std::int32_t outputs,
                                    const float* const* levels);
void qivKestoSgVoice_SetParameterInt(QivKestoVoiceHn voice, std::int32_t group, std::int32_t value);
void qivKestoSgVoice_SetParameterFloat(QivKestoVoiceHn voice, std::int32_t group, std::int32_t index, float value);

// The phase step of a frequency at a sampling rate: the fraction of a
// period per sample times 2^32, truncated.
std::uint32_t qivKestoSgVoice_CalculatePhaseStep(float frequency, std::int32_t samplingRate);
// Designs the filter for its type and normalises it so that a0 is 1.
void qivKestoSgVoice_DesignFilter(QivKestoSgVoice* voice);

// Envelope values derived from the active parameters.
void qivKestoSgEnvelope_Update(QivKestoSgEnvelope* envelope, std::int32_t samplingRate, std::int32_t block);
void qivKestoSgEnvelope_UpdateRelease(QivKestoSgEnvelope* envelope, std::int32_t samplingRate, std::int32_t block);
// One block's step towards the target level: the level at the block start
// and the per-sample step. False once the envelope has finished.
bool qivKestoSgEnvelope_Step(QivKestoSgEnvelope* envelope, std::int32_t block, float target, float* startLevel,
                             float* levelStep);
