#include "registry/metadata/MetaKfOoActionTrack.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoCueSynthTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const KfClassKeysRows kActionTrackKeys{
    // The sequence type is written as the cue synth's own record says.
    {&TypeInfoOf<KfOoCueSynthActionTrackBase>, {"ObjectColor", "SynthType"}},
    // The target data are read from the target; without one they keep their
    // no-target values whatever is stored.
    {&TypeInfoOf<KfOoCueSynthActionTrack>,
     {"ObjectColor"},
     {"TargetObjectType", "TargetId", "TargetTrackIndex", "CueSeetNameOfTargetObject"}},
    {&TypeInfoOf<KfOoCueSynthVibrelActionTrack>, {"ObjectColor"}},
    {&TypeInfoOf<KfOoCueSynthPlayerActionTrack>, {"ObjectColor"}},
    {&TypeInfoOf<KfOoCueSynthSelectorActionTrack>, {"ObjectColor"}},
    {&TypeInfoOf<KfOoCueSynthMixerActionTrack>, {"ObjectColor"}},
};

class MetaKfOoActionTrackTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoActionTrackTest, BaseKeepsEveryInheritedValueUnsavedButTheColour)
{
    const Qivx::TypeInfo& f = Qivx::TypeInfoOfFloat();
    std::vector<KeyRow> rows{
        {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved},
        {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSaved},
        {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly},
        {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
        {"Volume", f, kOmitOnly},
        {"VolumeRnd", f, kOmitOnly},
        {"Pitch", f, kOmitOnly},
        {"PitchRnd", f, kOmitOnly},
        {"DelayTimeMS", Qivx::TypeInfoOfDouble(), kOmitOnly},
        {"PlaybackProbability", f, kOmitOnly},
        {"AutoRepeatInterval", f, kOmitOnly},
        {"AutoRepeatNum", Qivx::TypeInfoOfInt(), kOmitOnly},
        {"PlaybackTimingRnd", f, kOmitOnly},
        {"UserData", Qivx::TypeInfoOfStdString(), kOmitOnly},
        {"RegisterdEncodedFileSize", Qivx::TypeInfoOfUInt(), kGetterOnly},
        {"PlaybackRatio", Qivx::TypeInfoOfDouble(), kOmitOnly},
        {"MuteFlag", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
        {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kOmitOnly},
        {"LanguageName", Qivx::TypeInfoOfStdString(), kOmitOnly},
        {"PreDelayTime", f, kOmitOnly},
        {"PreDelayTimeRnd", f, kOmitOnly},
        {"PanAngle", f, kOmitOnly},
        {"PanAngleRnd", f, kOmitOnly},
        {"PanElevationAngle", f, kNotSaved},
        {"PanElevationAngleRnd", f, kNotSaved},
        {"PanDistance", f, kOmitOnly},
        {"PanDistanceRnd", f, kOmitOnly},
        {"PanVolume", f, kOmitOnly},
        {"CenterVolume", f, kOmitOnly},
        {"LFEVolume", f, kOmitOnly},
        {"Pos3dVolume", f, kOmitOnly},
        {"FixedAngleZeroWithinMinDistance", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"RandomWeight", f, kOmitOnly},
        {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kOmitOnly},
        {"SwitchRange", f, kOmitOnly},
        {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
        {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
        {"ComboInterval", f, kOmitOnly},
        {"ComboLoopBack", Qivx::TypeInfoOfInt(), kOmitOnly},
        {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
        {"IgnoreKestoExPlayer", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kOmitOnly},
        {"ScopeType", TypeInfoOf<ScopeType>(), kNotSaved},
    };
    const std::vector<KeyRow> inherited = UnlistedVoiceLimitAndFilterRows();
    rows.insert(rows.end(), inherited.begin(), inherited.end());
    for (int send = 0; send < 8; ++send) {
        rows.push_back({"BusSendExName" + std::to_string(send), Qivx::TypeInfoOfStdString(), kGetterOnly});
        rows.push_back({"BusSendEx" + std::to_string(send), f, kOmitOnly});
    }
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthActionTrackBase>(), rows);
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthActionTrackBase>()).GetRecord().baseTypes),
              SynthBaseNames(nullptr));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoCueSynthActionTrackBase>()),
              std::vector<std::string>{"CategoryDisplay 24"});
}

