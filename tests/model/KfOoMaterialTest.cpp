#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "tests/model/KfPermissionTable.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;
using LoopType = KfOoWaveformEncodeParam::LoopType;
using LoopMarkerTypes = KfOoWaveformEncodeParam::LoopMarkerTypes;
using OutputPort = KfOoWaveformEncodeParamCommon::MaterialOutputPortType;

TEST(KfOoMaterialTest, ClassesAllowTheirActions)
{
    QivTest::ExpectPermissions({
        {&KfOoWaveformEncodeParam::Create, "----"},
        {&KfOoMaterial::Create, "----"},
        {&KfOoWaveform::Create, "D--R"},
        {&KfOoMIDI::Create, "D--R"},
        {&KfOoMaterialSoundGenerator::Create, "D-CR"},
        {&KfOoWaveformFolder::Create, "-U--"},
        {&KfOoWaveformSubFolder::Create, "DU-R"},
        {&KfOoMaterialInfoFile::Create, "----"},
        {&KfOoMaterialInfoFolder::Create, "----"},
    });
}

TEST(KfOoMaterialTest, LengthInMillisecondsAndAsText)
{
    const struct {
        long long frames;
        unsigned int rate;
        double msec;
        const char* time;
        const char* seconds;
    } cases[] = {
        {44100, 44100, 1000.0, "0:00:01.000", "1"},
        {3600000, 1000, 3600000.0, "1:00:00.000", "3600"},
        {90061001, 1000, 90061001.0, "25:01:01.001", "90061.001"},
        // The fraction is cut at 0.0001 ms, not rounded.
        {1, 3, 333.3333, "0:00:00.333", "0.3333333"},
        {2, 3, 666.6666, "0:00:00.666", "0.6666666"},
        // A new waveform has no length; its texts are still valid.
        {0, 0, 0.0, "0:00:00.000", "0"},
        {0, 44100, 0.0, "0:00:00.000", "0"},
        {44100, 0, 0.0, "0:00:00.000", "0"},
        {-5, 44100, 0.0, "0:00:00.000", "0"},
    };
    for (const auto& c : cases) {
        KfOoWaveform waveform;
        waveform.SetSampleFrames(c.frames);
        waveform.SetSamplingRate(c.rate);
        EXPECT_DOUBLE_EQ(waveform.GetLengthMsec(), c.msec) << c.frames << " at " << c.rate;
        EXPECT_EQ(waveform.GetLengthTimeString(), c.time) << c.frames << " at " << c.rate;
        EXPECT_EQ(waveform.GetLengthTimeSecString(), c.seconds) << c.frames << " at " << c.rate;
    }
    KfOoWaveform waveform;
    waveform.SetSamplingRate(48000);
    EXPECT_DOUBLE_EQ(waveform.SamplesToMsec(24000), 500.0);
    EXPECT_EQ(waveform.SamplesToMsec(0), 0.0);
    // A single frame at a high rate still gives a readable text.
    waveform.SetSampleFrames(1);
    waveform.SetSamplingRate(192000);
    EXPECT_EQ(waveform.GetLengthTimeSecString(), "5.2e-06");
}

TEST(KfOoMaterialTest, LoopAppliesUnderTheLoopInterpretation)
{
    const struct {
        LoopType type;
        int marker;
        LoopInterpretation interpretation;
        bool isLoop;
    } cases[] = {
        {LoopType::Loop, 0, LoopInterpretation::UseAllMarkers, true},
        {LoopType::Loop, 1, LoopInterpretation::UseAllMarkers, true},
        {LoopType::Loop, 0, LoopInterpretation::UseLoopMarkers, true},
        {LoopType::Loop, 1, LoopInterpretation::UseLoopMarkers, false},
        {LoopType::Loop, 0, LoopInterpretation::IgnoreAllMarkers, false},
        {LoopType::OneShot, 0, LoopInterpretation::UseAllMarkers, false},
    };
    for (const auto& c : cases) {
        KfOoWaveform waveform;
        waveform.SetLoopType(c.type);
        waveform.SetLoopMarkerType(static_cast<LoopMarkerTypes>(c.marker));
        waveform.SetLoopInterpretation(c.interpretation);
        waveform.SetLoopStart(100);
        waveform.SetLoopEnd(900);
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(waveform.GetIsLoop(), c.isLoop) << row;
        EXPECT_EQ(waveform.GetDisplayLoopType(), c.isLoop ? c.type : LoopType::OneShot) << row;
        EXPECT_EQ(waveform.GetDisplayLoopStart(), c.isLoop ? 100 : 0) << row;
        EXPECT_EQ(waveform.GetDisplayLoopEnd(), c.isLoop ? 900 : 0) << row;
    }
}

