#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/midi/MidiParser.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCommand;
}

// What the project, the editing operations and the cue-sheet conversion need
// of MIDI files: opening one with its failure text, the program of each
// track, and MIDI events as build commands of a MIDI track.
namespace Qivx::Zel2::QivKestoForge::KfMidiImport {

using MidiParser = Sprock::MidiParser;

// Reader failure kinds; 0 for a file that loaded.
enum MidiLoadFailure : int {
    MidiLoaded = 0,
    MidiOpenFailed = static_cast<int>(MidiParser::ProcessStatus::OpenFailed),
    MidiInvalid = static_cast<int>(MidiParser::ProcessStatus::InvalidHeader),
};

// Loads the file at the (UTF-8) path into an empty reader. A file whose time
// division is 0, or counts SMPTE frames, has no ticks per quarter note to
// time its events with: it fails as an unreadable file, and the reader is
// left empty.
int LoadMidiFile(MidiParser& reader, const std::string& path);

// The message for a failure kind in the interface language; empty for kinds
// other than 1 and 2.
std::string EnumTextForKind(int kind);

// One program number per track in track order: the first program change of
// the track, or 0 when the track has none or a note sounds before it.
std::vector<std::uint8_t> CollectTrackProgramNumbers(const MidiParser& reader);

// The command's time in microseconds from the tick: at the file's first tempo
// when that starts at tick 0, else at 120 beats per minute; later tempo
// changes are not followed. Without ticks per quarter note the command keeps
// no time.
void SetMidiCommandTime(KfTomObjects::KfTomCommand& command, std::uint32_t tick,
                        const std::vector<MidiParser::Tempo>& tempos, std::uint16_t division);

// Fills the command from a control change, note, program change, tempo, time
// signature, pitch bend or RPN event; other kinds leave it untouched and
// give false.
bool ConvertMidiEventToCommand(const MidiParser::Event& event, std::uint16_t division,
                               const std::vector<MidiParser::Tempo>& tempos, KfTomObjects::KfTomCommand& command);

} // namespace Qivx::Zel2::QivKestoForge::KfMidiImport
