#include "model/KfPlaybackLength.h"

#include <gtest/gtest.h>

#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;
using LoopType = KfOoWaveformEncodeParam::LoopType;

// Plays every waveform as linked.
class LinkedWaveformResolver : public IKfWaveformResolver {
public:
    KfOoWaveform* ResolveWaveform(KfOoWaveform* waveform) const override { return waveform; }
};

// A four-second 48 kHz material, a region playing it and an encode job with
// 480 samples of intro and 960 of outro silence.
class PlaybackLengthTest : public ::testing::Test {
protected:
    PlaybackLengthTest()
    {
        waveform->SetSamplingRate(48000);
        waveform->SetSampleFrames(192000);
        waveform->SetSourceFileSize(384000);
        region->SetLinkWaveform(waveform);
        AddNode<KfOoEncodeJobParamInsertSilenceIntro>(job, "Intro")->SetSilenceSamples(480);
        AddNode<KfOoEncodeJobParamInsertSilenceOutro>(job, "Outro")->SetSilenceSamples(960);
    }
    void Loop(long long end)
    {
        waveform->SetLoopType(LoopType::Loop);
        waveform->SetLoopStart(0);
        waveform->SetLoopEnd(end);
    }
    void Trim(double start, double end)
    {
        auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
        trimmer->SetTrimmingStartPosition(start);
        trimmer->SetTrimmingEndPosition(end);
    }
    double Ms(bool trimmed) { return GetWaveformRegionLength(region, trimmed, LinkedWaveformResolver()); }
    unsigned long long Samples(bool trimmed)
    {
        return GetWaveformRegionSampleCount(region, trimmed, LinkedWaveformResolver());
    }

    OwnedTree materials{AddNode<KfOoWaveformFolder>(nullptr, "MaterialRootFolder")};
    KfOoWaveform* waveform = AddNode<KfOoWaveform>(materials.get(), "w.wav");
    OwnedTree jobs{AddNode<KfOoBase>(nullptr, "Jobs")};
    KfOoEncodeJob* job = AddNode<KfOoEncodeJob>(jobs.get(), "Job");
    OwnedTree cue{AddNode<KfOoCueSynthCue>(nullptr, "Cue")};
    KfOoCueSynthWaveform* region = AddNode<KfOoCueSynthWaveform>(AddNode<KfOoCueSynthTrack>(cue.get(), "Track"), "R");
};

TEST_F(PlaybackLengthTest, AMaterialThatCannotBePlayedLastsOneSecondAndNoSamples)
{
    region->SetLinkWaveform(nullptr);
    EXPECT_DOUBLE_EQ(Ms(false), 1000.0);
    EXPECT_EQ(Samples(false), 0u);
    region->SetLinkWaveform(waveform);
    waveform->SetSourceFileSize(0);
    EXPECT_DOUBLE_EQ(Ms(true), 1000.0);
    EXPECT_EQ(Samples(true), 0u);
    EXPECT_DOUBLE_EQ(GetWaveformRegionLength(nullptr), 1000.0);
    // The resolver's answer counts, not the link.
    struct Missing : IKfWaveformResolver {
        KfOoWaveform* ResolveWaveform(KfOoWaveform*) const override { return nullptr; }
    };
    waveform->SetSourceFileSize(384000);
    EXPECT_DOUBLE_EQ(GetWaveformRegionLength(region, false, Missing()), 1000.0);
}

TEST_F(PlaybackLengthTest, SilenceAndLoopsOfTheRegion)
{
    EXPECT_DOUBLE_EQ(Ms(false), 4000.0);
    EXPECT_EQ(Samples(false), 192000u);
    region->SetEncodeJob(job);
    EXPECT_DOUBLE_EQ(Ms(false), 4000.0 + 10.0 + 20.0);
    EXPECT_EQ(Samples(false), 192000u + 480u + 960u);

    // A loop plays to its end; the outro is not reached.
    Loop(96000);
    EXPECT_DOUBLE_EQ(Ms(false), 2010.0);
    EXPECT_EQ(Samples(false), 96000u + 480u);
    waveform->SetSampleFrames(50000);
    EXPECT_EQ(Samples(false), 50000u + 480u) << "the loop end beyond the frames";
    waveform->SetSampleFrames(192000);

    // A region that ignores loops, or a material that keeps what follows the
    // loop end, plays everything.
    region->SetIgnoreLoop(true);
    EXPECT_DOUBLE_EQ(Ms(false), 4030.0);
    EXPECT_EQ(Samples(false), 193440u);
    region->SetIgnoreLoop(false);
    waveform->SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition::Include);
    EXPECT_EQ(Samples(false), 193440u);
    EXPECT_DOUBLE_EQ(Ms(false), 2010.0) << "only the sample count looks at what follows the loop";
    waveform->SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition::NotInclude);

    // A loop set on the material overrides the file's.
    waveform->SetReloopEnableFlag(true);
    waveform->SetReloopType(LoopType::Loop);
    waveform->SetReloopEnd(48000);
    EXPECT_DOUBLE_EQ(Ms(false), 1010.0);
    EXPECT_EQ(Samples(false), 48480u);
    waveform->SetReloopType(LoopType::OneShot);
    EXPECT_DOUBLE_EQ(Ms(false), 4030.0);
    EXPECT_EQ(Samples(false), 193440u);
}

TEST_F(PlaybackLengthTest, TrimmedLengthsAreBetweenTheTrimPositions)
{
    Trim(250.0, 1250.0);
    EXPECT_DOUBLE_EQ(Ms(true), 1000.0);
    EXPECT_EQ(Samples(true), 48000u);
    EXPECT_DOUBLE_EQ(Ms(false), 4000.0);
    // A trim that ends before it starts plays nothing rather than a huge count.
    auto* trimmer = FindChildObject<KfOoCueSynthWaveformTrimmer>(region, false, true);
    trimmer->SetTrimmingEndPosition(100.0);
    EXPECT_EQ(Samples(true), 0u);
    EXPECT_DOUBLE_EQ(Ms(true), 0.0);
    // With an encode job the trimmer does not apply.
    trimmer->SetTrimmingEndPosition(1250.0);
    region->SetEncodeJob(job);
    EXPECT_DOUBLE_EQ(Ms(true), 4030.0);
}

TEST_F(PlaybackLengthTest, WithoutALookupTheRegionsProjectDecides)
{
    EXPECT_DOUBLE_EQ(GetWaveformRegionLength(region), 4000.0);
    Trim(0.0, 500.0);
    EXPECT_DOUBLE_EQ(GetWaveformRegionLength(region, true), 500.0);
}

} // namespace
