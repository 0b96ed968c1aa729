#include "registry/metadata/MetaKfOoCue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfInitializeMeta.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/ScopedTranslator.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kOmitOnly;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

// A cue writes what its cue-synth base writes; its own fields are all left
// out while they equal the prototype's.
const QivTest::KfClassKeysRows kCueKeys{{&TypeInfoOf<KfOoCueSynthCue>, {"CueID", "SynthType"}}};

namespace {

using Cue = KfOoCueSynthCue;

const Qivx::ClassTypeInfo& CueClass()
{
    return Qivx::GetClassTypeInfo(TypeInfoOf<Cue>());
}

class MetaKfOoCueTest : public QivTest::KfMetaTest {};

TEST_F(MetaKfOoCueTest, OneRecordHoldsEveryKeyWithItsFlagsAndRange)
{
    const auto& real = Qivx::TypeInfoOfDouble();
    const auto& single = Qivx::TypeInfoOfFloat();
    const auto& boolean = Qivx::TypeInfoOfBool();
    const auto& uint = Qivx::TypeInfoOfUInt();
    const auto& control = TypeInfoOf<KfOoTavenControl*>();
    const auto& priority = TypeInfoOf<KfOoCueSynth::PriorityType>();
    const char* kDistance = "0.00 .. 10000000.00";
    QivTest::ExpectOwnKeys(
        TypeInfoOf<Cue>(),
        {// Playback and priority.
         {"Volume", single, kSavedOmit, "0.00000 .. 5.00000"},
         {"PlaybackLimitEnableFlag", boolean, kSavedOmit},
         {"PlaybackLimits", uint, kSavedOmit, "1 .. 255"},
         {"CuePriorityType", priority, kSavedOmit},
         {"CuePriority", uint, kSavedOmit, "0 .. 255"},
         {"CategoryPriorityType", priority, kSavedOmit},
         {"SilentMode", TypeInfoOf<KfOoCueSynth::VoiceBehaviorMode>(), kSavedOmit},
         {"PlaybackProbability", single, kSavedOmit, "0 .. 100"},
         {"PanType", TypeInfoOf<KfOoVoiceParam::PanType>(), kSavedOmit},
         // 3D positioning.
         {"Pos3dInsideAngle", single, kSavedOmit, "0.00 .. 1.00"},
         {"Pos3dOutsideAngle", single, kSavedOmit, "0.00 .. 1.00"},
         {"Pos3dDistanceMin", single, kSavedOmit, kDistance},
         {"Pos3dDistanceMax", single, kSavedOmit, kDistance},
         {"Pos3dDopplerCoefficient", single, kSavedOmit, "0.00 .. 100.00"},
         {"Pos3dDistanceTavenControl", control, kSavedOmit},
         {"Pos3dListenerBasedAzimuthAngleTavenControl", control, kSavedOmit},
         {"Pos3dSoundSourceBasedAzimuthAngleTavenControl", control, kSavedOmit},
         {"Pos3dListenerBasedElevationAngleTavenControl", control, kSavedOmit},
         {"Pos3dSoundSourceBasedElevationAngleTavenControl", control, kSavedOmit},
         // Track transition and time base.
         {"TrackTransitionType", TypeInfoOf<TrackTransitionType>(), kSavedOmit},
         {"MusicTransitionCurveType", TypeInfoOf<CurveType>(), kSavedOmit},
         {"MusicTransitionFadeinTime", real, kSavedOmit, "0 .. 60000"},
         {"MusicTransitionFadeoutTime", real, kSavedOmit, "0 .. 60000"},
         {"MusicTransitionFadeinOffset", real, kSavedOmit, "-30000 .. 30000"},
         {"MusicTransitionFadeoutOffset", real, kSavedOmit, "-30000 .. 30000"},
         {"MovieFilePath", Qivx::TypeInfoOfStdString(), kSavedOmit},
         {"Timebase", TypeInfoOf<TimeBaseType>(), kSavedOmit},
         {"Bpm", real, kSavedOmit},
         {"BeatNumerator", Qivx::TypeInfoOfInt(), kSavedOmit},
         {"BeatDenominator", Qivx::TypeInfoOfInt(), kSavedOmit},
         // Inherited values a cue keeps out of its file.
         {"DelayTimeMS", real, kOmitOnly},
         {"PreDelayTime", single, kOmitOnly},
         {"PreDelayTimeRnd", single, kOmitOnly},
         {"EnableTrackFilterSetting", boolean, kOmitOnly},
         {"LanguageName", Qivx::TypeInfoOfStdString(), kOmitOnly},
         {"BiquadType", TypeInfoOf<KfOoVoiceParam::BiquadType>(), kOmitOnly},
         {"BiquadCof", single, kOmitOnly},
         {"BiquadFreq", single, kGetterOnly},
         {"BiquadCofRnd", single, kOmitOnly},
         {"BiquadQ", single, kOmitOnly},
         {"BiquadQRnd", single, kOmitOnly},
         {"BiquadGain", single, kOmitOnly},
         {"BandPassHi", single, kOmitOnly},
         {"BandPassLow", single, kOmitOnly},
         {"VoicePriority", single, kOmitOnly},
         {"VoicePriorityType", TypeInfoOf<KfOoVoiceParam::VoicePriorityType>(), kOmitOnly},
         {"VoiceLimitGroup", TypeInfoOf<KfOoVoiceLimitGroup*>(), kOmitOnly},
         {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kOmitOnly},
         {"RandomWeight", single, kOmitOnly},
         {"SwitchRange", single, kOmitOnly},
         {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
         {"AutoRepeatInterval", single, kOmitOnly},
         {"AutoRepeatNum", Qivx::TypeInfoOfInt(), kOmitOnly},
         {"PlaybackTimingRnd", single, kOmitOnly},
         {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly},
         {"FixedAngleZeroWithinMinDistance", boolean, kOmitOnly},
         {"CanEditColor", boolean, kGetterOnly},
         // Combo and random playback.
         {"ComboInterval", single, kSavedOmit, "0 .. 100000"},
         {"ComboLoopBack", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 65535"},
         {"StartMarkerSelector", TypeInfoOf<KfOoSelector*>(), kSavedOmit},
         {"ExpandBeatSyncSubTrack", boolean, kSavedOmit},
         {"Random3dShape", TypeInfoOf<Cue::Random3dShape>(), kSavedOmit},
         {"Random3dRectangleLeftRight", single, kSavedOmit, kDistance},
         {"Random3dRectangleFrontBack", single, kSavedOmit, kDistance},
         {"Random3dCuboidLeftRight", single, kSavedOmit, kDistance},
         {"Random3dCuboidFrontBack", single, kSavedOmit, kDistance},
         {"Random3dCuboidTopBottom", single, kSavedOmit, kDistance},
         {"Random3dCircleRadius", single, kSavedOmit, kDistance},
         {"Random3dCylinderRadius", single, kSavedOmit, kDistance},
         {"Random3dCylinderTopBottom", single, kSavedOmit, kDistance},
         {"Random3dSphereRadius", single, kSavedOmit, kDistance},
         {"Random3dFollowPosition", boolean, kSavedOmit},
         // Its own editor stops two short of its value type's maximum.
         {"RandomNoRepeatingCount", Qivx::TypeInfoOfUShort(), kSavedOmit, "1 .. 65533"},
         // Added by the MIDI cue registration; written whenever it is set.
         {"LinkMIDI", TypeInfoOf<KfOoMIDI*>(), QivTest::kSaved}});
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Cue::Random3dShape>()),
              (std::vector<std::string>{"0 None \"None\"", "1 Rectangle \"Rectangle\"", "2 Cuboid \"Cuboid\"",
                                        "3 Circle \"Circle\"", "4 Cylinder \"Cylinder\"", "5 Sphere \"Sphere\"",
                                        "6 Free \"Free\"", "7 List \"List\""}));
}

TEST_F(MetaKfOoCueTest, ClassAttributesOfferTracksActionsAndLinksInOrder)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute;
    EXPECT_EQ(QivTest::CreateEntries(TypeInfoOf<Cue>()),
              (std::vector<std::string>{"KfOoCueSynthTrack", "KfOoCueSynthActionTrack", "KfOoCueSynthPlayerActionTrack",
                                        "KfOoCueSynthSelectorActionTrack", "KfOoCueSynthMixerActionTrack",
                                        "KfOoCueSynthVibrelActionTrack", "KfOoBeatSyncTrack", "KfOoTaven", "KfOoBlock",
                                        "KfOoEventBase", "KfOoParamPallet", "KfOoParameterAction",
                                        "KfOoStopAction"}));
    std::vector<int> groups;
    std::string haptics;
    for (const Qivx::Attribute* attribute : CueClass().GetRecord().attributes) {
        if (const auto* create = dynamic_cast<const KfCreateAttribute*>(attribute)) {
            groups.push_back(create->GroupNumber);
            haptics += create->ObjectName;
        }
    }
    EXPECT_EQ(groups, (std::vector<int>{10, 10, 10, 10, 10, 10, 1, 10, 1, 26, 1, 1, 1}));
    // Only the haptics track needs a module.
    EXPECT_EQ(haptics, "QivVibrel");

