#pragma once

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

// How long a cue synth (or a track, or any object with children) plays, in
// milliseconds: the latest end among the items of its tracks and its
// markers, or the sum of its blocks when that is longer; an off marker ends
// the walk. Links are followed at most eight levels deep, so a link back to
// its own synth ends there. With `withRepeats`, the repeats of waveform
// regions and the loops of loop markers count.
double GetCueSynthLength(Selka::Selka2Object* object, bool withRepeats);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
