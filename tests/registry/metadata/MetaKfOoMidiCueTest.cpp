#include "registry/metadata/MetaKfOoMidiCue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoAction.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kMidiCueKeys{
    // The channel and the program number are written at their defaults too.
    {&TypeInfoOf<KfOoCueSynthMIDITrack>, {"ObjectColor", "MIDIChannel", "RefSoundProgramIndex"}},
    // No field of its own: its cue-synth base writes these.
    {&TypeInfoOf<KfOoCueSynthMIDITrackEvent>, {"CueID", "SynthType"}},
    {&TypeInfoOf<KfOoMIDI>, {}},
    {&TypeInfoOf<KfOoActionMIDICC>, {}},
    {&TypeInfoOf<KfOoActionMIDIProgramChange>, {}},
};

class MetaKfOoMidiCueTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

} // namespace

TEST_F(MetaKfOoMidiCueTest, CueLinksItsMidiObjectByPath)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute;
    const Qivx::ClassTypeInfo& cue = ClassOf(TypeInfoOf<KfOoCueSynthCue>());
    const Qivx::Reflection::Field& link = cue.GetField("LinkMIDI");
    EXPECT_EQ(link.GetTypeInfo(), TypeInfoOf<KfOoMIDI*>());
    EXPECT_TRUE(link.IsSerialized());
    EXPECT_FALSE(link.IsOmitIfDefault());
    // Its display alone: no category, no editor.
    ASSERT_EQ(link.Attributes().size(), 1u);
    const auto* display = GetFieldDisplayAttribute(cue, "LinkMIDI");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->DisplayName.toStdString(), "Link MIDI Path");

    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* midi = AddNode<KfOoMIDI>(root.get(), "Theme");
    auto* plain = AddNode<KfOoCueSynthCue>(root.get(), "Plain");
    auto* linked = AddNode<KfOoCueSynthCue>(root.get(), "Linked");
    linked->SetLinkMidi(midi);
    EXPECT_FALSE(WritesAttribute(WrittenElement(plain), "LinkMIDI"));
    const std::string element = WrittenElement(linked);
    EXPECT_NE(element.find(" LinkMIDI=\"/Root/Theme\""), std::string::npos) << element;

    // Read back, the link holds a placeholder named by the path.
    ReadFile file(WrittenFile(linked));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    const KfOoMIDI* read = static_cast<KfOoCueSynthCue&>(*file.Top()).GetLinkMidi();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "/Root/Theme");
}

