#include <gtest/gtest.h>

#include <string>

#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;
using SynthType = KfOoCueSynth::SynthType;

namespace {

constexpr unsigned int kNoId = 2147483647u;

// A cue sheet "Music" holding the cue "BGM_Field_01" (CueID 42) with three
// tracks, the cue "BGM_Town" and, in the cue "Controller", the action track
// under test; a category with id 7 stands apart.
class ActionTrackTargetTest : public ::testing::Test {
protected:
    ActionTrackTargetTest() : sheet(AddNode<KfOoCueSheet>(nullptr, "Music"))
    {
        field = AddNode<KfOoCueSynthCue>(sheet.get(), "BGM_Field_01");
        field->SetCueID(42);
        drums = AddNode<KfOoCueSynthTrack>(field, "Drums");
        AddNode<KfOoCueSynthMIDITrack>(field, "Keys");
        bass = AddNode<KfOoCueSynthTrack>(field, "Bass");
        town = AddNode<KfOoCueSynthCue>(sheet.get(), "BGM_Town");
        town->SetCueID(43);
        auto* controller = AddNode<KfOoCueSynthCue>(sheet.get(), "Controller");
        track = AddNode<KfOoCueSynthActionTrack>(controller, "ActionTrack");
        category.SetName("SE");
        category.SetCategoryId(7);
    }

    // The track aims at "BGM_Field_01" through the prefix "BGM_".
    void TargetFieldByPrefix()
    {
        track->SetTargetObject(field);
        track->SetTargetIdentificationCondition(ConditionType::StartsWith);
        track->SetTargetName("BGM_");
    }

    OwnedTree sheet;
    KfOoCueSynthCue* field;
    KfOoCueSynthTrack* drums;
    KfOoCueSynthTrack* bass;
    KfOoCueSynthCue* town;
    KfOoCueSynthActionTrack* track;
    KfOoCategory category;
};

TEST(KfOoActionTrackTest, NewActionTrackAnswersTheNeutralTargetValues)
{
    KfOoCueSynthActionTrack track;
    EXPECT_EQ(track.GetTargetObject(), nullptr);
    EXPECT_EQ(track.GetTargetObjectType(), TargetObjectType::None);
    EXPECT_EQ(track.GetTargetId(), kNoId);
    EXPECT_EQ(track.GetCueIdOfTargetObject(), kNoId);
    EXPECT_EQ(track.GetTargetTrackIndex(), -1);
    EXPECT_EQ(track.GetTargetName(), "");
    EXPECT_EQ(track.GetCueSheetName(), "");
    EXPECT_EQ(track.GetCueSeetNameOfTargetObject(), "");
    EXPECT_EQ(track.GetTargetIdentificationCondition(), ConditionType::Matches);
    EXPECT_TRUE(track.GetIncludingCueSheetName());
    EXPECT_EQ(track.GetTargetBeatSyncLabel(), nullptr);
    EXPECT_EQ(track.GetSynthType(), SynthType::ActionTrack);
    EXPECT_EQ(track.GetObjectColor(), QivColor(200, 40, 120, 200));
    EXPECT_TRUE(track.GetCanEditColor());
    EXPECT_EQ(track.GetRegisterdEncodedFileSize(), 0u);
    EXPECT_EQ(track.GetBiquadFreq(), 0.0f);
    EXPECT_STREQ(KfOoCueSynthActionTrack::GetDefaultName(), "ActionTrack");
}

TEST(KfOoActionTrackTest, EveryCueSynthKindAnswersItsOwnSynthType)
{
    KfOoCueSynthActionTrackBase base;
    KfOoCueSynthActionTrack action;
    KfOoCueSynthPlayerActionTrack player;
    KfOoCueSynthSelectorActionTrack selector;
    KfOoCueSynthMixerActionTrack mixer;
    KfOoCueSynthVibrelActionTrack haptic;
    KfOoCueSynthLinkBase linkBase;
    KfOoCueSynthLink link;
    KfOoCueSynthExternalSynthLink external;
    struct Case {
        KfOoCueSynth& synth;
        int type;
    };
    const Case cases[] = {
        {base, 0},  {action, 15},  {player, 16}, {selector, 17},
        {mixer, 18}, {haptic, 20}, {linkBase, 0}, {link, 12}, {external, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.synth.GetSynthType()), c.type) << c.synth.GetTypeName();
        // The base class's setter does not change a kind fixed by the class.
        c.synth.SetSynthType(SynthType::Track);
        if (c.type != 0) {
            EXPECT_EQ(static_cast<int>(c.synth.GetSynthType()), c.type) << c.synth.GetTypeName();
        }
    }
    EXPECT_FALSE(link.GetBusSendExUseFlag0());
    EXPECT_EQ(link.GetBiquadFreq(), 0.0f);
    EXPECT_EQ(link.GetLinkCueSynth(), nullptr);
    EXPECT_STREQ(KfOoCueSynthLink::GetDefaultName(), "CueLink");
    EXPECT_STREQ(KfOoCueSynthPlayerActionTrack::GetDefaultName(), "PlayerActionTrack");
    EXPECT_STREQ(KfOoCueSynthSelectorActionTrack::GetDefaultName(), "SelectorActionTrack");
    EXPECT_STREQ(KfOoCueSynthMixerActionTrack::GetDefaultName(), "MixerActionTrack");
}

