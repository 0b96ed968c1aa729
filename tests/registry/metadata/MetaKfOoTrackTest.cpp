#include "registry/metadata/MetaKfOoTrack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEditRange.h"
#include "registry/KfFieldEditorAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoCueSynthTestSupport.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const KfClassKeysRows kTrackKeys{
    {&TypeInfoOf<KfOoCueSynthTrack>, {"ObjectColor"}},
    // An instrument track stays omitted whatever is asked.
    {&TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>, {"ObjectColor"}, {"Omit"}},
    // The sequence type is written as the cue synth's own record says.
    {&TypeInfoOf<KfOoCueSynthSubSynth>, {"SynthType"}},
    {&TypeInfoOf<KfOoCueSynthSoundGenerator>, {}},
};

// What a track takes over from the cue synth and the voice parameters and
// neither saves nor names, in the order both track classes register it.
std::vector<KeyRow> TrackUnsavedRows()
{
    return {
        {"PlaybackRatio", Qivx::TypeInfoOfDouble(), kOmitOnly},
        {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
        {"DelayTimeMS", Qivx::TypeInfoOfDouble(), kOmitOnly},
        {"PreDelayTime", F(), kOmitOnly},
        {"PreDelayTimeRnd", F(), kOmitOnly},
        {"EnableTrackFilterSetting", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"VoicePriority", F(), kOmitOnly},
        {"VoicePriorityType", TypeInfoOf<KfOoVoiceParam::VoicePriorityType>(), kOmitOnly},
        {"VoiceLimitGroup", TypeInfoOf<KfOoVoiceLimitGroup*>(), kOmitOnly},
        {"FixedAngleZeroWithinMinDistance", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"AutoRepeatInterval", F(), kOmitOnly},
        {"AutoRepeatNum", Qivx::TypeInfoOfInt(), kOmitOnly},
        {"PlaybackTimingRnd", F(), kOmitOnly},
        {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kOmitOnly},
        {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
        {"ComboInterval", F(), kOmitOnly},
        {"ComboLoopBack", Qivx::TypeInfoOfInt(), kOmitOnly},
        {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
        {"IgnoreKestoExPlayer", Qivx::TypeInfoOfBool(), kOmitOnly},
        {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly},
        {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kOmitOnly},
    };
}

class MetaKfOoTrackTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoTrackTest, TrackRowsBasesAndCreateEntries)
{
    const Qivx::TypeInfo& u = Qivx::TypeInfoOfUInt();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthTrack>(),
                  Concatenated(
                      {
                          {"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly},
                          {"Volume", F(), kSavedOmit, "0.00000 .. 5.00000"},
                          {"PlaybackProbability", F(), kSavedOmit, "0 .. 100"},
                          {"CenterVolume", F(), kSavedOmit},
                          {"LFEVolume", F(), kSavedOmit},
                          {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved, "- read-only"},
                          {"BusSendExUseFlag0", Qivx::TypeInfoOfBool(), kSavedOmit},
                          {"SwitchRange", F(), kSavedOmit},
                          {"TrackTransitionBpm", Qivx::TypeInfoOfDouble(), kSavedOmit, "0.00 .. 1000.00"},
                          {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSaved},
                          {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly},
                          {"CueID", u, kNotSaved},
                          {"UserData", Qivx::TypeInfoOfStdString(), kSavedOmit},
                          {"OutputPort", TypeInfoOf<KfOoOutputPort*>(), kSavedOmit},
                          {"TrackMonoFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                          {"LanguageName", Qivx::TypeInfoOfStdString(), kSavedOmit},
                      },
                      Concatenated(TrackUnsavedRows(), FilterRows())));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthTrack>()).GetRecord().baseTypes), SynthBaseNames(nullptr));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoCueSynthTrack>()),
              (std::vector<std::string>{"KfOoCueSynthSubSynth", "KfOoCueSynthExternalSynthLink", "KfOoCueSynthWaveform",
                                        "KfOoTaven"}));
}

