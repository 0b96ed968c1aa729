#pragma once

#include <array>
#include <string>

namespace Qivx::Sprock {

struct MidiNoteNameRow {
    const char* name;
    int semitone;
};

// Sharps come before their flat spellings, so the first row of a semitone is
// the name shown for it.
inline constexpr std::array<MidiNoteNameRow, 21> MidiNoteNameTable = {{
    {"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E", 4},
    {"F", 5}, {"F#", 6}, {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8}, {"A", 9},
    {"A#", 10}, {"Bb", 10}, {"B", 11}, {"Cb", -1}, {"E#", 5}, {"Fb", 4}, {"B#", 12},
}};

// Note name and octave; with octaveOffset 2, note 60 is "C3" and note 0
// "C-2". The pitch class and the octave are truncating divisions, so a
// negative note keeps its sign in both: -1 is "Cb" of octave 0 and -2 has
// no name (empty).
std::string GetMidiNoteName(int note, int octaveOffset);

} // namespace Qivx::Sprock