TEST_F(MetaKfOoActionTrackTest, ActionTrackRowsEnumAndCreateEntries)
{
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthActionTrack>(),
                  {{"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly},
                   {"TargetObject", TypeInfoOf<KfOoBase*>(), kSaved},
                   {"ScopeType", TypeInfoOf<ScopeType>(), kSavedOmit},
                   {"TargetObjectType", TypeInfoOf<TargetObjectType>(), kSavedOmit, "- read-only"},
                   {"TargetIdentificationCondition", TypeInfoOf<ConditionType>(), kSavedOmit},
                   {"TargetIdentificationText", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   {"TargetName", Qivx::TypeInfoOfStdString(), kNotSaved},
                   {"TargetId", Qivx::TypeInfoOfUInt(), kSavedOmit},
                   {"IncludingCueSheetName", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"CueSheetName", Qivx::TypeInfoOfStdString(), kGetterOnly, "- read-only"},
                   {"CueSeetNameOfTargetObject", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   {"CueIdOfTargetObject", Qivx::TypeInfoOfUInt(), kGetterOnly, "- read-only"},
                   {"TargetTrackIndex", Qivx::TypeInfoOfInt(), kSavedOmit},
                   {"TargetBeatSyncLabel", TypeInfoOf<KfOoBeatSyncLabel*>(), kSavedOmit}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<TargetObjectType>()),
              (std::vector<std::string>{"0 None", "1 Cue \"Cue\"", "2 Track \"Track\"", "3 Category \"Category\""}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoCueSynthActionTrack>()),
              (std::vector<std::string>{"KfOoActionStart", "KfOoActionStop", "KfOoActionPause", "KfOoActionResume",
                                        "KfOoActionMute", "KfOoActionPlaybackParam", "KfOoActionSetSelectorLabel",
                                        "KfOoNextDestinationBlock"}));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthActionTrack>()).GetRecord().baseTypes),
              SynthBaseNames("KfOoCueSynthActionTrackBase"));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthActionTrack>()),
              (std::vector<std::string>{
                  "DragDrop 16", "ListDisplay KfOoActionBase",
                  "LinkedField 32 KfOoTrackTransitionPattern false [SourceTrack DestinationTrack] 3 0",
                  "CategoryDisplay 24"}));
}

