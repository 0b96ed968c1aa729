#include <gtest/gtest.h>

#include <string>

#include "framework/reflection/ObjectFactory.h"
#include "model/KfModelClasses.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTrack.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

class ActionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivTest::RegisterModelCreators(); }
};

// A cue with, in order, a track, block "B0", a block-destination folder,
// block "B1", a track and block "B2", and an action track that targets the
// cue.
struct CueWithBlocks {
    CueWithBlocks() : cue(AddNode<KfOoCueSynthCue>(nullptr, "Cue"))
    {
        AddNode<KfOoCueSynthTrack>(cue.get(), "Track1");
        AddNode<KfOoBlock>(cue.get(), "B0");
        AddNode<KfOoBlockDestFolder>(cue.get(), "Destinations");
        AddNode<KfOoBlock>(cue.get(), "B1");
        AddNode<KfOoCueSynthTrack>(cue.get(), "Track2");
        thirdBlock = AddNode<KfOoBlock>(cue.get(), "B2");
        track = AddNode<KfOoCueSynthActionTrack>(cue.get(), "Actions");
        track->SetTargetObject(static_cast<KfOoCueSynthCue*>(cue.get()));
    }

    OwnedTree cue;
    KfOoBlock* thirdBlock;
    KfOoCueSynthActionTrack* track;
};

QivColor Opaque(int red, int green, int blue)
{
    return QivColor(255, red, green, blue);
}

