#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

const std::string kRootPath = "/QivKestoForgeV2Root";

// WU1/CueSheetFolder/Sheet holds Cue (with the sub-synth Sub) and Target;
// WU2 holds Far. The globals hold the MIDI material m.mid.
class ReLinkCueActionsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkCueActionsTest()
    {
        workUnit = tree.AddWorkUnit("WU1");
        sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet");
        cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue");
        sub = tree.Add<KfOoCueSynthSubSynth>(cue, "Sub");
        target = tree.Add<KfOoCueSynthCue>(sheet, "Target");
        far = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(tree.AddWorkUnit("WU2")), "Sheet"),
            "Far");
        auto* file = tree.Add<KfOoMaterialInfoFile>(tree.WorkUnits(), "WU1_MaterialInfo");
        midi = tree.Add<KfOoMIDI>(tree.Add<KfOoWaveformFolder>(file, "MaterialRootFolder"), "m.mid");
        midi->SetMidiPath("/M/m.mid");
        relink.cueSynths = {cue, sub, target};
    }

    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheet* sheet = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoCueSynthSubSynth* sub = nullptr;
    KfOoCueSynthCue* target = nullptr;
    KfOoCueSynthCue* far = nullptr;
    KfOoMIDI* midi = nullptr;
};

TEST_F(ReLinkCueActionsTest, AFoundMidiFileReachesTheDirectEventsOfItsTracks)
{
    cue->SetLinkMidi(MakePlaceholder<KfOoMIDI>(midi->GetPath()));
    auto* track = tree.Add<KfOoCueSynthMIDITrack>(cue, "Track");
    track->SetMidiChannel(3);
    auto* direct = tree.Add<KfOoCueSynthMIDITrackEvent>(track, "Direct");
    auto* nested = tree.Add<KfOoCueSynthMIDITrackEvent>(tree.Add<KfOoCueSynthSubSynth>(track, "Group"), "Nested");
    nested->SetMidiChannel(7);
    nested->SetMidiFilePath("old.mid");
    target->SetLinkMidi(MakePlaceholder<KfOoMIDI>("/Old/MaterialRootFolder/gone.mid"));

    EXPECT_FALSE(relink.ReLinkLinkMidi());
    EXPECT_EQ(cue->GetLinkMidi(), midi);
    EXPECT_EQ(direct->GetMidiChannel(), 3);
    EXPECT_EQ(direct->GetMidiFilePath(), "/M/m.mid");
    EXPECT_EQ(nested->GetMidiChannel(), 7);
    EXPECT_EQ(nested->GetMidiFilePath(), "old.mid");
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found MIDI \"Old/MaterialRootFolder/gone.mid\""});
}

TEST_F(ReLinkCueActionsTest, ParameterActionsResolveInTheirCueSheetFolderOnce)
{
    auto* moved = tree.Add<KfOoParameterAction>(cue, "Moved");
    moved->SetParameterActionTarget(MakePlaceholder<KfOoBase>("/P/Renamed/WU1/CueSheetFolder/Sheet/Target"));
    // Below the sub-synth, so below two entries of the list.
    auto* lost = tree.Add<KfOoParameterAction>(sub, "Lost");
    lost->SetParameterActionTarget(MakePlaceholder<KfOoBase>("/P/WorkUnits/WU1/CueSheetFolder/Sheet/Gone"));
    auto* condition = tree.Add<KfOoParameterActionCondition>(moved, "Condition");
    condition->SetObserveObject(MakePlaceholder<KfOoBase>(far->GetPath()));

    EXPECT_FALSE(relink.ReLinkParameterAction());
    EXPECT_EQ(moved->GetParameterActionTarget(), target);
    EXPECT_EQ(condition->GetObserveObject(), far);
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not find object to work with Parameter-triggered Action "
                              "\"P/WorkUnits/WU1/CueSheetFolder/Sheet/Gone\""});
}

TEST_F(ReLinkCueActionsTest, StopActionsIntoAnotherWorkUnitAreLeftSilently)
{
    auto* own = tree.Add<KfOoStopAction>(cue, "Own");
    own->SetStopActionTarget(MakePlaceholder<KfOoBase>("/Old/WU1/CueSheetFolder/Sheet/Target"));
    auto* other = tree.Add<KfOoStopAction>(sub, "Other");
    other->SetStopActionTarget(MakePlaceholder<KfOoBase>(far->GetPath()));

    EXPECT_TRUE(relink.ReLinkStopAction());
    EXPECT_EQ(own->GetStopActionTarget(), target);
    EXPECT_EQ(FileValue(other, "StopActionTarget"), far->GetPath());
    EXPECT_TRUE(relink.GetPendingLogs().empty());

    auto* lost = tree.Add<KfOoStopAction>(target, "Lost");
    lost->SetStopActionTarget(MakePlaceholder<KfOoBase>("/Old/WU1/CueSheetFolder/Sheet/Gone"));
    EXPECT_FALSE(relink.ReLinkStopAction());
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not find object to work with On Stop Action \"CueSheetFolder/Sheet/Gone\""});
}

