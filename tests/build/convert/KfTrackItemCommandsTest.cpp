#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfTrackItemCommands.h"
#include "build/tom/KfTomObjects.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem;
using QivTest::AddNode;
using Ints = std::vector<std::int32_t>;
using SynthType = KfOoCueSynth::SynthType;

class KfTrackItemCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QivBuildTest::InitializeMetaOnce();
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }

    KfTrackItemCommandsTest() : tree(AddNode<KfOoBase>(nullptr, "Project"))
    {
        item.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
        item.SetProperties(std::make_shared<KfMakeKcbItemBase::ConvertPropertys>());
        item.SetHashTables(std::make_shared<KfMakeKcbItemBase::HashTables>());
        item.SetMessageCallback([this](const std::string& text) { messages.push_back(text); });
        target = item.NewBuildObject<KfTomSynth>();
    }

    KfOoCueSynth* AddSynth(SynthType type, double delayMs = 0.0)
    {
        auto* synth = AddNode<KfOoCueSynth>(tree.get(), "Item");
        synth->SetSynthType(type);
        synth->SetDelayTimeMS(delayMs);
        return synth;
    }

    // (code, int parameters) of every command made.
    std::vector<std::pair<std::int32_t, Ints>> Make(KfOoCueSynth& synth, std::int32_t& counter, double origin = 0.0)
    {
        commands.clear();
        KfMakeKcbTomEvent(item).MakeItemCommands(synth, target, commands, origin, counter, endTime);
        std::vector<std::pair<std::int32_t, Ints>> made;
        for (const KfTomCommand* command : commands) {
            made.emplace_back(command->GetCode(), command->GetIntParams());
        }
        return made;
    }

    QivTest::OwnedTree tree;
    KfMakeKcbItemBase item;
    KfTomBase* target = nullptr;
    KfTomCommand::List commands;
    std::int32_t endTime = -5;
    std::vector<std::string> messages;
};

using Made = std::vector<std::pair<std::int32_t, Ints>>;

TEST_F(KfTrackItemCommandsTest, RepeatAndRandomTimingStartAsActionsAndCount)
{
    KfOoCueSynth* synth = AddSynth(SynthType(0));
    synth->SetAutoRepeatInterval(250.7f);
    synth->SetAutoRepeatNum(3);
    std::int32_t counter = 0;
    EXPECT_EQ(Make(*synth, counter), (Made{{1989, {250, 0, 3}}, {2003, {0}}}));
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(commands[1]->GetTarget(), target);

    synth->SetAutoRepeatNum(-1);
    synth->SetPlaybackTimingRnd(12.9f);
    EXPECT_EQ(Make(*synth, counter), (Made{{1990, {250, 1}}, {1991, {12, 1}}, {2003, {1}}}));
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(endTime, -5);
}

TEST_F(KfTrackItemCommandsTest, ActionTrackItemsCountOnlyWithoutAnEnd)
{
    KfOoCueSynth* synth = AddSynth(SynthType(15), 20.0);
    std::int32_t counter = 4;
    EXPECT_EQ(Make(*synth, counter), (Made{{2003, {4}}}));
    EXPECT_EQ(counter, 5);

    synth->SetSynthEndEnableFlag(true);
    synth->SetSynthEndTime(99.9);
    EXPECT_EQ(Make(*synth, counter), (Made{{2000, {}}, {1000, {5}}}));
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(endTime, 99);
    EXPECT_EQ(commands[0]->GetTime(), 20000);
    EXPECT_EQ(commands[1]->GetTime(), 99900);
}

TEST_F(KfTrackItemCommandsTest, InstrumentNotesInStartOrderAndItemsBeforeTheOrigin)
{
    KfOoCueSynth* synth = AddSynth(SynthType(21), 5.0);
    auto* late = AddNode<KfOoInstrumentNoteEvent>(synth, "Late");
    late->SetDelayTimeMS(30.0);
    late->SetNoteOffTimeMs(40.0);
    auto* early = AddNode<KfOoInstrumentNoteEvent>(synth, "Early");
    early->SetDelayTimeMS(10.0);
    early->SetWithoutNoteOff(true);
    std::int32_t counter = 0;
    EXPECT_EQ(Make(*synth, counter), (Made{{9000, {}}, {9000, {}}, {9001, {}}}));
    EXPECT_EQ(commands[0]->GetTime(), 10000);
    EXPECT_EQ(counter, 0);

    KfOoCueSynth* plain = AddSynth(SynthType(0), 5.0);
    EXPECT_EQ(Make(*plain, counter, 10.0), (Made{{2000, {}}}));
    EXPECT_GE(static_cast<std::uint64_t>(commands[0]->GetTime()), 1ULL << 63);
}

