#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfValueSetting.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectWriter.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

class ValueSettingTest : public ::testing::Test {
protected:
    void SetUp() override { Core().SetToolConfig(&config); }
    void TearDown() override { Core().SetToolConfig(nullptr); }
    KfCoreManager& Core() { return t.tree.Core(); }
    size_t Steps() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }
    bool Set(Qivx::Selka::Selka2Object* object, const char* key, const QVariant& value)
    {
        return Utils::SetValueInternal(object, value, key, &Core(), nullptr, true);
    }
    static QVariant PathOf(Qivx::Selka::Selka2Object* object)
    {
        return "@" + QString::fromStdString(object->GetPath());
    }

    KfOoToolConfig config;
    QivTest::CueSheetTree t;
};

TEST_F(ValueSettingTest, CueRenameRenamesItsLinksInTheSameStep)
{
    auto* other = t.tree.Add<KfOoCueSynthCue>(t.sheet, "Other");
    auto* track = t.tree.Add<KfOoCueSynthTrack>(other, "Track");
    auto* link = t.tree.Add<KfOoCueSynthLink>(track, "OldLinkName");
    link->SetLinkCueSynth(t.cue);

    const size_t steps = Steps();
    EXPECT_TRUE(Set(t.cue, "DisplayName", " Renamed "));
    EXPECT_EQ(t.cue->GetName(), "Renamed");
    EXPECT_EQ(link->GetName(), "Renamed");
    EXPECT_EQ(Steps(), steps + 1);
    Core().GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(t.cue->GetName(), "Cue");
    EXPECT_EQ(link->GetName(), "OldLinkName");

    config.SetSynchronizeCueLinkNameAtTheTimeOfCueNameChange(false);
    EXPECT_TRUE(Set(t.cue, "DisplayName", "Alone"));
    EXPECT_EQ(link->GetName(), "OldLinkName");
}

TEST_F(ValueSettingTest, MuteFlagsFollowTracksAndOwners)
{
    auto* track = t.tree.Add<KfOoCueSynthTrack>(t.cue, "Track");
    auto* sub = t.tree.Add<KfOoCueSynthSubSynth>(track, "Sub");
    auto* inner = t.tree.Add<KfOoCueSynthTrack>(sub, "Inner");
    sub->SetMuteFlag(true);
    inner->SetMuteFlag(true);

    EXPECT_TRUE(Set(inner, "MuteFlag", false));
    EXPECT_FALSE(sub->GetMuteFlag());
    EXPECT_TRUE(Set(sub, "MuteFlag", true));
    EXPECT_TRUE(inner->GetMuteFlag());
}

TEST_F(ValueSettingTest, ParameterTypeResetsParameterAndRatio)
{
    auto* track = t.tree.Add<KfOoCueSynthActionTrack>(t.cue, "Actions");
    auto* action = t.tree.Add<KfOoActionPlaybackParam>(track, "Action");
    action->SetParameter(0.5f);
    action->SetRatio(0.25f);

    EXPECT_TRUE(Set(action, "ParameterType", 9));
    EXPECT_FLOAT_EQ(action->GetParameter(), 0.71f);
    EXPECT_FLOAT_EQ(action->GetRatio(), 1.0f);
    action->SetParameter(0.5f);
    EXPECT_TRUE(Set(action, "ParameterType", 9));
    EXPECT_FLOAT_EQ(action->GetParameter(), 0.5f);
}

TEST_F(ValueSettingTest, LongerBlockShiftsLaterItems)
{
    auto* first = t.tree.Add<KfOoBlock>(t.cue, "First");
    auto* second = t.tree.Add<KfOoBlock>(t.cue, "Second");
    first->SetBlockDuration(1000);
    second->SetBlockDuration(2000);
    auto* track = t.tree.Add<KfOoCueSynthTrack>(t.cue, "Track");
    auto* early = t.tree.Add<KfOoCueSynthWaveform>(track, "early.wav");
    auto* late = t.tree.Add<KfOoCueSynthWaveform>(track, "late.wav");
    early->SetDelayTimeMS(500);
    late->SetDelayTimeMS(1000);

    EXPECT_TRUE(Set(first, "BlockEndPositionMs", 1250.0));
    EXPECT_DOUBLE_EQ(first->GetBlockDuration(), 1250.0);
    EXPECT_DOUBLE_EQ(early->GetDelayTimeMS(), 500.0);
    EXPECT_DOUBLE_EQ(late->GetDelayTimeMS(), 1250.0);
}

