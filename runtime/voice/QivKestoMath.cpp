#include "runtime/voice/QivKestoMath.h"

#include <cmath>
#include <cstdint>

float qivKestoMath_CentsToRatio(float cents) { return std::exp2(cents * 0.00083333335f); }

float qivKestoMath_DecibelsToAmplitude(float decibels) { return std::pow(10.0f, decibels * 0.05f); }

float qivKestoMath_AmplitudeToDecibels(float amplitude) { return 20.0f * std::log10(amplitude); }

namespace {

// Blocks of 16 aligned samples run in four lanes, as the vector form does,
// so sums round the same way; the rest runs one by one.
std::int32_t LaneSamples(std::int32_t count, const float* samples)
{
    if (count < 16 || reinterpret_cast<std::uintptr_t>(samples) % 16 != 0)
        return 0;
    return count - count % 16;
}

} // namespace

float qivKestoMath_GetPeak(std::int32_t count, const float* samples)
{
    if (samples == nullptr || count <= 0)
        return 0.0f;
    float lanes[4] = {};
    const std::int32_t laneSamples = LaneSamples(count, samples);
    for (std::int32_t i = 0; i < laneSamples; ++i) {
        const float square = samples[i] * samples[i];
        if (square > lanes[i % 4])
            lanes[i % 4] = square;
    }
    float largest = std::fmax(std::fmax(lanes[0], lanes[1]), std::fmax(lanes[2], lanes[3]));
    for (std::int32_t i = laneSamples; i < count; ++i)
        largest = std::fmax(largest, samples[i] * samples[i]);
    return std::sqrt(largest);
}

float qivKestoMath_GetSumOfSquares(std::int32_t count, const float* samples)
{
    if (samples == nullptr || count <= 0)
        return 0.0f;
    float lanes[4] = {};
    const std::int32_t laneSamples = LaneSamples(count, samples);
    for (std::int32_t i = 0; i < laneSamples; ++i)
        lanes[i % 4] += samples[i] * samples[i];
    float sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (std::int32_t i = laneSamples; i < count; ++i)
        sum += samples[i] * samples[i];
    return sum;
}