TEST_F(MetaKfOoTrackTest, InstrumentTrackRowsEnumAndCreateEntries)
{
    const Qivx::TypeInfo& s = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& values = TypeInfoOf<FloatFieldValues>();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>(),
                  Concatenated({
                      {"EffectName", s, kSavedOmit},
                      {"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly},
                      {"VendorName", s, kSavedOmit},
                      {"ConfigParameters", values, kSavedOmit},
                      {"Parameters", values, kSavedOmit},
                      {"PresetName", s, kSavedOmit},
                      {"ProgramIndex", Qivx::TypeInfoOfInt(), kSavedOmit},
                      {"PluginFileHash", s, kSavedOmit},
                      {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
                      {"UserData", s, kSavedOmit},
                      {"PlaybackLimitEnableFlag", Qivx::TypeInfoOfBool(), kOmitOnly},
                      {"PlaybackLimits", Qivx::TypeInfoOfUInt(), kOmitOnly},
                      {"CuePriorityType", TypeInfoOf<KfOoCueSynth::PriorityType>(), kOmitOnly},
                      {"CuePriority", Qivx::TypeInfoOfUInt(), kOmitOnly},
                      {"CategoryPriorityType", TypeInfoOf<KfOoCueSynth::PriorityType>(), kOmitOnly},
                      {"SilentMode", TypeInfoOf<KfOoCueSynth::VoiceBehaviorMode>(), kOmitOnly},
                      {"SwitchRange", F(), kSavedOmit},
                      {"TrackTransitionBpm", Qivx::TypeInfoOfDouble(), kSavedOmit},
                      {"TrackMonoFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                      {"RandomWeight", F(), kSavedOmit},
                      {"PlaybackProbability", F(), kSavedOmit},
                      {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSaved},
                      {"LanguageName", s, kSavedOmit},
                      {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kSavedOmit},
                      {"Pos3dVolume", F(), kSavedOmit},
                      {"Pos3dInsideAngle", F(), kOmitOnly},
                      {"Pos3dOutsideAngle", F(), kOmitOnly},
                      {"Pos3dDistanceMin", F(), kOmitOnly},
                      {"Pos3dDistanceMax", F(), kOmitOnly},
                      {"Pos3dDopplerCoefficient", F(), kOmitOnly},
                      {"Pos3dTavenControl", TypeInfoOf<KfOoTavenControl*>(), kOmitOnly},
                      {"Pos3dTavenControlAngle", TypeInfoOf<KfOoTavenControl*>(), kOmitOnly},
                      {"Pos3dSoundSourceBasedAngleTavenControl", TypeInfoOf<KfOoTavenControl*>(), kOmitOnly},
                  }, TrackUnsavedRows()));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoCueSynthInstrumentPluginTrack::InstrumentPluginType>()),
              (std::vector<std::string>{"0 Unknown", "3 VST3"}));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>()).GetRecord().baseTypes),
              SynthBaseNames("KfOoCueSynthTrack"));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>()),
              (std::vector<std::string>{"KfOoInstrumentNoteEvent", "KfOoTaven"}));
}

TEST_F(MetaKfOoTrackTest, SubSequenceRowsBasesAndCreateEntries)
{
    const Qivx::TypeInfo& b = Qivx::TypeInfoOfBool();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthSubSynth>(),
                  Concatenated({
                      {"OoUniqId", TypeInfoOf<qiv_uuid>(), kNotSaved},
                      {"PreviewCueName", Qivx::TypeInfoOfStdString(), kGetterOnly},
                      {"Volume", F(), kSavedOmit, "0.00000 .. 5.00000"},
                      {"PlaybackProbability", F(), kSavedOmit, "0 .. 100"},
                      {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved, "- read-only"},
                      {"BusSendExUseFlag0", b, kSavedOmit},
                      {"Timebase", TypeInfoOf<TimeBaseType>(), kSavedOmit},
                      {"Bpm", Qivx::TypeInfoOfDouble(), kSavedOmit},
                      {"BeatNumerator", Qivx::TypeInfoOfInt(), kSavedOmit},
                      {"BeatDenominator", Qivx::TypeInfoOfInt(), kSavedOmit},
                      {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
                      {"UserData", Qivx::TypeInfoOfStdString(), kOmitOnly},
                      {"PlaybackRatio", Qivx::TypeInfoOfDouble(), kOmitOnly},
                      {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
                      {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kOmitOnly},
                      {"LanguageName", Qivx::TypeInfoOfStdString(), kOmitOnly},
                      {"FixedAngleZeroWithinMinDistance", b, kOmitOnly},
                      {"RandomWeight", F(), kOmitOnly},
                      {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
                      {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
                      {"IgnoreKestoExPlayer", b, kOmitOnly},
                      {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly},
                      {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kOmitOnly},
                      {"ComboInterval", F(), kSavedOmit, "0 .. 100000"},
                      {"ComboLoopBack", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 65535"},
                      {"RandomNoRepeatingCount", TypeInfoOf<unsigned short>(), kSavedOmit, "1 .. 65533"},
                  }, UnlistedVoiceLimitAndFilterRows()));
    std::vector<std::string> bases = SynthBaseNames(nullptr);
    bases.push_back("IKfOoTimebaseParam");
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthSubSynth>()).GetRecord().baseTypes), bases);
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoCueSynthSubSynth>()),
              (std::vector<std::string>{"KfOoCueSynthTrack", "KfOoCueSynthActionTrack",
                                        "KfOoCueSynthPlayerActionTrack", "KfOoCueSynthSelectorActionTrack",
                                        "KfOoCueSynthMixerActionTrack", "KfOoCueSynthVibrelActionTrack",
                                        "KfOoEventBase", "KfOoTaven"}));
}

