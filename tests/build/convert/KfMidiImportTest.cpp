#include "build/convert/KfMidiImport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/tom/KfTomPlayables.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTrack.h"
#include "tests/build/convert/KcbConversionFixture.h"
#include "tests/build/convert/MidiFileBytes.h"
#include "tests/build/support/UtfTableReader.h"

namespace {

using namespace KcbTest;
using namespace Qivx::Zel2::QivKestoForge::KfMidiImport;
using Tom::KfTomCommand;
using SynthType = KfCore::KfOoCueSynth::SynthType;

constexpr const char* kParseFailed =
    "ERR#Failed to parse the MIDI file. The file type may be 0.The file type should be 1.";

std::string Write(const QTemporaryDir& folder, const std::string& name, const MidiTest::Bytes& bytes)
{
    const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
    MidiTest::WriteFile(path, bytes);
    return path;
}

TEST(MidiImport, FailureKindsHaveTheirTexts)
{
    EXPECT_EQ(EnumTextForKind(MidiOpenFailed), "ERR#Failed to load a MIDI file.");
    EXPECT_EQ(EnumTextForKind(MidiInvalid), kParseFailed);
    EXPECT_EQ(EnumTextForKind(0), "");
    EXPECT_EQ(EnumTextForKind(3), "");
}

TEST(MidiImport, FilesWithoutTicksPerQuarterAreRefused)
{
    QTemporaryDir folder;
    MidiParser reader;
    EXPECT_EQ(LoadMidiFile(reader, folder.filePath("missing.mid").toStdString()), MidiOpenFailed);
    EXPECT_EQ(LoadMidiFile(reader, Write(folder, "song.mid", MidiTest::SongFile())), MidiLoaded);
    EXPECT_EQ(reader.GetDivision(), 480);
    EXPECT_EQ(reader.GetTracks().size(), 2u);
    // A division of 0 would divide by zero; an SMPTE division counts frames.
    for (std::uint16_t division : {std::uint16_t{0}, std::uint16_t{0xE728}}) {
        EXPECT_EQ(LoadMidiFile(reader, Write(folder, "bad.mid", MidiTest::SongFile(division))), MidiInvalid)
            << division;
        EXPECT_TRUE(reader.GetTracks().empty());
        EXPECT_TRUE(reader.GetTempos().empty());
    }
}

TEST(MidiImport, ProgramOfATrackIsItsFirstChangeUnlessANoteComesFirst)
{
    QTemporaryDir folder;
    MidiParser reader;
    MidiTest::TrackBytes conductor;
    conductor.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    MidiTest::TrackBytes atStart;
    atStart.Event(0, {0xC0, 5}).Event(0, {0x90, 60, 100}).Event(10, {0x80, 60, 0});
    MidiTest::TrackBytes afterNote;
    afterNote.Event(0, {0x91, 60, 100}).Event(5, {0xC1, 5}).Event(10, {0x81, 60, 0});
    MidiTest::TrackBytes none;
    none.Event(0, {0x92, 60, 100}).Event(10, {0x82, 60, 0});
    ASSERT_EQ(LoadMidiFile(reader, Write(folder, "p.mid", MidiTest::MidiFile(480, {conductor, atStart, afterNote, none}))),
              MidiLoaded);
    EXPECT_EQ(CollectTrackProgramNumbers(reader), (std::vector<std::uint8_t>{5, 0, 0}));
    EXPECT_TRUE(CollectTrackProgramNumbers(MidiParser()).empty());
}

TEST(MidiImport, CommandTimesFollowTheFirstTempoOnlyFromTickZero)
{
    KfTomCommand command;
    SetMidiCommandTime(command, 960, {}, 480);
    EXPECT_EQ(command.GetTime(), 1000000);
    SetMidiCommandTime(command, 480, {MidiParser::Tempo(0, 400000), MidiParser::Tempo(240, 100000)}, 480);
    EXPECT_EQ(command.GetTime(), 400000);
    SetMidiCommandTime(command, 480, {MidiParser::Tempo(10, 400000)}, 480);
    EXPECT_EQ(command.GetTime(), 500000);
    SetMidiCommandTime(command, 1, {}, 3);
    EXPECT_EQ(command.GetTime(), 166666) << "the division truncates";
    KfTomCommand untimed;
    SetMidiCommandTime(untimed, 480, {}, 0);
    EXPECT_EQ(untimed.GetTime(), KfTomCommand::kNoTime);
}

TEST(MidiImport, EventsBecomeCommandsWithTheirCodes)
{
    struct Case {
        const char* what;
        std::shared_ptr<MidiParser::Event> event;
        std::int32_t code;
        std::vector<std::int32_t> parameters;
    };
    const Case cases[] = {
        {"control change", std::make_shared<MidiParser::ControlChange>(0, 3, 7, 100), 0x2507, {100}},
        {"note on", std::make_shared<MidiParser::Note>(0, 0, 60, 100, 0), 0x2401, {60, 100}},
        {"note off", std::make_shared<MidiParser::Note>(480, 0, 60, 64, 1), 0x2400, {60, 64}},
        {"program change", std::make_shared<MidiParser::ProgramChange>(0, 0, 9), 0x2404, {9}},
        {"tempo", std::make_shared<MidiParser::Tempo>(0, 400000), 0x2651, {400000}},
        {"time signature", std::make_shared<MidiParser::TimeSign>(0, 3, 2, 24, 8), 0x2658, {3, 2, 24, 8}},
        {"pitch bend", std::make_shared<MidiParser::PitchBend>(0, 8192), 0x2406, {8192}},
        {"RPN 0/2", std::make_shared<MidiParser::Rpn>(0, 0, 2, 12, 0), 0x2432, {12, 0}},
        {"RPN 0/4", std::make_shared<MidiParser::Rpn>(0, 0, 4, 1, 2), 0x2434, {1, 2}},
        {"RPN 0/7", std::make_shared<MidiParser::Rpn>(0, 0, 7, 1, 2), 0x243F, {1, 2}},
        {"RPN 1/0", std::make_shared<MidiParser::Rpn>(0, 1, 0, 1, 2), 0x243F, {1, 2}},
    };
    for (const Case& c : cases) {
        KfTomCommand command;
        EXPECT_TRUE(ConvertMidiEventToCommand(*c.event, 480, {}, command)) << c.what;
        EXPECT_EQ(command.GetCode(), c.code) << c.what;
        EXPECT_EQ(command.GetIntParams(), c.parameters) << c.what;
        EXPECT_EQ(command.GetTime(), c.event->time == 480 ? 500000 : 0) << c.what;
    }
    KfTomCommand untouched;
    EXPECT_FALSE(ConvertMidiEventToCommand(MidiParser::KeySign(), 480, {}, untouched));
    EXPECT_FALSE(ConvertMidiEventToCommand(MidiParser::Marker(10), 480, {}, untouched));
    EXPECT_EQ(untouched.GetCode(), 0);
    EXPECT_EQ(untouched.GetTime(), KfTomCommand::kNoTime);
}

// A MIDI cue linking a MIDI file, converted with every stage installed.
class MidiCueConversionTest : public KcbConversionTest {
protected:
    MidiCueConversionTest()
    {
        Kcb::InstallKcbStages();
        midi = Add<KfCore::KfOoMIDI>(root_.get(), "song.mid");
        midi->SetMidiPath(Write(folder, "song.mid", MidiTest::SongFile()));
        cue = AddCue(sheet, "Song", 1);
        cue->SetSynthType(SynthType::MIDI);
        cue->SetLinkMidi(midi);
    }
    ~MidiCueConversionTest() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    KfCore::KfOoCueSynthMIDITrack* MidiTrack(const std::string& name, int channel, const std::string& trackName)
    {
        auto* track = Add<KfCore::KfOoCueSynthMIDITrack>(cue, name);
        track->SetMidiChannel(channel);
        track->SetRefTrackName(trackName);
        Add<KfCore::KfOoCueSynthMIDITrackEvent>(track, "Event");
        return track;
    }
    static std::vector<std::int32_t> Codes(const Tom::KfTomCommand::List& commands)
    {
        std::vector<std::int32_t> codes;
        for (const Tom::KfTomCommand* command : commands) {
            codes.push_back(command->GetCode());
        }
        return codes;
    }
    static bool Contains(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part)
    {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    }