TEST_F(ActionTrackTargetTest, CueTargetGivesItsIdAndCueSheet)
{
    track->SetTargetObject(field);
    EXPECT_EQ(track->GetTargetObjectType(), TargetObjectType::Cue);
    EXPECT_EQ(track->GetTargetId(), 42u);
    EXPECT_EQ(track->GetCueIdOfTargetObject(), 42u);
    EXPECT_EQ(track->GetTargetTrackIndex(), -1);
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "Music");
    EXPECT_EQ(track->GetCueSheetName(), "Music");
    EXPECT_EQ(track->GetTargetName(), "BGM_Field_01");

    track->SetTargetIdentificationCondition(ConditionType::StartsWith);
    EXPECT_EQ(track->GetCueSheetName(), "Music");
    track->SetIncludingCueSheetName(false);
    EXPECT_EQ(track->GetCueSheetName(), "");
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "Music");

    // The id follows the cue.
    field->SetCueID(50);
    EXPECT_EQ(track->GetTargetId(), 50u);
}

TEST_F(ActionTrackTargetTest, NamePatternMustBeAPrefixOrSuffixOfTheTargetsName)
{
    track->SetTargetObject(field);
    struct Case {
        ConditionType condition;
        Selka2Variant value;
        int expected;
    };
    const Case cases[] = {
        {ConditionType::StartsWith, Selka2Variant(std::string("BGM_")), FieldCheckAccepted},
        {ConditionType::StartsWith, Selka2Variant(std::string("Field")), FieldCheckNotSettable},
        {ConditionType::StartsWith, Selka2Variant(std::string("_01")), FieldCheckNotSettable},
        {ConditionType::EndsWith, Selka2Variant(std::string("_01")), FieldCheckAccepted},
        {ConditionType::EndsWith, Selka2Variant(std::string("BGM_")), FieldCheckNotSettable},
        {ConditionType::Matches, Selka2Variant(std::string("Field")), FieldCheckAccepted},
        {ConditionType::StartsWith, Selka2Variant(3), FieldCheckInvalidValue},
    };
    for (const Case& c : cases) {
        track->SetTargetIdentificationCondition(c.condition);
        EXPECT_EQ(track->CheckFieldValue("TargetName", c.value), c.expected)
            << static_cast<int>(c.condition) << " " << c.value.ToString();
    }
    EXPECT_EQ(track->CheckFieldValue("TargetId", Selka2Variant(std::string("Field"))), FieldCheckAccepted);

    track->SetTargetIdentificationCondition(ConditionType::StartsWith);
    track->SetTargetName("BGM_");
    EXPECT_EQ(track->GetTargetIdentificationText(), "BGM_");
    EXPECT_EQ(track->GetTargetName(), "BGM_");

    // Under "Matches" the pattern is neither set nor shown.
    KfOoCueSynthActionTrack plain;
    plain.SetTargetObject(field);
    plain.SetTargetName("BGM_");
    EXPECT_EQ(plain.GetTargetIdentificationText(), "");
    plain.SetTargetIdentificationText("BGM_");
    EXPECT_EQ(plain.GetTargetName(), "BGM_Field_01");
}

