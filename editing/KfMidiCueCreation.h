#pragma once

#include <string>
#include <vector>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Sprock {
class MidiParser;
}

// MIDI cues: a cue of synth type 8 that plays a MIDI material, with one
// MIDI track (and its event) per track of the file.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCueSynthCue;
class KfOoCueSynthMIDITrack;
class KfOoCueSynthMIDITrackEvent;
class KfOoMIDI;

// The name a MIDI track gets for the name it has in the file.
std::string MakeMidiTrackName(const std::string& fileTrackName);

namespace Utils {

// Null, with an error line naming the file, when the file cannot be read.
// The cue and its tracks are announced together.
KfOoCueSynthCue* CreateCueFromMidi(KfCoreManager* coreManager, Selka::Selka2Object* parent, KfOoMIDI* midiMaterial,
                                   const std::string& name, Core::ComponentBase* sender);
// The tracks and their events, in creation order; a track that cannot be
// made is skipped.
std::vector<Selka::Selka2Object*> CreateMidiTracks(KfCoreManager* coreManager, KfOoCueSynthCue* cue,
                                                   const Sprock::MidiParser& reader, Core::ComponentBase* sender);
KfOoCueSynthMIDITrack* CreateMidiTrack(KfCoreManager* coreManager, KfOoCueSynthCue* cue, const std::string& name,
                                       int channel, Core::ComponentBase* sender);
KfOoCueSynthMIDITrackEvent* CreateMidiTrackEvent(KfCoreManager* coreManager, KfOoCueSynthMIDITrack* midiTrack,
                                                 const Sprock::MidiParser& reader, const std::string& name,
                                                 Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
