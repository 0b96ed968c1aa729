#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;
using SynthType = KfOoCueSynth::SynthType;

const std::string kSelectors = "/QivKestoForgeV2Root/GlobalSettings/SelectorFolder";
const std::string kVariables = "/QivKestoForgeV2Root/GlobalSettings/GameVariables";

// Selectors Sel_A (labels L1, L2) and Sel_B (label L1), the game variable
// Weather, and a cue with a track in WU's Sheet.
class ReLinkSelectorsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkSelectorsTest()
    {
        auto* selectors = tree.GlobalFolder<KfOoSelectorFolder>();
        selA = tree.Add<KfOoSelector>(selectors, "Sel_A");
        l1 = tree.Add<KfOoSelectorLabel>(selA, "L1");
        l2 = tree.Add<KfOoSelectorLabel>(selA, "L2");
        selB = tree.Add<KfOoSelector>(selectors, "Sel_B");
        bL1 = tree.Add<KfOoSelectorLabel>(selB, "L1");
        weather = tree.Add<KfOoGameVariable>(tree.GlobalFolder<KfOoGameVariableFolder>(), "Weather");
        workUnit = tree.AddWorkUnit("WU");
        sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet");
        cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue");
        track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
        relink.selectorLabelsByPath = {{"Sel_A/L1", l1}, {"Sel_A/L2", l2}, {"Sel_B/L1", bL1}};
    }

    KfOoSelector* selA = nullptr;
    KfOoSelectorLabel* l1 = nullptr;
    KfOoSelectorLabel* l2 = nullptr;
    KfOoSelector* selB = nullptr;
    KfOoSelectorLabel* bL1 = nullptr;
    KfOoGameVariable* weather = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoCueSheet* sheet = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoCueSynthTrack* track = nullptr;
};

TEST_F(ReLinkSelectorsTest, DefaultLabelsResolveBelowTheirSelector)
{
    selB->SetDefaultSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_B/L1"));
    auto* renamed = MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_A/Old");
    selA->SetDefaultSelectorLabel(renamed);

    EXPECT_FALSE(relink.ReLinkDefaultSelectorLabel());
    EXPECT_EQ(selB->GetDefaultSelectorLabel(), bL1);
    ExpectKept(selA, "DefaultSelectorLabel", selA->GetDefaultSelectorLabel(), renamed, kSelectors + "/Sel_A/Old");
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found Default SelectorLabel. Selector : Sel_A"});
}

TEST_F(ReLinkSelectorsTest, SelectorActionTracksResolveInsideTheSelectorFolderOnly)
{
    auto* inside = tree.Add<KfOoCueSynthSelectorActionTrack>(cue, "Inside");
    inside->SetTargetObject(MakePlaceholder<KfOoSelector>(kSelectors + "/Sel_B"));
    auto* outside = tree.Add<KfOoCueSynthSelectorActionTrack>(cue, "Outside");
    outside->SetTargetObject(MakePlaceholder<KfOoSelector>("/Elsewhere/SelectorFolder/Sel_B"));

    EXPECT_TRUE(relink.ReLinkSelectorActionTrackTarget(workUnit));
    EXPECT_EQ(inside->GetTargetObject(), selB);
    EXPECT_EQ(outside->GetTargetObject()->GetName(), "/Elsewhere/SelectorFolder/Sel_B");

    auto* lost = tree.Add<KfOoCueSynthSelectorActionTrack>(cue, "Lost");
    lost->SetTargetObject(MakePlaceholder<KfOoSelector>(kSelectors + "/Sel_C"));
    EXPECT_FALSE(relink.ReLinkSelectorActionTrackTarget(workUnit));
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found Target of SelectorActionTrack \"SelectorFolder/Sel_C\" "
                              "SerachPath:\"" + kSelectors + "/Sel_C\""});
}

