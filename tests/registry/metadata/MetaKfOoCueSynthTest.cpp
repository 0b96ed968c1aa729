#include "registry/metadata/MetaKfOoCueSynth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfAttributeLookups.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kNotSaved;
using QivTest::kOmitOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

// The two saved fields without omit-if-default.
const QivTest::KfClassKeysRows kCueSynthKeys{{&TypeInfoOf<KfOoCueSynth>, {"CueID", "SynthType"}}};

namespace {

using Synth = KfOoCueSynth;

const Qivx::ClassTypeInfo& SynthClass()
{
    return Qivx::GetClassTypeInfo(TypeInfoOf<Synth>());
}

class MetaKfOoCueSynthTest : public QivTest::KfMetaTest {};

TEST_F(MetaKfOoCueSynthTest, KeysFlagsAndRanges)
{
    const auto& boolean = Qivx::TypeInfoOfBool();
    const auto& uint = Qivx::TypeInfoOfUInt();
    const auto& real = Qivx::TypeInfoOfDouble();
    const auto& priority = TypeInfoOf<Synth::PriorityType>();
    QivTest::ExpectOwnKeys(
        TypeInfoOf<Synth>(),
        {{"CueID", uint, kSaved, "0 .. 2147483646"},
         {"SynthEndEnableFlag", boolean, kOmitOnly},
         {"SynthEndTime", real, kOmitOnly},
         {"SequenceDuration", real, kGetterOnly, "- read-only"},
         {"SynthType", TypeInfoOf<Synth::SynthType>(), kSaved},
         {"PlaybackMode", TypeInfoOf<Synth::PlaybackMode>(), kSavedOmit},
         {"IgnoreKestoExPlayer", boolean, kSavedOmit},
         {"UserData", Qivx::TypeInfoOfStdString(), kSavedOmit},
         {"CategoryObjects", TypeInfoOf<CategoryList>(), kNotSaved},
         {"DelayTimeMS", real, kSavedOmit, "0.0000 .. 3600000.0000"},
         {"RegisterdEncodedFileSize", uint, kGetterOnly, "- read-only"},
         {"PlaybackLimitEnableFlag", boolean, kOmitOnly},
         {"PlaybackLimits", uint, kOmitOnly},
         {"CuePriorityType", priority, kOmitOnly},
         {"CuePriority", uint, kOmitOnly},
         {"CategoryPriorityType", priority, kOmitOnly},
         {"SilentMode", TypeInfoOf<Synth::VoiceBehaviorMode>(), kOmitOnly},
         {"PlaybackRatio", real, kSavedOmit, "0.00 .. 2.00"},
         {"ComboInterval", Qivx::TypeInfoOfFloat(), kSavedOmit},
         {"ComboLoopBack", Qivx::TypeInfoOfInt(), kSavedOmit},
         {"IsBlockUseCue", boolean, kGetterOnly},
         {"TimeLineHScrollPosition", real, kNotSaved},
         {"TimeLineVScrollValue", Qivx::TypeInfoOfInt(), kNotSaved},
         {"Expansion", real, kNotSaved},
         {"TrackHeightId", real, kNotSaved},
         {"TrackType", TypeInfoOf<Synth::TrackType>(), kSavedOmit},
         {"Omit", boolean, kSavedOmit},
         {"IsSelectorLabelEnabled", boolean, kGetterOnly},
         {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
         {"CanEditColor", boolean, kGetterOnly},
         {"PreviewCueName", Qivx::TypeInfoOfStdString(), kGetterOnly},
         {"ScopeType", TypeInfoOf<ScopeType>(), kSavedOmit},
         {"IsExpandSubTrack", boolean, kSavedOmit},
         {"EnableSubTrack", boolean, kSavedOmit},
         {"Height", Qivx::TypeInfoOfInt(), kSavedOmit}});
    EXPECT_EQ(QivTest::ShortClassNames(SynthClass().GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "KfOoCategoryHolder", "KfOoVoiceParam",
                                        "IKfOoBusMapReferenceObject", "IKfOoTom", "IKfOoColor", "IKfOoOmitable",
                                        "IKfOoLinkObjectState", "IKfOoTimelineParam"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<Synth>()),
              (std::vector<std::string>{"PreviewCreate 256", "CategoryDisplay 6", "CategoryDisplay 33"}));
}

TEST_F(MetaKfOoCueSynthTest, EnumsNameEveryMember)
{
    // The model's own kinds carry the mark that keeps them out of the choices.
    const auto kind = [](const char* member) { return std::string(member) + " (another attribute)"; };
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Synth::SynthType>()),
              (std::vector<std::string>{
                  "0 SynthPolyphonic \"Polyphonic\"", "1 SynthSequential \"Sequential\"", "2 SynthShuffle \"Shuffle\"",
                  "3 SynthRandom \"Random\"", "4 SynthRandomNoRepeat \"Random No Repeat\"",
                  "5 SynthSwitch \"Switch\"", "6 ComboSequential \"Combo Sequential\"",
                  "7 TrackTransition \"Track Transition by Selector\"", kind("8 MIDI \"MIDI Cue\""),
                  kind("9 _SynthSymbol"), kind("10 Waveform \"Waveform Region\""),
                  kind("11 SoundGenerator \"Sound Generator Region\""), kind("12 SynthLink \"Cue Link\""),
                  kind("13 ExternalSynthLink \"External Link Cue\""), kind("14 Track \"Track\""),
                  kind("15 ActionTrack \"Action Track\""), kind("16 PlayerActionTrack \"Player Action Track\""),
                  kind("19 MusicTransition"), kind("20 HapticActionTrack \"Vibrel Action Track\""),
                  kind("21 InstrumentPluginTrack \"Instrument Plugin Track\""), kind("22 MIDITrack \"MIDI Track\""),
                  kind("23 None \"None\"")}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Synth::PlaybackMode>()),
              (std::vector<std::string>{"0 Normal", "1 PlayList"}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Synth::VoiceBehaviorMode>()),
              (std::vector<std::string>{
                  "0 Off \"Normal\"", "1 VoiceStop \"Voice Stop (at volume 0)\"",
                  "2 VoiceVirtual \"Virtual Voice (Stop at vol:0, Playback at current position)\"",
                  "3 VoiceVirtualResume \"Virtual Voice Pause (Pause at vol:0, Playback from stop position)\"",
                  "4 VoiceVirtualRetrigger \"Virtual Voice Retrigger (Stop at vol:0, Playback from beginning)\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Synth::TrackType>()),
              (std::vector<std::string>{"0 Always \"Playback Always\"", "1 Transition \"Playback transition\"",
                                        "2 FirstAfterTransition \"Playback on the first transition\""}));
}

// Only the eight sequence types are offered; the model's own kinds are still
// stored and read by their names, and a display text is no name.
TEST_F(MetaKfOoCueSynthTest, SequenceTypesOfferTheEightPlayingKindsAndReadOnlyNames)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues;
    const Qivx::EnumTypeInfo& types = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<Synth::SynthType>());
    EXPECT_EQ(GetShownEnumValues(types, SynthClass(), "SynthType"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    OwnedTree synth(AddNode<Synth>(nullptr, "Layer"));
    const Qivx::Reflection::Field& field = SynthClass().GetField("SynthType");
    namespace Converter = Qivx::Selka::Selka2Converter;
    EXPECT_TRUE(Converter::Convert(synth.get(), field, "SynthRandom"));
    EXPECT_EQ(static_cast<Synth*>(synth.get())->GetSynthType(), Synth::SynthType::SynthRandom);
    EXPECT_TRUE(Converter::Convert(synth.get(), field, "SynthLink"));
    EXPECT_EQ(Converter::ToString(synth.get(), field), "SynthLink");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(Converter::Convert(synth.get(), field, "Random"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<Synth*>(synth.get())->GetSynthType(), Synth::SynthType::SynthLink);
}

TEST_F(MetaKfOoCueSynthTest, BlockUseFollowsTheDirectChildrenAndIsNeverWritten)
{
    OwnedTree synth(AddNode<Synth>(nullptr, "Layer"));
    const Qivx::Reflection::Field& field = SynthClass().GetField("IsBlockUseCue");
    EXPECT_FALSE(field.GetValue<bool>(synth.get()));
    auto* inner = AddNode<Synth>(synth.get(), "Inner");
    AddNode<KfOoBlock>(inner, "Deeper");
    EXPECT_FALSE(field.GetValue<bool>(synth.get()));
    AddNode<KfOoBlock>(synth.get(), "Block");
    EXPECT_TRUE(field.GetValue<bool>(synth.get()));
    EXPECT_FALSE(QivTest::WritesAttribute(QivTest::WrittenElement(synth.get()), "IsBlockUseCue"));
}

}  // namespace
