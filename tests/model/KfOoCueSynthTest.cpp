#include <gtest/gtest.h>

#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;
using SynthType = KfOoCueSynth::SynthType;

TEST(KfOoCueSynthTest, NewCueDiffersFromACueSynthInColourPanAndFirstSend)
{
    KfOoCueSynth synth;
    KfOoCueSynthCue cue;
    EXPECT_EQ(synth.GetObjectColor(), QivColor(0, 0, 0, 0));
    EXPECT_EQ(synth.GetPanType(), KfOoVoiceParam::PanType::Default);
    EXPECT_FALSE(synth.GetBusSendExUseFlag0());
    EXPECT_TRUE(synth.CanDelete() && synth.CanDuplicate() && synth.CanCopy() && synth.CanRename());

    EXPECT_EQ(cue.GetObjectColor(), QivColor(255, 196, 99, 2));
    EXPECT_EQ(cue.GetPanType(), KfOoVoiceParam::PanType::Pan3D);
    EXPECT_TRUE(cue.GetBusSendExUseFlag0());
    EXPECT_EQ(cue.GetScopeType(), ScopeType::All);
    EXPECT_EQ(cue.GetRandomNoRepeatingCount(), 1);
    EXPECT_EQ(cue.GetTimebase(), TimeBaseType::TimeMS);
    EXPECT_EQ(cue.GetBpm(), 120.0);
    EXPECT_EQ(cue.GetBeatNumerator(), 4);
    EXPECT_EQ(cue.GetBeatDenominator(), 4);
    EXPECT_EQ(cue.GetSynthType(), SynthType::SynthPolyphonic);
    EXPECT_EQ(cue.GetPlaybackLimits(), 1u);
    EXPECT_EQ(cue.GetPlaybackRatio(), 1.0);
    EXPECT_EQ(cue.GetTrackHeightId(), 2.0);
    EXPECT_FALSE(cue.GetOmit());
    EXPECT_TRUE(cue.GetExpandBeatSyncSubTrack());
    EXPECT_EQ(cue.GetRandom3dCircleRadius(), 5.0f);
    EXPECT_EQ(cue.GetRandom3dCuboidTopBottom(), 10.0f);
    EXPECT_EQ(cue.GetTrackTransitionType(), TrackTransitionType::Legato);
    // The cue answers its own filter frequency, not one computed from the cut-off.
    EXPECT_EQ(cue.GetBiquadFreq(), 0.0f);
}