TEST_F(MetaKfOoMidiCueTest, MidiTrackHidesItsInheritedKeysUnderItsOwnRows)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kUInt = Qivx::TypeInfoOfUInt();
    const Qivx::TypeInfo& kFloat = Qivx::TypeInfoOfFloat();
    const Qivx::TypeInfo& kDouble = Qivx::TypeInfoOfDouble();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    const Qivx::TypeInfo& kControl = TypeInfoOf<KfOoTavenControl*>();
    const Qivx::TypeInfo& kPriority = TypeInfoOf<KfOoCueSynth::PriorityType>();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthMIDITrack>(),
                  {{"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly},
                   {"ObjectColor", TypeInfoOf<QivColor>(), kSaved},
                   {"CanEditColor", kBool, kGetterOnly},
                   {"MIDIChannel", kInt, kSaved},
                   {"RefTrackName", Qivx::TypeInfoOfStdString(), kSaved},
                   {"RefSoundProgramIndex", kInt, kSaved, "0 .. 127"},
                   {"RefSoundProgramBankIndex", kInt, kSavedOmit, "0 .. 16383"},
                   {"CueID", kUInt, kNotSaved},
                   {"UserData", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   {"PlaybackLimitEnableFlag", kBool, kOmitOnly},
                   {"PlaybackLimits", kUInt, kOmitOnly},
                   {"CuePriorityType", kPriority, kOmitOnly},
                   {"CuePriority", kUInt, kOmitOnly},
                   {"CategoryPriorityType", kPriority, kOmitOnly},
                   {"SilentMode", TypeInfoOf<KfOoCueSynth::VoiceBehaviorMode>(), kOmitOnly},
                   {"PlaybackRatio", kDouble, kOmitOnly},
                   {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
                   {"DelayTimeMS", kDouble, kOmitOnly},
                   {"PreDelayTime", kFloat, kOmitOnly},
                   {"PreDelayTimeRnd", kFloat, kOmitOnly},
                   {"EnableTrackFilterSetting", kBool, kOmitOnly},
                   {"VoicePriority", kFloat, kOmitOnly},
                   {"VoicePriorityType", TypeInfoOf<KfOoVoiceParam::VoicePriorityType>(), kOmitOnly},
                   {"VoiceLimitGroup", TypeInfoOf<KfOoVoiceLimitGroup*>(), kOmitOnly},
                   {"FixedAngleZeroWithinMinDistance", kBool, kOmitOnly},
                   {"AutoRepeatInterval", kFloat, kOmitOnly},
                   {"AutoRepeatNum", kInt, kOmitOnly},
                   {"PlaybackTimingRnd", kFloat, kOmitOnly},
                   {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kOmitOnly},
                   {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
                   {"ComboInterval", kFloat, kOmitOnly},
                   {"ComboLoopBack", kInt, kOmitOnly},
                   {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
                   {"IgnoreKestoExPlayer", kBool, kOmitOnly},
                   {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly},
                   {"MultiplePlaybackProhibitionTime", Qivx::TypeInfoOfUShort(), kOmitOnly},
                   {"SwitchRange", kFloat, kSavedOmit},
                   {"TrackTransitionBpm", kDouble, kSavedOmit},
                   {"TrackMonoFlag", kBool, kSavedOmit},
                   {"RandomWeight", kFloat, kSavedOmit},
                   {"PlaybackProbability", kFloat, kSavedOmit},
                   {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSaved},
                   {"LanguageName", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kSavedOmit},
                   {"Volume", kFloat, kSavedOmit},
                   {"VolumeRnd", kFloat, kSavedOmit},
                   {"Pitch", kFloat, kSavedOmit},
                   {"PitchRnd", kFloat, kSavedOmit},
                   {"Pos3dVolume", kFloat, kSavedOmit},
                   {"Pos3dInsideAngle", kFloat, kOmitOnly},
                   {"Pos3dOutsideAngle", kFloat, kOmitOnly},
                   {"Pos3dDistanceMin", kFloat, kOmitOnly},
                   {"Pos3dDistanceMax", kFloat, kOmitOnly},
                   {"Pos3dDopplerCoefficient", kFloat, kOmitOnly},
                   {"Pos3dTavenControl", kControl, kOmitOnly},
                   {"Pos3dTavenControlAngle", kControl, kOmitOnly},
                   {"Pos3dSoundSourceBasedAngleTavenControl", kControl, kOmitOnly}});
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthMIDITrack>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoCueSynthTrack", "KfOoCueSynth", "KfOoVoiceParam", "KfOoBase",
                                        "IKfOoBusMapReferenceObject", "IKfOoTom", "IKfOoColor", "IKfOoOmitable",
                                        "IKfOoLinkObjectState"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoCueSynthMIDITrack>()),
              (std::vector<std::string>{"LocalizeText \"MIDI Track\"", "DragDrop 88",
                                        "ObjectDisplay 114 100 \"MIDI Track\" \"\""}));
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthMIDITrackEvent>(), {});
}