TEST_F(ValueSettingTest, NewTargetCueClearsStartBlocks)
{
    auto* first = t.tree.Add<KfOoCueSynthCue>(t.sheet, "First");
    auto* second = t.tree.Add<KfOoCueSynthCue>(t.sheet, "Second");
    auto* block = t.tree.Add<KfOoBlock>(first, "Block");
    auto* track = t.tree.Add<KfOoCueSynthActionTrack>(t.cue, "Actions");
    auto* start = t.tree.Add<KfOoActionStart>(track, "Start");
    track->SetTargetObject(first);
    start->SetStartBlock(block);

    Set(track, "TargetObject", PathOf(first));
    EXPECT_EQ(start->GetStartBlock(), block);
    EXPECT_TRUE(Set(track, "TargetObject", PathOf(second)));
    EXPECT_EQ(track->GetTargetObject(), second);
    EXPECT_EQ(start->GetStartBlock(), nullptr);
}

TEST_F(ValueSettingTest, ReferenceToWhatItHoldsRecordsNothing)
{
    auto* track = t.tree.Add<KfOoCueSynthTrack>(t.cue, "Track");
    auto* link = t.tree.Add<KfOoCueSynthLink>(track, "Link");
    auto* target = t.tree.Add<KfOoCueSynthCue>(t.sheet, "Target");

    EXPECT_TRUE(Set(link, "LinkCueSynth", PathOf(target)));
    EXPECT_EQ(link->GetLinkCueSynth(), target);
    const size_t steps = Steps();
    EXPECT_FALSE(Set(link, "LinkCueSynth", PathOf(target)));
    EXPECT_EQ(Steps(), steps);
}