TEST(KfOoCueSynthTest, CueDistanceBoundsMayNotCross)
{
    KfOoCueSynthCue cue;
    cue.SetPos3dDistanceMax(20.0f);
    cue.SetPos3dDistanceMin(10.0f);
    struct Case {
        const char* field;
        Selka2Variant value;
        int expected;
    };
    const Case cases[] = {
        {"Pos3dDistanceMax", Selka2Variant(5.0f), FieldCheckInvalidValue},
        {"Pos3dDistanceMax", Selka2Variant(10.0f), FieldCheckAccepted},
        {"Pos3dDistanceMin", Selka2Variant(20.5f), FieldCheckInvalidValue},
        {"Pos3dDistanceMin", Selka2Variant(20.0f), FieldCheckAccepted},
        {"Pos3dDistanceMax", Selka2Variant(std::string("5")), FieldCheckInvalidValue},
        {"Pos3dDistanceMax", Selka2Variant(30), FieldCheckAccepted},
        {"Volume", Selka2Variant(-1.0f), FieldCheckAccepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cue.CheckFieldValue(c.field, c.value), c.expected) << c.field;
}

TEST(KfOoCueSynthTest, BlocksSumOnlyTheirBlockSiblings)
{
    OwnedTree cue(new KfOoCueSynthCue());
    auto* first = AddNode<KfOoBlock>(cue.get(), "First");
    AddNode<KfOoCueSynth>(cue.get(), "Track");
    auto* second = AddNode<KfOoBlock>(cue.get(), "Second");
    AddNode<KfOoBlockDestFolder>(cue.get(), "Destinations");
    auto* third = AddNode<KfOoBlock>(cue.get(), "Third");
    first->SetBlockDuration(1000.0);
    second->SetBlockDuration(2000.0);
    third->SetBlockDuration(3000.0);
    EXPECT_EQ(first->GetStartTime(), 0.0);
    EXPECT_EQ(second->GetStartTime(), 1000.0);
    EXPECT_EQ(second->GetEndTime(), 3000.0);
    EXPECT_EQ(third->GetStartTime(), 3000.0);
    EXPECT_EQ(third->GetEndTime(), 6000.0);

    KfOoBlock lone;
    EXPECT_EQ(lone.GetStartTime(), 0.0);
    EXPECT_EQ(lone.GetEndTime(), 10000.0);
}

TEST(KfOoCueSynthTest, BlockIsNeverShorterThanItsDivisions)
{
    KfOoBlock block;
    EXPECT_EQ(block.GetObjectColor(), QivColor(255, 173, 216, 230));
    EXPECT_FALSE(block.CanDuplicate());
    struct Case {
        const char* field;
        Selka2Variant value;
        int expected;
    };
    const Case cases[] = {
        {"BlockDivisionNum", Selka2Variant(10000), FieldCheckAccepted},
        {"BlockDivisionNum", Selka2Variant(10001), FieldCheckInvalidValue},
        {"BlockEndPositionMs", Selka2Variant(2.0), FieldCheckAccepted},
        {"BlockEndPositionMs", Selka2Variant(1.5), FieldCheckInvalidValue},
        {"BlockEndPositionMs", Selka2Variant(std::string("1")), FieldCheckInvalidValue},
        // The end time is read-only and carries no rule.
        {"EndTime", Selka2Variant(1.0), FieldCheckAccepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block.CheckFieldValue(c.field, c.value), c.expected) << c.field;
}

TEST(KfOoCueSynthTest, BlockUseAndDestinationNames)
{
    OwnedTree cue(new KfOoCueSynthCue());
    auto* synth = static_cast<KfOoCueSynth*>(cue.get());
    AddNode<KfOoCueSynth>(synth, "Track");
    EXPECT_FALSE(synth->GetIsBlockUseCue());
    auto* block = AddNode<KfOoBlock>(synth, "Intro");
    EXPECT_TRUE(synth->GetIsBlockUseCue());

    KfOoBlockDest destination;
    EXPECT_EQ(destination.GetDestinationBlockName(), "NULL");
    destination.SetDestinationBlock(block);
    EXPECT_EQ(destination.GetDestinationBlockName(), "Intro");
    block->SetName("Verse");
    EXPECT_EQ(destination.GetDestinationBlockName(), "Verse");
    EXPECT_EQ(destination.GetRandomWeight(), 100.0f);

    KfOoTrackTransitionPattern pattern;
    EXPECT_EQ(pattern.GetTrackTransitionType(), TrackTransitionType::None);
    EXPECT_TRUE(pattern.CanDelete());
    EXPECT_FALSE(pattern.CanCopy() || pattern.CanDuplicate() || pattern.CanRename());
}

TEST(KfOoCueSynthTest, SwitchVariableKindByVariableClassAndSynthType)
{
    KfOoGameVariable gameVariable;
    KfOoSelector selector;
    KfOoSwitchVariable plain;
    struct Case {
        KfOoSwitchVariable* variable;
        SynthType type;
        int expected;
    };
    const Case cases[] = {
        {nullptr, SynthType::SynthSwitch, 0},
        {&gameVariable, SynthType::SynthSwitch, 2},
        {&gameVariable, SynthType::SynthPolyphonic, 0},
        {&selector, SynthType::SynthSwitch, 3},
        {&selector, SynthType::SynthPolyphonic, 4},
        {&selector, SynthType::TrackTransition, 5},
        {&selector, SynthType::SynthRandom, 0},
        {&plain, SynthType::SynthSwitch, 0},
    };
    KfOoCueSynth synth;
    for (const Case& c : cases) {
        synth.SetSwitchVariable(c.variable);
        synth.SetSynthType(c.type);
        EXPECT_EQ(synth.GetSwitchVariableKind(), c.expected) << static_cast<int>(c.type);
    }
}