// Hidden from files: the inherited values a MIDI track does not use are
// never written whatever they hold, and the sequence type stays the track's.
TEST_F(MetaKfOoMidiCueTest, MidiTrackWritesOnlyItsSavedValues)
{
    OwnedTree track(AddNode<KfOoCueSynthMIDITrack>(nullptr, "Track"));
    auto& midi = static_cast<KfOoCueSynthMIDITrack&>(*track);
    EXPECT_EQ(static_cast<int>(midi.GetSynthType()), 22);
    midi.SetCueID(40);
    midi.SetPos3dInsideAngle(0.5f);
    midi.SetRefSoundProgramBankIndex(0);
    std::string element = WrittenElement(track.get());
    for (const char* key : {"CueID", "Pos3dInsideAngle", "SynthType", "CanEditColor", "RefSoundProgramBankIndex",
                            "RefTrackName"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
    EXPECT_NE(element.find(" MIDIChannel=\"-1\""), std::string::npos) << element;
    EXPECT_NE(element.find(" RefSoundProgramIndex=\"0\""), std::string::npos) << element;

    midi.SetRefTrackName("Strings");
    midi.SetRefSoundProgramBankIndex(300);
    element = WrittenElement(track.get());
    EXPECT_NE(element.find(" RefTrackName=\"Strings\""), std::string::npos) << element;
    EXPECT_NE(element.find(" RefSoundProgramBankIndex=\"300\""), std::string::npos) << element;
    EXPECT_FALSE(ClassOf(TypeInfoOf<KfOoCueSynthMIDITrack>()).GetField("SynthType").HasSetter());
}

TEST_F(MetaKfOoMidiCueTest, MidiObjectWritesItsPathAndNoEncodeSetting)
{
    const Qivx::ClassTypeInfo& info = ClassOf(TypeInfoOf<KfOoMIDI>());
    std::vector<std::string> own = info.GetFieldNames(false);
    EXPECT_EQ(own, (std::vector<std::string>{"BatchConvertEnableFlag", "BatchConvertFile", "EncodeType",
                                             "InputChannelType", "LoopInterpretation", "MIDIPath", "PrefetchTime",
                                             "StreamType", "XpaQuality"}));
    EXPECT_TRUE(info.GetField("MIDIPath").IsSerialized());
    // Only the base object is a registered base: material keys are unknown.
    EXPECT_FALSE(info.HasField("ResamplingRate"));
    EXPECT_EQ(ShortClassNames(info.GetRecord().baseTypes), std::vector<std::string>{"KfOoBase"});

    OwnedTree midi(AddNode<KfOoMIDI>(nullptr, "Theme"));
    auto& object = static_cast<KfOoMIDI&>(*midi);
    object.SetMidiPath("midi/theme.mid");
    object.SetPrefetchTime(250);
    object.SetBatchConvertEnableFlag(true);
    const std::string element = WrittenElement(midi.get());
    EXPECT_NE(element.find(" MIDIPath=\"midi/theme.mid\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "PrefetchTime")) << element;
    EXPECT_FALSE(WritesAttribute(element, "BatchConvertEnableFlag")) << element;
}

TEST_F(MetaKfOoMidiCueTest, MidiActionsKeepChannelAndNumbersInRange)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kColor = TypeInfoOf<QivColor>();
    ExpectOwnKeys(TypeInfoOf<KfOoActionMIDICC>(), {{"ObjectColor", kColor, kGetterOnly},
                                                   {"TargetMIDIChannel", kInt, kSavedOmit, "0 .. 15"},
                                                   {"MIDICC", kInt, kSavedOmit, "0 .. 127"},
                                                   {"Value", kInt, kSavedOmit, "0 .. 127"}});
    ExpectOwnKeys(TypeInfoOf<KfOoActionMIDIProgramChange>(), {{"ObjectColor", kColor, kGetterOnly},
                                                              {"TargetMIDIChannel", kInt, kSavedOmit, "0 .. 15"},
                                                              {"Value", kInt, kSavedOmit, "0 .. 127"}});
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoActionMIDICC>(), TypeInfoOf<KfOoActionMIDIProgramChange>()}) {
        EXPECT_EQ(ShortClassNames(ClassOf(type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoActionBase", "KfOoBase", "IKfOoColor"}));
        EXPECT_EQ(DescribeClassAttributes(type).back(), "CategoryDisplay 43");
    }
    OwnedTree cc(AddNode<KfOoActionMIDICC>(nullptr, "CC"));
    auto& action = static_cast<KfOoActionMIDICC&>(*cc);
    action.SetObjectColor(QivColor(255, 1, 2, 3));
    std::string element = WrittenElement(cc.get());
    EXPECT_FALSE(WritesAttribute(element, "ObjectColor")) << element;
    EXPECT_FALSE(WritesAttribute(element, "Value")) << element;
    action.SetChannel(9);
    action.SetValue(64);
    element = WrittenElement(cc.get());
    EXPECT_NE(element.find(" TargetMIDIChannel=\"9\""), std::string::npos) << element;
    EXPECT_NE(element.find(" Value=\"64\""), std::string::npos) << element;
}
