#include "project/operations/KfSynthLength.h"

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

// A cue with one track, and a two-second 48 kHz material.
class SynthLengthTest : public ::testing::Test {
protected:
    SynthLengthTest()
    {
        waveform->SetSamplingRate(48000);
        waveform->SetSampleFrames(96000);
        waveform->SetSourceFileSize(192000);
    }
    KfOoCueSynthWaveform* Region(double start)
    {
        auto* region = AddNode<KfOoCueSynthWaveform>(track, "Region");
        region->SetLinkWaveform(waveform);
        region->SetDelayTimeMS(start);
        return region;
    }
    template <class Event>
    Event* Marker(double start, double end = 0.0)
    {
        auto* event = AddNode<Event>(cue, "Marker");
        event->SetEventStartTime(start);
        event->SetEventEndTime(end);
        return event;
    }

    OwnedTree materials{AddNode<KfOoWaveformFolder>(nullptr, "MaterialRootFolder")};
    KfOoWaveform* waveform = AddNode<KfOoWaveform>(materials.get(), "w.wav");
    OwnedTree tree{AddNode<KfOoCueSynthCue>(nullptr, "Cue")};
    KfOoCueSynthCue* cue = static_cast<KfOoCueSynthCue*>(tree.get());
    KfOoCueSynthTrack* track = AddNode<KfOoCueSynthTrack>(cue, "Track");
};

TEST_F(SynthLengthTest, TheLatestItemEndOfTheTracksCounts)
{
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 0.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(nullptr, true), 0.0);
    Region(500.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 2500.0);
    Region(100.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 2500.0);
    // Actions on an action track count at their time.
    AddNode<KfOoActionStop>(AddNode<KfOoCueSynthActionTrack>(cue, "Actions"), "Stop")->SetDelayTimeMS(4000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 4000.0);
}

TEST_F(SynthLengthTest, RepeatsAndLoopsCountWhenAskedFor)
{
    KfOoCueSynthWaveform* region = Region(0.0);
    region->SetAutoRepeatNum(3);
    region->SetAutoRepeatInterval(100.0f);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 2000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, true), 2300.0);

    auto* loop = Marker<KfOoEventLoop>(1000.0, 3000.0);
    loop->SetLoopCount(2);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 3000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, true), 3000.0 + 2 * 2000.0);
    loop->SetInfinityLoopFlag(true);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, true), 3000.0);
}

TEST_F(SynthLengthTest, AnOffMarkerEndsTheWalk)
{
    Marker<KfOoEventOn>(1000.0);
    Marker<KfOoEventOff>(3000.0);
    Marker<KfOoEventCallback>(9000.0);
    Region(8000.0);  // the track follows the off marker
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 3000.0);

    // Blocks before the off marker count when their sum is longer.
    OwnedTree blocks{AddNode<KfOoCueSynthCue>(nullptr, "Blocks")};
    AddNode<KfOoBlock>(blocks.get(), "A")->SetBlockDuration(2500.0);
    AddNode<KfOoBlock>(blocks.get(), "B")->SetBlockDuration(1500.0);
    AddNode<KfOoEventOff>(blocks.get(), "Off")->SetEventStartTime(3000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(blocks.get(), false), 4000.0);
}

TEST_F(SynthLengthTest, LinksAndSubSynthsAddTheirOwnLength)
{
    OwnedTree other{AddNode<KfOoCueSynthCue>(nullptr, "Other")};
    auto* otherRegion = AddNode<KfOoCueSynthWaveform>(AddNode<KfOoCueSynthTrack>(other.get(), "Track"), "R");
    otherRegion->SetLinkWaveform(waveform);
    auto* link = AddNode<KfOoCueSynthLink>(track, "Link");
    link->SetLinkCueSynth(static_cast<KfOoCueSynthCue*>(other.get()));
    link->SetDelayTimeMS(1000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 3000.0);

    auto* subSynth = AddNode<KfOoCueSynthSubSynth>(track, "Sub");
    subSynth->SetDelayTimeMS(250.0);
    auto* inner = AddNode<KfOoCueSynthWaveform>(AddNode<KfOoCueSynthTrack>(subSynth, "Track"), "R");
    inner->SetLinkWaveform(waveform);
    inner->SetDelayTimeMS(3000.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 5250.0);
    // The other cue goes first; a dangling link would pass for a placeholder.
    link->SetLinkCueSynth(nullptr);
}

TEST_F(SynthLengthTest, ALinkBackToItsOwnCueEndsAtTheDepthLimit)
{
    auto* link = AddNode<KfOoCueSynthLink>(track, "Link");
    link->SetLinkCueSynth(cue);
    link->SetDelayTimeMS(10.0);
    // Each of the eight levels adds the link's start; the ninth counts 0.
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 10.0 * 8);
}

TEST_F(SynthLengthTest, UnresolvedExternalLinksUseTheirStoredLength)
{
    auto* external = AddNode<KfOoCueSynthExternalSynthLink>(track, "Elsewhere");
    external->SetDelayTimeMS(200.0);
    external->SetExternalLinkCueLengthMS(1500.0);
    EXPECT_DOUBLE_EQ(GetCueSynthLength(cue, false), 1700.0);
}

} // namespace
