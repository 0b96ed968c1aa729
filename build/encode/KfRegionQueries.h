#pragma once

#include <cstdint>
#include <utility>

#include "model/KfFadeTrimQueries.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"

// What the encoding asks of a waveform region: its trimmer and fade children,
// whether they are in effect, and the length and loop the region plays.
namespace Qivx::Zel2::QivKestoForge::KfObjectUtility {

using KfCore::KfOoCueSynthWaveform;
using KfCore::KfOoCueSynthWaveformFade;
using KfCore::KfOoCueSynthWaveformTrimmer;
using KfCore::KfOoWaveform;

// Times are compared after truncation to 1/1000 ms.
double TruncateToThousandths(double milliseconds);

KfOoCueSynthWaveformTrimmer* FindTrimmer(const KfOoCueSynthWaveform* region);
KfOoCueSynthWaveformFade* FindFade(const KfOoCueSynthWaveform* region);
// The untrimmed length of the region's waveform, in ms.
double GetRegionFullLength(const KfOoCueSynthWaveform* region);

bool IsTrimInEffect(const KfOoCueSynthWaveform* region);
bool IsFadeInEffect(const KfOoCueSynthWaveform* region);
using KfCore::IsFadeEffective;
bool IsTrimEffective(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformTrimmer* trimmer);
bool AreTrimmersEquivalent(const KfOoCueSynthWaveformTrimmer* a, const KfOoCueSynthWaveformTrimmer* b);
bool AreFadesEquivalent(const KfOoCueSynthWaveformFade* a, const KfOoCueSynthWaveformFade* b);
// May the region carry its own trim and fade: no encode job of its own, a
// waveform outside every language folder, and a source file with bytes.
bool CanRegionTrim(const KfOoCueSynthWaveform* region);
bool HasFlaggedWaveformFolderAncestor(const KfCore::KfOoBase* object);

// (fade-out ms, fade-in ms) as the encode applies the fade: scaled down in
// proportion when they add up to more than `length`.
std::pair<double, double> FitFadeLengths(const KfOoCueSynthWaveformFade& fade, double length);
// The same within the region's length: its trimmer's window, in effect or
// not, else its waveform's.
std::pair<double, double> GetRegionFadeLengths(const KfOoCueSynthWaveform* region,
                                               const KfOoCueSynthWaveformFade& fade);

// Milliseconds; with the trim applied when asked and in effect.
double GetRegionPlaybackLength(const KfOoCueSynthWaveform* region, bool applyTrim);
// (end frame, start frame) of the trimmer at the waveform's rate.
std::pair<std::int64_t, std::int64_t> GetTrimRangeInSamples(const KfOoCueSynthWaveformTrimmer* trimmer,
                                                            const KfOoCueSynthWaveform* region);

struct LoopRange {
    KfCore::KfOoWaveformEncodeParam::LoopType Type = KfCore::KfOoWaveformEncodeParam::LoopType::OneShot;
    std::int64_t Start = 0;
    std::int64_t End = 0;
};
// The material's loop as the region plays it, in the material's frames: its
// end clipped to the trim window; a loop outside the window is a one-shot. Without
// `keepLoop` a region that ignores loops plays one-shot.
LoopRange GetRegionLoopRange(const KfOoWaveform& material, const KfOoCueSynthWaveform* region,
                             const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop);

// (outro frames, intro frames) of an encode job's silence steps.
std::pair<std::uint32_t, std::uint32_t> GetEncodeJobSilence(const KfCore::KfOoEncodeJob* job);

} // namespace Qivx::Zel2::QivKestoForge::KfObjectUtility
