#include <gtest/gtest.h>

#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "tests/model/KfPermissionTable.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfOoSoundProgramTest, ClassesAllowTheirActions)
{
    QivTest::ExpectPermissions({
        {&KfOoSoundProgramBank::Create, "DUCR"},
        {&KfOoSoundProgram::Create, "DUCR"},
        {&KfOoSoundProgramKeyGroup::Create, "DUC-"},
        {&KfOoInstrumentNoteEvent::Create, "D-CR"},
        {&KfOoOscillator::Create, "----"},
        {&KfOoSoundProgramBankFolder::Create, "D-CR"},
        {&KfOoSoundProgramFolder::Create, "DUCR"},
        {&KfOoSoundInstrumentFolder::Create, "----"},
    });
}

TEST(KfOoSoundProgramTest, BankIndexSplitsIntoSevenBitHalves)
{
    const struct {
        int index;
        int msb;
        int lsb;
    } cases[] = {
        {300, 2, 44}, {-1, 127, 127}, {0, 0, 0}, {127, 0, 127}, {128, 1, 0}, {16383, 127, 127}, {16384, 0, 0},
    };
    for (const auto& c : cases) {
        KfOoSoundProgramBank bank;
        bank.SetBankIndex(c.index);
        EXPECT_EQ(bank.GetBankIndexMSB(), c.msb) << c.index;
        EXPECT_EQ(bank.GetBankIndexLSB(), c.lsb) << c.index;
    }
}

TEST(KfOoSoundProgramTest, NewInstrumentObjectsCarryTheirDefaults)
{
    KfOoSoundProgramBank bank;
    EXPECT_EQ(bank.GetBankIndex(), -1);
    EXPECT_TRUE(bank.GetExpand());
    EXPECT_EQ(bank.GetVersionInfo(), "");

    KfOoSoundProgram program;
    EXPECT_TRUE(program.GetEnableDependedParent());
    EXPECT_TRUE(program.GetDependingParent());
    EXPECT_FALSE(program.GetOmit());
    EXPECT_EQ(program.GetObjectColor(), QivColor(0, 0, 0, 0));
    EXPECT_EQ(program.GetProgramIndex(), -1);

    KfOoSoundProgramKeyGroup group;
    EXPECT_EQ(group.GetCentralNoteNumber(), -1);
    EXPECT_TRUE(group.GetEgEnableFlag());
    EXPECT_EQ(group.GetEgReleaseTimeMs(), 200.0f);
    EXPECT_EQ(group.GetEgSustainLevel(), 1.0f);

    KfOoOscillator oscillator;
    EXPECT_TRUE(oscillator.GetEnabled());
    EXPECT_EQ(oscillator.GetWave(), OscillatorWaveType::Sine);
    EXPECT_EQ(oscillator.GetFrequency(), 440.0f);

    KfOoInstrumentNoteEvent note;
    EXPECT_EQ(note.GetNoteNo(), 64);
    EXPECT_EQ(note.GetNoteChannel(), 1);
    EXPECT_EQ(note.GetNoteVelocity(), 127);
}

TEST(KfOoSoundProgramTest, KeyGroupNamesItsWaveformOnEveryRead)
{
    KfOoSoundProgramKeyGroup group;
    EXPECT_EQ(group.GetRefWaveformName(), "");
    KfOoWaveform waveform;
    waveform.SetName("Piano_C4.wav");
    group.SetRefWaveform(&waveform);
    EXPECT_EQ(group.GetRefWaveformName(), "Piano_C4.wav");
    waveform.SetName("Piano_C5.wav");
    EXPECT_EQ(group.GetRefWaveformName(), "Piano_C5.wav");
    group.SetRefWaveform(nullptr);
    EXPECT_EQ(group.GetRefWaveformName(), "");
}

TEST(KfOoSoundProgramTest, NoteLengthFollowsStartAndEnd)
{
    KfOoInstrumentNoteEvent note;
    note.SetDelayTimeMS(1000.0);
    note.SetNoteOffTimeMs(1500.0);
    EXPECT_EQ(note.GetNoteLength(), 500.0);
    note.SetDelayTimeMS(1200.0);
    EXPECT_EQ(note.GetNoteLength(), 300.0);
}

TEST(KfOoSoundProgramTest, InstrumentFolderKeepsItsOwnDisplayName)
{
    KfOoSoundInstrumentFolder folder;
    folder.SetName("Instruments");
    folder.SetDisplayName("Pianos");
    EXPECT_EQ(folder.GetName(), "Instruments");
    EXPECT_EQ(folder.GetDisplayName(), "Pianos");
}
