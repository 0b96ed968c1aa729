#include "model/KfFadeTrimQueries.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FadeTrimQueries, ThousandthsAreRoundedDown)
{
    const struct {
        double value, expected;
    } cases[] = {{1.23456, 1.234}, {-1.2341, -1.235}, {2.0, 2.0}, {0.0009, 0.0}, {0.0004, 0.0}, {1e300, 1e300}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FloorToThreeDecimals(c.value), c.expected) << c.value;
    EXPECT_EQ(FloorToThreeDecimals(-0.0005), -0.001);
    EXPECT_TRUE(std::isnan(FloorToThreeDecimals(kNaN)));
}

// A one-second 48 kHz material and a region on a cue's track that plays it.
class RegionProcessingTest : public ::testing::Test {
protected:
    RegionProcessingTest()
    {
        waveform->SetSamplingRate(48000);
        waveform->SetSampleFrames(48000);
        waveform->SetSourceFileSize(96000);
        region->SetLinkWaveform(waveform);
        other->SetLinkWaveform(waveform);
    }
    KfOoCueSynthWaveformFade* Fade(KfOoCueSynthWaveform* owner, double in, double out)
    {
        auto* fade = AddNode<KfOoCueSynthWaveformFade>(owner, "Fade");
        fade->SetFadeInTime(in);
        fade->SetFadeOutTime(out);
        return fade;
    }
    KfOoCueSynthWaveformTrimmer* Trim(KfOoCueSynthWaveform* owner, double start, double end)
    {
        auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(owner, "Trim");
        trimmer->SetTrimmingStartPosition(start);
        trimmer->SetTrimmingEndPosition(end);
        return trimmer;
    }

    OwnedTree materials{AddNode<KfOoWaveformFolder>(nullptr, "MaterialRootFolder")};
    KfOoWaveform* waveform = AddNode<KfOoWaveform>(materials.get(), "w.wav");
    OwnedTree cue{AddNode<KfOoCueSynthCue>(nullptr, "Cue")};
    KfOoCueSynthTrack* track = AddNode<KfOoCueSynthTrack>(cue.get(), "Track");
    KfOoCueSynthWaveform* region = AddNode<KfOoCueSynthWaveform>(track, "A");
    KfOoCueSynthWaveform* other = AddNode<KfOoCueSynthWaveform>(track, "B");
};

TEST_F(RegionProcessingTest, FadesCountFromAThousandthOfAMillisecond)
{
    const struct {
        double in, out;
        bool effective;
    } cases[] = {{0.0, 0.0, false}, {0.0004, 0.0004, false}, {0.001, 0.0, true},
                 {0.0, 25.0, true},  {kNaN, 0.0, false},       {kNaN, 1.0, true}};
    KfOoCueSynthWaveformFade* fade = Fade(region, 0, 0);
    for (const auto& c : cases) {
        fade->SetFadeInTime(c.in);
        fade->SetFadeOutTime(c.out);
        EXPECT_EQ(IsFadeEffective(fade), c.effective) << c.in << "/" << c.out;
        EXPECT_EQ(HasEffectiveFade(region), c.effective) << c.in << "/" << c.out;
    }
    EXPECT_FALSE(IsFadeEffective(nullptr));
    EXPECT_FALSE(HasEffectiveFade(nullptr));
    EXPECT_FALSE(HasEffectiveFade(other));
    EXPECT_EQ(GetWaveformFade(region), fade);
    EXPECT_EQ(GetWaveformFade(other), nullptr);
}

TEST_F(RegionProcessingTest, TrimmersCutWhenTheyStartLateOrEndEarly)
{
    const struct {
        double start, end;
        bool effective;
    } cases[] = {{0, 1000, false}, {0, 1500, false}, {0, 1000.0004, false},
                 {0, 999.999, true}, {0.0004, 2000, false}, {0.001, 2000, true}};
    KfOoCueSynthWaveformTrimmer* trimmer = Trim(region, 0, 0);
    for (const auto& c : cases) {
        trimmer->SetTrimmingStartPosition(c.start);
        trimmer->SetTrimmingEndPosition(c.end);
        EXPECT_EQ(IsTrimmerEffective(region, trimmer), c.effective) << c.start << "-" << c.end;
        EXPECT_EQ(HasEffectiveTrimmer(region), c.effective) << c.start << "-" << c.end;
    }
    EXPECT_FALSE(IsTrimmerEffective(region, nullptr));
    EXPECT_FALSE(HasEffectiveTrimmer(nullptr));
    EXPECT_EQ(GetWaveformTrimmer(region), trimmer);
}