TEST_F(MetaKfOoActionTrackTest, DerivedActionTracksRegisterTheirKindAndTarget)
{
    struct Case {
        const Qivx::TypeInfo& type;
        std::vector<KeyRow> rows;
        std::vector<std::string> creates;
        // The category of the class's own record of the sequence type.
        std::string synthTypeCategory;
        std::vector<std::string> attributes;
    };
    const KeyRow synthType{"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly};
    const std::vector<Case> cases{
        {TypeInfoOf<KfOoCueSynthVibrelActionTrack>(),
         {synthType},
         {"KfOoActionVibrelEffect", "KfOoActionHapticTsEffect", "KfOoActionVibrelStop"},
         "(none)",
         {"DragDrop 20", "ListDisplay KfOoActionBase"}},
        {TypeInfoOf<KfOoCueSynthPlayerActionTrack>(),
         {synthType},
         {"KfOoActionPlayerFader"},
         "(none)",
         {"DragDrop 18", "ListDisplay KfOoActionBase"}},
        {TypeInfoOf<KfOoCueSynthSelectorActionTrack>(),
         {synthType, {"TargetObject", TypeInfoOf<KfOoSelector*>(), kSaved}},
         {"KfOoActionSetGlobalLabel"},
         "Action",
         {"DragDrop 77", "ListDisplay KfOoActionBase", "CategoryDisplay 24"}},
        {TypeInfoOf<KfOoCueSynthMixerActionTrack>(),
         {synthType, {"TargetObject", TypeInfoOf<KfOoDspSetting*>(), kSaved}},
         {"KfOoActionApplyMixerSnapshot"},
         "Action",
         {"DragDrop 79", "ListDisplay KfOoActionBase", "CategoryDisplay 24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ClassOf(c.type).GetName());
        ExpectOwnKeys(c.type, c.rows);
        EXPECT_EQ(CreateEntries(c.type), c.creates);
        EXPECT_EQ(ShortClassNames(ClassOf(c.type).GetRecord().baseTypes),
                  SynthBaseNames("KfOoCueSynthActionTrackBase"));
        EXPECT_EQ(OwnCategoryOf(c.type, "SynthType"), c.synthTypeCategory);
        EXPECT_EQ(BehaviourAttributes(c.type), c.attributes);
        EXPECT_EQ(DisplayName(c.type, "SynthType"), "Sequence Type");
        // Keys the class does not register are the action-track base's.
        EXPECT_EQ(DisplayName(c.type, "BusMap"), "BusMap");
        EXPECT_EQ(CategoryOf(c.type, "CueID"), "ID");
        EXPECT_FALSE(ClassOf(c.type).GetField("Volume").IsSerialized());
    }
}

TEST_F(MetaKfOoActionTrackTest, BaseWritesItsColourAlwaysAndNoneOfItsOtherValues)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* track = AddNode<KfOoCueSynthActionTrackBase>(root.get(), "Actions");
    // Keys the class does not register are written as the bases' records say.
    EXPECT_EQ(WrittenKeyList(track, true), "ObjectColor");

    const Qivx::ClassTypeInfo& base = ClassOf(TypeInfoOf<KfOoCueSynthActionTrackBase>());
    track->SetBusMap(AddNode<KfOoBusMap>(root.get(), "Map"));
    track->SetVolume(0.25f);
    track->SetUserData("kept");
    track->SetPanElevationAngle(30.0f);
    base.GetField("Pitch").SetValue(static_cast<Selka2Object*>(track), 120.0f);
    // Set by key, held by the object, never written.
    EXPECT_EQ(track->GetPitch(), 120.0f);
    EXPECT_EQ(base.GetField("PanElevationAngle").GetValue<float>(track), 30.0f);
    EXPECT_EQ(WrittenKeyList(track, true), "ObjectColor");
}

TEST_F(MetaKfOoActionTrackTest, TargetsAreWrittenAsPathsAndReadBackAsTheSameObject)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* sheet = AddNode<KfOoCueSheet>(root.get(), "Sheet");
    auto* cue = AddNode<KfOoCueSynthCue>(sheet, "Cue");
    auto* track = AddNode<KfOoCueSynthTrack>(cue, "Track");
    auto* action = AddNode<KfOoCueSynthActionTrack>(cue, "Actions");
    auto* selectorTrack = AddNode<KfOoCueSynthSelectorActionTrack>(cue, "Selectors");
    auto* mixerTrack = AddNode<KfOoCueSynthMixerActionTrack>(cue, "Mixers");
    auto* selector = AddNode<KfOoSelector>(root.get(), "Selector");
    auto* setting = AddNode<KfOoDspSetting>(root.get(), "Setting");

    for (Selka2Object* object : std::vector<Selka2Object*>{action, selectorTrack, mixerTrack})
        EXPECT_FALSE(WritesAttribute(WrittenElement(object), "TargetObject")) << object->GetName();

    action->SetTargetObject(track);
    selectorTrack->SetTargetObject(selector);
    mixerTrack->SetTargetObject(setting);
    const std::string file = WrittenFile(root.get());
    ReadFile read(file);
    ASSERT_NE(read.Top(), nullptr) << read.Reports();
    EXPECT_EQ(read.Reports(), "");
    for (Selka2Object* target : std::vector<Selka2Object*>{track, selector, setting})
        EXPECT_NE(file.find("TargetObject=\"" + target->GetPath() + "\""), std::string::npos) << target->GetName();

    // Each placeholder read back names the object that was written, and that
    // path finds its copy in the tree read.
    const std::vector<std::pair<const char*, Selka2Object*>> references{
        {"Sheet/Cue/Actions", track}, {"Sheet/Cue/Selectors", selector}, {"Sheet/Cue/Mixers", setting}};
    for (const auto& [holder, original] : references) {
        SCOPED_TRACE(holder);
        Selka2Object* object = Qivx::Selka::FindObjectByPath(read.Top(), holder);
        ASSERT_NE(object, nullptr);
        const Selka2Object* placeholder =
            Qivx::Selka::GetReferencedObject(object, ClassOf(object->GetTypeInfo()).GetField("TargetObject"));
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->GetName(), original->GetPath());
        Selka2Object* copy = Qivx::Selka::FindObjectByPath(read.Top(), placeholder->GetName());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetTypeInfo(), original->GetTypeInfo());
        const std::string path = copy->GetPath();
        EXPECT_EQ(path.substr(path.size() - original->GetPath().size()), original->GetPath());
    }
}

TEST_F(MetaKfOoActionTrackTest, TargetDataFollowTheTarget)
{
    OwnedTree cue(AddNode<KfOoCueSynthCue>(nullptr, "Cue"));
    auto* track = AddNode<KfOoCueSynthTrack>(cue.get(), "Track");
    auto* action = AddNode<KfOoCueSynthActionTrack>(cue.get(), "Actions");
    const Qivx::ClassTypeInfo& info = ClassOf(TypeInfoOf<KfOoCueSynthActionTrack>());
    EXPECT_EQ(info.GetField("CueIdOfTargetObject").GetValue<unsigned int>(action), 2147483647u);
    EXPECT_EQ(info.GetField("TargetId").GetValue<unsigned int>(action), 2147483647u);
    EXPECT_EQ(info.GetField("TargetTrackIndex").GetValue<int>(action), -1);

    action->SetTargetObjectType(TargetObjectType::Category);
    action->SetTargetObject(track);
    EXPECT_EQ(info.GetField("TargetObjectType").GetValue<TargetObjectType>(action), TargetObjectType::Track);
    EXPECT_EQ(info.GetField("TargetTrackIndex").GetValue<int>(action), 0);
    EXPECT_EQ(info.GetField("TargetName").GetValue<std::string>(action), "Track");
}
