#pragma once

#include <cstddef>
#include <cstdint>

// Small numeric routines of the signal paths: polynomial sine and cosine
// (accurate near zero only; callers keep the argument within about ±π),
// clamping, wrapping and rounding.

void qivMath_Atan2x4(const float y[4], const float x[4], float out[4]);
float qivMath_Clamp(float v, float low, float high);
float qivMath_CosPoly(float x);
void qivMath_CosPolyx4(const float x[4], float out[4]);
float qivMath_Round(float x);
float qivMath_SinPoly(float x);
void qivMath_SinPolyx4(const float x[4], float out[4]);
float qivMath_Sqrt(float x);
void qivMath_Truncx4(const float x[4], float out[4]);
// v wrapped into [low, high); high must differ from low.
float qivMath_Wrap(float v, float low, float high);
// Walks the buffer in 16-byte strides without changing it.
void qivMath_Touch(const void* buffer, std::size_t bytes);
