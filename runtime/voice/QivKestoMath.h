#pragma once

#include <cstdint>

// Level conversions and meters on 32-bit floats.

float qivKestoMath_CentsToRatio(float cents);
float qivKestoMath_DecibelsToAmplitude(float decibels);
float qivKestoMath_AmplitudeToDecibels(float amplitude);
// The largest magnitude of `count` samples; 0 for none.
float qivKestoMath_GetPeak(std::int32_t count, const float* samples);
float qivKestoMath_GetSumOfSquares(std::int32_t count, const float* samples);