TEST_F(ActionTrackTargetTest, ChangingTheConditionEmptiesAPatternThatNoLongerFits)
{
    TargetFieldByPrefix();
    track->SetTargetIdentificationCondition(ConditionType::EndsWith);
    EXPECT_EQ(track->GetTargetIdentificationText(), "");
    EXPECT_EQ(track->GetTargetName(), "BGM_Field_01");

    track->SetTargetName("_01");
    track->SetTargetIdentificationCondition(ConditionType::EndsWith);
    EXPECT_EQ(track->GetTargetIdentificationText(), "_01");
    // Going back to "Matches" keeps the text, which is then not in use.
    track->SetTargetIdentificationCondition(ConditionType::Matches);
    EXPECT_EQ(track->GetTargetIdentificationText(), "_01");
    EXPECT_EQ(track->GetTargetName(), "BGM_Field_01");
}

TEST_F(ActionTrackTargetTest, RetargetingKeepsOnlyAPatternTheNewCueFits)
{
    TargetFieldByPrefix();

    track->SetTargetObject(town);
    EXPECT_EQ(track->GetTargetIdentificationText(), "BGM_");
    EXPECT_EQ(track->GetTargetId(), 43u);
    track->SetTargetObject(town);
    EXPECT_EQ(track->GetTargetIdentificationText(), "BGM_");

    // A track as target never keeps a pattern, even one its name fits.
    bass->SetName("BGM_Bass");
    track->SetTargetObject(bass);
    EXPECT_EQ(track->GetTargetIdentificationText(), "");
    EXPECT_EQ(track->GetTargetObjectType(), TargetObjectType::Track);
    EXPECT_EQ(track->GetTargetTrackIndex(), 1);
    EXPECT_EQ(track->GetTargetId(), kNoId);
    EXPECT_EQ(track->GetCueIdOfTargetObject(), kNoId);
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "Music");
    EXPECT_EQ(track->GetTargetName(), "BGM_Bass");

    track->SetTargetObject(&category);
    EXPECT_EQ(track->GetTargetObjectType(), TargetObjectType::Category);
    EXPECT_EQ(track->GetTargetId(), 7u);
    EXPECT_EQ(track->GetTargetTrackIndex(), -1);
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "");

    // Under "Matches" a different target always empties the text.
    track->SetTargetObject(field);
    track->SetTargetIdentificationText("BGM_");
    track->SetTargetIdentificationCondition(ConditionType::Matches);
    track->SetTargetObject(town);
    EXPECT_EQ(track->GetTargetIdentificationText(), "");

    track->SetTargetIdentificationText("BGM_");
    track->SetTargetObject(nullptr);
    EXPECT_EQ(track->GetTargetIdentificationText(), "");
    EXPECT_EQ(track->GetTargetObjectType(), TargetObjectType::None);
    EXPECT_EQ(track->GetTargetId(), kNoId);
}

TEST_F(ActionTrackTargetTest, TargetFieldsAreEditableByTargetKindAndCondition)
{
    struct Case {
        KfOoBase* target;
        ConditionType condition;
        bool name;       // "TargetName" and "IncludingCueSheetName"
        bool condField;  // "TargetIdentificationCondition"
    };
    const Case cases[] = {
        {nullptr, ConditionType::StartsWith, false, false},
        {field, ConditionType::Matches, false, true},
        {field, ConditionType::StartsWith, true, true},
        {field, ConditionType::EndsWith, true, true},
        {bass, ConditionType::StartsWith, false, false},
        {&category, ConditionType::EndsWith, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.condition));
        track->SetTargetObject(c.target);
        track->SetTargetIdentificationCondition(c.condition);
        EXPECT_EQ(track->IsEditable("TargetName"), c.name);
        EXPECT_EQ(track->IsEditable("IncludingCueSheetName"), c.name);
        EXPECT_EQ(track->IsEditable("TargetIdentificationCondition"), c.condField);
        EXPECT_TRUE(track->IsEditable("TargetObject"));
    }
}

