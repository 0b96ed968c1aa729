#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "tests/model/KfPermissionTable.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;
using SynthType = KfOoCueSynth::SynthType;

TEST(KfOoTrackTest, EachClassAnswersItsSynthTypeAndColourRule)
{
    // Classes without a colour rule of their own answer as a cue synth does.
    const bool cueSynthColor = KfOoCueSynth().GetCanEditColor();
    const struct {
        Selka2Object* (*create)();
        SynthType synthType;
        bool canEditColor;
    } cases[] = {
        {&KfOoCueSynthTrack::Create, SynthType::Track, true},
        {&KfOoCueSynthInstrumentPluginTrack::Create, SynthType::InstrumentPluginTrack, true},
        {&KfOoCueSynthMIDITrack::Create, SynthType::MIDITrack, true},
        {&KfOoCueSynthSoundGenerator::Create, SynthType::SoundGenerator, cueSynthColor},
        {&KfOoCueSynthMIDITrackEvent::Create, KfOoCueSynth().GetSynthType(), cueSynthColor},
        {&KfOoCueSynthSubSynth::Create, KfOoCueSynth().GetSynthType(), cueSynthColor},
    };
    for (const auto& c : cases) {
        OwnedTree object(c.create());
        const auto* synth = static_cast<const KfOoCueSynth*>(object.get());
        EXPECT_EQ(synth->GetSynthType(), c.synthType) << synth->GetTypeName();
        EXPECT_EQ(synth->GetCanEditColor(), c.canEditColor) << synth->GetTypeName();
        EXPECT_EQ(QivTest::AllowedActions(*synth), "DUCR") << synth->GetTypeName();
    }
    // Setting the inherited synth type does not change what a track answers.
    KfOoCueSynthTrack track;
    track.SetSynthType(SynthType::SynthSwitch);
    EXPECT_EQ(track.GetSynthType(), SynthType::Track);
}

TEST(KfOoTrackTest, TracksStartWithTheirOwnDefaults)
{
    for (Selka2Object* (*create)() : {&KfOoCueSynthTrack::Create, &KfOoCueSynthMIDITrack::Create}) {
        OwnedTree object(create());
        const auto* track = static_cast<const KfOoCueSynthTrack*>(object.get());
        EXPECT_EQ(track->GetObjectColor(), QivColor(200, 40, 120, 200)) << track->GetTypeName();
        EXPECT_EQ(track->GetVolume(), 1.0f);
        EXPECT_EQ(track->GetPlaybackProbability(), 100.0f);
        EXPECT_EQ(track->GetCenterVolume(), 0.0f);
        EXPECT_EQ(track->GetLFEVolume(), 0.0f);
        EXPECT_FALSE(track->GetBusSendExUseFlag0());
        EXPECT_EQ(track->GetSwitchRange(), 0.5f);
        EXPECT_TRUE(track->GetBiquadEnableFlag());
        EXPECT_TRUE(track->GetBandPassEnableFlag());
        EXPECT_TRUE(track->GetIsSelectorLabelEnabled());
        EXPECT_EQ(track->GetOutputPort(), nullptr);
    }
    KfOoCueSynthMIDITrack midi;
    EXPECT_EQ(midi.GetMidiChannel(), -1);
    EXPECT_EQ(midi.GetRefSoundProgramBankIndex(), 0);

    KfOoCueSynthSoundGenerator generator;
    EXPECT_EQ(generator.GetDurationType(), KfOoCueSynthSoundGenerator::DrationType::DesignatedDuration);
    EXPECT_EQ(generator.GetDuration(), 100.0);
    EXPECT_EQ(generator.GetPanType(), KfOoVoiceParam::PanType::Pan3D);
    EXPECT_TRUE(generator.GetEgEnableFlag());
    EXPECT_EQ(generator.GetEgReleaseTimeMs(), 0.0f);
    EXPECT_EQ(generator.GetLinkMaterial(), nullptr);

    KfOoCueSynthSubSynth sub;
    EXPECT_EQ(sub.GetObjectColor(), QivColor(255, 80, 128, 240));
    EXPECT_TRUE(sub.GetBusSendExUseFlag0());
    EXPECT_EQ(sub.GetTimebase(), TimeBaseType::TimeMS);
    EXPECT_EQ(sub.GetBpm(), 120.0);
    EXPECT_STREQ(KfOoCueSynthSubSynth::GetDefaultName(), "SubSequence");
}

TEST(KfOoTrackTest, BandPassBoundsMayNotCross)
{
    const struct {
        const char* field;
        Selka2Variant value;
        int expected;
    } cases[] = {
        {"BandPassHi", Selka2Variant(0.25f), FieldCheckAccepted},
        {"BandPassHi", Selka2Variant(0.2f), FieldCheckInvalidValue},
        // The bounds are float fields; a value of another kind is refused.
        {"BandPassHi", Selka2Variant(0.5), FieldCheckInvalidValue},
        {"BandPassLow", Selka2Variant(0.75f), FieldCheckAccepted},
        {"BandPassLow", Selka2Variant(0.8f), FieldCheckInvalidValue},
        {"BandPassLow", Selka2Variant(std::string("0.1")), FieldCheckInvalidValue},
        {"Volume", Selka2Variant(-1.0f), FieldCheckAccepted},
    };
    for (Selka2Object* (*create)() : {&KfOoCueSynthTrack::Create, &KfOoCueSynthMIDITrack::Create,
                                      &KfOoCueSynthInstrumentPluginTrack::Create,
                                      &KfOoCueSynthSoundGenerator::Create}) {
        OwnedTree object(create());
        auto* synth = static_cast<KfOoCueSynth*>(object.get());
        synth->SetBandPassLow(0.25f);
        synth->SetBandPassHi(0.75f);
        for (const auto& c : cases)
            EXPECT_EQ(synth->CheckFieldValue(c.field, c.value), c.expected) << synth->GetTypeName() << " " << c.field;
    }
    KfOoCueSynthSubSynth sub;
    sub.SetBandPassLow(0.5f);
    EXPECT_EQ(sub.CheckFieldValue("BandPassHi", Selka2Variant(0.1f)), FieldCheckAccepted);
}