    std::vector<std::string> others;
    for (const std::string& text : QivTest::DescribeClassAttributes(TypeInfoOf<Cue>())) {
        if (text.rfind("Create ", 0) != 0)
            others.push_back(text);
    }
    EXPECT_EQ(others, (std::vector<std::string>{
                          "LocalizeText \"Cue\"",
                          "ObjectDisplay 105 100 \"Cue\" \"\"",
                          "DragDrop 13",
                          "ListDisplay KfOoCueSynthCue",
                          "LinkedField 2 KfOoCueSynthActionTrack false [TargetObject] 3 0",
                          "LinkedField 64 KfOoCueSynthLink false [LinkCueSynth] 2 0",
                          "LinkedField 64 KfOoParameterAction false [ParameterActionTarget] 3 0",
                          "LinkedField 64 KfOoStopAction false [StopActionTarget] 3 0",
                          "CategoryDisplay 26", "CategoryDisplay 19", "CategoryDisplay 20", "CategoryDisplay 8",
                          "CategoryDisplay 25", "CategoryDisplay 29", "CategoryDisplay 6", "CategoryDisplay 7",
                          "CategoryDisplay 11", "CategoryDisplay 12", "CategoryDisplay 14", "CategoryDisplay 13",
                          "CategoryDisplay 15", "CategoryDisplay 21", "CategoryDisplay 29", "CategoryDisplay 26",
                      }));
    EXPECT_EQ(QivTest::ShortClassNames(CueClass().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoCueSynth", "KfOoVoiceParam", "KfOoCategoryHolder", "KfOoBase",
                                        "IKfOoBusMapReferenceObject", "IKfOoTom", "IKfOoColor", "IKfOoOmitable",
                                        "IKfOoLinkObjectState", "IKfOoTimebaseParam"}));
}