    QTemporaryDir folder;
    KfCore::KfOoMIDI* midi = nullptr;
    KfCore::KfOoCueSynthCue* cue = nullptr;
};

TEST_F(MidiCueConversionTest, TracksPlayTheirPartOfTheFileInTheBinary)
{
    KfCore::KfOoCueSynthMIDITrack* lead = MidiTrack("LeadTrack", 0, "Lead");
    MidiTrack("BassTrack", 1, "Bass");
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    ASSERT_EQ(result->GetSequences().size(), 1u);
    const Tom::KfTomSequence& sequence = *result->GetSequences()[0];
    ASSERT_EQ(sequence.GetMidiTracks().size(), 2u);
    EXPECT_EQ(result->GetMidiTracks(), std::vector<Tom::KfTomMIDITrack*>(sequence.GetMidiTracks().begin(),
                                                                         sequence.GetMidiTracks().end()));
    const Tom::KfTomMIDITrack& tomLead = *sequence.GetMidiTracks()[0];
    EXPECT_EQ(tomLead.GetMidiGuid(), lead->GetOoUniqId());
    EXPECT_EQ(tomLead.GetTPQN(), 480);
    EXPECT_EQ(tomLead.GetChannelNo(), 0);
    EXPECT_EQ(sequence.GetMidiTracks()[1]->GetSoundProgramNo(), 1) << "the count of MIDI tracks before it";
    EXPECT_EQ(sequence.GetMidiTracks()[1]->GetChannelNo(), 1);

    // Program changes stay out; the track's list is ordered like every
    // track's and closed by its terminator.
    const std::vector<std::int32_t> codes = Codes(tomLead.GetEvents());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0x2401, 0x2651, 0x2658, 0x2400, 0}));
    const auto noteOff = std::find(codes.begin(), codes.end(), 0x2400) - codes.begin();
    EXPECT_EQ(tomLead.GetEvents()[static_cast<std::size_t>(noteOff)]->GetTime(), 500000);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x2404), 0);
    EXPECT_EQ(tomLead.GetLength(), 500);

    const auto bytes = WriteKcb(result);
    ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(tableErrors);
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    const QivTest::UtfReadTable events = header.Nested(0, "TrackEventTable");
    std::vector<std::uint8_t> streams;
    for (std::size_t row = 0; row < events.RowCount(); ++row) {
        const auto& stream = events.At(row, "Command").bytes;
        streams.insert(streams.end(), stream.begin(), stream.end());
    }
    // Code, parameter byte count, parameters: the note of "Lead", its end
    // after a 500 ms wait, the tempo and the note of "Bass".
    EXPECT_TRUE(Contains(streams, {0x24, 0x01, 0x02, 60, 100}));
    EXPECT_TRUE(Contains(streams, {0x07, 0xD1, 0x04, 0x00, 0x00, 0x01, 0xF4}));
    EXPECT_TRUE(Contains(streams, {0x24, 0x00, 0x02, 60, 64}));
    EXPECT_TRUE(Contains(streams, {0x26, 0x51, 0x04, 0x00, 0x07, 0xA1, 0x20}));
    EXPECT_TRUE(Contains(streams, {0x24, 0x01, 0x02, 40, 90}));
    // The MIDI-track column of the sequence rows stays as the tables write it.
    const QivTest::UtfReadTable sequences = header.Nested(0, "SequenceTable");
    EXPECT_EQ(sequences.At(0, "NumMIDITracks").Uint(), 0u);
}