TEST(KfOoTrackTest, SubSynthRefusesOnlyASelector)
{
    KfOoCueSynthSubSynth sub;
    KfOoSelector selector;
    KfOoGameVariable variable;
    auto object = [](Selka2Object* value) { return Selka2Variant(value); };
    EXPECT_EQ(sub.CheckFieldValue("SwitchVariable", object(&selector)), FieldCheckNotSettable);
    EXPECT_EQ(sub.CheckFieldValue("SwitchVariable", object(&variable)), FieldCheckAccepted);
    EXPECT_EQ(sub.CheckFieldValue("SwitchVariable", object(nullptr)), FieldCheckAccepted);
    EXPECT_EQ(sub.CheckFieldValue("DefaultSelectorLabel", object(&selector)), FieldCheckAccepted);
}

TEST(KfOoTrackTest, SubSynthPreviewNameFollowsItsId)
{
    auto idText = [](const qiv_uuid& id) {
        std::string text;
        qiv_uuid::ToString(id, text);
        return text;
    };
    KfOoCueSynthSubSynth sub;
    EXPECT_EQ(sub.GetPreviewCueName(), idText(sub.GetOoUniqId()));
    EXPECT_EQ(sub.GetPreviewCueName().size(), 36u);

    qiv_uuid other;
    qiv_uuid::Create(other);
    sub.SetOoUniqId(other);
    EXPECT_EQ(sub.GetPreviewCueName(), idText(other));

    OwnedTree copy(sub.Clone());
    const auto* cloned = static_cast<const KfOoCueSynthSubSynth*>(copy.get());
    EXPECT_EQ(cloned->GetOoUniqId(), other);
    EXPECT_EQ(cloned->GetPreviewCueName(), idText(other));

    // The sub-synth answers its own filter frequency, never the computed one.
    sub.SetBiquadCof(0.5f);
    EXPECT_EQ(sub.GetBiquadFreq(), 0.0f);
}

TEST(KfOoTrackTest, InstrumentPluginTrackStaysOmitted)
{
    KfOoCueSynthInstrumentPluginTrack track;
    EXPECT_TRUE(track.GetOmit());
    track.SetOmit(false);
    EXPECT_TRUE(track.GetOmit());
    track.SetName("Synth");
    EXPECT_EQ(track.GetDisplayName(), "Synth");
    EXPECT_EQ(track.GetProgramIndex(), -1);
    EXPECT_EQ(track.GetPluginFormatCode(), 3);
    EXPECT_EQ(track.GetBoundPluginId(), 0);
    track.SetBoundPluginId(17);
    track.SetParameters({{"Cutoff", 0.5f}});
    OwnedTree copy(track.Clone());
    const auto* cloned = static_cast<const KfOoCueSynthInstrumentPluginTrack*>(copy.get());
    EXPECT_EQ(cloned->GetBoundPluginId(), 17);
    EXPECT_EQ(cloned->GetParameters(), (FloatFieldValues{{"Cutoff", 0.5f}}));
    EXPECT_TRUE(cloned->GetOmit());
}

TEST(KfOoTrackTest, MidiEventTakesThePathOfItsCuesMidiFile)
{
    KfOoMIDI midi;
    midi.SetMidiPath("/materials/song.mid");
    OwnedTree owner(new KfOoCueSynthCue());
    auto* cue = static_cast<KfOoCueSynthCue*>(owner.get());
    auto* track = AddNode<KfOoCueSynthMIDITrack>(AddNode<KfOoCueSynthSubSynth>(cue, "Sub"), "Track");
    auto* event = AddNode<KfOoCueSynthMIDITrackEvent>(track, "Event");

    event->SetMidiFilePath("/stale.mid");
    EXPECT_EQ(event->RefreshMidiFilePath(), "");
    cue->SetLinkMidi(&midi);
    EXPECT_EQ(event->RefreshMidiFilePath(), "/materials/song.mid");
    EXPECT_EQ(event->GetMidiFilePath(), "/materials/song.mid");

    KfOoCueSynthMIDITrackEvent lone;
    lone.SetMidiFilePath("/stale.mid");
    EXPECT_EQ(lone.RefreshMidiFilePath(), "");

    // The cue itself is looked for by its exact class.
    OwnedTree plain(new KfOoCueSynth());
    auto* strayEvent = AddNode<KfOoCueSynthMIDITrackEvent>(plain.get(), "Event");
    EXPECT_EQ(strayEvent->RefreshMidiFilePath(), "");
}
