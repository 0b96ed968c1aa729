#pragma once

// The MIDI feature: a cue's link to its MIDI file object, MIDI tracks and
// their events, the MIDI file object and the MIDI track actions.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Adds "LinkMIDI" to the cue's record; nothing else of the cue changes.
void MetaKfOoCueSynthCue_RegisterMidiCue();
// Channel, file track, initial program and bank; the inherited values it
// hides from files under empty display texts.
void MetaKfOoCueSynthMIDITrack_Register();
// No fields of its own.
void MetaKfOoCueSynthMIDITrackEvent_Register();
// The file path; the inherited encode settings are never written.
void MetaKfOoMIDI_Register();
void MetaKfOoActionMIDICC_Register();
void MetaKfOoActionMIDIProgramChange_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
