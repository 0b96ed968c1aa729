#pragma once

#include <string>

#include <QTemporaryDir>

// A copy of the sample project with what the creation dialogs choose from:
// TAVEN controls C1 to C3 beside Distance, buses BusA (sending to BusB, and
// through a send whose destination is unset) and BusB in the mixer, mixer
// TAVENs MT1 (Distance; Volume and Send Level on BusA) and MT2 (C1), an
// "English" language setting ("en", "en"), a selector without labels
// ("Empty"), a second category group "Mood" (Calm, Tense), a template loop
// event (800 ms, 4 loops), and in the Music work unit: a cue sheet
// "Jingles" whose cue "Fanfare" has the id 5 as BGM's "TitleLoop" has, a
// cue sheet "Quiet" (cue "Hush", id 6), a cue "Ended" with a sequence end,
// MIDI cues "MidiTwo", "MidiLate" and "MidiFirst" whose files hold two
// tempo events, one after 0 and one at 0, and a cue "Synth" with an
// instrument plug-in track "Instrument". The project file path.
namespace QivTest {

std::string WriteCreationDialogProject(const QTemporaryDir& folder);

// Object paths in that project.
inline constexpr const char* kMusicSheets = "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder";
inline constexpr const char* kMixer = "/QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer";

} // namespace QivTest
