#pragma once

#include "runtime/dsp/QivKfxIirFilter.h"

#include <cstdint>

// The software voice's two filters: a biquad of six shapes (low-pass,
// high-pass, notch, low shelf, high shelf, peaking) and a band-pass between
// two edges. Both run in place over the voice's block and ring out for up
// to 256 samples after the voice's input ends.

inline constexpr std::int32_t QIVKSR_VOICE_FILTER_BIQUAD = 1;
inline constexpr std::int32_t QIVKSR_VOICE_FILTER_BANDPASS = 2;
inline constexpr std::int32_t QIVKSR_VOICE_FILTER_MAX_CHANNELS = 16;
inline constexpr std::int32_t QIVKSR_VOICE_FILTER_TAIL = 256;
inline constexpr std::int32_t QIVKSR_VOICE_FILTER_WORK_SIZE = 464;

// Biquad parameters: 0 type, 1 frequency (Hz), 2 Q, 3 linear gain.
// Band-pass parameters: 0 unused, 1 low cut-off (Hz), 2 high cut-off (Hz).
inline constexpr std::int32_t QIVKSR_BIQUAD_PARAMETERS = 4;
inline constexpr std::int32_t QIVKSR_BANDPASS_PARAMETERS = 3;

struct QivKsrVoiceFilter {
    std::int32_t kind;
    std::int32_t numParameters;
    float* parameters;
    float values[4];
    QivKfxBiquadCoefs coefs;
    std::int32_t channelsInUse;
    std::int32_t tail;
    float rate;
    alignas(16) QivKfxIirMatrix matrix;
    alignas(16) QivKfxBiquadState states[QIVKSR_VOICE_FILTER_MAX_CHANNELS];
};

using QivKsrVoiceBiquad = QivKsrVoiceFilter;
using QivKsrVoiceBandPass = QivKsrVoiceFilter;

static_assert(sizeof(QivKsrVoiceFilter) + 15 <= QIVKSR_VOICE_FILTER_WORK_SIZE);

// In a work area of QIVKSR_VOICE_FILTER_WORK_SIZE bytes, aligned up to 16
// inside it; parameters at their defaults and coefficients designed.
QivKsrVoiceBiquad* qivKsrVoiceBiquad_Create(float rate, void* work);
QivKsrVoiceBandPass* qivKsrVoiceBandPass_Create(float rate, void* work);
// Coefficients from the parameters. A biquad type outside 0 to 5 keeps the
// last coefficients; a band narrower than 1 Hz passes the signal through.
void qivKsrVoiceBiquad_Update(QivKsrVoiceBiquad* filter);
void qivKsrVoiceBandPass_Update(QivKsrVoiceBandPass* filter);
// Whichever the filter's kind.
void qivKsrVoiceFilter_Update(QivKsrVoiceFilter* filter);

void qivKsrVoiceFilter_Clear(QivKsrVoiceFilter* filter);
void qivKsrVoiceFilter_ClearHistory(QivKsrVoiceFilter* filter);
void qivKsrVoiceFilter_SetRate(QivKsrVoiceFilter* filter, float rate);
// Ignored for an index beyond the filter's parameters.
void qivKsrVoiceFilter_SetParameter(QivKsrVoiceFilter* filter, std::int32_t index, float value);
// Filters `channels` buffers in place: `produced` samples of a block of
// `block`, padding a short block with zeros while the tail lasts. Gives the
// channels and samples that now hold output (0, 0 once rung out).
void qivKsrVoiceFilter_Process(QivKsrVoiceFilter* filter, std::int32_t channels, std::int32_t produced,
                               float* const* buffers, std::int32_t block, std::int32_t* channelsOut,
                               std::int32_t* samplesOut);
