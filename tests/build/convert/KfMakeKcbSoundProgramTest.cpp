#include "build/convert/KfMakeKcbSoundProgram.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using Bank = Tom::KfTomSoundProgramBank;

// A project root with two banks of the instrument folder and a MIDI cue
// whose track names the second bank.
class KfMakeKcbSoundProgramTest : public KcbConversionTest {
protected:
    KfMakeKcbSoundProgramTest()
    {
        auto* v2 = QivTest::AddNode<KfCore::KfOoKestoForgeV2Root>(root_.get(), "V2");
        auto* instruments = Add<KfCore::KfOoSoundInstrumentFolder>(v2, "Instruments");
        waveform = Add<KfCore::KfOoWaveform>(v2, "Piano");
        waveform->SetChannels(1);
        waveform->SetSamplingRate(48000);
        waveform->SetSampleFrames(4800);
        waveform->SetSrcFilePath("piano.wav");

        auto* first = AddBank(instruments, "First", 1);
        Group(Add<KfCore::KfOoSoundProgram>(first, "Organ"), 0, 127, 60, waveform);

        auto* second = AddBank(instruments, "Second", 2);
        auto* piano = Add<KfCore::KfOoSoundProgram>(second, "Piano");
        piano->SetProgramIndex(5);
        Group(piano, 60, 72, 80, waveform);
        Group(piano, 60, 72, 40, waveform);
        Group(piano, 0, 10, 5, nullptr);
        auto* omitted = Add<KfCore::KfOoSoundProgram>(second, "Omitted");
        omitted->SetOmit(true);
        Group(omitted, 0, 10, 5, waveform);
        Add<KfCore::KfOoSoundProgram>(second, "Empty");
        Group(Add<KfCore::KfOoSoundProgram>(second, "Silent"), 0, 10, 5, nullptr);

        auto* cueSheet = Add<KfCore::KfOoCueSheet>(v2, "Midi");
        midiCue = AddCue(cueSheet, "Song", 1);
        midiCue->SetSynthType(KfCore::KfOoCueSynth::SynthType::MIDI);
        midiCue->SetLinkMidi(Add<KfCore::KfOoMIDI>(v2, "song.mid"));
        Add<KfCore::KfOoCueSynthMIDITrack>(midiCue, "Track")->SetRefSoundProgramBankIndex(2);
    }
    KfCore::KfOoSoundProgramBank* AddBank(Qivx::Selka::Selka2Object* folder, const std::string& name, int index)
    {
        auto* bank = Add<KfCore::KfOoSoundProgramBank>(folder, name);
        bank->SetBankIndex(index);
        bank->SetVolume(0.5f);
        return bank;
    }
    void Group(KfCore::KfOoSoundProgram* program, int low, int high, int central, KfCore::KfOoWaveform* played)
    {
        auto* group = Add<KfCore::KfOoSoundProgramKeyGroup>(program, "Group");
        group->SetMinNoteNumber(low);
        group->SetMaxNoteNumber(high);
        group->SetCentralNoteNumber(central);
        group->SetRefWaveform(played);
    }
    const Bank::Programs& Convert(bool preview)
    {
        Item().GetProperties()->PreviewBuild = preview;
        EXPECT_TRUE(Kcb::KfMakeSoundProgramBank(Item()).ConvertMidiCueBanks({midiCue}));
        EXPECT_EQ(tomSheet->GetSoundProgramBanks().size(), 1u);
        return tomSheet->GetSoundProgramBanks().back()->GetPrograms();
    }

    KfCore::KfOoWaveform* waveform;
    KfCore::KfOoCueSynthCue* midiCue;
};

TEST_F(KfMakeKcbSoundProgramTest, FullBuildTakesEveryBankAndPreviewTheNamedOnes)
{
    EXPECT_EQ(Convert(false).size(), 3u);
    const Bank::Programs& programs = Convert(true);
    ASSERT_EQ(programs.size(), 2u);
    const Bank::Program& piano = programs[0];
    EXPECT_EQ(piano.ProgramIndex, 5);
    ASSERT_EQ(piano.KeyGroups.size(), 2u);
    EXPECT_EQ(piano.KeyGroups[0].CentralNoteNumber, 72);
    EXPECT_EQ(piano.KeyGroups[1].CentralNoteNumber, 60);
    EXPECT_NE(piano.KeyGroups[0].Waveform, nullptr);
    // Without categories only the volume.
    ASSERT_EQ(piano.Commands.size(), 1u);
    EXPECT_EQ(piano.Commands[0]->GetCode(), 146);
    ASSERT_EQ(piano.Commands2.size(), 1u);
    EXPECT_EQ(piano.Commands2[0]->GetFloatParams(), std::vector<float>{0.5f});
    // A program whose groups play nothing stays, with no groups.
    EXPECT_TRUE(programs[1].KeyGroups.empty());
}

TEST_F(KfMakeKcbSoundProgramTest, CueSheetWithoutMidiKeepsItsBanks)
{
    midiCue->SetSynthType(KfCore::KfOoCueSynth::SynthType::SynthPolyphonic);
    Item();
    EXPECT_TRUE(Kcb::KfMakeSoundProgramBank(Item()).ConvertMidiCueBanks({midiCue}));
    EXPECT_TRUE(tomSheet->GetSoundProgramBanks().empty());
    EXPECT_FALSE(Kcb::KfMakeSoundProgramBank(Item()).ConvertProgramCueSheet({}));
}

} // namespace
