#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

// Work unit WU: CueSheetFolder/Sheet_0/Cue_3 with the blocks Block_A and
// Block_B and an action track targeting the cue. Globals: a category, a
// selector label, a mixer with a snapshot and a bus.
class ReLinkActionsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkActionsTest()
    {
        auto* categories = tree.GlobalFolder<KfOoCategoryFolder>();
        bgm = tree.Add<KfOoCategory>(tree.Add<KfOoCategoryGroup>(categories, "Sound"), "BGM");
        auto* selector = tree.Add<KfOoSelector>(tree.GlobalFolder<KfOoSelectorFolder>(), "Surface");
        grass = tree.Add<KfOoSelectorLabel>(selector, "Grass");
        mixer = tree.Add<KfOoDspSetting>(tree.GlobalFolder<KfOoDspSettingFolder>(), "Mixer_0");
        indoor = tree.Add<KfOoDspSettingSnapshot>(mixer, "Indoor");
        bus = tree.Add<KfOoDspBus>(mixer, "Reverb");
        workUnit = tree.AddWorkUnit("WU");
        sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet_0");
        cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue_3");
        tree.Add<KfOoBlock>(cue, "Block_A");
        blockB = tree.Add<KfOoBlock>(cue, "Block_B");
        track = tree.Add<KfOoCueSynthActionTrack>(cue, "ActionTrack");
        track->SetTargetObject(cue);
    }

    KfOoCueSynthActionTrack* AddTrack(const std::string& name, const std::string& storedTarget)
    {
        auto* added = tree.Add<KfOoCueSynthActionTrack>(cue, name);
        added->SetTargetObject(MakePlaceholder<KfOoBase>(storedTarget));
        return added;
    }

    KfOoCategory* bgm = nullptr;
    KfOoSelectorLabel* grass = nullptr;
    KfOoDspSetting* mixer = nullptr;
    KfOoDspSettingSnapshot* indoor = nullptr;
    KfOoDspBus* bus = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheet* sheet = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoBlock* blockB = nullptr;
    KfOoCueSynthActionTrack* track = nullptr;
};

TEST_F(ReLinkActionsTest, ResolvesActionReferencesFromTheRootAndReportsWithoutFailing)
{
    auto* found = tree.Add<KfOoActionSetSelectorLabel>(track, "Found");
    found->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(StoredPath(grass)));
    // A stored path naming an object of another class is not a label.
    auto* wrongClass = tree.Add<KfOoActionSetSelectorLabel>(track, "WrongClass");
    auto* busPath = MakePlaceholder<KfOoSelectorLabel>(StoredPath(bus));
    wrongClass->SetSelectorLabel(busPath);
    auto* snapshot = tree.Add<KfOoActionApplyDspBusSnapshot>(track, "Snapshot");
    snapshot->SetDspBusSnapshot(MakePlaceholder<KfOoDspSettingSnapshot>(StoredPath(indoor)));
    auto* lostSnapshot = tree.Add<KfOoActionApplyDspBusSnapshot>(track, "Lost");
    auto* lostPath = MakePlaceholder<KfOoDspSettingSnapshot>(StoredPath(mixer) + "/Outdoor");
    lostSnapshot->SetDspBusSnapshot(lostPath);
    auto* global = tree.Add<KfOoActionSetGlobalReferenceLabel>(track, "Global");
    global->SetGlobalReferenceLabel(MakePlaceholder<KfOoSelectorLabel>(StoredPath(grass)));

    EXPECT_TRUE(relink.ReLinkSelectorLabelAction(workUnit));
    EXPECT_TRUE(relink.ReLinkApplyDspBusSnapshotAction(workUnit));
    EXPECT_TRUE(relink.ReLinkGlobalReferenceLabelAction(workUnit));

    EXPECT_EQ(found->GetSelectorLabel(), grass);
    EXPECT_EQ(snapshot->GetDspBusSnapshot(), indoor);
    EXPECT_EQ(global->GetGlobalReferenceLabel(), grass);
    ExpectKept(wrongClass, "SelectorLabel", wrongClass->GetSelectorLabel(), busPath, StoredPath(bus));
    ExpectKept(lostSnapshot, "Snapshot", lostSnapshot->GetDspBusSnapshot(), lostPath,
               "/QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer_0/Outdoor");
    EXPECT_EQ(Errors(),
              (Lines{"[ReLink] Not found SelectorLabel of Action "
                     "\"QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer_0/Reverb\"",
                     "[ReLink] Not found Snapshot of ApplyDspBusSnapshotAction "
                     "\"QivKestoForgeV2Root/GlobalSettings/MixerFolder/Mixer_0/Outdoor\""}));
}

