#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "build/orchestration/KfMakeKestoFile.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "registry/KfMessageCatalogue.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::BuildKind;
using KfMakeBinary::KfMakeKestoFile;
using QivTest::AddChild;
namespace Tom = Qivx::Zel2::TomToBinary;

// The small complete project with a tool configuration and one
// cue in each of its two cue sheets (ids 1 and 2), which pass every check.
class CheckBuildableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfLocalize::MakeLocalizedTexts();
        p_.context.Core().SetToolConfig(&toolConfig_);
        materials_ = p_.Complete();
        categories_ = FindChildObject<KfOoCategoryFolder>(p_.global, false, false);
        voiceCue_ = AddCue(p_.voice, "Hello", 1);
        AddCue(p_.deep, "Deep", 2);
    }
    void TearDown() override { p_.context.Core().SetToolConfig(nullptr); }

    static KfOoCueSynthCue* AddCue(KfOoCueSheet* sheet, const std::string& name, unsigned int id)
    {
        auto* cue = AddChild<KfOoCueSynthCue>(sheet, name);
        cue->SetCueID(id);
        return cue;
    }

    // The check's answer; the worker keeps what it reported.
    bool Check(BuildKind kind = Tom::kBinaryNormal) { return Check({p_.voice, p_.deep}, kind); }
    bool Check(std::vector<KfOoCueSheet*> sheets, BuildKind kind = Tom::kBinaryNormal)
    {
        worker_ = std::make_unique<KfMakeKestoFile>(&p_.context.Core());
        return worker_->CheckBuildable(std::move(sheets), kind);
    }
    const std::vector<std::string>& Errors() const { return worker_->Errors; }

    QivBuildTest::WorkerProject p_;
    KfOoToolConfig toolConfig_;
    KfOoMaterialInfoFile* materials_ = nullptr;
    KfOoCategoryFolder* categories_ = nullptr;
    KfOoCueSynthCue* voiceCue_ = nullptr;
    std::unique_ptr<KfMakeKestoFile> worker_;
};

TEST_F(CheckBuildableTest, AProjectWithoutProblemsAndAnEmptyListPass)
{
    EXPECT_TRUE(Check());
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_TRUE(Check(std::vector<KfOoCueSheet*>{}));
    EXPECT_TRUE(worker_->Messages.empty());
}

TEST_F(CheckBuildableTest, FullWidthNamesFailReleaseBuildsWhenTheToolSaysSo)
{
    p_.voice->SetName("Vo.ice");
    EXPECT_TRUE(Check());
    toolConfig_.SetNoUseFullwidthCharactersForOutputFilenameFlag(true);
    EXPECT_TRUE(Check(Tom::kBinaryPreview));
    EXPECT_FALSE(Check(Tom::kBinaryInGameBuild));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Can not be used full-width characters for the KCB file name. Check "
                                                 "the CueSheet name. Path: \"" +
                                                 p_.voice->GetToolObjectPath() + "\""});
    p_.project->SetName("ゲーム");
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Can not be used full-width characters for the KCF file name \"ゲーム\". Check the project name."});
}

TEST_F(CheckBuildableTest, CategoryNamesAreUniqueDirectlyInTheFolder)
{
    auto* group = AddChild<KfOoCategoryGroup>(categories_, "Group");
    AddChild<KfOoCategory>(group, "Se");
    AddChild<KfOoCategory>(group, "Se");
    AddChild<KfOoCategory>(categories_, "Se");
    EXPECT_TRUE(Check());
    auto* second = AddChild<KfOoCategory>(categories_, "Se");
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{"ERR#Duplicate Category Name. \"Se\", \"" + second->GetPath() +
                                                 "\" Please change the name."});
}

TEST_F(CheckBuildableTest, CueSheetOutsideEveryWorkUnitIsNamed)
{
    auto* units = dynamic_cast<KfOoWorkUnitFolder*>(p_.voice->GetParent()->GetParent()->GetParent());
    ASSERT_NE(units, nullptr);
    auto* lost = AddChild<KfOoCueSheet>(AddChild<KfOoCueSheetFolder>(units, "Lost"), "Stray");
    EXPECT_FALSE(Check({lost}));
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Not found workunit(Lost). Please include this workunit in the editing."});
    auto* outside = AddChild<KfOoCueSheet>(p_.root, "Outside");
    EXPECT_FALSE(Check({outside}));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Outside"), std::string::npos);
}

TEST_F(CheckBuildableTest, StreamBankFoldersMayNotShareAName)
{
    auto* materials = AddChild<KfOoWaveformFolder>(materials_, "Materials");
    auto* english = AddChild<KfOoWaveformSubFolder>(materials, "en");
    auto* japanese = AddChild<KfOoWaveformSubFolder>(materials, "ja");
    english->SetLanguageUseFlag(true);
    japanese->SetLanguageUseFlag(true);
    AddChild<KfOoWaveformSubFolder>(english, "Bank")->SetStreamKwbRoot(true);
    AddChild<KfOoWaveformSubFolder>(japanese, "Bank")->SetStreamKwbRoot(true);
    EXPECT_TRUE(Check());
    auto* first = AddChild<KfOoWaveformSubFolder>(materials, "Bank");
    first->SetStreamKwbRoot(true);
    auto* other = AddChild<KfOoWaveformSubFolder>(materials, "Other");
    AddChild<KfOoWaveformSubFolder>(other, "Bank")->SetStreamKwbRoot(true);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "ERR#Failed to build KCB file. Please change the wave form folder name doing KWB output "
                            "setting or set KWB name. overlapping waveform folders \"Bank\", \"Bank\""});
}

