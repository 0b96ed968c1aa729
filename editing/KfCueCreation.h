#pragma once

#include <string>
#include <vector>

class QFileInfo;

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Cues with free ids, cues, tracks and regions made from waveforms, and cue
// links. A negative start asks the region operations to place the region
// after the cue's blocks; the link operations take it as 0.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCueSynthCue;
class KfOoCueSynthLinkBase;
class KfOoCueSynthWaveform;
class KfOoEncodeJob;
class KfOoWaveform;
class KfOoWaveformFolder;

// The cue id space of a cue sheet is exhausted above this id.
constexpr unsigned int kHighestCueId = 0x7FFFFFFEu;

namespace Utils {

// A cue of the class under the parent with the free cue id of its cue sheet
// and the default-value template; a synth type below 0 is not set. Null
// outside a cue sheet, and when the user declines to number from 0 again.
KfOoCueSynthCue* CreateCueWithUniqueId(KfCoreManager* coreManager, const ClassTypeInfo& classRecord,
                                       const std::string& name, int synthType, Selka::Selka2Object* parent,
                                       Core::ComponentBase* sender);

// Each answers the new waveform region; an empty name is taken from the
// file. The cue sheet variant first makes a cue sheet under the parent.
KfOoCueSynthWaveform* CreateCueFromWaveform(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                            KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                            Core::ComponentBase* sender, const std::string& name);
KfOoCueSynthWaveform* CreateCueSheetFromWaveform(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                                 KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                                 Core::ComponentBase* sender, const std::string& name);
// A cue with one track for each waveform below the folder.
KfOoCueSynthCue* CreateCueFromWaveformFolder(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                             KfOoWaveformFolder* folder, Core::ComponentBase* sender,
                                             const std::string& name);

// A track "Track_<base name>" in the cue (or sub-synth) with the region.
KfOoCueSynthWaveform* CreateTrackFromWaveform(KfCoreManager* coreManager, Selka::Selka2Object* cue,
                                              KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                              Core::ComponentBase* sender);
// A region named after the file (with its extension) on the track.
KfOoCueSynthWaveform* CreateWaveformRegionFromFile(KfCoreManager* coreManager, Selka::Selka2Object* track,
                                                   KfOoWaveform* waveform, const QFileInfo& fileInfo, double start,
                                                   Core::ComponentBase* sender);
KfOoCueSynthWaveform* CreateWaveformRegion(KfCoreManager* coreManager, Selka::Selka2Object* track,
                                           KfOoWaveform* waveform, const std::string& name, double start,
                                           KfOoEncodeJob* encodeJob, Core::ComponentBase* sender);
// A track for every waveform below the folder; empty after the first
// failure (the tracks made before stay).
std::vector<KfOoCueSynthWaveform*> CreateTracksFromWaveforms(KfCoreManager* coreManager, Selka::Selka2Object* cue,
                                                             KfOoWaveformFolder* folder, Core::ComponentBase* sender);

// A link to the linked cue: a cue link within one cue sheet, an external
// link (which with `withCueSheet` also names that cue sheet) across them.
// A link that would close a cycle is refused with an error line, and
// leaves nothing behind.
KfOoCueSynthLinkBase* CreateCueLink(KfCoreManager* coreManager, Selka::Selka2Object* cue, KfOoCueSynthCue* linkedCue,
                                    double start, bool withCueSheet, Core::ComponentBase* sender);
KfOoCueSynthLinkBase* CreateCueLinkInSubSynth(KfCoreManager* coreManager, Selka::Selka2Object* subSynth,
                                              KfOoCueSynthCue* linkedCue, double start, bool withCueSheet,
                                              Core::ComponentBase* sender);
KfOoCueSynthLinkBase* CreateCueLinkOnTrack(KfCoreManager* coreManager, Selka::Selka2Object* track,
                                           KfOoCueSynthCue* linkedCue, double start, bool withCueSheet,
                                           Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
