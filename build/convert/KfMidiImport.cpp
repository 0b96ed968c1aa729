#include "build/convert/KfMidiImport.h"

#include "build/tom/KfTomBase.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfLocalizeMessageSets.h"

namespace Qivx::Zel2::QivKestoForge::KfMidiImport {

namespace {

using KfTomObjects::KfTomCommand;
using SprockQt::Attributes::LocalizeTextAttribute;

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note
// A division with the top bit set counts SMPTE frames, not ticks per quarter.
constexpr std::uint16_t kSmpteDivision = 0x8000;

constexpr std::int32_t kNoteOff = 0x2400;
constexpr std::int32_t kNoteOn = 0x2401;
constexpr std::int32_t kProgramChange = 0x2404;
constexpr std::int32_t kPitchBend = 0x2406;
constexpr std::int32_t kRpnFirst = 0x2430;
constexpr std::int32_t kRpnOther = 0x243F;
constexpr std::int32_t kControlChangeFirst = 0x2500;
constexpr std::int32_t kTempo = 0x2651;
constexpr std::int32_t kTimeSignature = 0x2658;

// The failure messages of the error message set, with their source texts
// for a catalogue that has not been registered.
constexpr int kLoadFailedMessage = 24;
constexpr int kParseFailedMessage = 25;
constexpr const char* kLoadFailedText = "ERR#Failed to load a MIDI file.";
constexpr const char* kParseFailedText =
    "ERR#Failed to parse the MIDI file. The file type may be 0.The file type should be 1.";

bool HasTicksPerQuarter(std::uint16_t division)
{
    return division != 0 && (division & kSmpteDivision) == 0;
}

std::string CatalogueText(int id, const char* source)
{
    std::string text = LocalizeTextAttribute::GetTextStd(KfLocalize::KfLocalizeMessagesError::MessagesErrorType, id);
    return text.empty() ? std::string(source) : text;
}

} // namespace

int LoadMidiFile(MidiParser& reader, const std::string& path)
{
    try {
        // Paths are UTF-8 throughout, which is what the file system takes here.
        reader.Load(path);
    } catch (MidiParser::ProcessStatus status) {
        reader.Clear();
        return static_cast<int>(status);
    }
    if (!HasTicksPerQuarter(reader.GetDivision())) {
        reader.Clear();
        return MidiInvalid;
    }
    return MidiLoaded;
}

std::string EnumTextForKind(int kind)
{
    switch (kind) {
    case MidiOpenFailed: return CatalogueText(kLoadFailedMessage, kLoadFailedText);
    case MidiInvalid: return CatalogueText(kParseFailedMessage, kParseFailedText);
    default: return {};
    }
}

std::vector<std::uint8_t> CollectTrackProgramNumbers(const MidiParser& reader)
{
    std::vector<std::uint8_t> programs;
    for (const MidiParser::Track& track : reader.GetTracks()) {
        if (track.programChanges.empty()) {
            programs.push_back(0);
            continue;
        }
        const MidiParser::ProgramChange& first = track.programChanges.front();
        const bool noteFirst = !track.notes.empty() && track.notes.front().time < first.time;
        programs.push_back(noteFirst ? 0 : first.program);
    }
    return programs;
}

void SetMidiCommandTime(KfTomCommand& command, std::uint32_t tick, const std::vector<MidiParser::Tempo>& tempos,
                        std::uint16_t division)
{
    if (!HasTicksPerQuarter(division))
        return;
    const std::uint64_t tempo =
        !tempos.empty() && tempos.front().time == 0 ? tempos.front().microsecondsPerQuarter : kDefaultTempo;
    command.SetTime(static_cast<std::int64_t>(std::uint64_t{tick} * tempo / division));
}

bool ConvertMidiEventToCommand(const MidiParser::Event& event, std::uint16_t division,
                               const std::vector<MidiParser::Tempo>& tempos, KfTomCommand& command)
{
    std::int32_t code = 0;
    std::vector<std::int32_t> parameters;
    switch (event.GetType()) {
    case 1: {
        const auto& change = static_cast<const MidiParser::ControlChange&>(event);
        code = kControlChangeFirst + change.controller;
        parameters = {change.value};
        break;
    }
    case 2: {
        const auto& note = static_cast<const MidiParser::Note&>(event);
        code = note.isNoteOff != 0 ? kNoteOff : kNoteOn;
        parameters = {note.key, note.velocity};
        break;
    }
    case 3:
        code = kProgramChange;
        parameters = {static_cast<const MidiParser::ProgramChange&>(event).program};
        break;
    case 4:
        code = kTempo;
        parameters = {static_cast<std::int32_t>(static_cast<const MidiParser::Tempo&>(event).microsecondsPerQuarter)};
        break;
    case 6: {
        const auto& sign = static_cast<const MidiParser::TimeSign&>(event);
        code = kTimeSignature;
        parameters = {sign.numerator, sign.denominatorPower, sign.clocksPerClick, sign.thirtySecondsPerQuarter};
        break;
    }
    case 8:
        code = kPitchBend;
        parameters = {static_cast<const MidiParser::PitchBend&>(event).value};
        break;
    case 9: {
        const auto& rpn = static_cast<const MidiParser::Rpn&>(event);
        code = rpn.parameterMsb == 0 && rpn.parameterLsb <= 4 ? kRpnFirst + rpn.parameterLsb : kRpnOther;
        parameters = {rpn.dataMsb, rpn.dataLsb};
        break;
    }
    default: return false;
    }
    SetMidiCommandTime(command, event.time, tempos, division);
    command.SetCode(code);
    command.SetIntParams(std::move(parameters));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMidiImport
