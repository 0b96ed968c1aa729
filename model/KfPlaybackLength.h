#pragma once

#include <cstdint>

// How long a waveform region plays, in milliseconds or in sample frames of
// its material. The material is looked up through a waveform resolver (the
// language being played decides which waveform stands for a linked one);
// without one, the region's project and its current language are used.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class IKfWaveformResolver;
class KfOoCueSynthWaveform;

// Milliseconds. A region without a resolvable material, or whose material
// has an empty source file, plays 1000.0. A looping material plays up to its
// loop end; the intro silence of the region's encode job is added, and the
// outro silence only when the material does not loop. With `trimmed`, a
// trimmer that may apply gives the length between its positions.
double GetWaveformRegionLength(const KfOoCueSynthWaveform* region, bool trimmed = false);
double GetWaveformRegionLength(const KfOoCueSynthWaveform* region, bool trimmed, const IKfWaveformResolver& lookup);

// Sample frames, counted alike: 0 without material; a loop limits the frames
// to its end unless the region ignores loops or the material keeps what
// follows the loop end. A trim ending before it starts counts 0 frames.
std::uint64_t GetWaveformRegionSampleCount(const KfOoCueSynthWaveform* region, bool trimmed,
                                           const IKfWaveformResolver& lookup);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
