#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

// Work unit WU with the cue sheets Sheet_0 and Voices/Sheet_1, each holding
// a cue Cue_3; Cue_3 of Sheet_0 has the blocks Block_A and Block_B.
class ReLinkBlocksTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkBlocksTest()
    {
        workUnit = tree.AddWorkUnit("WU");
        auto* folder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit);
        sheet0 = tree.Add<KfOoCueSheet>(folder, "Sheet_0");
        cue0 = tree.Add<KfOoCueSynthCue>(sheet0, "Cue_3");
        blockA = tree.Add<KfOoBlock>(cue0, "Block_A");
        blockB = tree.Add<KfOoBlock>(cue0, "Block_B");
        sheet1 = tree.Add<KfOoCueSheet>(tree.Add<KfOoCueFolder>(folder, "Voices"), "Sheet_1");
        cue1 = tree.Add<KfOoCueSynthCue>(sheet1, "Cue_3");
    }

    KfOoCueSynthLink* AddLink(Object* parent, const std::string& name, KfOoCueSynthCue* target)
    {
        auto* link = tree.Add<KfOoCueSynthLink>(parent, name);
        link->SetLinkCueSynth(target);
        return link;
    }

    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheet* sheet0 = nullptr;
    KfOoCueSheet* sheet1 = nullptr;
    KfOoCueSynthCue* cue0 = nullptr;
    KfOoCueSynthCue* cue1 = nullptr;
    KfOoBlock* blockA = nullptr;
    KfOoBlock* blockB = nullptr;
};

TEST_F(ReLinkBlocksTest, BlockDestinationsResolveAmongTheOwningBlocksSiblings)
{
    auto* found = tree.Add<KfOoBlockDest>(blockA, "ToB");
    found->SetDestinationBlock(MakePlaceholder<KfOoBlock>("/Old/Path/Cue_3/Block_B"));
    auto* lost = tree.Add<KfOoBlockDest>(blockA, "ToC");
    auto* lostPath = MakePlaceholder<KfOoBlock>("/Old/Path/Cue_3/Block_C");
    lost->SetDestinationBlock(lostPath);
    auto* real = tree.Add<KfOoBlockDest>(blockB, "Real");
    real->SetDestinationBlock(blockA);

    EXPECT_FALSE(relink.ReLinkBlockDestination(workUnit));
    EXPECT_EQ(found->GetDestinationBlock(), blockB);
    EXPECT_EQ(real->GetDestinationBlock(), blockA);
    ExpectKept(lost, "DestinationBlock", lost->GetDestinationBlock(), lostPath, "/Old/Path/Cue_3/Block_C");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found KfOoBlock \"/Old/Path/Cue_3/Block_C\""}));
}

TEST_F(ReLinkBlocksTest, BeatSyncLabelsResolveByPathTheLaterLabelWinning)
{
    auto* labels = tree.GlobalFolder<KfOoBeatSyncLabelFolder>();
    tree.Add<KfOoBeatSyncLabel>(labels, "Downbeat");
    auto* later = tree.Add<KfOoBeatSyncLabel>(labels, "Downbeat");
    const std::string stored = "/QivKestoForgeV2Root/GlobalSettings/BeatSyncLabelFolder/Downbeat";
    auto* beatSync = tree.Add<KfOoBeatSync>(cue0, "BeatSync");
    beatSync->SetTargetLabel(MakePlaceholder<KfOoBeatSyncLabel>(stored));
    auto* track = tree.Add<KfOoCueSynthActionTrack>(cue1, "ActionTrack");
    track->SetTargetBeatSyncLabel(MakePlaceholder<KfOoBeatSyncLabel>(stored + "_Gone"));

    EXPECT_FALSE(relink.ReLinkBeatSyncLabel(workUnit));
    EXPECT_EQ(beatSync->GetTargetLabel(), later);
    EXPECT_EQ(track->GetTargetBeatSyncLabel()->GetName(), stored + "_Gone");
    // The line names the referring object, not the stored path.
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found BeatSyncLabel \"" + track->GetPath() + "\""}));
}

// Only cues with an action track somewhere below them are searched: one
// deep below a track of its cue is found, beside cues that hold none.
TEST_F(ReLinkBlocksTest, BeatSyncLabelsOfActionTracksDeepBelowTheirCueResolve)
{
    auto* label = tree.Add<KfOoBeatSyncLabel>(tree.GlobalFolder<KfOoBeatSyncLabelFolder>(), "Bar");
    auto* deep = tree.Add<KfOoCueSynthActionTrack>(tree.Add<KfOoCueSynthTrack>(cue1, "Track"), "Deep");
    deep->SetTargetBeatSyncLabel(
        MakePlaceholder<KfOoBeatSyncLabel>("/QivKestoForgeV2Root/GlobalSettings/BeatSyncLabelFolder/Bar"));

    EXPECT_TRUE(relink.ReLinkBeatSyncLabel(workUnit));
    EXPECT_EQ(deep->GetTargetBeatSyncLabel(), label);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReLinkBlocksTest, CueLinksResolveWithinTheirOwnSheetOnly)
{
    auto* resolved = AddLink(sheet0, "Link", MakePlaceholder<KfOoCueSynthCue>(
                                                 "/Project/WorkUnits/WU/CueSheetFolder/Sheet_0/Cue_3"));
    auto* otherSheet = AddLink(sheet0, "ToSheet1", MakePlaceholder<KfOoCueSynthCue>(
                                                     "/Project/WorkUnits/WU/CueSheetFolder/Sheet_1/Cue_3"));
    auto* nested = AddLink(sheet1, "Nested", MakePlaceholder<KfOoCueSynthCue>(
                                                 "/Old/WU/CueSheetFolder/Voices/Sheet_1/Cue_3"));

    EXPECT_TRUE(relink.ReLinkCueLink({sheet0, sheet1}));
    EXPECT_EQ(resolved->GetLinkCueSynth(), cue0);
    EXPECT_EQ(nested->GetLinkCueSynth(), cue1);
    EXPECT_EQ(FileValue(otherSheet, "LinkCueSynth"), "/Project/WorkUnits/WU/CueSheetFolder/Sheet_1/Cue_3");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReLinkBlocksTest, CueLinkFailuresAreReportedAndFailThePass)
{
    AddLink(sheet0, "Lost", MakePlaceholder<KfOoCueSynthCue>("/P/WU/CueSheetFolder/Sheet_0/Cue_9"));
    AddLink(sheet0, "Foreign", cue1);
    AddLink(sheet1, "Empty", nullptr);
    AddLink(sheet1, "Fine", cue1);

    EXPECT_FALSE(relink.ReLinkCueLink({sheet0, sheet1}));
    EXPECT_EQ(Errors(),
              (Lines{"[ReLink] Not found Link-Cue destination \"Cue_9\" \"/WorkUnits/WU/CueSheetFolder/Sheet_0/Lost\"",
                     "[ReLink] The parent CueSheet of the CueLink destination is different. \"Cue_3\"",
                     "[ReLink] Not found Link Parent CueSheet. \"\""}));
    EXPECT_TRUE(relink.ReLinkCueLink({}));
}

} // namespace