TEST_F(ReLinkActionsTest, EmptyNamedActionReferenceFailsThePass)
{
    tree.Add<KfOoActionSetSelectorLabel>(track, "Unnamed")->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(""));
    EXPECT_FALSE(relink.ReLinkSelectorLabelAction(workUnit));
    EXPECT_TRUE(relink.ReLinkSelectorLabelAction(nullptr));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReLinkActionsTest, StartAndNextBlocksResolveAmongTheTargetCuesBlocks)
{
    const std::string cuePath = StoredPath(cue);
    auto* start = tree.Add<KfOoActionStart>(track, "Start");
    start->SetStartBlock(MakePlaceholder<KfOoBlock>(cuePath + "/Block_B"));
    auto* missing = tree.Add<KfOoActionStart>(track, "Missing");
    auto* missingPath = MakePlaceholder<KfOoBlock>("/Project/WorkUnits/WU/CueSheetFolder/Sheet/Cue/Block_9");
    missing->SetStartBlock(missingPath);
    // The track's own target is not known yet: the block waits for it.
    auto* waiting = tree.Add<KfOoActionStart>(AddTrack("Waiting", "/Elsewhere/Cue"), "Start");
    auto* waitingPath = MakePlaceholder<KfOoBlock>(cuePath + "/Block_B");
    waiting->SetStartBlock(waitingPath);

    EXPECT_FALSE(relink.ReLinkStartBlocks(workUnit));
    EXPECT_EQ(start->GetStartBlock(), blockB);
    ExpectKept(missing, "StartBlock", missing->GetStartBlock(), missingPath,
               "/Project/WorkUnits/WU/CueSheetFolder/Sheet/Cue/Block_9");
    EXPECT_EQ(waiting->GetStartBlock(), waitingPath);

    auto* next = tree.Add<KfOoActionNextDestinationBlock>(track, "Next");
    next->SetTargetBlock(MakePlaceholder<KfOoBlock>("/Project/WorkUnits/WU/CueSheetFolder/Sheet/Cue/Block_9"));
    EXPECT_FALSE(relink.ReLinkNextDestinationBlock(next));
    const std::string line =
        "[ReLink] Not found Block of Action \"/Project/WorkUnits/WU/CueSheetFolder/Sheet/Cue/Block_9\"";
    EXPECT_EQ(Errors(), (Lines{line, line}));
}