TEST_F(MidiCueConversionTest, ATrackWithoutItsPartOfTheFileIsReportedAndPlaysNothing)
{
    MidiTrack("Solo", 5, "Lead");
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Track (Song/Solo) will not be written out because there is no "
                                                  "corresponding track of ch in the referenced MIDI."}));
    ASSERT_EQ(result->GetMidiTracks().size(), 1u);
    const std::vector<std::int32_t> codes = Codes(result->GetMidiTracks()[0]->GetEvents());
    EXPECT_TRUE(std::none_of(codes.begin(), codes.end(), [](std::int32_t code) { return code >= 0x2400; }))
        << ::testing::PrintToString(codes);
}

TEST_F(MidiCueConversionTest, AFileWithoutTicksPerQuarterConvertsNoEvents)
{
    MidiTrack("LeadTrack", 0, "Lead");
    MidiTest::WriteFile(midi->GetMidiPath(), MidiTest::SongFile(0));
    EXPECT_FALSE(Build());
    EXPECT_EQ(errors, (std::vector<std::string>{kParseFailed}));
}

TEST_F(MidiCueConversionTest, ACueWithoutMidiFileIsReported)
{
    MidiTrack("LeadTrack", 0, "Lead");
    cue->SetLinkMidi(nullptr);
    EXPECT_FALSE(Build());
    EXPECT_EQ(errors, (std::vector<std::string>{"Cue (Song) refers to an invalid MIDI object."}));
}

} // namespace
