#pragma once

// Curves between a typed parameter value (a level, a time, a frequency) and
// its normalized position in 0 to 1. Bounds are passed maximum first.
// Single precision throughout, as the plug-in parameter lists hold floats.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// `value` placed linearly between min and max, clamped to 0..1.
float NormalizeLinear(float max, float min, float value);
// `value` placed logarithmically between min and max, clamped to 0..1.
float NormalizeLog(float max, float min, float value);
// min + (max - min) * t rounded to `digits` decimals (halfway away from
// zero); t is not clamped.
float MapNormalizedLinear(float max, float min, float t, int digits);
// min * (max / min)^t rounded to `digits` decimals; t is not clamped.
float MapNormalizedPower(float max, float min, float t, int digits);
// min * (max / min)^t, clamped to min..max, snapping t within 2^-16 of an end
// to that end.
float MapNormalizedLog(float t, float max, float min);
// The inverse of MapNormalizedLog, with the same snapping at the ends.
float NormalizeLogSnapped(float value, float max, float min);

// Bounds that no caller passes (max equal to min; for the logarithmic curves
// min at or below 0, or min equal to 1 where ln min divides) give the low
// end: 0 from the normalizing curves, min from the mapping ones. A value that
// is not a number stays one.

} // namespace Qivx::Zel2::QivKestoForge::KfCore
