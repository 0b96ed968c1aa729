#pragma once

#include "framework/reflection/Attribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// One MIDI message of a default assignment.
struct MidiMessageSlot {
    int channel = 0;
    // 144 note on, 176 control change, 224 pitch bend.
    int status = 0;
    int data1 = 0;
    int data2 = 0;
    int mode = 0;
    int maximum = 0;
    int minimum = 0;
};

// The MIDI messages assigned by default to a MIDI-controllable target.
class KfMidiEventAssignAttribute : public Attribute {
public:
    static constexpr int kNoteOn = 144;
    static constexpr int kControlChange = 176;
    static constexpr int kPitchBend = 224;

    // Three messages, each given as channel, status, data 1, data 2: usually
    // a note press, its release and a control change.
    KfMidiEventAssignAttribute(int assignGroup, int assignIndex, int channel1, int status1, int data11, int data21,
                               int channel2, int status2, int data12, int data22, int channel3, int status3,
                               int data13, int data23, int trailingValue);
    // The third message only, with its mode; the first two are empty control
    // changes.
    KfMidiEventAssignAttribute(int assignGroup, int assignIndex, int channel, int status, int data1, int data2,
                               int mode, int trailingValue);
    QIV_ATTRIBUTE_TYPE(KfMidiEventAssignAttribute)

    // The largest value of a message: 14 bits for pitch bend, else 7.
    static int MaximumOfStatus(int status);

    const int AssignGroup;
    const int AssignIndex;
    const int AssignMode;
    const MidiMessageSlot FirstSlot;
    const MidiMessageSlot SecondSlot;
    const MidiMessageSlot ThirdSlot;
    const int TrailingValue;
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