TEST_F(ActionTest, EveryActionIsCreatedByItsTypeNameWithItsKindAndFixedColour)
{
    struct Case {
        const char* typeName;
        Actions type;
        QivColor color;
        bool canRename;
    };
    const QivColor blue = Opaque(65, 105, 225);
    const QivColor haptic = Opaque(0, 255, 0);
    const QivColor midi = Opaque(65, 205, 225);
    const QivColor none;
    const Case cases[] = {
        {"Qivx.QivKestoForge.KfCore.KfOoActionBase", Actions::Non, none, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionMixerBase", Actions::Non, none, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionSelectorBase", Actions::Non, none, true},
        {"Qivx.QivKestoForge.KfCore.KfOoPlayerActionBase", Actions::Non, none, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionVibrelBase", Actions::Non, haptic, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffectBase", Actions::Non, haptic, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionStart", Actions::Start, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionStop", Actions::Stop, Opaque(34, 139, 34), true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionPause", Actions::Pause, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionResume", Actions::Resume, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionMute", Actions::Mute, Opaque(165, 42, 42), true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam", Actions::PlaybackParam, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionSetSelectorLabel", Actions::SetSelectorLabel, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionAutomationStart", Actions::AutomationStart, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionPlayerFader", Actions::PlayerFader, none, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffect", Actions::VibrelEffect, haptic, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionHapticTsEffect", Actions::VibrelTsEffect, Opaque(50, 205, 50), true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionVibrelStop", Actions::VibrelStop, haptic, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionMIDIProgramChange", Actions::MIDIProgramChange, midi, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionMIDICC", Actions::MIDIControlChange, midi, true},
        {"Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock", Actions::BlockTransition, none, false},
        {"Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel", Actions::SetGlobalReferenceLabel, blue, true},
        {"Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot", Actions::ApplyDspBusSnapshot, blue, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        OwnedTree object(Qivx::Selka::CreateObjectByTypeName(c.typeName));
        auto* action = dynamic_cast<KfOoActionBase*>(object.get());
        ASSERT_NE(action, nullptr);
        EXPECT_STREQ(action->GetTypeName(), c.typeName);
        EXPECT_EQ(action->GetActionType(), c.type);
        EXPECT_EQ(action->GetObjectColor(), c.color);
        EXPECT_FALSE(action->GetCanEditColor());
        EXPECT_EQ(action->CanRename(), c.canRename);
        EXPECT_TRUE(action->CanDelete() && action->CanCopy());
        EXPECT_FALSE(action->CanDuplicate());
        EXPECT_EQ(action->GetDelayTimeMS(), 0.0);
        EXPECT_EQ(action->GetActionParameters(), "");

        // A copy keeps the class, so the renamed ones stay renamed.
        OwnedTree clone(action->Clone());
        EXPECT_STREQ(clone->GetTypeName(), c.typeName);
        EXPECT_EQ(clone->GetTypeInfo(), action->GetTypeInfo());
    }
    EXPECT_STREQ(KfOoActionStart::GetDefaultName(), "Start");
    EXPECT_STREQ(KfOoActionStop::GetDefaultName(), "Stop");
    EXPECT_STREQ(KfOoActionPause::GetDefaultName(), "Pause");
    EXPECT_STREQ(KfOoActionResume::GetDefaultName(), "Resume");
    EXPECT_STREQ(KfOoActionPlayerFader::GetDefaultName(), "PlayerFader");
    EXPECT_STREQ(KfOoActionSetGlobalReferenceLabel::GetDefaultName(), "SetGlobalLabel");
    EXPECT_STREQ(KfOoActionApplyDspBusSnapshot::GetDefaultName(), "ApplySnapshot");
}

TEST(KfOoActionTest, NewActionsCarryTheirDefaults)
{
    KfOoActionStart start;
    EXPECT_EQ(start.GetFadeTime(), 0);
    EXPECT_EQ(start.GetStartBlock(), nullptr);
    EXPECT_EQ(start.GetStartBlockIndex(), 4294967295u);
    KfOoActionMute mute;
    EXPECT_EQ(mute.GetTrackIndex(), 0);
    EXPECT_EQ(mute.GetMuteEventType(), MuteState::Mute);
    EXPECT_EQ(mute.GetFadeTime(), 0.0f);
    KfOoActionPlaybackParam param;
    EXPECT_EQ(static_cast<int>(param.GetParameterType()), 1);
    EXPECT_EQ(param.GetParameter(), 0.0f);
    EXPECT_EQ(param.GetRatio(), 1.0f);
    EXPECT_EQ(param.GetCurveType(), KfOoActionPlaybackParam::CurveType::Linear);
    EXPECT_EQ(param.GetCurveStrength(), 1.0f);
    EXPECT_EQ(param.GetSendBusName(), "MasterOut");
    KfOoActionMIDICC cc;
    EXPECT_EQ(cc.GetChannel(), 0);
    EXPECT_EQ(cc.GetMIDICC(), 0);
    EXPECT_EQ(cc.GetValue(), 100);
    KfOoActionMIDIProgramChange program;
    EXPECT_EQ(program.GetChannel(), 0);
    EXPECT_EQ(program.GetValue(), 100);
    KfOoActionApplyDspBusSnapshot snapshot;
    EXPECT_EQ(snapshot.GetDspBusSnapshot(), nullptr);
    EXPECT_EQ(snapshot.GetSnapshotTransitionTime(), 1000.0f);
    KfOoActionVibrelEffect effect;
    EXPECT_EQ(effect.GetDisplayEffectName(), "None");
    EXPECT_EQ(effect.GetVibrelTypeName(), "");
    EXPECT_EQ(effect.GetDuration(), 0.0);
    EXPECT_EQ(effect.GetVoicePriority(), 0.0f);
    EXPECT_EQ(effect.GetVoicePriorityType(), KfOoCueSynth::PriorityType::LastPriority);
    KfOoActionPlayerFader fader;
    EXPECT_EQ(fader.GetCurveType(), CurveType::Linear);
    EXPECT_EQ(fader.GetFadeinTime(), 0.0);
    EXPECT_EQ(fader.GetFadeoutTime(), 0.0);
}

TEST(KfOoActionTest, StartBlockIndexCountsOnlyBlocksAndNeedsACueTarget)
{
    CueWithBlocks tree;
    auto* start = AddNode<KfOoActionStart>(tree.track, "Start");
    start->SetStartBlock(tree.thirdBlock);
    EXPECT_EQ(start->GetStartBlockIndex(), 2u);

    // A track target has no blocks to start at.
    tree.track->SetTargetObject(static_cast<KfOoCueSynthTrack*>(tree.cue->GetFirstChild()));
    EXPECT_EQ(start->GetStartBlockIndex(), 4294967295u);
    tree.track->SetTargetObject(static_cast<KfOoCueSynthCue*>(tree.cue.get()));
    start->SetStartBlock(nullptr);
    EXPECT_EQ(start->GetStartBlockIndex(), 4294967295u);

    // Outside an action track, or with a block that stands in no list.
    KfOoBlock loose;
    start->SetStartBlock(&loose);
    EXPECT_EQ(start->GetStartBlockIndex(), 4294967295u);
    KfOoActionStart free;
    free.SetStartBlock(tree.thirdBlock);
    EXPECT_EQ(free.GetStartBlockIndex(), 4294967295u);
    start->SetStartBlock(nullptr);
}

TEST(KfOoActionTest, NextDestinationBlockIndexIsRecomputedOnEveryRead)
{
    CueWithBlocks tree;
    auto* next = AddNode<KfOoActionNextDestinationBlock>(tree.track, "Next");
    next->SetBlockIndex(5);
    EXPECT_EQ(next->GetBlockIndex(), -1);
    next->SetTargetBlock(tree.thirdBlock);
    EXPECT_EQ(next->GetBlockIndex(), 2);
    // No check of the action's parent.
    KfOoActionNextDestinationBlock free;
    free.SetTargetBlock(tree.thirdBlock);
    EXPECT_EQ(free.GetBlockIndex(), 2);
    KfOoBlock loose;
    free.SetTargetBlock(&loose);
    EXPECT_EQ(free.GetBlockIndex(), -1);
}

TEST(KfOoActionTest, MuteNamesTheTrackOfItsIndexAmongTheTargetsPlainTracks)
{
    OwnedTree sheet(AddNode<KfOoBase>(nullptr, "Sheet"));
    auto* target = AddNode<KfOoCueSynthCue>(sheet.get(), "Target");
    AddNode<KfOoCueSynthTrack>(target, "Drums");
    AddNode<KfOoCueSynthMIDITrack>(target, "Keys");
    AddNode<KfOoBlock>(target, "Block");
    AddNode<KfOoCueSynthTrack>(target, "Bass");
    auto* cue = AddNode<KfOoCueSynthCue>(sheet.get(), "Cue");
    auto* track = AddNode<KfOoCueSynthActionTrack>(cue, "Actions");
    auto* mute = AddNode<KfOoActionMute>(track, "Mute");

    EXPECT_EQ(mute->GetTrackName(), "");
    track->SetTargetObject(target);
    struct Case {
        int index;
        const char* name;
    };
    const Case cases[] = {{0, "Drums"}, {1, "Bass"}, {2, ""}, {-1, ""}};
    for (const Case& c : cases) {
        mute->SetTrackIndex(c.index);
        EXPECT_EQ(mute->GetTrackName(), c.name) << c.index;
    }
    KfOoActionMute free;
    EXPECT_EQ(free.GetTrackName(), "");
}

TEST(KfOoActionTest, PlayerFaderFadeInHasTwoNames)
{
    KfOoActionPlayerFader fader;
    fader.SetFadeinTime(250.0);
    EXPECT_EQ(fader.GetMusicTransitionFadeinTime(), 250.0);
    fader.SetMusicTransitionFadeinTime(500.0);
    EXPECT_EQ(fader.GetFadeinTime(), 500.0);
    EXPECT_EQ(fader.GetFadeoutTime(), 0.0);
}

TEST(KfOoActionTest, SendBusNameIsOnlyShownForAnArbitraryBusSend)
{
    KfOoActionPlaybackParam param;
    struct Case {
        int type;
        bool shown;
    };
    const Case cases[] = {{1, false}, {21, false}, {28, false}, {29, true}, {30, false}};
    for (const Case& c : cases) {
        param.SetParameterType(static_cast<TavenControlGraphType>(c.type));
        EXPECT_EQ(param.IsEditable("SendBusName"), c.shown) << c.type;
        EXPECT_EQ(param.IsFieldVisible("SendBusName"), c.shown) << c.type;
        EXPECT_TRUE(param.IsEditable("Parameter") && param.IsFieldVisible("Parameter"));
    }
}

TEST(KfOoActionTest, PlaybackParamBusMapIsItsChildAndCarriesTheSendBusName)
{
    OwnedTree param(new KfOoActionPlaybackParam());
    auto* action = static_cast<KfOoActionPlaybackParam*>(param.get());
    EXPECT_EQ(action->GetBusMap(), nullptr);
    action->SetSendBusName("Reverb");
    EXPECT_EQ(action->GetSendBusName(), "Reverb");

    AddNode<KfOoBase>(action, "Other");
    auto* busMap = AddNode<KfOoBusMapCustom>(action, "Map");
    AddNode<KfOoBusMap>(action, "Second");
    EXPECT_EQ(action->GetBusMap(), busMap);
    // Reading hands the name over as well as writing.
    EXPECT_EQ(action->GetSendBusName(), "Reverb");
    EXPECT_EQ(busMap->GetDspBusName0(), "Reverb");
    action->SetSendBusName("Delay");
    EXPECT_EQ(busMap->GetDspBusName0(), "Delay");

    // The interface's own reference is stored but not consulted.
    KfOoBusMap elsewhere;
    action->SetBusMap(&elsewhere);
    EXPECT_EQ(action->GetBusMap(), busMap);
    EXPECT_EQ(elsewhere.GetDspBusName0(), "MasterOut");
}

TEST(KfOoActionTest, PlaybackParamInheritsTheGraphBusMapOfTheTreesBusMapRoot)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* project = AddNode<KfOoBase>(root.get(), "Project");
    auto* cue = AddNode<KfOoCueSynthCue>(project, "Cue");
    auto* track = AddNode<KfOoCueSynthActionTrack>(cue, "Actions");
    auto* action = AddNode<KfOoActionPlaybackParam>(track, "Param");
    EXPECT_EQ(action->GetInheritedBusMap(), nullptr);

    auto* folder = AddNode<KfOoBusMapRootFolder>(root.get(), "BusMaps");
    AddNode<KfOoBusMapCustom>(folder, "Custom");
    EXPECT_EQ(action->GetInheritedBusMap(), nullptr);
    auto* graph = AddNode<KfOoBusMapTavenGraph>(folder, "Graph");
    EXPECT_EQ(action->GetInheritedBusMap(), graph);

    // Only the top of the tree is searched.
    OwnedTree other(AddNode<KfOoBase>(nullptr, "Other"));
    auto* lowFolder = AddNode<KfOoBusMapRootFolder>(other.get(), "BusMaps");
    AddNode<KfOoBusMapTavenGraph>(lowFolder, "Graph");
    auto* holder = AddNode<KfOoBase>(other.get(), "Holder");
    auto* deep = AddNode<KfOoBase>(holder, "Deep");
    auto* nested = AddNode<KfOoActionPlaybackParam>(deep, "Param");
    AddNode<KfOoBusMapTavenGraph>(AddNode<KfOoBusMapRootFolder>(holder, "NotTop"), "Graph");
    EXPECT_EQ(nested->GetInheritedBusMap(), lowFolder->GetFirstChild());
}