TEST_F(KfTrackItemCommandsTest, MidiTrackItemsWithoutEventsOrFileMakeNoCommandsAtAll)
{
    auto* cue = AddNode<KfOoCueSynthCue>(tree.get(), "Cue");
    auto* midiTrack = AddNode<KfOoCueSynthMIDITrack>(cue, "Midi");
    midiTrack->SetSynthEndEnableFlag(true);
    midiTrack->SetSynthEndTime(900.0);
    std::int32_t counter = 0;
    EXPECT_TRUE(Make(*midiTrack, counter).empty()) << "no MIDI track events";

    AddNode<KfOoCueSynthMIDITrackEvent>(midiTrack, "Event");
    EXPECT_TRUE(Make(*midiTrack, counter).empty()) << "the cue links no MIDI file";
    EXPECT_TRUE(messages.empty());

    auto* midi = AddNode<KfOoMIDI>(tree.get(), "missing.mid");
    midi->SetMidiPath("/nonexistent/missing.mid");
    cue->SetLinkMidi(midi);
    EXPECT_TRUE(Make(*midiTrack, counter).empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"ERR#Failed to load a MIDI file."}));
    EXPECT_FALSE(item.GetProperties()->Succeeded);
    EXPECT_EQ(counter, 0);
}

TEST_F(KfTrackItemCommandsTest, TimedCommandsCarryTheParametersOfTheirCode)
{
    const Ints ints{7, 8};
    const std::vector<float> floats{0.5f};
    struct Case {
        std::int32_t code;
        bool hasInts;
        bool hasFloats;
        bool hasTarget;
    };
    const Case cases[] = {
        {0, false, false, false},    {9599, true, false, false}, {9600, false, false, false},
        {7107, true, true, false},   {2000, false, false, true}, {2003, true, true, true},
    };
    for (const Case& c : cases) {
        KfTomCommand* command = NewTimedCommand(item, c.code, target, 5000, 2.0, ints, floats);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->GetTime(), 3000);
        EXPECT_EQ(!command->GetIntParams().empty(), c.hasInts) << c.code;
        EXPECT_EQ(!command->GetFloatParams().empty(), c.hasFloats) << c.code;
        EXPECT_EQ(command->GetTarget() != nullptr, c.hasTarget) << c.code;
    }
}

TEST_F(KfTrackItemCommandsTest, LoopEventsCarryCountAndLength)
{
    auto* loop = AddNode<KfOoEventLoop>(tree.get(), "Loop");
    loop->SetLoopCount(3);
    loop->SetEventEndTime(1500.0);
    KfTomCommand* counted = NewEventCommand(item, 1201, *loop, 1000000, 0.0, {9});
    EXPECT_EQ(counted->GetIntParams(), (Ints{9, 3, 500}));
    loop->SetInfinityLoopFlag(true);
    EXPECT_EQ(NewEventCommand(item, 1201, *loop, 1000000, 0.0, {9})->GetIntParams(), (Ints{9, -1, 500}));
    EXPECT_TRUE(NewEventCommand(item, 1200, *loop, 1000000, 0.0, {9})->GetIntParams().empty());
}

TEST_F(KfTrackItemCommandsTest, SoundGeneratorsTakeTheirFirstOscillator)
{
    auto* silent = AddNode<KfOoMaterialSoundGenerator>(tree.get(), "Silent");
    KfTomSoundGenerator* none = MakeTomSoundGenerator(item, silent);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetType(), 0);
    EXPECT_EQ(none->GetFrequency(), 0.0f);
    EXPECT_TRUE(silent->GetTomConverted());

    auto* tone = AddNode<KfOoMaterialSoundGenerator>(tree.get(), "Tone");
    auto* oscillator = AddNode<KfOoOscillator>(tone, "Osc");
    oscillator->SetWave(OscillatorWaveType(3));
    oscillator->SetFrequency(440.0f);
    KfTomSoundGenerator* saw = MakeTomSoundGenerator(item, tone);
    EXPECT_EQ(saw->GetType(), 4);
    EXPECT_EQ(saw->GetFrequency(), 440.0f);
    EXPECT_EQ(item.GetCueSheet()->GetSoundGenerators(), (std::vector<KfTomSoundGenerator*>{none, saw}));
    EXPECT_EQ(item.GetHashTables()->SoundGeneratorByKey.size(), 2u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(KfTrackItemCommandsTest, SoundGeneratorWithoutCueSheetIsAnErrorNamingTheMaterial)
{
    auto* tone = AddNode<KfOoMaterialSoundGenerator>(tree.get(), "Tone");
    item.SetCueSheet(nullptr);
    item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
    EXPECT_EQ(MakeTomSoundGenerator(item, tone), nullptr);
    EXPECT_EQ(MakeTomSoundGenerator(item, nullptr), nullptr);
    EXPECT_FALSE(item.GetProperties()->Succeeded);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(tone->GetPath()), std::string::npos);
}

}  // namespace