TEST_F(RegionProcessingTest, SameFadesCompareRoundedTimesAndExactCurves)
{
    KfOoCueSynthWaveformFade* a = Fade(region, 10.0001, 20.0);
    KfOoCueSynthWaveformFade* b = Fade(other, 10.0009, 20.0);
    EXPECT_TRUE(IsSameFade(a, b));
    b->SetFadeOutCurveStrength(a->GetFadeOutCurveStrength() + 0.5f);
    EXPECT_FALSE(IsSameFade(a, b));
    b->SetFadeOutCurveStrength(a->GetFadeOutCurveStrength());
    b->SetFadeInCurveType(CurveType::Linear);
    a->SetFadeInCurveType(CurveType::SCurve);
    EXPECT_FALSE(IsSameFade(a, b));
    a->SetFadeInCurveType(CurveType::Linear);
    a->SetFadeInCurveStrength(kNaN);
    b->SetFadeInCurveStrength(kNaN);
    EXPECT_FALSE(IsSameFade(a, b)) << "a not-a-number strength is unequal to itself";
    EXPECT_TRUE(IsSameFade(nullptr, nullptr));

    // One side missing: the region of the other decides by its own fade.
    a->SetFadeInTime(0.0004);
    a->SetFadeOutTime(0.0004);
    EXPECT_TRUE(IsSameFade(a, nullptr));
    EXPECT_TRUE(IsSameFade(nullptr, a));
    a->SetFadeOutTime(kNaN);
    EXPECT_TRUE(IsSameFade(a, nullptr));
    EXPECT_FALSE(IsSameFade(nullptr, b));
    KfOoCueSynthWaveformFade loose;
    loose.SetFadeInTime(50.0);
    EXPECT_TRUE(IsSameFade(&loose, nullptr)) << "a fade outside a region takes no effect";
}

TEST_F(RegionProcessingTest, SameTrimmersCompareRoundedPositions)
{
    KfOoCueSynthWaveformTrimmer* a = Trim(region, 100.0001, 900.0);
    KfOoCueSynthWaveformTrimmer* b = Trim(other, 100.0004, 900.0009);
    EXPECT_TRUE(IsSameTrimmer(a, b));
    b->SetTrimmingEndPosition(900.001);
    EXPECT_FALSE(IsSameTrimmer(a, b));
    EXPECT_FALSE(IsSameTrimmer(a, nullptr));
    a->SetTrimmingStartPosition(0.0);
    a->SetTrimmingEndPosition(1000.0);
    EXPECT_TRUE(IsSameTrimmer(nullptr, a));
    EXPECT_TRUE(IsSameTrimmer(nullptr, nullptr));
}

TEST_F(RegionProcessingTest, TrimmersApplyToPlainMaterialsOfKnownSize)
{
    EXPECT_TRUE(CanApplyTrimmer(region));
    EXPECT_FALSE(CanApplyTrimmer(nullptr));
    waveform->SetSourceFileSize(0);
    EXPECT_FALSE(CanApplyTrimmer(region));
    waveform->SetSourceFileSize(96000);
    static_cast<KfOoWaveformFolder*>(materials.get())->SetLanguageUseFlag(true);
    EXPECT_FALSE(CanApplyTrimmer(region)) << "a material of a language folder";
    static_cast<KfOoWaveformFolder*>(materials.get())->SetLanguageUseFlag(false);
    OwnedTree job{AddNode<KfOoEncodeJob>(nullptr, "Job")};
    region->SetEncodeJob(static_cast<KfOoEncodeJob*>(job.get()));
    EXPECT_FALSE(CanApplyTrimmer(region));
    region->SetEncodeJob(nullptr);
    region->SetLinkWaveform(nullptr);
    EXPECT_FALSE(CanApplyTrimmer(region));
}

} // namespace