// The same values set on a cue synth and on a cue: each writes what its own
// record saves, whatever the other class does with the key.
TEST_F(MetaKfOoCueTest, ACueSavesItsLimitsAndKeepsItsInheritedTimingOut)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Sheet"));
    auto* synth = AddNode<KfOoCueSynth>(root.get(), "Layer");
    auto* cue = AddNode<Cue>(root.get(), "Wind");
    for (KfOoCueSynth* object : std::vector<KfOoCueSynth*>{synth, cue}) {
        object->SetPlaybackLimitEnableFlag(true);
        object->SetPlaybackLimits(4);
        object->SetCuePriority(9);
        object->SetSilentMode(KfOoCueSynth::VoiceBehaviorMode::VoiceStop);
        object->SetDelayTimeMS(250);
        object->SetTrackType(KfOoCueSynth::TrackType::Transition);
        object->SetScopeType(ScopeType::SoundObject);
        object->SetLanguageName("English");
    }
    const std::string synthElement = QivTest::WrittenElement(synth);
    const std::string cueElement = QivTest::WrittenElement(cue);
    for (const char* key : {"PlaybackLimitEnableFlag", "PlaybackLimits", "CuePriority", "SilentMode"}) {
        EXPECT_TRUE(QivTest::WritesAttribute(cueElement, key)) << key;
        EXPECT_FALSE(QivTest::WritesAttribute(synthElement, key)) << key;
    }
    for (const char* key : {"DelayTimeMS", "TrackType", "ScopeType"}) {
        EXPECT_FALSE(QivTest::WritesAttribute(cueElement, key)) << key;
        EXPECT_TRUE(QivTest::WritesAttribute(synthElement, key)) << key;
    }
    EXPECT_FALSE(QivTest::WritesAttribute(cueElement, "LanguageName"));
    EXPECT_TRUE(QivTest::XmlRoundTrip(root.get()));
}

TEST_F(MetaKfOoCueTest, DefaultPanTypeIsNotOfferedButStillStored)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues;
    const Qivx::EnumTypeInfo& panTypes = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoVoiceParam::PanType>());
    EXPECT_EQ(GetShownEnumValues(panTypes, CueClass(), "PanType"), (std::vector<int>{1, 2, 3}));

    OwnedTree cue(AddNode<Cue>(nullptr, "Wind"));
    static_cast<Cue*>(cue.get())->SetPanType(KfOoVoiceParam::PanType::Default);
    const std::string file = QivTest::WrittenFile(cue.get());
    EXPECT_NE(file.find(" PanType=\"Default\""), std::string::npos) << file;
    QivTest::ReadFile read(file);
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_EQ(static_cast<Cue*>(read.Top())->GetPanType(), KfOoVoiceParam::PanType::Default);
}

