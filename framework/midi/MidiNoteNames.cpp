#include "framework/midi/MidiNoteNames.h"

namespace Qivx::Sprock {

std::string MidiNoteName(int note, int octaveOffset)
{
    const int semitone = ((note % 12) + 12) % 12;
    const int octave = (note - semitone) / 12 - octaveOffset;
    for (const MidiNoteNameRow& row : MidiNoteNameTable)
        if (row.semitone == semitone)
            return row.name + std::to_string(octave);
    return std::to_string(octave);
}

} // namespace Qivx::Sprock
