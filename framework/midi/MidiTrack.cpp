#include "framework/midi/MidiParser.h"

#include <algorithm>

namespace Qivx::Sprock {

namespace {

constexpr std::uint16_t kNoValue = 0xFFFF;

std::uint16_t RpnKey(std::uint8_t msb, std::uint8_t lsb)
{
    return static_cast<std::uint16_t>(msb << 8 | lsb);
}

template <class Record>
void AppendPointers(std::vector<const MidiParser::Event*>& events, const std::vector<Record>& records)
{
    for (const Record& record : records)
        events.push_back(&record);
}

} // namespace

std::uint16_t MidiParser::RpnState::GetValue(std::uint8_t msb, std::uint8_t lsb) const
{
    auto found = values.find(RpnKey(msb, lsb));
    return found == values.end() ? kNoValue : found->second;
}

void MidiParser::RpnState::SetValue(std::uint8_t msb, std::uint8_t lsb, std::uint16_t value)
{
    values[RpnKey(msb, lsb)] = value;
}

void MidiParser::RpnState::SetDataLsb(std::uint8_t lsb)
{
    if (!IsSelected())
        return;
    const std::uint16_t stored = GetValue(selectedMsb, selectedLsb);
    const std::uint16_t high = stored == kNoValue ? 0 : static_cast<std::uint16_t>(stored & 0xFF00);
    SetValue(selectedMsb, selectedLsb, static_cast<std::uint16_t>(high | lsb));
}

std::vector<const MidiParser::Event*> MidiParser::Track::CollectEvents(const std::vector<Tempo>& tempos,
                                                                       const std::vector<TimeSign>& timeSigns,
                                                                       bool excludeProgramChanges) const
{
    std::vector<const Event*> events;
    AppendPointers(events, timeSigns);
    AppendPointers(events, tempos);
    if (!excludeProgramChanges)
        AppendPointers(events, programChanges);
    AppendPointers(events, controlChanges);
    AppendPointers(events, rpns);
    AppendPointers(events, pitchBends);
    AppendPointers(events, noteOffs);
    AppendPointers(events, notes);
    std::stable_sort(events.begin(), events.end(), [](const Event* a, const Event* b) { return a->time < b->time; });
    return events;
}

void MidiParser::ReadChannelMessage(Track& track, std::uint8_t status, std::uint32_t time)
{
    const std::uint8_t channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: {
        const std::uint8_t key = ReadByte(0);
        const std::uint8_t velocity = ReadByte(0);
        EndNote(track, channel, key, velocity, time);
        break;
    }
    case 0x90: {
        const std::uint8_t key = ReadByte(0);
        const std::uint8_t velocity = ReadByte(0);
        if (velocity > 0)
            track.pendingNotes.emplace_back(time, channel, key, velocity, 0);
        else
            EndNote(track, channel, key, 0, time);
        break;
    }
    case 0xA0:
        Skip(2);
        break;
    case 0xB0: {
        const std::uint8_t controller = ReadByte(0xFF);
        const std::uint8_t value = ReadByte(0xFF);
        ReadControlChange(track, channel, controller, value, time);
        break;
    }
    case 0xC0:
        track.programChanges.emplace_back(time, channel, ReadByte(0));
        break;
    case 0xD0:
        Skip(1);
        break;
    case 0xE0: {
        const std::uint8_t lsb = ReadByte(0);
        const std::uint8_t msb = ReadByte(0);
        track.pitchBends.emplace_back(time, static_cast<std::uint16_t>(lsb + 128 * msb));
        break;
    }
    default:
        break;
    }
}

void MidiParser::EndNote(Track& track, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                         std::uint32_t time)
{
    // The oldest waiting note of that key ends, whatever its channel: notes of
    // one key end first-on, first-off.
    auto pending = std::find_if(track.pendingNotes.begin(), track.pendingNotes.end(),
                                [key](const Note& note) { return note.key == key; });
    if (pending == track.pendingNotes.end())
        return;
    Note note = *pending;
    note.length = Span(note.time, time);
    track.notes.push_back(note);
    track.pendingNotes.erase(pending);
    track.noteOffs.emplace_back(time, channel, key, velocity, 1);
}

void MidiParser::ReadControlChange(Track& track, std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                                   std::uint32_t time)
{
    RpnState& rpn = rpnState_;
    // Data increment and decrement step the stored data MSB within 0..0x7F.
    auto steppedMsb = [&rpn](int step) {
        const std::uint16_t stored = rpn.GetValue(rpn.selectedMsb, rpn.selectedLsb);
        int msb = stored == kNoValue ? 0xFF : stored >> 8;
        if (step > 0 && msb < 0x7F)
            ++msb;
        else if (step < 0 && msb != 0)
            --msb;
        return static_cast<std::uint16_t>(msb << 8);
    };

    switch (controller) {
    case 98:
    case 99:
        // Non-registered parameter selection is not followed.
        return;
    case 101:
        rpn.selectedMsb = value;
        track.controlChanges.emplace_back(time, channel, controller, value);
        return;
    case 100:
        rpn.selectedLsb = value;
        track.controlChanges.emplace_back(time, channel, controller, value);
        return;
    case 6:
        if (rpn.IsSelected())
            rpn.SetValue(rpn.selectedMsb, rpn.selectedLsb, static_cast<std::uint16_t>(value << 8));
        break;
    case 38:
        rpn.SetDataLsb(value);
        break;
    case 96:
    case 97:
        if (rpn.IsSelected())
            rpn.SetValue(rpn.selectedMsb, rpn.selectedLsb, steppedMsb(controller == 96 ? 1 : -1));
        break;
    default:
        track.controlChanges.emplace_back(time, channel, controller, value);
        return;
    }

    // Data entry: a complete RPN value becomes an RPN record, anything else
    // stays a plain control change.
    const std::uint16_t stored = rpn.IsSelected() ? rpn.GetValue(rpn.selectedMsb, rpn.selectedLsb) : kNoValue;
    const std::uint8_t dataMsb = static_cast<std::uint8_t>(stored >> 8);
    const std::uint8_t dataLsb = static_cast<std::uint8_t>(stored & 0xFF);
    if (stored != kNoValue && dataMsb <= 0x7F && dataLsb <= 0x7F)
        track.rpns.emplace_back(time, rpn.selectedMsb, rpn.selectedLsb, dataMsb, dataLsb);
    else
        track.controlChanges.emplace_back(time, channel, controller, value);
}

void MidiParser::FinishUnterminatedNotes(Track& track)
{
    // Notes that never end last until the next one starts, the last one until
    // the track's last channel message.
    for (std::size_t i = 0; i < track.pendingNotes.size(); ++i) {
        Note note = track.pendingNotes[i];
        const std::uint32_t end = i + 1 < track.pendingNotes.size() ? track.pendingNotes[i + 1].time : track.endTime;
        note.length = Span(note.time, end);
        track.notes.push_back(note);
    }
    track.pendingNotes.clear();
}

} // namespace Qivx::Sprock
