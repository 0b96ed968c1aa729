#include "registry/metadata/MetaKfOoAction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "registry/KfAttributeLookups.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::ClassTypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

template <class C>
C& As(Selka2Object* object)
{
    return static_cast<C&>(*object);
}

const Qivx::TypeInfo& kColor = TypeInfoOf<QivColor>();
const std::vector<Qivx::TypeInfo> kActionBases = {TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(),
                                                  TypeInfoOf<IKfOoColor>()};

FieldRow GetterOnlyColor()
{
    return {"ObjectColor", kColor, kGetterOnly, "-", {}, "", "", "-", {}};
}

FieldRow FadeTimeRow(const Qivx::TypeInfo& type)
{
    return {"FadeTime", type, kSavedOmit, "Fade", {140, 120, 76}, "Fade Time", "Fade Time (0 - 60000 [msec])",
            "0 .. 60000", {}};
}

void SetStart(Selka2Object* object, double milliseconds)
{
    As<KfOoActionBase>(object).SetDelayTimeMS(milliseconds);
}

std::string Lines(const std::vector<const char*>& lines)
{
    std::string text;
    for (const char* line : lines)
        text.append(text.empty() ? "" : "\n").append(line);
    return text;
}

void FillEffect(Selka2Object* object, Selka2Object*)
{
    auto& effect = As<KfOoActionVibrelEffectBase>(object);
    effect.SetDisplayEffectName("Buzz");
    effect.SetVibrelTypeName("Pad");
    effect.SetDuration(120.5);
    effect.SetVoicePriority(64.0f);
    effect.SetVoicePriorityType(KfOoCueSynth::PriorityType::FirstPriority);
    effect.SetDelayTimeMS(40.0);
}

std::vector<Qivx::TypeInfo> EffectBases()
{
    return {TypeInfoOf<KfOoActionVibrelEffectBase>(), TypeInfoOf<KfOoActionVibrelBase>(),
            TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(), TypeInfoOf<IKfOoColor>()};
}

std::vector<Qivx::TypeInfo> HapticBases()
{
    return {TypeInfoOf<KfOoActionVibrelBase>(), TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(),
            TypeInfoOf<IKfOoColor>()};
}