TEST(KfOoActionTrackTest, TrackIndexCountsOnlyPlainTracksThatAreNotOmitted)
{
    OwnedTree cue(new KfOoCueSynthCue());
    auto* a = AddNode<KfOoCueSynthTrack>(cue.get(), "A");
    AddNode<KfOoCueSynthMIDITrack>(cue.get(), "M");
    AddNode<KfOoCueSynthTrack>(cue.get(), "B")->SetOmit(true);
    AddNode<KfOoCueSynthInstrumentPluginTrack>(cue.get(), "P");
    auto* c = AddNode<KfOoCueSynthTrack>(cue.get(), "C");
    auto* last = AddNode<KfOoCueSynthActionTrack>(cue.get(), "Actions");

    EXPECT_EQ(KfOoCueSynthActionTrack::GetIndexAmongSameTypeSiblings(a), 0);
    EXPECT_EQ(KfOoCueSynthActionTrack::GetIndexAmongSameTypeSiblings(c), 1);
    // The object's own class is not checked.
    EXPECT_EQ(KfOoCueSynthActionTrack::GetIndexAmongSameTypeSiblings(last), 2);
    KfOoCueSynthTrack lone;
    EXPECT_EQ(KfOoCueSynthActionTrack::GetIndexAmongSameTypeSiblings(&lone), -1);

    last->SetTargetObject(c);
    EXPECT_EQ(last->GetTargetTrackIndex(), 1);
    a->SetOmit(true);
    EXPECT_EQ(last->GetTargetTrackIndex(), 0);
}

TEST_F(ActionTrackTargetTest, PlaceholderTargetKeepsTheLoadedValues)
{
    // As a reader leaves it: the stored values first, the target a
    // placeholder named by its path.
    track->SetTargetObjectType(TargetObjectType::Cue);
    track->SetTargetId(12);
    track->SetCueSeetNameOfTargetObject("Music");
    track->SetTargetTrackIndex(-1);
    track->SetTargetIdentificationCondition(ConditionType::StartsWith);
    track->SetTargetIdentificationText("Jin");
    KfOoBase placeholder;
    placeholder.SetName("/CueSheets/Music/Jingle");
    track->SetTargetObject(&placeholder);

    EXPECT_EQ(track->GetTargetObjectType(), TargetObjectType::Cue);
    EXPECT_EQ(track->GetTargetId(), 12u);
    EXPECT_EQ(track->GetCueIdOfTargetObject(), 12u);
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "Music");
    EXPECT_EQ(track->GetTargetIdentificationText(), "Jin");
    EXPECT_EQ(track->GetTargetName(), "Jin");
    EXPECT_EQ(track->CheckFieldValue("TargetName", Selka2Variant(std::string("Jing"))), FieldCheckAccepted);
    EXPECT_EQ(track->CheckFieldValue("TargetName", Selka2Variant(std::string("Music"))), FieldCheckNotSettable);
    track->SetTargetIdentificationText("");
    EXPECT_EQ(track->GetTargetName(), "Jingle");

    // Replacing a real target by a placeholder keeps the values too.
    track->SetTargetObject(field);
    track->SetTargetObject(&placeholder);
    EXPECT_EQ(track->GetTargetId(), 42u);
    EXPECT_EQ(track->GetCueSeetNameOfTargetObject(), "Music");
    track->SetTargetObject(nullptr);
}

TEST(KfOoActionTrackTest, SelectorAndMixerTracksNameTheirTarget)
{
    KfOoSelector selector;
    selector.SetName("Weather");
    KfOoSelector placeholder;
    placeholder.SetName("/Selectors/Season");
    KfOoCueSynthSelectorActionTrack track;
    EXPECT_EQ(track.GetTargetObjectName(), "");
    track.SetTargetObject(&selector);
    EXPECT_EQ(track.GetTargetObjectName(), "Weather");
    track.SetTargetObject(&placeholder);
    EXPECT_EQ(track.GetTargetObjectName(), "Season");

    KfOoDspSetting setting;
    setting.SetName("Indoor");
    KfOoCueSynthMixerActionTrack mixer;
    mixer.SetTargetObject(&setting);
    EXPECT_EQ(mixer.GetTargetObjectName(), "Indoor");
    setting.SetName("Cave");
    EXPECT_EQ(mixer.GetTargetObjectName(), "Cave");
}