TEST_F(MetaKfOoTrackTest, SoundGeneratorRowsAndDurationKinds)
{
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthSoundGenerator>(),
                  Concatenated({
                      {"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly, "- read-only"},
                      {"LinkMaterial", TypeInfoOf<KfOoMaterialSoundGenerator*>(), kSaved},
                      {"DurationType", TypeInfoOf<KfOoCueSynthSoundGenerator::DrationType>(), kSavedOmit},
                      {"Duration", Qivx::TypeInfoOfDouble(), kSavedOmit, "0 .. 3600000"},
                      {"Volume", F(), kSavedOmit, "0.00000 .. 5.00000"},
                      {"PlaybackProbability", F(), kSavedOmit, "0 .. 100"},
                      {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSaved, "- read-only"},
                      {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
                  }, Concatenated(RegionUnnamedRows(), EnvelopeRows())));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoCueSynthSoundGenerator::DrationType>()),
              (std::vector<std::string>{"0 Infinity \"Infinity\"", "1 DesignatedDuration \"Designated duration\""}));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthSoundGenerator>()).GetRecord().baseTypes),
              SynthBaseNames(nullptr));
    EXPECT_TRUE(CreateEntries(TypeInfoOf<KfOoCueSynthSoundGenerator>()).empty());
}

TEST_F(MetaKfOoTrackTest, TrackNeverWritesItsBusMapAndWritesReferencesItSavesAsPaths)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* map = AddNode<KfOoBusMap>(root.get(), "Map");
    auto* port = AddNode<KfOoOutputPort>(root.get(), "Port");
    auto* label = AddNode<KfOoSelectorLabel>(root.get(), "Label");
    auto* track = AddNode<KfOoCueSynthTrack>(root.get(), "Track");
    auto* instrument = AddNode<KfOoCueSynthInstrumentPluginTrack>(root.get(), "Instrument");
    auto* generator = AddNode<KfOoCueSynthSoundGenerator>(root.get(), "Generator");
    auto* material = AddNode<KfOoMaterialSoundGenerator>(root.get(), "Tone");
    EXPECT_EQ(WrittenKeyList(track), "ObjectColor");
    EXPECT_EQ(WrittenKeyList(instrument), "ObjectColor");
    EXPECT_EQ(WrittenKeyList(generator), "");

    track->SetBusMap(map);
    track->SetOutputPort(port);
    instrument->SetBusMap(map);
    instrument->SetSelectorLabel(label);
    generator->SetBusMap(map);
    generator->SetLinkMaterial(material);
    generator->SetCueID(12);
    EXPECT_EQ(WrittenKeyList(track), "ObjectColor OutputPort");
    EXPECT_EQ(WrittenKeyList(instrument), "ObjectColor SelectorLabel");
    EXPECT_EQ(WrittenKeyList(generator), "BusMap LinkMaterial");
    const std::string file = WrittenFile(root.get());
    for (const std::string& text : {"OutputPort=\"" + port->GetPath() + "\"", "SelectorLabel=\"" + label->GetPath() + "\"",
                                   "BusMap=\"" + map->GetPath() + "\"", "LinkMaterial=\"" + material->GetPath() + "\""})
        EXPECT_NE(file.find(text), std::string::npos) << text;
    EXPECT_TRUE(XmlRoundTrip(root.get()));
}