TEST_F(ReLinkSelectorsTest, TracksTakeTheirLabelCuesTheirDefaultLabelAndTavensAreNotEntered)
{
    track->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_A/L2"));
    cue->SetDefaultSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_B/L1"));
    auto* hidden = tree.Add<KfOoCueSynthTrack>(tree.Add<KfOoTaven>(cue, "Taven"), "Hidden");
    hidden->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_A/Gone"));

    EXPECT_TRUE(relink.ReLinkSelectorLabel(workUnit));
    EXPECT_EQ(track->GetSelectorLabel(), l2);
    EXPECT_EQ(cue->GetDefaultSelectorLabel(), bL1);
    EXPECT_EQ(hidden->GetSelectorLabel()->GetName(), kSelectors + "/Sel_A/Gone");

    auto* lost = tree.Add<KfOoCueSynthTrack>(cue, "Lost");
    lost->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_A/L9"));
    EXPECT_FALSE(relink.ReLinkSelectorLabel(workUnit));
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found SelectorLabel \"Sel_A/L9\" \"" + lost->GetPath() + "\""});
}

TEST_F(ReLinkSelectorsTest, SwitchVariablesOfTheWrongClassBecomeNull)
{
    auto addSynth = [&](const std::string& name, SynthType type, const std::string& stored) {
        auto* synth = tree.Add<KfOoCueSynthSubSynth>(cue, name);
        synth->SetSynthType(type);
        synth->SetSwitchVariable(MakePlaceholder<KfOoSwitchVariable>(stored));
        relink.cueSynths.push_back(synth);
        return synth;
    };
    relink.cueSynths.push_back(nullptr);
    auto* selector = addSynth("Selector", SynthType::SynthSwitch, kSelectors + "/Sel_A");
    auto* label = addSynth("Label", SynthType::SynthSwitch, kSelectors + "/Sel_A/L1");
    auto* variable = addSynth("Variable", SynthType::SynthSwitch, kVariables + "/Weather");
    auto* lost = addSynth("Lost", SynthType::SynthSequential, kSelectors + "/Sel_C");

    EXPECT_TRUE(relink.ReLinkSwitchVariable(workUnit));
    EXPECT_EQ(selector->GetSwitchVariable(), selA);
    EXPECT_EQ(label->GetSwitchVariable(), nullptr);
    EXPECT_EQ(variable->GetSwitchVariable(), weather);
    EXPECT_EQ(lost->GetSwitchVariable()->GetName(), kSelectors + "/Sel_C");
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found SwitchVariable destination (selector)  \"Sel_C\""});

    // Unresolved on a switch, it fails the pass.
    addSynth("LostSwitch", SynthType::SynthSwitch, kVariables + "/Season");
    EXPECT_FALSE(relink.ReLinkSwitchVariable(workUnit));
    EXPECT_EQ(Errors().back(), "[ReLink] Not found GameVariable destination (GameVariable)  \"Season\"");
}

TEST_F(ReLinkSelectorsTest, EventsAndCuesFindTheirSelectorReferences)
{
    auto* event = tree.Add<KfOoEventOn>(track, "On");
    event->SetSelectorLabel(MakePlaceholder<KfOoSelectorLabel>(kSelectors + "/Sel_A/L1"));
    cue->SetStartMarkerSelector(MakePlaceholder<KfOoSelector>(kSelectors + "/Sel_B"));
    auto* other = tree.Add<KfOoCueSynthCue>(sheet, "Other");
    other->SetStartMarkerSelector(MakePlaceholder<KfOoSelector>(kSelectors + "/Sel_C"));
    relink.cueSynths = {nullptr, cue, other};

    EXPECT_FALSE(relink.ReLinkSelectorReferences(workUnit));
    EXPECT_EQ(event->GetSelectorLabel(), l1);
    EXPECT_EQ(cue->GetStartMarkerSelector(), selB);
    EXPECT_EQ(Errors(), Lines{"[ReLink] Not found Selector \"" + kSelectors.substr(1) + "/Sel_C\" \"" +
                              other->GetPath() + "\""});
}

} // namespace