TEST_F(ValueSettingTest, SelectorSwitchClearsTrackLabels)
{
    auto* selector = t.tree.Add<KfOoSelector>(t.tree.Global(), "Selector");
    auto* label = t.tree.Add<KfOoSelectorLabel>(selector, "Label");
    auto* track = t.tree.Add<KfOoCueSynthTrack>(t.cue, "Track");
    track->SetSelectorLabel(label);
    t.cue->SetSynthType(KfOoCueSynth::SynthType::SynthSwitch);

    // The labels belong to the selector chosen again: nothing to clear.
    EXPECT_TRUE(Set(t.cue, "SwitchVariable", PathOf(selector)));
    EXPECT_EQ(t.cue->GetSwitchVariable(), selector);
    EXPECT_EQ(track->GetSelectorLabel(), label);
    // Already on a selector: choosing it again clears every label, though
    // the variable itself does not change.
    const size_t steps = Steps();
    EXPECT_FALSE(Set(t.cue, "SwitchVariable", PathOf(selector)));
    EXPECT_EQ(track->GetSelectorLabel(), nullptr);
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(ValueSettingTest, TavenControlFieldFollowsWhatThePathNames)
{
    auto* control = t.tree.Add<KfOoTavenControl>(t.tree.Global(), "Control");
    auto* variable = t.tree.Add<KfOoGameVariable>(t.tree.Global(), "Variable");
    auto* taven = t.tree.Add<KfOoTaven>(t.cue, "Taven");

    EXPECT_TRUE(Set(taven, "TavenControl", PathOf(variable)));
    EXPECT_EQ(taven->GetGlobalTavenControl(), variable);
    EXPECT_EQ(taven->GetControlLinkKind(), 1);
    EXPECT_TRUE(Set(taven, "GlobalTavenControl", PathOf(control)));
    EXPECT_EQ(taven->GetTavenControl(), control);
    EXPECT_EQ(taven->GetControlLinkKind(), 0);
    // Naming nothing clears the field of the current kind.
    EXPECT_TRUE(Set(taven, "GlobalTavenControl", QString("@/Nowhere")));
    EXPECT_EQ(taven->GetTavenControl(), nullptr);
}

TEST_F(ValueSettingTest, SwitchingTheMixerShowsNoSnapshot)
{
    auto* settings = t.tree.Add<KfOoUserSettings>(t.tree.Root(), "UserSettings");
    auto* mixer = t.tree.Add<KfOoDspSetting>(t.tree.Global(), "Mixer");
    auto* bus = t.tree.Add<KfOoDspBus>(mixer, "MasterOut");
    auto* snapshot = t.tree.Add<KfOoDspSettingSnapshot>(mixer, "Snapshot");
    bus->SetAppliedSnapshot(snapshot);

    const size_t steps = Steps();
    EXPECT_TRUE(Set(settings, "CurrentDspSetting", PathOf(mixer)));
    EXPECT_EQ(settings->GetCurrentDspSetting(), mixer);
    EXPECT_EQ(bus->GetAppliedSnapshot(), nullptr);
    EXPECT_EQ(Steps(), steps + 1);
    Core().GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(bus->GetAppliedSnapshot(), snapshot);
}

// Names, bypass and side chains stay equal in a mixer and its snapshots:
// the snapshot's counterpart changes in the same undo step.
TEST_F(ValueSettingTest, SharedDspFieldsReachTheSnapshotsInTheSameStep)
{
    auto* mixer = t.tree.Add<KfOoDspSetting>(t.tree.Global(), "Mixer");
    auto* snapshot = t.tree.Add<KfOoDspSettingSnapshot>(mixer, "Snapshot");
    struct Place {
        KfOoDspBus* bus;
        KfOoDspBus* sub;
        KfOoDspFxComp* comp;
    };
    auto fill = [&](Qivx::Selka::Selka2Object* parent) {
        Place place{t.tree.Add<KfOoDspBus>(parent, "BusA"), t.tree.Add<KfOoDspBus>(parent, "Sub"), nullptr};
        place.comp = t.tree.Add<KfOoDspFxComp>(place.bus, "Comp");
        return place;
    };
    const Place main = fill(mixer);
    const Place twin = fill(snapshot);
    auto* undo = Core().GetSelka2Manager()->GetUndoManager();

    size_t steps = Steps();
    EXPECT_TRUE(Set(main.bus, "SelkaName", "Front"));
    EXPECT_EQ(main.bus->GetName(), "Front");
    EXPECT_EQ(twin.bus->GetName(), "Front");
    EXPECT_EQ(Steps(), steps + 1);
    undo->GetCurrentCommand()->Undo();
    EXPECT_EQ(main.bus->GetName(), "BusA");
    EXPECT_EQ(twin.bus->GetName(), "BusA");

    EXPECT_TRUE(Set(main.comp, "Bypass", static_cast<int>(DspFxBypassType::On)));
    EXPECT_EQ(twin.comp->GetBypass(), DspFxBypassType::On);

    // Each snapshot's effect listens to its own bus of that name.
    steps = Steps();
    EXPECT_TRUE(Set(main.comp, "SideChainInputBus", PathOf(main.sub)));
    EXPECT_EQ(main.comp->GetSideChainInputBus(), main.sub);
    EXPECT_EQ(twin.comp->GetSideChainInputBus(), twin.sub);
    EXPECT_EQ(Steps(), steps + 1);
    undo->GetCurrentCommand()->Undo();
    EXPECT_EQ(twin.comp->GetSideChainInputBus(), nullptr);

    // A snapshot keeps its own volume.
    EXPECT_TRUE(Set(main.bus, "Volume", 0.5));
    EXPECT_FLOAT_EQ(main.bus->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(twin.bus->GetVolume(), 1.0f);
}

// The sample project: one accepted edit is one undo step that restores the
// saved work unit byte for byte.
TEST(ValueSettingSampleTest, EditIsOneUndoStep)
{
    QivTest::LoadedSampleProject project;
    KfCoreManager& core = project.Context().Core();
    KfOoWorkUnit* unit = project.WorkUnit("Music");
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(project.Named("Title"));
    ASSERT_TRUE(unit && cue);
    QTemporaryDir folder;
    int saves = 0;
    auto saved = [&] {
        std::string path = folder.path().toStdString() + "/Music_" + std::to_string(saves++) + ".ksfgunit";
        KfProjectWriter writer(&core, {}, {});
        EXPECT_TRUE(writer.SaveFile(path, unit));
        return QivTest::ReadFileBytes(path);
    };
    const std::string before = saved();
    ASSERT_TRUE(Utils::SetValueInternal(cue, 0.5, "Volume", &core, nullptr, true));
    EXPECT_NE(saved(), before);
    core.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand()->Undo();
    EXPECT_EQ(saved(), before);
}

} // namespace