std::vector<MetaClassCase> ActionCases()
{
    const Qivx::TypeInfo& kInt = TypeInfoOf<int>();
    const Qivx::TypeInfo& kFloat = TypeInfoOf<float>();
    const Qivx::TypeInfo& kDouble = TypeInfoOf<double>();
    const Qivx::TypeInfo& kString = TypeInfoOf<std::string>();
    const std::string kStartRange = "0.0000 .. 3600000.0000";
    return {
        {"ActionBase",
         TypeInfoOf<KfOoActionBase>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionBase",
         {TypeInfoOf<KfOoBase>(), TypeInfoOf<IKfOoColor>()},
         {"PreviewCreate 1", "PreviewDelete 1", "PreviewMove 1", "PreviewParamChange 6", "CategoryDisplay 24",
          "CategoryDisplay 28"},
         {
             {"ActionType", TypeInfoOf<Actions>(), kGetterOnly, "Action", {10, 100, 8}, "Action Type",
              "Type of action", "- read-only", {}},
             {"ActionParameters", kString, kGetterOnly, "-", {}, "", "", "-", {}},
             {"DelayTimeMS", kDouble, kSavedOmit, "Timing Control", {10, 100, 79}, "Start Time",
              "Start Time of Action (0 - 3600000 [msec])", kStartRange, {}},
             {"ObjectColor", kColor, kNotSaved, "-", {}, "", "", "-", {}},
             {"CanEditColor", TypeInfoOf<bool>(), kGetterOnly, "-", {}, "", "", "-", {}},
         },
         [](Selka2Object* object, Selka2Object*) {
             SetStart(object, 1500.25);
             As<KfOoActionBase>(object).SetObjectColor(QivColor(255, 1, 2, 3));
         }},
        {"ApplyDspBusSnapshot",
         TypeInfoOf<KfOoActionApplyDspBusSnapshot>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot",
         {TypeInfoOf<KfOoActionMixerBase>(), TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(),
          TypeInfoOf<IKfOoColor>()},
         {"LocalizeText \"Apply DspBus Snapshot\"", "ObjectDisplay 136 100 \"Apply DspBus Snapshot\" \"\"",
          "DragDrop 80", "CategoryDisplay 24"},
         {
             GetterOnlyColor(),
             {"Snapshot", TypeInfoOf<KfOoDspSettingSnapshot*>(), kSaved, "Action", {100, 70, 59}, "Snapshot",
              "Apply Snapshot by Action.", "-", {}},
             {"SnapshotTransitionTime", kFloat, kSavedOmit, "Action", {122, 120, 78}, "Transition Time (ms)",
              "Snapshot Transition Time (ms)", "0 .. 3600000", {}},
         },
         [](Selka2Object* object, Selka2Object* root) {
             auto& action = As<KfOoActionApplyDspBusSnapshot>(object);
             action.SetDspBusSnapshot(AddNode<KfOoDspSettingSnapshot>(root, "Loud"));
             action.SetSnapshotTransitionTime(250.0f);
             SetStart(object, 10.0);
         }},
        {"AutomationStart",
         TypeInfoOf<KfOoActionAutomationStart>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionAutomationStart",
         kActionBases,
         {"LocalizeText \"Automation Start\"", "ObjectDisplay 138 100 \"Automation Start\" \"\"", "DragDrop 17"},
         {GetterOnlyColor()},
         [](Selka2Object* object, Selka2Object*) { SetStart(object, 20.0); }},
        {"NextDestinationBlock",
         TypeInfoOf<KfOoActionNextDestinationBlock>(),
         "Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock",
         kActionBases,
         {"LocalizeText \"Next Destination Block Action\"", "ObjectDisplay 134 100 \"Destination Block\" \"\"",
          "DragDrop 17", "CategoryDisplay 24"},
         {
             {"TargetBlock", TypeInfoOf<KfOoBlock*>(), kSaved, "Action", {140, 120, 130}, "Destination Block",
              "Destination Block", "-", {}},
             {"BlockIndex", kInt, kSaved, "-", {}, "", "", "-", {}},
         },
         // A target read back is a placeholder outside any tree, whose index
         // cannot match; the target's own test writes one.
         [](Selka2Object* object, Selka2Object*) { SetStart(object, 30.0); },
         {"TargetBlock"}},
        {"VibrelBase",
         TypeInfoOf<KfOoActionVibrelBase>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionVibrelBase",
         kActionBases,
         {},
         {GetterOnlyColor()},
         [](Selka2Object* object, Selka2Object*) { SetStart(object, 5.0); }},
        {"VibrelEffectBase",
         TypeInfoOf<KfOoActionVibrelEffectBase>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffectBase",
         HapticBases(),
         {"CategoryDisplay 19", "CategoryDisplay 24", "CategoryDisplay 33"},
         {
             {"EffectName", kString, kGetterOnly, "-", {}, "", "", "-", {}},
             {"DisplayEffectName", kString, kSavedOmit, "Action", {10, 64, 121}, "Haptic Effect type", "", "-", {}},
             {"VibrelTypeName", kString, kSavedOmit, "-", {}, "", "", "-", {}},
             {"Duration", kDouble, kSavedOmit, "Duration", {30, 200, 3}, "Duration Time", "Duration (msec)",
              "- read-only", {}},
             {"VoicePriority", kFloat, kSavedOmit, "Priority", {40, 120, 21}, "Voice Priority",
              "Voice Priority (0 - 255)", "0 .. 255", {}},
             {"VoicePriorityType", TypeInfoOf<KfOoCueSynth::PriorityType>(), kSavedOmit, "Priority", {41, 140, 7},
              "Voice Priority Type", "Voice Priority Type", "-", {}},
         },
         FillEffect},
        {"VibrelEffect",
         TypeInfoOf<KfOoActionVibrelEffect>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionVibrelEffect",
         EffectBases(),
         {"LocalizeText \"Vibrel Effect Action\"", "ObjectDisplay 141 100 \"Vibrel Effect Action\" \"\"",
          "DragDrop 21"},
         {GetterOnlyColor()},
         FillEffect},
        {"HapticTsEffect",
         TypeInfoOf<KfOoActionHapticTsEffect>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionHapticTsEffect",
         EffectBases(),
         {"LocalizeText \"TouchSense Effect Action\"", "ObjectDisplay 139 100 \"TouchSense Effect Action\" \"\"",
          "DragDrop 21"},
         {GetterOnlyColor()},
         FillEffect},
        {"VibrelStop",
         TypeInfoOf<KfOoActionVibrelStop>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionVibrelStop",
         HapticBases(),
         {"LocalizeText \"Vibrel Effect Stop Action\"", "ObjectDisplay 143 100 \"Vibrel Effect Stop Action\" \"\"",
          "DragDrop 21"},
         {},
         [](Selka2Object* object, Selka2Object*) { SetStart(object, 6.0); }},
        {"Mute",
         TypeInfoOf<KfOoActionMute>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionMute",
         kActionBases,
         {"LocalizeText \"Track Mute\"", "ObjectDisplay 122 100 \"Track Mute\" \"\"", "DragDrop 17",
          "CategoryDisplay 24", "CategoryDisplay 28", "CategoryDisplay 41"},
         {
             {"TrackIndex", kInt, kSavedOmit, "Action", {110, 120, 53}, "Track Index", "Track of Index",
              "0 .. 2147483646", {"Editor 6 \"\" true 2147483646..0 1 0 rw"}},
             {"TrackName", kString, kGetterOnly, "Action", {111, 120, 3}, "Track Name", "Name of muted Track",
              "- read-only", {}},
             {"MuteEventType", TypeInfoOf<MuteState>(), kSavedOmit, "Action", {120, 120, 7}, "Mute state",
              "Mute state", "-", {}},
             {"DelayTimeMS", kDouble, kSaved, "Timing Control", {130, 120, 79}, "Start Time",
              "Start Time (0 - 3600000 [msec])", kStartRange, {}},
             FadeTimeRow(kFloat),
             GetterOnlyColor(),
         },
         [](Selka2Object* object, Selka2Object*) {
             auto& mute = As<KfOoActionMute>(object);
             mute.SetTrackIndex(2);
             mute.SetMuteEventType(MuteState::UnMute);
             mute.SetFadeTime(12.5f);
             mute.SetDelayTimeMS(30.5);
         }},
        {"Pause",
         TypeInfoOf<KfOoActionPause>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionPause",
         kActionBases,
         {"LocalizeText \"Pause\"", "ObjectDisplay 123 100 \"Pause\" \"\"", "DragDrop 17", "CategoryDisplay 41"},
         {FadeTimeRow(kInt), GetterOnlyColor()},
         [](Selka2Object* object, Selka2Object*) { As<KfOoActionPause>(object).SetFadeTime(300); }},
        {"PlaybackParam",
         TypeInfoOf<KfOoActionPlaybackParam>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam",
         {TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(), TypeInfoOf<IKfOoBusMapReferenceObject>(),
          TypeInfoOf<IKfOoColor>()},
         {"LocalizeText \"Playback Parameter\"", "ObjectDisplay 124 100 \"Playback Parameter\" \"\"", "DragDrop 17",
          "CategoryDisplay 24", "CategoryDisplay 41"},
         {
             GetterOnlyColor(),
             {"ParameterType", TypeInfoOf<TavenControlGraphType>(), kSavedOmit, "Action", {120, 120, 13},
              "Type of playback parameter", "Type of playback parameter", "-",
              {"EnumDisplay 0 [0 3 4 19 47 48 51 52 49 50 53 54]"}},
             {"SendBusName", kString, kSavedOmit, "Action", {121, 120, 114}, "Send Bus Name", "Set Send Bus name",
              "-", {}},
             {"Parameter", kFloat, kSavedOmit, "Action", {122, 120, 33}, "Target Parameter value",
              Lines({"Destination parameter value ", "Volume (0.00 - 2.00)", "Pitch (-3600.00 - 3600.00)",
                     "Playback Rate (0.00 - 4.00)", "Bandpass Cutoff High (0.00 - 1.00)",
                     "Bandpass Cutoff Low (0.00 - 1.00)", "Biquad Cutoff (-1.00 - 1.00)",
                     "Biquad Q (-10.00 - 10.00)", "Biquad Gain (0.00 - 10.00)", "Pan Angle (-180 - 180)",
                     "Pan Elevation Angle (-90 - 90)", "Pan Volume (0.00 - 1.00)",
                     "Pan Internal Distance (0.00 - 1.00)", "Pan Center (0.00 - 1.00)", "Pan LFE (0.00 - 1.00)",
                     "Pan Wideness (0.00 - 1.00)", "Pan Spread (0.00 - 1.00)", "EG Release Time (0.00 - 10000.00)",
                     "BusSend (0.00 - 1.00)", "TAVEN Control 0-15 (0.00 - 1.00)"}),
              "0.00 .. 10.00", {}},
             {"Ratio", kFloat, kSavedOmit, "Action", {123, 120, 42}, "Rate of value change",
              "Changing value per second (0.01 - 10.00)", "0.01 .. 10.00 from 0.009999999776482582..10", {}},
             {"CurveType", TypeInfoOf<KfOoActionPlaybackParam::CurveType>(), kSavedOmit, "Fade", {130, 120, 7}, "Curve Type",
              "Curve type of value changing", "-", {}},
             {"CurveStrength", kFloat, kSavedOmit, "Fade", {131, 120, 29}, "Curve Strength",
              "Curve strength of value changing (0.0 - 2.0)", "0.00 .. 2.00", {}},
             {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved, "-", {}, "", "", "-", {}},
         },
         [](Selka2Object* object, Selka2Object*) {
             auto& param = As<KfOoActionPlaybackParam>(object);
             AddNode<KfOoBusMap>(object, "Sends");
             param.SetParameterType(static_cast<TavenControlGraphType>(29));
             param.SetSendBusName("Reverb");
             param.SetParameter(0.5f);
             param.SetRatio(2.0f);
             param.SetCurveType(KfOoActionPlaybackParam::CurveType::SCurve);
             param.SetCurveStrength(1.5f);
         }},
        {"PlayerFader",
         TypeInfoOf<KfOoActionPlayerFader>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionPlayerFader",
         {TypeInfoOf<KfOoPlayerActionBase>(), TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(),
          TypeInfoOf<IKfOoColor>()},
         {"LocalizeText \"Player Fader\"", "ObjectDisplay 125 100 \"Player Fader\" \"\"", "DragDrop 19",
          "CategoryDisplay 41"},
         {
             {"CurveType", TypeInfoOf<CurveType>(), kSavedOmit, "Fade", {11, 120, 7}, "Curve Type",
              "Fading Curve Type", "-", {}},
             {"MusicTransitionFadeinTime", kDouble, kOmitOnly, "-", {}, "", "", "-", {}},
             {"FadeinTime", kDouble, kSavedOmit, "Fade", {12, 120, 76}, "Fade-in Time",
              "Fade-in Time (0 - 60000 [msec])", "0 .. 60000", {}},
             {"FadeoutTime", kDouble, kSavedOmit, "Fade", {13, 120, 76}, "Fade-out Time",
              "Fade-out Time (0 - 60000 [msec])", "0 .. 60000", {}},
         },
         [](Selka2Object* object, Selka2Object*) {
             auto& fader = As<KfOoActionPlayerFader>(object);
             fader.SetCurveType(CurveType::InverseSCurve);
             fader.SetFadeinTime(100.0);
             fader.SetFadeoutTime(200.0);
         }},
        {"Resume",
         TypeInfoOf<KfOoActionResume>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionResume",
         kActionBases,
         {"LocalizeText \"Resume\"", "ObjectDisplay 126 100 \"Resume\" \"\"", "DragDrop 17", "CategoryDisplay 24"},
         {FadeTimeRow(kInt), GetterOnlyColor()},
         [](Selka2Object* object, Selka2Object*) { As<KfOoActionResume>(object).SetFadeTime(400); }},
        {"SetGlobalReferenceLabel",
         TypeInfoOf<KfOoActionSetGlobalReferenceLabel>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel",
         {TypeInfoOf<KfOoActionSelectorBase>(), TypeInfoOf<KfOoActionBase>(), TypeInfoOf<KfOoBase>(),
          TypeInfoOf<IKfOoColor>()},
         {"LocalizeText \"Set Global Reference Label\"", "ObjectDisplay 135 100 \"Set Global Reference Label\" \"\"",
          "DragDrop 78", "CategoryDisplay 24"},
         {
             GetterOnlyColor(),
             {"GlobalLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSaved, "Action", {100, 70, 117},
              "Global Reference Label", "Global Reference Label set up by Action.", "-", {}},
         },
         [](Selka2Object* object, Selka2Object* root) {
             As<KfOoActionSetGlobalReferenceLabel>(object).SetGlobalReferenceLabel(
                 AddNode<KfOoSelectorLabel>(root, "Night"));
         }},
        {"SetSelectorLabel",
         TypeInfoOf<KfOoActionSetSelectorLabel>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionSetSelectorLabel",
         kActionBases,
         {"LocalizeText \"Set Selector Label\"", "ObjectDisplay 127 100 \"Set Selector Label\" \"\"", "DragDrop 17",
          "CategoryDisplay 25"},
         {
             GetterOnlyColor(),
             {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSaved, "Selector Label", {100, 70, 117},
              "Selector Label", "SelectorLabel set up by Action.", "-", {}},
         },
         [](Selka2Object* object, Selka2Object* root) {
             As<KfOoActionSetSelectorLabel>(object).SetSelectorLabel(AddNode<KfOoSelectorLabel>(root, "Day"));
         }},
        {"Start",
         TypeInfoOf<KfOoActionStart>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionStart",
         kActionBases,
         {"LocalizeText \"Start\"", "ObjectDisplay 128 100 \"Start\" \"\"", "DragDrop 17", "CategoryDisplay 24"},
         {
             {"StartBlock", TypeInfoOf<KfOoBlock*>(), kSavedOmit, "Action", {20, 160, 111}, "Start Block",
              "Block specified at playback start", "-", {}},
             {"StartBlockIndex", TypeInfoOf<unsigned int>(), kGetterOnly, "-", {}, "", "", "-", {}},
             {"FadeTime", kInt, kSavedOmit, "-", {}, "", "", "-", {}},
             GetterOnlyColor(),
         },
         [](Selka2Object* object, Selka2Object* root) {
             auto& start = As<KfOoActionStart>(object);
             start.SetStartBlock(AddNode<KfOoBlock>(root, "Intro"));
             start.SetFadeTime(50);
         }},
        {"Stop",
         TypeInfoOf<KfOoActionStop>(),
         "Qivx.QivKestoForge.KfCore.KfOoActionStop",
         kActionBases,
         {"LocalizeText \"Stop\"", "ObjectDisplay 129 100 \"Stop\" \"\"", "DragDrop 17", "CategoryDisplay 41"},
         {FadeTimeRow(kInt), GetterOnlyColor()},
         [](Selka2Object* object, Selka2Object*) { As<KfOoActionStop>(object).SetFadeTime(400); }},
    };
}

