#pragma once

// Queries about the fade and trimming a waveform region applies to its
// material; a region's processing is its first enabled child of each kind.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSynthWaveform;
class KfOoCueSynthWaveformFade;
class KfOoCueSynthWaveformTrimmer;

namespace KfRegionProcessingQueries {

const KfOoCueSynthWaveformFade* GetActiveFade(const KfOoCueSynthWaveform* region);
const KfOoCueSynthWaveformTrimmer* GetActiveTrimmer(const KfOoCueSynthWaveform* region);
// Whether the region fades or trims, so that its encoded data is its own.
bool HasFadeOrTrimming(const KfOoCueSynthWaveform* region);
// Whether both regions fade alike and trim alike (neither doing so counts).
bool HasSameFadeAndTrimming(const KfOoCueSynthWaveform* left, const KfOoCueSynthWaveform* right);

} // namespace KfRegionProcessingQueries

} // namespace Qivx::Zel2::QivKestoForge::KfCore