TEST_F(MetaKfOoTrackTest, InstrumentTrackFindsItsOwnRecordFirstAndTheTracksForTheRest)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
    const Qivx::TypeInfo& instrument = TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>();
    // Keys the instrument track does not register keep the track's record.
    EXPECT_EQ(DisplayName(instrument, "Volume"), "Volume");
    EXPECT_EQ(DisplayName(instrument, "OutputPort"), "Output Port");
    EXPECT_TRUE(ClassOf(instrument).GetField("BiquadQ").IsSerialized());
    ASSERT_NE(GetFieldEditorAttribute(ClassOf(instrument), "BusSendExUseFlag0"), nullptr);
    EXPECT_EQ(GetFieldEditorAttribute(ClassOf(instrument), "BusSendExUseFlag0")->EditorKind, 5);
    // Keys it registers again show its own, empty, names; an attribute its
    // record lacks comes from the track's record of the key.
    for (const char* key : {"TrackTransitionBpm", "LanguageName", "TrackMonoFlag", "PlaybackProbability"}) {
        EXPECT_EQ(DisplayName(instrument, key), "") << key;
        EXPECT_NE(DisplayName(TypeInfoOf<KfOoCueSynthTrack>(), key), "") << key;
    }
    EXPECT_EQ(CategoryOf(instrument, "LanguageName"), "Track");
    EXPECT_FALSE(ClassOf(instrument).GetField("DelayTimeMS").IsSerialized());
}

TEST_F(MetaKfOoTrackTest, RandomNoRepeatCountTakesTheRangeOfItsOwnEditor)
{
    using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
    const Qivx::ClassTypeInfo& subSynth = ClassOf(TypeInfoOf<KfOoCueSynthSubSynth>());
    const std::optional<KfEditRange> range = KfEditRange::ForField(
        subSynth.GetField("RandomNoRepeatingCount"), *GetFieldEditorAttribute(subSynth, "RandomNoRepeatingCount"));
    ASSERT_TRUE(range.has_value());
    EXPECT_FALSE(range->Contains(0LL));
    EXPECT_TRUE(range->Contains(1LL));
    EXPECT_TRUE(range->Contains(65533LL));
    EXPECT_FALSE(range->Contains(65534LL));
    // A sub-sequence's own, empty, names are found before the cue synth's.
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoCueSynthSubSynth>(), "UserData"), "");
    EXPECT_EQ(DisplayName(TypeInfoOf<KfOoCueSynthSubSynth>(), "CueID"), "Cue ID");
}

TEST_F(MetaKfOoTrackTest, ClassAttributesThatOperationsActOn)
{
    const std::vector<std::pair<const Qivx::TypeInfo*, std::vector<std::string>>> cases{
        {&TypeInfoOf<KfOoCueSynthTrack>(),
         {"DragDrop 15", "ListDisplay KfOoCueSynth",
          "LinkedField 2 KfOoCueSynthActionTrack false [TargetObject] 2 0",
          "LinkedField 16 KfOoTrackTransitionPattern false [SourceTrack DestinationTrack] 1 1", "CategoryDisplay 9",
          "CategoryDisplay 20", "CategoryDisplay 26", "CategoryDisplay 16", "CategoryDisplay 11", "CategoryDisplay 29",
          "CategoryDisplay 6", "CategoryDisplay 25", "CategoryDisplay 22", "CategoryDisplay 12", "CategoryDisplay 14",
          "CategoryDisplay 21"}},
        {&TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>(),
         {"DragDrop 15", "LinkedField 32 KfOoTrackTransitionPattern false [SourceTrack DestinationTrack] 3 0"}},
        {&TypeInfoOf<KfOoCueSynthSubSynth>(),
         {"DragDrop 14", "ListDisplay KfOoCueSynth", "CategoryDisplay 8", "CategoryDisplay 20", "CategoryDisplay 25",
          "CategoryDisplay 28", "CategoryDisplay 11", "CategoryDisplay 12", "CategoryDisplay 14", "CategoryDisplay 21",
          "CategoryDisplay 29"}},
        {&TypeInfoOf<KfOoCueSynthSoundGenerator>(),
         {"DragDrop 74", "ListDisplay KfOoCueSynth", "CategoryDisplay 11", "CategoryDisplay 20", "CategoryDisplay 29",
          "CategoryDisplay 33"}},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(BehaviourAttributes(*type), expected) << ClassOf(*type).GetName();
}