TEST(KfOoActionTest, EffectNameIsEmptyOnlyForNoEffect)
{
    KfOoActionHapticTsEffect effect;
    struct Case {
        const char* display;
        const char* effect;
    };
    const Case cases[] = {{"None", ""}, {"", ""}, {"None ", "None "}, {"none", "none"}, {"Rumble", "Rumble"}};
    for (const Case& c : cases) {
        effect.SetDisplayEffectName(c.display);
        EXPECT_EQ(effect.GetEffectName(), c.effect) << c.display;
    }
}

TEST(KfOoActionTest, CopyValuesTakesOnlyTheSameClass)
{
    KfOoActionStop stop;
    stop.SetFadeTime(300);
    KfOoActionPause pause;
    pause.SetName("Pause");
    pause.SetFadeTime(100);
    pause.SetDelayTimeMS(20.0);
    EXPECT_FALSE(pause.CopyValues(&stop));
    EXPECT_EQ(pause.GetName(), "Pause");
    EXPECT_EQ(pause.GetFadeTime(), 100);
    EXPECT_EQ(pause.GetDelayTimeMS(), 20.0);
    EXPECT_EQ(pause.GetActionType(), Actions::Pause);

    CueWithBlocks tree;
    KfOoActionStart source;
    source.SetStartBlock(tree.thirdBlock);
    source.SetFadeTime(40);
    source.SetDelayTimeMS(1500.0);
    source.SetActionParameters("p=1");
    auto* target = AddNode<KfOoActionStart>(tree.track, "Target");
    ASSERT_TRUE(target->CopyValues(&source));
    EXPECT_EQ(target->GetStartBlock(), tree.thirdBlock);
    EXPECT_EQ(target->GetFadeTime(), 40);
    EXPECT_EQ(target->GetDelayTimeMS(), 1500.0);
    EXPECT_EQ(target->GetActionParameters(), "p=1");
    EXPECT_EQ(target->GetParent(), tree.track);
    EXPECT_EQ(target->GetStartBlockIndex(), 2u);
    EXPECT_FALSE(target->GetCanEditColor());
}

}  // namespace
