#include <gtest/gtest.h>

#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/model/KfPermissionTable.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

TEST(KfOoWaveformRegionTest, ClassesAllowTheirActions)
{
    QivTest::ExpectPermissions({
        {&KfOoCueSynthWaveform::Create, "DUCR"},
        {&KfOoCueSynthWaveformParameterBase::Create, "D---"},
        {&KfOoCueSynthWaveformTrimmer::Create, "D---"},
        {&KfOoCueSynthWaveformFade::Create, "D---"},
    });
}

TEST(KfOoWaveformRegionTest, NewRegionCarriesItsDefaults)
{
    KfOoCueSynthWaveform region;
    EXPECT_EQ(region.GetSynthType(), KfOoCueSynth::SynthType::Waveform);
    EXPECT_TRUE(region.GetEgEnableFlag());
    EXPECT_TRUE(region.GetBiquadEnableFlag());
    EXPECT_TRUE(region.GetBandPassEnableFlag());
    EXPECT_FALSE(region.GetIgnoreLoop());
    EXPECT_FALSE(region.GetStopAtLoopEnd());
    EXPECT_EQ(region.GetLinkWaveform(), nullptr);
    EXPECT_EQ(region.GetEncodeJob(), nullptr);
    EXPECT_EQ(region.GetPanType(), KfOoVoiceParam::PanType::Pan3D);
    EXPECT_EQ(region.GetPlaybackProbability(), 100.0f);
    EXPECT_FALSE(region.GetBusSendExUseFlag0());
    EXPECT_EQ(region.GetCanEditColor(), KfOoCueSynth().GetCanEditColor());
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "");

    region.SetKwbId_Memory(5);
    region.SetKwbId_Stream(9);
    OwnedTree copy(region.Clone());
    const auto* cloned = static_cast<const KfOoCueSynthWaveform*>(copy.get());
    EXPECT_EQ(cloned->GetKwbId_Memory(), 5);
    EXPECT_EQ(cloned->GetKwbId_Stream(), 9);
}

TEST(KfOoWaveformRegionTest, DisplayPathFollowsTheMaterialAndItsFolders)
{
    OwnedTree top(new KfOoWaveformFolder());
    auto* root = static_cast<KfOoWaveformFolder*>(top.get());
    root->SetName("MaterialRootFolder");
    root->SetDisplayName("Materials");
    auto* voices = AddNode<KfOoWaveformSubFolder>(root, "Voices");
    auto* waveform = AddNode<KfOoWaveform>(voices, "a.wav");

    KfOoCueSynthWaveform region;
    region.SetLinkWaveform(waveform);
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "/Materials/Voices/a.wav");
    waveform->SetName("b.wav");
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "/Materials/Voices/b.wav");

    // Without a project-object parent the path is the name alone.
    KfOoWaveform lone;
    lone.SetName("c.wav");
    region.SetLinkWaveform(&lone);
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "/c.wav");
    OwnedTree plain(new Selka2Object());
    region.SetLinkWaveform(AddNode<KfOoWaveform>(plain.get(), "d.wav"));
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "/d.wav");

    region.SetLinkWaveform(nullptr);
    EXPECT_EQ(region.GetDisplayLinkWaveformPath(), "");
}

TEST(KfOoWaveformRegionTest, RegionBandPassBoundsMayNotCross)
{
    KfOoCueSynthWaveform region;
    region.SetBandPassLow(0.3f);
    region.SetBandPassHi(0.6f);
    EXPECT_EQ(region.CheckFieldValue("BandPassLow", Selka2Variant(0.7f)), FieldCheckInvalidValue);
    EXPECT_EQ(region.CheckFieldValue("BandPassLow", Selka2Variant(0.6f)), FieldCheckAccepted);
    EXPECT_EQ(region.CheckFieldValue("BandPassHi", Selka2Variant(0.3f)), FieldCheckAccepted);
    EXPECT_EQ(region.CheckFieldValue("BandPassHi", Selka2Variant(0.29f)), FieldCheckInvalidValue);
}

TEST(KfOoWaveformRegionTest, FadeAndTrimmerStartNeutral)
{
    KfOoCueSynthWaveformFade fade;
    EXPECT_EQ(fade.GetFadeInCurveType(), CurveType::RapidStartSlowEnd);
    EXPECT_EQ(fade.GetFadeOutCurveType(), CurveType::SlowStartRapidEnd);
    EXPECT_EQ(fade.GetFadeInCurveStrength(), 1.0);
    EXPECT_EQ(fade.GetFadeOutCurveStrength(), 1.0);
    EXPECT_EQ(fade.GetFadeInTime(), 0.0);
    EXPECT_EQ(fade.GetFadeOutTime(), 0.0);
    EXPECT_TRUE(fade.GetIsEnableParameter());

    KfOoCueSynthWaveformTrimmer trimmer;
    EXPECT_EQ(trimmer.GetTrimmingStartPosition(), 0.0);
    EXPECT_EQ(trimmer.GetTrimmingEndPosition(), 0.0);
    EXPECT_EQ(trimmer.GetTargetLanguage(), nullptr);
    EXPECT_TRUE(trimmer.GetIsEnableParameter());
}