TEST_F(CheckBuildableTest, DistanceAttenuationNeedsMaximumAtLeastMinimum)
{
    voiceCue_->SetPos3dDistanceMin(5.0f);
    voiceCue_->SetPos3dDistanceMax(5.0f);
    auto* omitted = AddCue(p_.voice, "Omitted", 3);
    omitted->SetPos3dDistanceMin(5.0f);
    omitted->SetPos3dDistanceMax(1.0f);
    omitted->SetOmit(true);
    EXPECT_TRUE(Check());

    auto* bad = AddCue(p_.voice, "Bad", 4);
    bad->SetPos3dDistanceMin(5.0f);
    bad->SetPos3dDistanceMax(1.0f);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{"ERR#Distance attenuation values (max, min) are invalid.\"Bad\",\"" +
                                                 bad->GetPath() + "\" Please change the values."});

    auto* odd = AddCue(p_.voice, "Odd", 5);
    odd->SetPos3dDistanceMax(std::nanf(""));
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ERR#Distance attenuation values (max, min) are invalid.\"%0\",\"%1\" Please change the values.",
                            "  - Name : Bad, Path : " + bad->GetToolObjectPath(),
                            "  - Name : Odd, Path : " + odd->GetToolObjectPath()}));
}

TEST_F(CheckBuildableTest, SubSequenceCueLimitAndBlockDestinations)
{
    auto* subSynth = AddChild<KfOoCueSynthSubSynth>(voiceCue_, "Sub");
    subSynth->SetPlaybackLimitEnableFlag(true);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{"ERR#The Cue limit of the sub-sequence is not currently "
                                                 "available.\"Sub\",\"" +
                                                 subSynth->GetPath() + "\" Please change the value."});
    subSynth->SetPlaybackLimitEnableFlag(false);

    auto* next = AddChild<KfOoBlock>(voiceCue_, "Next");
    next->SetBlockTransitionDestinationType(KfOoBlock::BlockTransitionDestinationType::NextBlock);
    EXPECT_TRUE(Check());
    auto* jump = AddChild<KfOoBlock>(voiceCue_, "Jump");
    jump->SetBlockTransitionDestinationType(KfOoBlock::BlockTransitionDestinationType::BlockDestination);
    const std::vector<std::string> missing{"ERR#Not found Block Destination \"" + jump->GetPath() + "\""};
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), missing);
    auto* destination = AddChild<KfOoBlockDest>(jump, "Dest");
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), missing);
    destination->SetDestinationBlock(next);
    EXPECT_TRUE(Check());
}

TEST_F(CheckBuildableTest, MutedTrackFailsUnlessTheProjectBuildsThem)
{
    p_.project->SetBuildOfCuesheetWithMuteObject(false);
    auto* track = AddChild<KfOoCueSynthTrack>(voiceCue_, "Track");
    track->SetMuteFlag(true);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "ERR#Failed to build the KCB file.  There is a muted Track in \"Voice\". Path:\"" +
                            track->GetToolObjectPath() +
                            "\"\n\nPlease enable \"Build with muted track\" from the project settings or unmute the "
                            "track."});
    p_.project->SetBuildOfCuesheetWithMuteObject(true);
    EXPECT_TRUE(Check());
}

TEST_F(CheckBuildableTest, DuplicateCueIdsFailReleaseBuildsOfAProjectWideIdSpace)
{
    p_.project->SetCueIdUniqType(KfOoProjectV2::CueIdUniqType::Global);
    auto* again = AddCue(p_.deep, "Again", 1);
    auto* twice = AddCue(p_.deep, "Twice", 2);
    EXPECT_TRUE(Check(Tom::kBinaryPreview));
    EXPECT_FALSE(Check({p_.voice}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Failed to build the KCB file. The same Cue ID already exists in Project.",
                            "Overlapping Cue Id \"1\" Cue paths \"" + voiceCue_->GetToolObjectPath() + "\", \"" +
                                again->GetToolObjectPath() + "\" .",
                            "Overlapping Cue Id \"2\" Cue paths \"" +
                                KfCore::FindChildObject<KfOoCueSynthCue>(p_.deep, false, false)->GetToolObjectPath() +
                                "\", \"" + twice->GetToolObjectPath() + "\" ."}));
    p_.project->SetCueIdUniqType(KfOoProjectV2::CueIdUniqType::CheSheet);
    EXPECT_TRUE(Check());
}

// A unit checked once, then given stored paths: each is resolved, and one
// that names nothing fails the check with the relink's line.
TEST_F(CheckBuildableTest, StoredPathsGivenSinceTheLastCheckAreResolvedOrFailIt)
{
    ASSERT_TRUE(Check());
    auto* groups = FindChildObject<KfOoVoiceLimitGroupFolder>(p_.global, false, false);
    ASSERT_NE(groups, nullptr);
    auto* group = AddChild<KfOoVoiceLimitGroup>(groups, "Group");
    auto* region = AddChild<KfOoCueSynthWaveform>(AddChild<KfOoCueSynthTrack>(voiceCue_, "Track"), "a.wav");
    region->SetVoiceLimitGroup(QivTest::MakePlaceholder<KfOoVoiceLimitGroup>(group->GetPath()));
    EXPECT_TRUE(Check());
    EXPECT_EQ(region->GetVoiceLimitGroup(), group);

    voiceCue_->SetLinkMidi(QivTest::MakePlaceholder<KfOoMIDI>(p_.root->GetPath() + "/Nowhere/m.mid"));
    EXPECT_FALSE(Check());
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors().front().find("[ReLink] Not found MIDI"), std::string::npos)
        << ::testing::PrintToString(Errors());
}

} // namespace
