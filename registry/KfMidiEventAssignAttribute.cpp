#include "registry/KfMidiEventAssignAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

// A mode other than 1 or 2 leaves the bounds unset.
MidiMessageSlot SlotWithMode(int channel, int status, int data1, int data2, int mode)
{
    const bool bounded = mode == 1 || mode == 2;
    return {channel, status, data1, data2, mode, bounded ? KfMidiEventAssignAttribute::MaximumOfStatus(status) : 0, 0};
}

MidiMessageSlot EmptyControlChange()
{
    return {0, KfMidiEventAssignAttribute::kControlChange, 0, 0, 1, 0, 0};
}

} // namespace

int KfMidiEventAssignAttribute::MaximumOfStatus(int status)
{
    return status == kPitchBend ? 0x3FFF : 127;
}

KfMidiEventAssignAttribute::KfMidiEventAssignAttribute(int assignGroup, int assignIndex, int channel1, int status1,
                                                       int data11, int data21, int channel2, int status2,
                                                       int data12, int data22, int channel3, int status3,
                                                       int data13, int data23, int trailingValue)
    : AssignGroup(assignGroup), AssignIndex(assignIndex), AssignMode(0),
      FirstSlot(SlotWithMode(channel1, status1, data11, data21, 1)),
      SecondSlot(SlotWithMode(channel2, status2, data12, data22, 1)),
      ThirdSlot(SlotWithMode(channel3, status3, data13, data23, 1)), TrailingValue(trailingValue)
{
}

KfMidiEventAssignAttribute::KfMidiEventAssignAttribute(int assignGroup, int assignIndex, int channel, int status,
                                                       int data1, int data2, int mode, int trailingValue)
    : AssignGroup(assignGroup), AssignIndex(assignIndex), AssignMode(mode == 2 ? 2 : 0),
      FirstSlot(EmptyControlChange()), SecondSlot(EmptyControlChange()),
      ThirdSlot(SlotWithMode(channel, status, data1, data2, mode)), TrailingValue(trailingValue)
{
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
