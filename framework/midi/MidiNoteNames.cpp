#include "framework/midi/MidiNoteNames.h"

namespace Qivx::Sprock {

std::string GetMidiNoteName(int note, int octaveOffset)
{
    const int semitone = note % 12;
    for (const MidiNoteNameRow& row : MidiNoteNameTable)
        if (row.semitone == semitone)
            return row.name + std::to_string(note / 12 - octaveOffset);
    return {};
}

} // namespace Qivx::Sprock
