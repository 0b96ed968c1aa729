#pragma once
// Meter levels in dB, the same in the graphs and the meter columns, and the
// item types that carry loudness.
#include "profiler/core/LogVocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Qivx::Zel2::Profiler {

constexpr double kMeterSilence = -96.0;

// 20 log10 of a linear amplitude, clamped to -96 ... 0; silence (and NaN) for
// an amplitude of 0 or less.
inline double AmplitudeToDecibels(double amplitude)
{
    const double level = amplitude > 0.0 ? 20.0 * std::log10(amplitude) : kMeterSilence;
    return std::clamp(level, kMeterSilence, 0.0);
}

inline bool IsLoudnessItemType(std::uint8_t itemType)
{
    return itemType == kLogItemLoudnessMomentary || itemType == kLogItemLoudnessShortTerm ||
           itemType == kLogItemLoudnessIntegrated;
}

} // namespace Qivx::Zel2::Profiler
