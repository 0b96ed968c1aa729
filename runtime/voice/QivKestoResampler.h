#pragma once

#include <cstdint>

// Block-wise linear interpolation between two sampling rates. Positions are
// fixed point with 12 fraction bits, so long streams accumulate no rounding
// error; the last input samples of each block are kept so that the next
// block continues where this one stopped.

struct QivKestoResampler {
    std::int32_t outputMargin; // outputs held back from each block
    std::int32_t step;         // input advance per output, 4096 = 1.0
    std::int32_t phase;        // next output relative to the next block; < 0 reads the history
    std::uint32_t channels;
    float history[1]; // channels × 9: the last 8 inputs, then the block's first
};

inline constexpr std::int32_t QIVKESTO_RESAMPLER_UNITY = 4096;

std::int32_t qivKestoResampler_CalculateWorkSize(std::int32_t channels);
QivKestoResampler* qivKestoResampler_Initialize(std::int32_t channels, void* work);
void qivKestoResampler_SetRatio(QivKestoResampler* resampler, std::int32_t inputRate, std::int32_t outputRate);
void qivKestoResampler_Reset(QivKestoResampler* resampler);
std::int32_t qivKestoResampler_IsActive(const QivKestoResampler* resampler);
std::int32_t qivKestoResampler_GetInputCount(const QivKestoResampler* resampler, std::int32_t outputs);
// Converts `inputCount` samples per channel into at most *outputCount
// outputs; *outputCount receives the outputs written per channel and
// *outChannels the channels processed (0 when nothing was produced).
void qivKestoResampler_Process(QivKestoResampler* resampler, std::int32_t channels, std::int32_t inputCount,
                               const float* const* inputs, std::int32_t* outChannels, std::int32_t* outputCount,
                               float* const* outputs);