TEST(KfOoMaterialTest, LoopRangeIsClippedToTheWaveform)
{
    const struct {
        bool reloop;
        long long start;
        long long end;
        LoopType expectedType;
        long long expectedEnd;
    } cases[] = {
        // The override wins over the file's loop and is clipped to the frames.
        {true, 100, 5000, LoopType::Loop, 1000},
        {true, 100, 800, LoopType::Loop, 800},
        // A start at or after the clipped end leaves a one-shot.
        {true, 1000, 5000, LoopType::OneShot, 1000},
        {true, 1200, 5000, LoopType::OneShot, 1000},
        // Without the override the file's loop applies.
        {false, 0, 0, LoopType::Loop, 700},
    };
    for (const auto& c : cases) {
        KfOoWaveform waveform;
        waveform.SetSampleFrames(1000);
        waveform.SetLoopType(LoopType::Loop);
        waveform.SetLoopStart(200);
        waveform.SetLoopEnd(700);
        waveform.SetReloopEnableFlag(c.reloop);
        waveform.SetReloopStart(c.start);
        waveform.SetReloopEnd(c.end);
        LoopType type = LoopType::Loop;
        long long start = -1;
        long long end = -1;
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(waveform.GetLoopRange(type, start, end), 1000) << row;
        EXPECT_EQ(type, c.expectedType) << row;
        EXPECT_EQ(start, c.reloop ? c.start : 200) << row;
        EXPECT_EQ(end, c.expectedEnd) << row;
    }

    KfOoWaveform oneShot;
    oneShot.SetSampleFrames(1000);
    oneShot.SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    oneShot.SetLoopType(LoopType::Loop);
    oneShot.SetLoopEnd(500);
    LoopType type = LoopType::Loop;
    long long start = -1;
    long long end = -1;
    oneShot.GetLoopRange(type, start, end);
    EXPECT_EQ(type, LoopType::OneShot);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST(KfOoMaterialTest, OverrideLoopMustFitTheWaveform)
{
    const struct {
        bool chained;
        const char* field;
        long long value;
        int expected;
    } cases[] = {
        {false, "ReloopStart", 600, FieldCheckAccepted},
        {false, "ReloopStart", 601, FieldCheckInvalidValue},
        {false, "ReloopEnd", 200, FieldCheckAccepted},
        {false, "ReloopEnd", 199, FieldCheckInvalidValue},
        {false, "ReloopEnd", 1000, FieldCheckAccepted},
        {false, "ReloopEnd", 1001, FieldCheckInvalidValue},
        // Chained, the loop keeps its 400 samples.
        {true, "ReloopStart", 600, FieldCheckAccepted},
        {true, "ReloopStart", 601, FieldCheckInvalidValue},
        {true, "ReloopStart", 900, FieldCheckInvalidValue},
        {true, "ReloopEnd", 400, FieldCheckAccepted},
        {true, "ReloopEnd", 399, FieldCheckInvalidValue},
        {true, "ReloopEnd", 1001, FieldCheckInvalidValue},
        // Values at the ends of the range are judged, not wrapped.
        {true, "ReloopStart", 0x7FFFFFFFFFFFFFFFLL, FieldCheckInvalidValue},
        {true, "ReloopEnd", -0x7FFFFFFFFFFFFFFFLL - 1, FieldCheckInvalidValue},
    };
    for (const auto& c : cases) {
        KfOoWaveform waveform;
        waveform.SetSampleFrames(1000);
        waveform.SetReloopStart(200);
        waveform.SetReloopEnd(600);
        waveform.SetReloopChanFlag(c.chained);
        EXPECT_EQ(waveform.CheckFieldValue(c.field, Selka2Variant(c.value)), c.expected)
            << c.field << " = " << c.value << (c.chained ? " chained" : "");
    }
    KfOoWaveform waveform;
    EXPECT_EQ(waveform.CheckFieldValue("ReloopStart", Selka2Variant(std::string("1"))), FieldCheckInvalidValue);
    // The encode settings' own rule still holds.
    EXPECT_EQ(waveform.CheckFieldValue("OutputPort", Selka2Variant(static_cast<int>(OutputPort::Ambisonics))),
              FieldCheckInvalidValue);
}

TEST(KfOoMaterialTest, WaveformDefaultsAndDerivedSizes)
{
    KfOoWaveform waveform;
    EXPECT_EQ(waveform.GetInputChannelType(), InputChannelType::Default);
    EXPECT_EQ(waveform.GetOutputPort(), OutputPort::Default);
    EXPECT_EQ(waveform.GetBitsPerSamples(), 16u);
    EXPECT_EQ(waveform.GetChannelConfiguration(), ChannelConfiguration::Default);
    EXPECT_EQ(waveform.GetReloopType(), LoopType::Loop);
    EXPECT_EQ(waveform.GetEncodeVolume(), 1.0f);
    EXPECT_EQ(waveform.GetLastEncodeTime().GetSeconds(), 0);

    waveform.SetBitsPerSamples(24);
    waveform.SetChannels(2);
    waveform.SetSampleFrames(1000);
    EXPECT_EQ(waveform.GetSampleBytes(), 6);
    EXPECT_EQ(waveform.GetTotalSampleBytes(), 6000);
    waveform.SetReloopStart(100);
    waveform.SetReloopEnd(350);
    EXPECT_EQ(waveform.GetReloopDuration(), 250);

    waveform.SetSrcFileAbsolutePath("/materials/a.wav");
    EXPECT_EQ(waveform.GetFileManagedByVersionControl(), "/materials/a.wav");
}

// Counts a material file may hold whose product no file can have: a bad
// file, without a size, never a wrapped or undefined one.
TEST(KfOoMaterialTest, TotalSampleBytesOfImpossibleCountsIsZero)
{
    struct Case {
        unsigned int bits;
        unsigned short channels;
        long long frames;
        long long total;
    };
    const Case cases[] = {
        {16, 2, 1LL << 40, 4LL << 40},
        {0xFFFFFFFFu, 0xFFFF, 1LL << 40, 0},
        {32, 0xFFFF, std::numeric_limits<long long>::max(), 0},
        {24, 2, -1000, 0},
        {24, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        KfOoWaveform waveform;
        waveform.SetBitsPerSamples(c.bits);
        waveform.SetChannels(c.channels);
        waveform.SetSampleFrames(c.frames);
        EXPECT_EQ(waveform.GetTotalSampleBytes(), c.total) << c.bits << " " << c.channels << " " << c.frames;
    }
}

TEST(KfOoMaterialTest, LocalFileTimeIsZeroWhenTheFileCannotBeRead)
{
    KfOoWaveform waveform;
    EXPECT_EQ(waveform.GetLocalFileLastWriteTime().GetSeconds(), 0);
    waveform.SetSrcFileAbsolutePath(testing::TempDir() + "/no-such-material.wav");
    EXPECT_EQ(waveform.GetLocalFileLastWriteTime().GetSeconds(), 0);

    const std::string path = testing::TempDir() + "/kf-material-time.wav";
    std::ofstream(path) << "RIFF";
    waveform.SetSrcFileAbsolutePath(path);
    EXPECT_GT(waveform.GetLocalFileLastWriteTime().GetSeconds(), 0);
    std::remove(path.c_str());
}

TEST(KfOoMaterialTest, LipSyncFileStaysBesideTheSourceFile)
{
    const struct {
        const char* source;
        const char* name;
        const char* lipSync;
        const char* expected;
    } cases[] = {
        {"/materials/voice/a.wav", "a.wav", "a.json", "/materials/voice/a.json"},
        {"C:\\materials\\a.wav", "a.wav", "a_lip.json", "C:\\materials\\a_lip.json"},
        {"a.wav", "a.wav", "a.json", "a.json"},
        {"/materials/voice/a.wav", "a.wav", "", ""},
        {"", "a.wav", "a.json", ""},
        {"/materials/voice/b.wav", "a.wav", "a.json", ""},
        // The name must be the whole last component.
        {"/materials/voice/ba.wav", "a.wav", "a.json", ""},
        {"/materials/voice/a.wav", "", "a.json", ""},
        // A name from the project file may not lead elsewhere.
        {"/materials/voice/a.wav", "a.wav", "../../etc/passwd", ""},
        {"/materials/voice/a.wav", "a.wav", "..", ""},
        {"/materials/voice/a.wav", "a.wav", "sub/a.json", ""},
        {"/materials/voice/a.wav", "a.wav", "..\\a.json", ""},
        {"/materials/voice/a.wav", "a.wav", "/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        KfOoWaveform waveform;
        waveform.SetName(c.name);
        waveform.SetSrcFileAbsolutePath(c.source);
        waveform.SetLipSyncJsonFileName(c.lipSync);
        EXPECT_EQ(waveform.GetLipSyncJsonFilePath(), c.expected) << c.source << " + " << c.lipSync;
    }
}

TEST(KfOoMaterialTest, OnlyTheRootFolderRefusesTheDefaultOutputPort)
{
    auto port = [](OutputPort value) { return Selka2Variant(static_cast<int>(value)); };
    KfOoWaveformFolder root;
    KfOoWaveformSubFolder sub;
    EXPECT_EQ(root.CheckFieldValue("OutputPort", port(OutputPort::Default)), FieldCheckInvalidValue);
    EXPECT_EQ(root.CheckFieldValue("OutputPort", port(OutputPort::OBA)), FieldCheckAccepted);
    EXPECT_EQ(root.CheckFieldValue("HrtfType", port(OutputPort::Default)), FieldCheckAccepted);
    EXPECT_EQ(sub.CheckFieldValue("OutputPort", port(OutputPort::Default)), FieldCheckAccepted);
    EXPECT_EQ(sub.CheckFieldValue("OutputPort", port(OutputPort::Ambisonics)), FieldCheckInvalidValue);

    EXPECT_TRUE(root.GetExpand());
    EXPECT_FALSE(sub.GetExpand());
    EXPECT_EQ(sub.GetOutputPort(), OutputPort::Default);
    EXPECT_EQ(root.GetSortType(), SortType::Name);
}

TEST(KfOoMaterialTest, FoldersAndInfoFilesNameTheirPaths)
{
    KfOoWaveformFolder root;
    root.SetName("MaterialRootFolder");
    root.SetDisplayName("Materials");
    root.SetSrcFileAbsolutePath("/project/Materials");
    EXPECT_EQ(root.GetDisplayName(), "Materials");
    EXPECT_EQ(root.GetFileManagedByVersionControl(), "/project/Materials");

    // A sub-folder is shown under its object name.
    KfOoWaveformSubFolder sub;
    sub.SetName("Voices");
    sub.SetDisplayName("Dialogue");
    EXPECT_EQ(sub.GetName(), "Dialogue");
    EXPECT_EQ(sub.GetDisplayName(), "Dialogue");

    KfOoMaterialInfoFile info;
    info.SetMaterialInfoPathAbsolutePath("/project/MaterialInfo.xml");
    EXPECT_EQ(info.GetFileManagedByVersionControl(), "/project/MaterialInfo.xml");
    EXPECT_TRUE(info.GetExpand());
    EXPECT_EQ(info.GetVersionInfo(), "");

    KfOoMaterialInfoFolder infoFolder;
    EXPECT_TRUE(infoFolder.IsToolPathRoot());
    EXPECT_TRUE(infoFolder.GetExpand());
    EXPECT_FALSE(root.IsToolPathRoot());
}

TEST(KfOoMaterialTest, SoundGeneratorWorksThroughItsOscillator)
{
    OwnedTree owner(new KfOoMaterialSoundGenerator());
    auto* generator = static_cast<KfOoMaterialSoundGenerator*>(owner.get());
    EXPECT_EQ(generator->GetInputChannelType(), InputChannelType::AllChannels);
    EXPECT_EQ(generator->GetStreamType(), StreamType::Default);
    EXPECT_TRUE(generator->GetEnabled());

    EXPECT_EQ(generator->GetWave(), OscillatorWaveType::None);
    EXPECT_EQ(generator->GetFrequency(), 0.0f);
    generator->SetFrequency(880.0f);
    generator->SetWave(OscillatorWaveType::Square);
    EXPECT_EQ(generator->GetWave(), OscillatorWaveType::None);
    EXPECT_EQ(generator->GetFrequency(), 0.0f);

    AddNode<KfOoBase>(generator, "NotAnOscillator");
    auto* oscillator = AddNode<KfOoOscillator>(generator, "Oscillator");
    auto* second = AddNode<KfOoOscillator>(generator, "Second");
    EXPECT_EQ(generator->GetWave(), OscillatorWaveType::Sine);
    EXPECT_EQ(generator->GetFrequency(), 440.0f);
    generator->SetFrequency(880.0f);
    generator->SetWave(OscillatorWaveType::Noise);
    EXPECT_EQ(oscillator->GetFrequency(), 880.0f);
    EXPECT_EQ(oscillator->GetWave(), OscillatorWaveType::Noise);
    EXPECT_EQ(second->GetFrequency(), 440.0f);

    // Its duration is never written.
    generator->SetReloopStart(10);
    generator->SetReloopEnd(500);
    EXPECT_EQ(generator->GetReloopDuration(), 0);
}

TEST(KfOoMaterialTest, CopiesCarryTheCaches)
{
    KfOoWaveform waveform;
    waveform.SetSampleFrames(44100);
    waveform.SetSamplingRate(44100);
    waveform.SetLipSyncJsonFileName("a.json");
    waveform.GetLengthTimeString();
    OwnedTree copy(waveform.Clone());
    const auto* cloned = static_cast<const KfOoWaveform*>(copy.get());
    EXPECT_EQ(cloned->GetLipSyncJsonFileName(), "a.json");
    EXPECT_EQ(cloned->GetOoUniqId(), waveform.GetOoUniqId());
    EXPECT_EQ(cloned->GetLengthTimeString(), "0:00:01.000");

    KfOoMIDI midi;
    midi.SetMidiPath("/m/song.mid");
    EXPECT_FALSE(waveform.CopyValues(&midi));
    KfOoMIDI other;
    EXPECT_TRUE(other.CopyValues(&midi));
    EXPECT_EQ(other.GetMidiPath(), "/m/song.mid");
}