TEST_F(ReLinkActionsTest, BlockOfAnActionOffATrackFailsSilently)
{
    auto* loose = tree.Add<KfOoActionStart>(cue, "Loose");
    loose->SetStartBlock(MakePlaceholder<KfOoBlock>(StoredPath(cue) + "/Block_B"));
    auto* done = tree.Add<KfOoActionStart>(track, "Done");
    done->SetStartBlock(blockB);
    EXPECT_FALSE(relink.ReLinkStartBlock(loose));
    EXPECT_TRUE(relink.ReLinkStartBlock(done));
    EXPECT_TRUE(relink.ReLinkStartBlock(nullptr));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReLinkActionsTest, TrackTargetsResolveBelowTheirFolderWhateverTheRootWasCalled)
{
    auto* moved = AddTrack("Moved", "/OldRoot/WorkUnits/Sub/WU/CueSheetFolder/Sheet_0/Cue_3");
    auto* category = AddTrack("Category", "/QivKestoForgeV2Root/GlobalSettings/Categories/Sound/BGM");
    auto* lost = AddTrack("Lost", "/QivKestoForgeV2Root/WorkUnits/WU/CueSheetFolder/Sheet_0/Cue_9");
    auto* renamedCategory = AddTrack("RenamedCategory", "/OldRoot/GlobalSettings/Categories/Sound/BGM");
    auto* otherUnit = AddTrack("OtherUnit", "/QivKestoForgeV2Root/WorkUnits/WU_Other/CueSheetFolder/Sheet/Cue");
    const KfOoBase* lostPlaceholder = lost->GetTargetObject();

    EXPECT_FALSE(relink.ReLinkActionTrackTarget(workUnit));
    EXPECT_EQ(moved->GetTargetObject(), cue);
    EXPECT_EQ(category->GetTargetObject(), bgm);
    EXPECT_EQ(lost->GetTargetObject(), lostPlaceholder);
    EXPECT_EQ(renamedCategory->GetTargetObject()->GetName(), "/OldRoot/GlobalSettings/Categories/Sound/BGM");
    EXPECT_EQ(FileValue(otherUnit, "TargetObject"),
              "/QivKestoForgeV2Root/WorkUnits/WU_Other/CueSheetFolder/Sheet/Cue");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Target of ActionTrack \"CueSheetFolder/Sheet_0/Cue_9\" "
                               "SearchPath:\"QivKestoForgeV2Root/WorkUnits/WU/CueSheetFolder/Sheet_0/Cue_9\""}));
}

TEST(ReLinkActionTracksTest, TrackPassesNeedTheirGlobalFolders)
{
    QivTest::ProjectTreeBuilder bare;
    auto* workUnit = bare.AddWorkUnit("WU");
    KfProjectReLink relink(&bare.Core());
    EXPECT_FALSE(relink.ReLinkActionTrackTarget(workUnit));
    EXPECT_FALSE(relink.ReLinkMixerActionTrackTarget(workUnit));
    EXPECT_EQ(relink.GetErrorTexts(), (Lines{"[ReLink] Not found CategoryFolder", "[ReLink] Not found Mixer."}));
}

TEST_F(ReLinkActionsTest, MixerTrackTargetsResolveBelowTheDspSettingFolder)
{
    auto addMixerTrack = [&](const std::string& name, const std::string& stored) {
        auto* added = tree.Add<KfOoCueSynthMixerActionTrack>(cue, name);
        added->SetTargetObject(MakePlaceholder<KfOoDspSetting>(stored));
        return added;
    };
    const std::string folder = "/QivKestoForgeV2Root/GlobalSettings/MixerFolder";
    auto* found = addMixerTrack("Found", folder + "/Mixer_0");
    auto* lost = addMixerTrack("Lost", folder + "/Mixer_9");
    auto* outside = addMixerTrack("Outside", "/OldRoot/GlobalSettings/MixerFolder/Mixer_0");
    addMixerTrack("Unnamed", "");

    EXPECT_FALSE(relink.ReLinkMixerActionTrackTarget(workUnit));
    EXPECT_EQ(found->GetTargetObject(), mixer);
    EXPECT_EQ(FileValue(lost, "TargetObject"), folder + "/Mixer_9");
    EXPECT_EQ(outside->GetTargetObject()->GetName(), "/OldRoot/GlobalSettings/MixerFolder/Mixer_0");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Target of MixerActionTrack \"MixerFolder/Mixer_9\" SerachPath:\"" +
                                   folder + "/Mixer_9\"",
                               "[ReLink] Not found Target of MixerActionTrack "}));
}

} // namespace