class MetaKfOoActionTest : public KfMetaTest {};

class MetaKfOoActionTableTest : public KfMetaClassTest {};

// The value of the field found for `key` on the object's class.
template <class T>
const T& Read(Selka2Object* object, const char* key)
{
    return ClassOf(object->GetTypeInfo()).GetField(key).GetValue<T>(object);
}

template <class T>
void Write(Selka2Object* object, const char* key, const T& value)
{
    ClassOf(object->GetTypeInfo()).GetField(key).SetValue(object, value);
}

TEST_P(MetaKfOoActionTableTest, RegistrationMatchesItsTable)
{
    ExpectRegistrationMatches(GetParam());
}

TEST_P(MetaKfOoActionTableTest, ValuesOutsideAFieldsRangeAreRefused)
{
    ExpectRangesRefuseValuesOutside(GetParam());
}

TEST_P(MetaKfOoActionTableTest, SavedFieldsReadBackAndNoOtherIsWritten)
{
    ExpectSavedFieldsReadBack(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Actions, MetaKfOoActionTableTest, ::testing::ValuesIn(ActionCases()), CaseName);

TEST_F(MetaKfOoActionTest, ColourIsReadOnlyWhereTheClassOrItsHapticBaseRegistersIt)
{
    struct Case {
        Qivx::TypeInfo type;
        bool settable;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoActionApplyDspBusSnapshot>(), false}, {TypeInfoOf<KfOoActionAutomationStart>(), false},
        {TypeInfoOf<KfOoActionNextDestinationBlock>(), true},  {TypeInfoOf<KfOoActionVibrelEffectBase>(), false},
        {TypeInfoOf<KfOoActionVibrelStop>(), false},           {TypeInfoOf<KfOoActionMute>(), false},
        {TypeInfoOf<KfOoActionPlayerFader>(), true},           {TypeInfoOf<KfOoActionStart>(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ClassOf(c.type).GetName());
        OwnedTree action(Qivx::Selka::CreateObjectByTypeName(ClassOf(c.type).GetName()));
        ASSERT_NE(action, nullptr);
        const QivColor colour = As<KfOoActionBase>(action.get()).GetObjectColor();
        EXPECT_EQ(Read<QivColor>(action.get(), "ObjectColor"), colour);
        EXPECT_EQ(ClassOf(c.type).GetField("ObjectColor").HasSetter(), c.settable);
        if (c.settable)
            continue;
        try {
            Write(action.get(), "ObjectColor", QivColor(255, 9, 9, 9));
            ADD_FAILURE() << "a fixed colour was set";
        } catch (const Qivx::FrameworkError& error) {
            EXPECT_STREQ(error.what(), "ERROR! Filed setter is undefined");
        }
        EXPECT_EQ(Read<QivColor>(action.get(), "ObjectColor"), colour);
    }
    // The haptic actions find the haptic base's field, not the action base's.
    EXPECT_EQ(&ClassOf(TypeInfoOf<KfOoActionVibrelStop>()).GetField("ObjectColor"),
              &ClassOf(TypeInfoOf<KfOoActionVibrelBase>()).GetField("ObjectColor"));
}

TEST_F(MetaKfOoActionTest, BlockIndexFollowsTheTargetBlockOnEveryRead)
{
    OwnedTree parent(AddNode<KfOoBaseFolder>(nullptr, "Blocks"));
    auto* first = AddNode<KfOoBlock>(parent.get(), "A");
    AddNode<KfOoBase>(parent.get(), "Other");
    AddNode<KfOoBlock>(parent.get(), "B");
    auto* third = AddNode<KfOoBlock>(parent.get(), "C");
    auto* next = AddNode<KfOoActionNextDestinationBlock>(parent.get(), "Next");

    EXPECT_EQ(Read<int>(next, "BlockIndex"), -1);
    std::string element = WrittenElement(next);
    EXPECT_NE(element.find(" BlockIndex=\"-1\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "TargetBlock")) << element;

    Write<KfOoBlock*>(next, "TargetBlock", third);
    EXPECT_EQ(Read<int>(next, "BlockIndex"), 2);
    element = WrittenElement(next);
    EXPECT_NE(element.find(" BlockIndex=\"2\""), std::string::npos) << element;
    EXPECT_TRUE(WritesAttribute(element, "TargetBlock")) << element;

    Qivx::Selka::Detach(third);
    Qivx::Selka::InsertBefore(first, third);
    EXPECT_EQ(Read<int>(next, "BlockIndex"), 0);
    Write(next, "BlockIndex", 7);
    EXPECT_EQ(Read<int>(next, "BlockIndex"), 0);
}

TEST_F(MetaKfOoActionTest, TrackNameIsReadFromTheTargetOnEveryReadAndNeverWritten)
{
    OwnedTree cue(AddNode<KfOoCueSynthCue>(nullptr, "Cue"));
    AddNode<KfOoCueSynthTrack>(cue.get(), "Drums");
    AddNode<KfOoCueSynthTrack>(cue.get(), "Bass");
    auto* track = AddNode<KfOoCueSynthActionTrack>(cue.get(), "Actions");
    auto* mute = AddNode<KfOoActionMute>(track, "Mute");

    EXPECT_EQ(Read<std::string>(mute, "TrackName"), "");
    track->SetTargetObject(static_cast<KfOoCueSynthCue*>(cue.get()));
    Write(mute, "TrackIndex", 1);
    EXPECT_EQ(Read<std::string>(mute, "TrackName"), "Bass");
    Write(mute, "TrackIndex", 0);
    EXPECT_EQ(Read<std::string>(mute, "TrackName"), "Drums");
    EXPECT_FALSE(WritesAttribute(WrittenElement(mute), "TrackName"));
}

TEST_F(MetaKfOoActionTest, EffectNameFollowsTheDisplayEffectName)
{
    OwnedTree effect(AddNode<KfOoActionVibrelEffect>(nullptr, "Effect"));
    const std::pair<const char*, const char*> cases[] = {{"Buzz", "Buzz"}, {"None", ""}, {"", ""}, {"none", "none"}};
    for (const auto& [display, effectName] : cases) {
        Write<std::string>(effect.get(), "DisplayEffectName", display);
        EXPECT_EQ(Read<std::string>(effect.get(), "EffectName"), effectName) << display;
    }
    // A stop action has no effect.
    bool found = true;
    ClassOf(TypeInfoOf<KfOoActionVibrelStop>()).FindField("EffectName", found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(ClassOf(TypeInfoOf<KfOoActionVibrelStop>()).HasField("DelayTimeMS"));
}

TEST_F(MetaKfOoActionTest, OwnEnumsAreWrittenByMemberNameAndShownByTheirTexts)
{
    OwnedTree effect(AddNode<KfOoActionVibrelEffect>(nullptr, "Effect"));
    As<KfOoActionVibrelEffect>(effect.get()).SetVoicePriorityType(KfOoCueSynth::PriorityType::FirstPriority);
    EXPECT_NE(WrittenElement(effect.get()).find(" VoicePriorityType=\"FirstPriority\""), std::string::npos);
    OwnedTree mute(AddNode<KfOoActionMute>(nullptr, "Mute"));
    As<KfOoActionMute>(mute.get()).SetMuteEventType(MuteState::UnMute);
    EXPECT_NE(WrittenElement(mute.get()).find(" MuteEventType=\"UnMute\""), std::string::npos);

    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoCueSynth::PriorityType>()),
              (std::vector<std::string>{"0 LastPriority \"Last Priority\"", "1 FirstPriority \"First Priority\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<MuteState>()),
              (std::vector<std::string>{"0 Mute \"Mute\"", "1 UnMute \"Unmute\""}));
}

// The glide takes five curve shapes of its own: the other shared shapes are
// refused from a file and from a value set by key alike.
TEST_F(MetaKfOoActionTest, PlaybackParameterCurveTakesOnlyItsFiveShapes)
{
    using Curve = KfOoActionPlaybackParam::CurveType;
    EXPECT_EQ(DescribeEnum(TypeInfoOf<Curve>()),
              (std::vector<std::string>{"0 Linear \"Linear\"", "1 SlowStartRapidEnd \"Slow Change\"",
                                        "2 RapidStartSlowEnd \"Fast Change\"", "3 SCurve \"S Curve\"",
                                        "4 InverseSCurve \"Inverted S Curve\""}));
    struct Case {
        const char* text;
        Curve expected;
    };
    for (const Case& c : {Case{"InverseSCurve", Curve::InverseSCurve}, Case{"Square", Curve::Linear},
                          Case{"SquareReverse", Curve::Linear}, Case{"FlatAtHalf", Curve::Linear}}) {
        ReadFile file(ProjectFile(std::string(R"(<Selka SelkaName="Glide" CurveType=")") + c.text +
                                  R"(" SelkaType="Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam"/>)"));
        ASSERT_NE(file.Top(), nullptr) << c.text;
        EXPECT_EQ(As<KfOoActionPlaybackParam>(file.Top()).GetCurveType(), c.expected) << c.text;

        OwnedTree param(AddNode<KfOoActionPlaybackParam>(nullptr, "Param"));
        const auto& field = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoActionPlaybackParam>()).GetField("CurveType");
        EXPECT_EQ(Qivx::Selka::Selka2Converter::Convert(param.get(), field, c.text), c.expected != Curve::Linear)
            << c.text;
        EXPECT_EQ(As<KfOoActionPlaybackParam>(param.get()).GetCurveType(), c.expected) << c.text;
    }
}

TEST_F(MetaKfOoActionTest, StartTimeOfAMuteActionIsAlwaysWritten)
{
    OwnedTree mute(AddNode<KfOoActionMute>(nullptr, "Mute"));
    OwnedTree start(AddNode<KfOoActionStart>(nullptr, "Start"));
    const std::string muteElement = WrittenElement(mute.get());
    EXPECT_TRUE(WritesAttribute(muteElement, "DelayTimeMS")) << muteElement;
    for (const char* key : {"TrackIndex", "MuteEventType", "FadeTime"})
        EXPECT_FALSE(WritesAttribute(muteElement, key)) << key;
    EXPECT_FALSE(WritesAttribute(WrittenElement(start.get()), "DelayTimeMS"));
}

TEST_F(MetaKfOoActionTest, PlaybackParameterBusMapIsItsFirstBusMapChild)
{
    OwnedTree action(AddNode<KfOoActionPlaybackParam>(nullptr, "Param"));
    EXPECT_EQ(Read<KfOoBusMap*>(action.get(), "BusMap"), nullptr);
    As<KfOoActionPlaybackParam>(action.get()).SetSendBusName("Reverb");

    auto* child = AddNode<KfOoBusMapCustom>(action.get(), "Sends");
    AddNode<KfOoBusMap>(action.get(), "Second");
    OwnedTree elsewhere(AddNode<KfOoBusMap>(nullptr, "Elsewhere"));
    EXPECT_EQ(Read<KfOoBusMap*>(action.get(), "BusMap"), child);
    Write<KfOoBusMap*>(action.get(), "BusMap", static_cast<KfOoBusMap*>(elsewhere.get()));
    EXPECT_EQ(Read<KfOoBusMap*>(action.get(), "BusMap"), child);

    // Reading the send-bus name hands it to the bus map.
    EXPECT_EQ(child->GetDspBusName0(), "MasterOut");
    EXPECT_EQ(Read<std::string>(action.get(), "SendBusName"), "Reverb");
    EXPECT_EQ(child->GetDspBusName0(), "Reverb");
    EXPECT_FALSE(WritesAttribute(WrittenElement(action.get()), "BusMap"));

    const auto deleteChild = [](Selka2Object* node) {
        Qivx::Selka::Detach(node);
        Qivx::Selka::DeleteTree(node);
    };
    deleteChild(child);
    EXPECT_EQ(Read<KfOoBusMap*>(action.get(), "BusMap"), action->GetLastChild());
    deleteChild(action->GetLastChild());
    EXPECT_EQ(Read<KfOoBusMap*>(action.get(), "BusMap"), nullptr);
}

// Both classes answer their bus-map child: a reference read from a file is
// not kept, and the placeholder made for it is freed at once (the leak
// checker of the sanitizer build fails the program otherwise).
TEST_F(MetaKfOoActionTest, BusMapReadFromAFileLeavesNoPlaceholderBehind)
{
    QivTest::ReadFile file(QivTest::ProjectFile(
        R"(<Selka SelkaName="Param" BusMap="/Somewhere/Map" SelkaType="Qivx.QivKestoForge.KfCore.KfOoActionPlaybackParam"/>)"
        "\n"
        R"(<Selka SelkaName="Duck" BusMap="/Somewhere/Map" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTaven"/>)"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(Read<KfOoBusMap*>(file.Top(), "BusMap"), nullptr);
    EXPECT_EQ(Read<KfOoBusMap*>(file.Top()->GetNextSibling(), "BusMap"), nullptr);
}

TEST_F(MetaKfOoActionTest, ParameterTypeOffersNoneOfTheControlsAnActionCannotChange)
{
    const ClassTypeInfo& param = ClassOf(TypeInfoOf<KfOoActionPlaybackParam>());
    const std::vector<int> shown = Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<TavenControlGraphType>()), param, "ParameterType");
    for (int hidden : {0, 3, 4, 19, 47, 48, 49, 50, 51, 52, 53, 54})
        EXPECT_EQ(std::count(shown.begin(), shown.end(), hidden), 0) << hidden;
    for (int offered : {1, 2, 29})
        EXPECT_EQ(std::count(shown.begin(), shown.end(), offered), 1) << offered;
}

TEST_F(MetaKfOoActionTest, MusicTransitionFadeInTimeIsAnotherKeyOfTheFadeInTime)
{
    OwnedTree fader(AddNode<KfOoActionPlayerFader>(nullptr, "Fader"));
    Write(fader.get(), "MusicTransitionFadeinTime", 750.0);
    EXPECT_EQ(Read<double>(fader.get(), "FadeinTime"), 750.0);
    const std::string element = WrittenElement(fader.get());
    EXPECT_NE(element.find(" FadeinTime=\"750\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "MusicTransitionFadeinTime"));
}

TEST_F(MetaKfOoActionTest, StartBlockIndexNeedsAnActionTrackThatTargetsACue)
{
    OwnedTree cue(AddNode<KfOoCueSynthCue>(nullptr, "Cue"));
    AddNode<KfOoBlock>(cue.get(), "B0");
    auto* block = AddNode<KfOoBlock>(cue.get(), "B1");
    auto* track = AddNode<KfOoCueSynthActionTrack>(cue.get(), "Actions");
    auto* start = AddNode<KfOoActionStart>(track, "Start");

    EXPECT_EQ(Read<unsigned int>(start, "StartBlockIndex"), 4294967295u);
    Write<KfOoBlock*>(start, "StartBlock", block);
    EXPECT_EQ(Read<unsigned int>(start, "StartBlockIndex"), 4294967295u);
    track->SetTargetObject(static_cast<KfOoCueSynthCue*>(cue.get()));
    EXPECT_EQ(Read<unsigned int>(start, "StartBlockIndex"), 1u);
}

TEST_F(MetaKfOoActionTest, RegisteringTheSnapshotActionAgainChangesNothing)
{
    const Qivx::TypeInfo& type = TypeInfoOf<KfOoActionApplyDspBusSnapshot>();
    const Qivx::ClassTypeRecord* record = &ClassOf(type).GetRecord();
    const Selka2Object* prototype = Qivx::GetPrototype(type);
    const Qivx::Reflection::Field* snapshot = &ClassOf(type).GetField("Snapshot");

    Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoActionApplyDspBusSnapshot_Register();

    EXPECT_EQ(&ClassOf(type).GetRecord(), record);
    EXPECT_EQ(Qivx::GetPrototype(type), prototype);
    EXPECT_EQ(&ClassOf(type).GetField("Snapshot"), snapshot);
    EXPECT_EQ(ClassOf(type).GetRecord().attributes.size(), 4u);
    EXPECT_EQ(Qivx::GetTypeInfoByName("Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot"), type);
}

}  // namespace