// No relink would ever find a target outside every work unit: it is named
// with a warning and kept as it is stored.
TEST_F(ReLinkCueActionsTest, StopActionTargetsOutsideEveryWorkUnitAreNamed)
{
    auto* outside = tree.Add<KfOoStopAction>(cue, "Outside");
    outside->SetStopActionTarget(MakePlaceholder<KfOoBase>("/P/GlobalSettings/Mixer"));

    EXPECT_TRUE(relink.ReLinkStopAction());
    EXPECT_EQ(FileValue(outside, "StopActionTarget"), "/P/GlobalSettings/Mixer");
    const auto logs = relink.GetPendingLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, KfLogWarning);
    EXPECT_EQ(logs[0].text, "[ReLink] The target \"/P/GlobalSettings/Mixer\" of the stop action \"" +
                                outside->GetPath() + "\" lies outside every work unit; it is kept as it is stored.");
}

TEST_F(ReLinkCueActionsTest, VoiceLimitGroupsResolveByNameTheFirstInTreeOrder)
{
    auto* groups = tree.GlobalFolder<KfOoVoiceLimitGroupFolder>();
    auto* first = tree.Add<KfOoVoiceLimitGroup>(tree.Add<KfOoBaseFolder>(groups, "A"), "Limit");
    tree.Add<KfOoVoiceLimitGroup>(tree.Add<KfOoBaseFolder>(groups, "B"), "Limit");
    cue->SetVoiceLimitGroup(
        MakePlaceholder<KfOoVoiceLimitGroup>(kRootPath + "/GlobalSettings/VoiceLimitGroups/B/Limit"));
    target->SetVoiceLimitGroup(MakePlaceholder<KfOoVoiceLimitGroup>("/Old/Other"));

    EXPECT_FALSE(relink.ReLinkVoiceLimitLink({nullptr, cue, target}));
    EXPECT_EQ(cue->GetVoiceLimitGroup(), first);
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found Refferd VoiceLimitGroup \"Other\""});
    EXPECT_TRUE(relink.ReLinkVoiceLimitLink({}));
}

// A preset without a cue or a region leaves one null entry in each list.
TEST(ReLinkPresetListsTest, NullEntriesAreSkippedByEveryPass)
{
    QivTest::ProjectTreeBuilder tree;
    for (auto add : {+[](QivTest::ProjectTreeBuilder& t) { t.GlobalFolder<KfOoCategoryFolder>(); },
                     +[](QivTest::ProjectTreeBuilder& t) { t.GlobalFolder<KfOoSelectorFolder>(); },
                     +[](QivTest::ProjectTreeBuilder& t) { t.GlobalFolder<KfOoGameVariableFolder>(); },
                     +[](QivTest::ProjectTreeBuilder& t) { t.GlobalFolder<KfOoTavenControlFolder>(); }})
        add(tree);
    KfProjectReLink relink(&tree.Core());
    relink.cueSynths = {nullptr};
    relink.cueSynthWaveforms = {nullptr};
    relink.tavenLinks = {nullptr};
    relink.tavens = {nullptr};
    Qivx::Selka::Selka2Object* workUnit = tree.AddWorkUnit("WU");
    EXPECT_TRUE(relink.ReLinkCategory(nullptr));
    EXPECT_TRUE(relink.ReLinkSelectorLabel(workUnit));
    EXPECT_TRUE(relink.ReLinkSwitchVariable(workUnit));
    EXPECT_TRUE(relink.ReLinkSelectorReferences(workUnit));
    EXPECT_TRUE(relink.ReLinkCueTavenControls());
    EXPECT_TRUE(relink.ReLinkTavenControl());
    EXPECT_TRUE(relink.ReLinkGlobalTaven(workUnit));
    EXPECT_TRUE(relink.ReLinkReferenceTaven(workUnit));
    EXPECT_TRUE(relink.ReLinkWaveformLink());
    EXPECT_TRUE(relink.ReLinkLinkMidi());
    EXPECT_TRUE(relink.ReLinkParameterAction());
    EXPECT_TRUE(relink.ReLinkStopAction());
    EXPECT_TRUE(relink.ReLinkVoiceLimitLink(relink.cueSynths));
    EXPECT_TRUE(relink.GetErrorTexts().empty());
}

} // namespace
