#pragma once

// The fade and trimming a waveform region applies to its material: whether
// they cut anything, and whether two regions process their material alike.
// Times are compared after rounding down to thousandths of a millisecond,
// so differences below what the encoder sees do not count.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthWaveform;
class KfOoCueSynthWaveformFade;
class KfOoCueSynthWaveformTrimmer;

// floor(value × 1000) / 1000; NaN stays NaN, so it compares unequal.
double FloorToThreeDecimals(double value);

// The region's first direct child whose class is exactly the fade or the
// trimmer; null for none or a null region.
KfOoCueSynthWaveformFade* GetWaveformFade(const KfOoCueSynthWaveform* region);
KfOoCueSynthWaveformTrimmer* GetWaveformTrimmer(const KfOoCueSynthWaveform* region);

// Whether the region's trimmer takes effect in length computations: no
// encode job of its own, a linked material outside every language folder
// whose source file has bytes.
bool CanApplyTrimmer(const KfOoCueSynthWaveform* region);

// A fade-in or fade-out time above 0.
bool IsFadeEffective(const KfOoCueSynthWaveformFade* fade);
bool HasEffectiveFade(const KfOoCueSynthWaveform* region);
// A start above 0, or an end before the region's untrimmed length.
bool IsTrimmerEffective(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformTrimmer* trimmer);
bool HasEffectiveTrimmer(const KfOoCueSynthWaveform* region);

// Both null, both alike, or the one given has no effect on its region.
bool IsSameFade(const KfOoCueSynthWaveformFade* a, const KfOoCueSynthWaveformFade* b);
bool IsSameTrimmer(const KfOoCueSynthWaveformTrimmer* a, const KfOoCueSynthWaveformTrimmer* b);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