// Fields that a later registration brings join the one record; registering
// the class again changes nothing of it.
TEST_F(MetaKfOoCueTest, ASecondRegistrationOfTheCueChangesNothing)
{
    using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
    const Qivx::Reflection::Field* volume = &CueClass().GetField("Volume");
    const Qivx::Reflection::Field* link = &CueClass().GetField("LinkMIDI");
    const std::size_t fieldCount = CueClass().GetRecord().fields.size();
    {
        KfClassRegistration<Cue> again("QObject");
        again.Field("LinkMIDI", &Cue::GetLinkMidi, &Cue::SetLinkMidi, NotSaved);
        again.Field("Stray", &Cue::GetLinkMidi, &Cue::SetLinkMidi, Saved);
        again.Bases<KfOoCueSynth>();
        again.ClassAttributes(LocalizeText("MIDI Cue"));
        again.Register();
    }
    MetaKfOoCueSynthCue_Register();
    EXPECT_EQ(CueClass().GetRecord().fields.size(), fieldCount);
    EXPECT_FALSE(CueClass().HasField("Stray"));
    EXPECT_EQ(&CueClass().GetField("LinkMIDI"), link);
    EXPECT_EQ(&CueClass().GetField("Volume"), volume);
    EXPECT_EQ(CueClass().GetRecord().baseTypes.size(), 10u);
    EXPECT_EQ(CueClass().GetRecord().attributes.size(), 37u);
}

std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute;
    const auto* display = GetFieldDisplayAttribute(Qivx::GetClassTypeInfo(type), key);
    return display ? display->DisplayName.toStdString() : "(none)";
}

template <class A>
std::string ClassText(const Qivx::TypeInfo& type)
{
    const auto* text = static_cast<const A*>(Qivx::GetClassTypeInfo(type).GetAttribute(TypeInfoOf<A>(), false));
    return text ? text->Text() : "(none)";
}

std::string MenuText(const Qivx::TypeInfo& type, const Qivx::TypeInfo& created)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute;
    for (const Qivx::Attribute* attribute : Qivx::GetClassTypeInfo(type).GetRecord().attributes) {
        const auto* create = dynamic_cast<const KfCreateAttribute*>(attribute);
        if (create && create->CreateType == created)
            return create->Text();
    }
    return "(none)";
}

// 0 when every text arrived translated in its context, or untranslated where
// it must stay as written.
int CheckTexts()
{
    QivTest::ScopedTranslator translator([](const char* context, const char* sourceText) {
        return QString::fromUtf8(context).section("::", -1) + "|" + QString::fromUtf8(sourceText);
    });
    using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
    using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
    InitializeMeta();
    const std::vector<std::pair<std::string, std::string>> checks = {
        {ClassText<LocalizeTextAttribute>(TypeInfoOf<Cue>()), "MetaKfOoCueSynthCue|Cue"},
        {DisplayName(TypeInfoOf<Cue>(), "Volume"), "MetaKfOoCueSynthCue|Volume"},
        {DisplayName(TypeInfoOf<Cue>(), "DelayTimeMS"), ""},
        {MenuText(TypeInfoOf<Cue>(), TypeInfoOf<KfOoStopAction>()), "QObject|Create On Stop Action"},
        {DisplayName(TypeInfoOf<KfOoCueSynth>(), "CueID"), "MetaKfOoCueSynth|Cue ID"},
        {DisplayName(TypeInfoOf<KfOoCueSheet>(), "KeyCode"), "MetaKfOoCueSheet|Encryption Key"},
        {ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoCueSheetSubFolder>()), "CueSheet Folder"},
        {MenuText(TypeInfoOf<KfOoCueFolder>(), TypeInfoOf<KfOoCueFolderPrivate>()),
         "MetaKfOoCueFolder|Create Private CueFolder"},
    };
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].first != checks[i].second) {
            ShutdownMeta();
            return static_cast<int>(10 + i);
        }
    }
    ShutdownMeta();
    return 0;
}

// Run in a process of its own: texts are translated once, when the
// registrations run.
TEST(MetaKfOoCueTextsDeathTest, TextsArriveTranslatedInTheirRegistrationsContext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckTexts()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
