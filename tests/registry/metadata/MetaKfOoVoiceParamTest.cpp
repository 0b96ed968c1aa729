#include "registry/metadata/MetaKfOoVoiceParam.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kVoiceKeys{
    {&TypeInfoOf<KfOoVoiceParam>, {}},
    // The limit is written even at its default.
    {&TypeInfoOf<KfOoVoiceLimitGroup>, {"VoiceLimitNum"}},
    {&TypeInfoOf<KfOoVoiceLimitGroupFolder>, {}},
};

const Qivx::TypeInfo& kFloat = TypeInfoOf<float>();
const Qivx::TypeInfo& kBool = TypeInfoOf<bool>();
const char* const kUnit = "0.00 .. 1.00";
const char* const k60Seconds = "0 .. 60000";

class MetaKfOoVoiceParamTest : public KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Voice() { return Qivx::GetClassTypeInfo(TypeInfoOf<KfOoVoiceParam>()); }
};

} // namespace

TEST_F(MetaKfOoVoiceParamTest, KeysTypesFlagsAndRanges)
{
    std::vector<KeyRow> rows = {
        {"MuteFlag", kBool, kSavedOmit},
        {"VolumeEnableFlag", kBool, kOmitOnly},
        {"Volume", kFloat, kSavedOmit, "0.00000 .. 5.00000"},
        {"VolumeRnd", kFloat, kSavedOmit, kUnit},
        {"TrackMonoFlag", kBool, kOmitOnly},
        {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kSavedOmit, k60Seconds},
        {"RandomWeight", kFloat, kSavedOmit, "0 .. 200"},
        {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kSavedOmit},
        {"SwitchRange", kFloat, kSavedOmit, "0.000 .. 1.000"},
        {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSavedOmit},
        {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSaved},
        {"SelectorLabelPath", TypeInfoOf<std::string>(), kGetterOnly},
        {"PlaybackProbability", kFloat, kSavedOmit, "0 .. 100"},
        {"PlaybackTimingRnd", kFloat, kSavedOmit, "0 .. 100000"},
        {"AutoRepeatInterval", kFloat, kSavedOmit, "0 .. 100000"},
        {"AutoRepeatNum", TypeInfoOf<int>(), kSavedOmit, "-1 .. 32767"},
        {"PreDelayTime", kFloat, kSavedOmit, k60Seconds},
        {"PreDelayTimeRnd", kFloat, kSavedOmit, k60Seconds},
        {"PanType", TypeInfoOf<KfOoVoiceParam::PanType>(), kOmitOnly},
        {"PanEnableFlag", kBool, kSavedOmit},
        {"PanAngle", kFloat, kSavedOmit, "-180.00 .. 180.00"},
        {"PanAngleRnd", kFloat, kSavedOmit, "0.00 .. 360.00"},
        {"PanElevationAngle", kFloat, kSavedOmit, "-90.00 .. 90.00"},
        {"PanElevationAngleRnd", kFloat, kSavedOmit, "0.00 .. 180.00"},
        {"PanDistance", kFloat, kSavedOmit, kUnit},
        {"PanDistanceRnd", kFloat, kSavedOmit, kUnit},
        {"PanVolume", kFloat, kSavedOmit, kUnit},
        {"CenterVolume", kFloat, kSavedOmit, kUnit},
        {"LFEVolume", kFloat, kSavedOmit, kUnit},
        {"Pos3dVolume", kFloat, kSavedOmit, kUnit},
        {"FixedAngleZeroWithinMinDistance", kBool, kSavedOmit},
        {"PitchEnableFlag", kBool, kSavedOmit},
        {"Pitch", kFloat, kSavedOmit, "-1200 .. 1200"},
        {"PitchRnd", kFloat, kSavedOmit, "0 .. 1200"},
        {"VoicePriorityEnableFlag", kBool, kSavedOmit},
        {"VoicePriority", kFloat, kSavedOmit, "0 .. 255"},
        {"VoicePriorityType", TypeInfoOf<KfOoVoiceParam::VoicePriorityType>(), kSavedOmit},
        {"VoiceLimitGroup", TypeInfoOf<KfOoVoiceLimitGroup*>(), kSaved},
        {"BusSendEnableFlag", kBool, kSavedOmit},
        {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit},
        {"EnableTrackFilterSetting", kBool, kSavedOmit},
        {"BiquadEnableFlag", kBool, kGetterOnly},
        {"BiquadType", TypeInfoOf<KfOoVoiceParam::BiquadType>(), kSavedOmit},
        {"BiquadFreq", kFloat, kGetterOnly},
        {"BandPassEnableFlag", kBool, kGetterOnly},
        {"EgEnableFlag", kBool, kGetterOnly},
    };
    for (const char* key : {"Pos3dInsideAngle", "Pos3dOutsideAngle", "Pos3dDistanceMin", "Pos3dDistanceMax",
                            "Pos3dDopplerCoefficient"})
        rows.push_back({key, kFloat, kOmitOnly});
    for (const char* key : {"Pos3dTavenControl", "Pos3dTavenControlAngle", "Pos3dSoundSourceBasedAngleTavenControl"})
        rows.push_back({key, TypeInfoOf<KfOoTavenControl*>(), kOmitOnly});
    for (int slot = 0; slot < KfOoVoiceParam::kBusSendCount; ++slot) {
        const std::string number = std::to_string(slot);
        rows.push_back({"BusSendExUseFlag" + number, kBool, kSavedOmit});
        // Only the first name's value type shows it read-only.
        rows.push_back({"BusSendExName" + number, TypeInfoOf<std::string>(), kGetterOnly,
                        slot == 0 ? "- read-only" : "-"});
        rows.push_back({"BusSendEx" + number, kFloat, kSavedOmit, kUnit});
    }
    for (const char* key : {"BiquadCof", "BiquadCofRnd", "BiquadQ", "BiquadQRnd", "BiquadGain", "BandPassHi",
                            "BandPassLow"})
        rows.push_back({key, kFloat, kSavedOmit});
    // The envelope can be set by key but is never saved with the voice.
    for (const char* key : {"EgAttackTimeMs", "EgHoldTimeMs", "EgDecayTimeMs", "EgSustainLevel", "EgReleaseTimeMs",
                            "EgAttackCurveStrength", "EgDecayCurveStrength", "EgReleaseCurveStrength"})
        rows.push_back({key, kFloat, kOmitOnly});
    for (const char* key : {"EgAttackCurveType", "EgDecayCurveType", "EgReleaseCurveType"})
        rows.push_back({key, TypeInfoOf<CurveType>(), kOmitOnly});
    ASSERT_EQ(rows.size(), 96u);
    ExpectOwnKeys(TypeInfoOf<KfOoVoiceParam>(), rows);

    EXPECT_EQ(ShortClassNames(Voice().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "KfOoCategoryHolder", "IKfOoBusMapReferenceObject"}));
    EXPECT_TRUE(Voice().GetRecord().attributes.empty());
}