TEST(KfOoActionTrackTest, ActionTracksNeverResolveBusNames)
{
    OwnedTree root(new KfOoBase());
    auto* busMap = AddNode<KfOoBusMap>(root.get(), "Map");
    busMap->SetDspBusName3("Reverb");
    auto* cue = AddNode<KfOoCueSynthCue>(root.get(), "Cue");
    cue->SetBusMap(busMap);
    auto* sound = AddNode<KfOoCueSynthTrack>(cue, "Sound");
    ASSERT_EQ(sound->GetBusSendExName3(), "Reverb");

    AddNode<KfOoCueSynthActionTrack>(cue, "Action");
    AddNode<KfOoCueSynthPlayerActionTrack>(cue, "Player");
    AddNode<KfOoCueSynthSelectorActionTrack>(cue, "Selector");
    AddNode<KfOoCueSynthMixerActionTrack>(cue, "Mixer");
    AddNode<KfOoCueSynthVibrelActionTrack>(cue, "Haptic");
    for (auto* child = sound->GetNextSibling(); child; child = child->GetNextSibling()) {
        auto* track = static_cast<KfOoCueSynthActionTrackBase*>(child);
        track->SetBusMap(busMap);
        EXPECT_EQ(track->GetBusSendExName3(), "") << child->GetName();
        EXPECT_EQ(track->GetBusSendExName0(), "") << child->GetName();
        EXPECT_EQ(track->GetBusNameFromBusMap("DspBusName3"), "") << child->GetName();
    }
}

TEST(KfOoActionTrackTest, ExternalLinkNamesItsCueSheetEvenBeforeItIsLoaded)
{
    KfOoCueSynthExternalSynthLink link;
    EXPECT_EQ(link.GetExternalLinkCueId(), 0u);
    EXPECT_EQ(link.GetExternalLinkCueLengthMS(), 1000.0);
    EXPECT_FALSE(link.GetIsLinkCueSheetRestored());
    EXPECT_EQ(link.RefreshLinkedCueSheetName(), "");

    KfOoCueSheet placeholder;
    placeholder.SetName("/Sheets/Voice");
    link.SetLinkCueSheet(&placeholder);
    EXPECT_FALSE(link.GetIsLinkCueSheetRestored());
    EXPECT_EQ(link.RefreshLinkedCueSheetName(), "Voice");

    KfOoCueSheet sheet;
    sheet.SetName("Voice");
    link.SetLinkCueSheet(&sheet);
    EXPECT_TRUE(link.GetIsLinkCueSheetRestored());
    EXPECT_EQ(link.RefreshLinkedCueSheetName(), "Voice");

    link.SetExternalLinkCueName("Greeting");
    EXPECT_EQ(link.GetName(), "Greeting");
    link.SetName("Farewell");
    EXPECT_EQ(link.GetExternalLinkCueName(), "Farewell");
}

TEST_F(ActionTrackTargetTest, CopyValuesCarriesTheTargetAndRefusesOtherTracks)
{
    TargetFieldByPrefix();
    KfOoCueSynthActionTrack copy;
    ASSERT_TRUE(copy.CopyValues(track));
    EXPECT_EQ(copy.GetTargetObject(), field);
    EXPECT_EQ(copy.GetTargetName(), "BGM_");
    EXPECT_EQ(copy.GetTargetId(), 42u);
    EXPECT_EQ(copy.GetParent(), nullptr);

    KfOoCueSynthSelectorActionTrack selector;
    KfOoCueSynthMixerActionTrack mixer;
    mixer.SetName("Mixer");
    EXPECT_FALSE(mixer.CopyValues(&selector));
    EXPECT_FALSE(copy.CopyValues(&mixer));
    EXPECT_EQ(copy.GetTargetObject(), field);
    EXPECT_EQ(mixer.GetName(), "Mixer");
}

}  // namespace