TEST_F(MetaKfOoVoiceParamTest, EnumerationsAreFoundByTheirNamesNotTheirTexts)
{
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoVoiceParam::BiquadType>()),
              (std::vector<std::string>{"0 Off \"Off\"", "1 LowPass \"Low Pass\"", "2 HiPass \"Hi Pass\"",
                                        "3 Notch \"Notch\"", "4 LowShelf \"Low Shelf\"", "5 HiSelf \"Hi Shelf\"",
                                        "6 PeaqingEQ \"Peaking\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoVoiceParam::PanType>()),
              (std::vector<std::string>{"0 Default \"Default\"", "1 Pan3D \"Pan\"", "2 Position3d \"3D Positioning\"",
                                        "3 Auto \"Auto(Pan/3D Positioning)\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoVoiceParam::VoicePriorityType>()),
              (std::vector<std::string>{"0 LastPriority \"Last Voice Priority\"",
                                        "1 FirstPriority \"First Voice Priority\""}));
    int value = -1;
    EXPECT_FALSE(Qivx::EnumTypeInfo::TryGetValue(TypeInfoOf<KfOoVoiceParam::BiquadType>(), "Peaking", value));
    EXPECT_EQ(Qivx::EnumTypeInfo::GetValue(TypeInfoOf<KfOoVoiceParam::BiquadType>(), "PeaqingEQ"), 6);
}

TEST_F(MetaKfOoVoiceParamTest, OnlySavedVoiceFieldsReachTheFile)
{
    OwnedTree tree(AddNode<KfOoVoiceParam>(nullptr, "Voice"));
    auto* voice = static_cast<KfOoVoiceParam*>(tree.get());
    EXPECT_EQ(WrittenElement(voice), R"(<Selka SelkaName="Voice" SelkaType="Qivx.QivKestoForge.KfCore.KfOoVoiceParam"/)");

    voice->SetVolumeEnableFlag(false);
    voice->SetTrackMonoFlag(true);
    voice->SetPanType(KfOoVoiceParam::PanType::Auto);
    voice->SetPos3dDistanceMax(12.0f);
    voice->SetEgAttackTimeMs(40.0f);
    voice->SetEgReleaseCurveType(CurveType::SlowStartRapidEnd);
    voice->SetSelectorLabelPath("Labels/Rain");
    voice->SetBiquadType(KfOoVoiceParam::BiquadType::HiSelf);
    voice->SetVoicePriorityType(KfOoVoiceParam::VoicePriorityType::FirstPriority);
    const std::string element = WrittenElement(voice);
    EXPECT_NE(element.find(R"(BiquadType="HiSelf")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(VoicePriorityType="FirstPriority")"), std::string::npos) << element;
    for (const char* key : {"VolumeEnableFlag", "TrackMonoFlag", "PanType", "Pos3dDistanceMax", "EgAttackTimeMs",
                            "EgReleaseCurveType", "SelectorLabelPath", "BiquadFreq", "BusSendExName0"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key;

    // The two references without a skip at default are written once set.
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* group = AddNode<KfOoVoiceLimitGroup>(root.get(), "Footsteps");
    auto* inside = AddNode<KfOoVoiceParam>(root.get(), "Voice");
    inside->SetVoiceLimitGroup(group);
    EXPECT_NE(WrittenElement(inside).find(R"(VoiceLimitGroup="/Root/Footsteps")"), std::string::npos)
        << WrittenElement(inside);
}

TEST_F(MetaKfOoVoiceParamTest, FilterFrequencyFollowsTheCoefficientAndCannotBeSet)
{
    OwnedTree tree(AddNode<KfOoVoiceParam>(nullptr, "Voice"));
    auto* voice = static_cast<KfOoVoiceParam*>(tree.get());
    const auto& frequency = Voice().GetField("BiquadFreq");
    struct Case {
        float cof;
        float hertz;
    };
    for (const Case& c : {Case{0.0f, 24.0f}, Case{1.0f, 24000.0f}, Case{0.5f, 758.95f}}) {
        voice->SetBiquadCof(c.cof);
        EXPECT_NEAR(frequency.GetValue<float>(voice), c.hertz, 0.01f) << c.cof;
    }
    EXPECT_FALSE(frequency.HasSetter());
    for (const char* key : {"BiquadEnableFlag", "BandPassEnableFlag", "EgEnableFlag", "SelectorLabelPath"})
        EXPECT_FALSE(Voice().GetField(key).HasSetter()) << key;
}

TEST_F(MetaKfOoVoiceParamTest, BusNamesComeFromTheBusMapInEffect)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* map = AddNode<KfOoBusMap>(root.get(), "Map");
    KfOoBusMap::SetBusNameByIndex(map, 1, "Reverb");
    auto* parent = AddNode<KfOoVoiceParam>(root.get(), "Parent");
    auto* child = AddNode<KfOoVoiceParam>(parent, "Child");
    const auto& name = Voice().GetField("BusSendExName1");
    EXPECT_EQ(name.GetValue<std::string>(child), "");
    parent->SetBusMap(map);
    EXPECT_EQ(name.GetValue<std::string>(child), "Reverb");
    EXPECT_FALSE(name.HasSetter());
    // The key reaches the interface's own reference.
    EXPECT_EQ(Voice().GetField("BusMap").GetValue<KfOoBusMap*>(parent), map);
}

// Tracks and sub-synths list the voice parameters among their bases: a voice
// key they do not register themselves shows the voice parameters' name,
// category and editor.
TEST_F(MetaKfOoVoiceParamTest, CueSynthClassesFallBackToTheVoiceRecord)
{
    using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoCueSynthTrack>(), TypeInfoOf<KfOoCueSynthSubSynth>()}) {
        SCOPED_TRACE(ShortClassNames({type}).front());
        const Qivx::ClassTypeInfo& synth = Qivx::GetClassTypeInfo(type);
        const KfFieldDisplayAttribute* display = GetFieldDisplayAttribute(synth, "Pitch");
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->DisplayName, "Pitch");
        const KfFieldEditorAttribute* editor = GetFieldEditorAttribute(synth, "Pitch");
        ASSERT_NE(editor, nullptr);
        const std::optional<KfEditRange> range = KfEditRange::ForField(synth.GetField("Pitch"), *editor);
        ASSERT_TRUE(range.has_value());
        EXPECT_TRUE(range->Contains(-1200.0));
        EXPECT_FALSE(range->Contains(1201.0));
        // The default selector label keeps its own editor.
        EXPECT_EQ(GetFieldEditorAttribute(synth, "DefaultSelectorLabel"),
                  GetFieldEditorAttribute(Voice(), "DefaultSelectorLabel"));
    }
    // An action track registers the key again with an empty display and no
    // editor of its own: none of the voice texts show there.
    const Qivx::ClassTypeInfo& actionTrack = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCueSynthActionTrack>());
    const KfFieldDisplayAttribute* display = GetFieldDisplayAttribute(actionTrack, "Pitch");
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->DisplayName.isEmpty());
}

TEST_F(MetaKfOoVoiceParamTest, VoiceLimitGroupsAlwaysWriteTheirLimit)
{
    ExpectOwnKeys(TypeInfoOf<KfOoVoiceLimitGroup>(), {{"VoiceLimitNum", TypeInfoOf<int>(), kSaved, "1 .. 255"}});
    ExpectOwnKeys(TypeInfoOf<KfOoVoiceLimitGroupFolder>(), {});
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoVoiceLimitGroupFolder>()),
              std::vector<std::string>{"KfOoVoiceLimitGroup"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoVoiceLimitGroup>())[4],
              "LinkedField 2 KfOoCueSynthWaveform false [VoiceLimitGroup] 3 0");
    OwnedTree group(AddNode<KfOoVoiceLimitGroup>(nullptr, "Footsteps"));
    EXPECT_NE(WrittenElement(group.get()).find(R"(VoiceLimitNum="1")"), std::string::npos);
}
