#include <gtest/gtest.h>

#include <filesystem>

#include "framework/midi/MidiParser.h"
#include "tests/framework/midi/MidiTestFiles.h"
#include "tests/support/DamagedFiles.h"

using Qivx::Sprock::MidiParser;
using namespace MidiTestFiles;
using Status = MidiParser::ProcessStatus;

namespace {

class MidiParserTest : public ::testing::Test {
protected:
    // The status thrown by loading those bytes, or 0.
    int LoadStatus(MidiParser& parser, const std::string& bytes)
    {
        try {
            parser.Load(folder.Write("file.mid", bytes));
        } catch (Status status) {
            return static_cast<int>(status);
        }
        return 0;
    }

    Folder folder;
};

const std::string kNote60 = Event(0, {0x90, 60, 100}) + Event(96, {0x80, 60, 0});

TEST_F(MidiParserTest, HeaderAndTruncationErrors)
{
    const std::string oneTrack = Track(kNote60);
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"format 2", Header(2, 1, 96) + oneTrack, 2},
        {"header length 7", "MThd" + BigEndian(7, 4) + Bytes({0, 1, 0, 1, 0, 96, 0}) + oneTrack, 2},
        {"other identifier", "MTrk" + BigEndian(6, 4) + Bytes({0, 1, 0, 1, 0, 96}) + oneTrack, 2},
        {"shorter than 8 bytes", "MThd" + Bytes({0, 0}), 2},
        {"empty file", "", 2},
        {"header words missing", "MThd" + BigEndian(6, 4), 2},
        {"format 0 without track chunk", Header(0, 1, 96), 2},
        {"fewer chunks than tracks", Header(1, 3, 96) + Track("") + oneTrack, 2},
        {"chunk cut before End of Track", Header(1, 2, 96) + Track("") + oneTrack.substr(0, oneTrack.size() - 5), 2},
        {"complete format 1", Header(1, 2, 96) + Track("") + oneTrack, 0},
        {"track count 0", Header(1, 0, 96), 0},
    };
    for (const Case& c : cases) {
        MidiParser parser;
        EXPECT_EQ(LoadStatus(parser, c.bytes), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_TRUE(parser.GetTracks().empty()) << c.what;
            EXPECT_TRUE(parser.GetTempos().empty()) << c.what;
        }
    }

    MidiParser parser;
    EXPECT_THROW(parser.Load(folder.Write("x.mid", "") + ".missing"), Status);
    try {
        MidiParser missing(FixturePath("no_such_file.mid"));
        ADD_FAILURE() << "missing file loaded";
    } catch (Status status) {
        EXPECT_EQ(status, Status::OpenFailed);
    }
    try {
        parser.Load(FixturePath(""));
        ADD_FAILURE() << "a folder loaded";
    } catch (Status status) {
        EXPECT_EQ(status, Status::OpenFailed);
    }
    // A file past the limit is refused before it is read.
    const std::string huge = folder.Write("huge.mid", Header(0, 1, 96) + Track(kNote60));
    std::filesystem::resize_file(huge, MidiParser::kMaxFileBytes + 1);
    try {
        parser.Load(huge);
        ADD_FAILURE() << "a file past the limit loaded";
    } catch (Status status) {
        EXPECT_EQ(status, Status::TooLarge);
    }
}

// A FIFO, a link to a device or to nothing at the file's name is refused at
// once: the open never blocks and no read goes on without end.
TEST_F(MidiParserTest, AFileThatIsNoFileIsRefusedWithoutBlocking)
{
    const std::string good = Header(0, 1, 96) + Track(kNote60);
    for (const QivTest::DamageKind kind :
         {QivTest::DamageKind::Fifo, QivTest::DamageKind::LinkToDevice, QivTest::DamageKind::DanglingLink}) {
        SCOPED_TRACE(QivTest::DamageName(kind));
        const std::string path = folder.Write("damaged" + std::to_string(static_cast<int>(kind)) + ".mid", good);
        ASSERT_TRUE(QivTest::MakeDamaged(path, kind, good));
        int status = 0;
        QivTest::RunWithinPatience(
            [&] {
                try {
                    MidiParser parser;
                    parser.Load(path);
                } catch (Status thrown) {
                    status = static_cast<int>(thrown);
                }
            },
            "loading a MIDI file that is no file");
        EXPECT_EQ(status, static_cast<int>(Status::OpenFailed));
    }
}

TEST_F(MidiParserTest, HeaderWordsAndPathAreKept)
{
    MidiParser parser;
    const std::string path = folder.Write("header.mid", Header(1, 2, 480) + Track("") + Track(kNote60));
    parser.Load(path);
    EXPECT_EQ(parser.GetPath(), path);
    EXPECT_EQ(parser.GetFormat(), 1);
    EXPECT_EQ(parser.GetTrackCount(), 2);
    EXPECT_EQ(parser.GetDivision(), 480);
    ASSERT_EQ(parser.GetTracks().size(), 1u);
}

TEST_F(MidiParserTest, FormatZeroIsSplitByChannel)
{
    const std::string events = Meta(0, 0x03, "Song") + Meta(0, 0x01, "made here") + Meta(0, 0x59, Bytes({0xFD, 1}))
        + Event(0, {0x99, 36, 100}) + Event(0, {0x92, 64, 90}) + Event(0, {0x90, 60, 80}) + Event(0, {0xC1, 5})
        + Event(48, {0x89, 36, 0}) + Event(0, {0x82, 64, 0}) + Event(48, {0x80, 60, 0});
    MidiParser parser;
    ASSERT_EQ(LoadStatus(parser, Header(0, 1, 96) + Track(events) + Track(kNote60)), 0);
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].GetChannel(), 0);
    EXPECT_EQ(tracks[1].GetChannel(), 2);
    EXPECT_EQ(tracks[2].GetChannel(), 9);
    ASSERT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].notes[0].length, 96u);
    EXPECT_EQ(tracks[1].notes[0].key, 64);
    EXPECT_EQ(tracks[2].notes[0].length, 48u);
    // Meta events belong to the channel-0 track; the program change of a
    // channel without notes goes with its track.
    EXPECT_EQ(tracks[0].name, "Song");
    ASSERT_EQ(tracks[0].texts.size(), 1u);
    EXPECT_EQ(tracks[0].texts[0].text, "made here");
    EXPECT_EQ(tracks[0].texts[0].type, 0x01);
    EXPECT_EQ(tracks[0].keySign.sharpsFlats, 0xFD);
    EXPECT_EQ(tracks[0].keySign.minor, 1);
    for (const MidiParser::Track& track : tracks)
        EXPECT_TRUE(track.programChanges.empty());
}

TEST_F(MidiParserTest, FormatOneDropsAFirstTrackWithoutNotes)
{
    const std::string conductor = Meta(0, 0x51, BigEndian(500000, 3)) + Meta(0, 0x58, Bytes({3, 2, 24, 8}))
        + Meta(0, 0x06, "Intro") + Meta(480, 0x51, BigEndian(250000, 3)) + Meta(0, 0x06, "Verse")
        + Meta(480, 0x51, BigEndian(400000, 3));
    const std::string music = Meta(0, 0x03, "Lead") + Meta(0, 0x04, "Organ") + Event(0, {0xC3, 19})
        + Event(0, {0x93, 60, 100}) + Event(1920, {0x83, 60, 64});
    MidiParser parser;
    ASSERT_EQ(LoadStatus(parser, Header(1, 3, 480) + Track(conductor) + Track(music) + Track("")), 0);

    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].GetChannel(), 3);
    EXPECT_EQ(tracks[0].name, "Lead");
    EXPECT_EQ(tracks[0].instrumentName, "Organ");
    EXPECT_EQ(tracks[0].endTime, 1920u);
    ASSERT_EQ(tracks[0].programChanges.size(), 1u);
    EXPECT_EQ(tracks[0].programChanges[0].program, 19);
    // An empty later track stays.
    EXPECT_EQ(tracks[1].GetChannel(), 0xFF);
    EXPECT_TRUE(tracks[1].notes.empty());

    // Each tempo lasts until the next; the last one until the end of the music.
    const std::vector<MidiParser::Tempo>& tempos = parser.GetTempos();
    ASSERT_EQ(tempos.size(), 3u);
    EXPECT_EQ(tempos[0].microsecondsPerQuarter, 500000u);
    EXPECT_EQ(60000000u / tempos[0].microsecondsPerQuarter, 120u);
    EXPECT_EQ((std::vector<std::uint32_t>{tempos[0].time, tempos[1].time, tempos[2].time}),
              (std::vector<std::uint32_t>{0, 480, 960}));
    EXPECT_EQ((std::vector<std::uint32_t>{tempos[0].length, tempos[1].length, tempos[2].length}),
              (std::vector<std::uint32_t>{480, 480, 960}));
    ASSERT_EQ(parser.GetMarkers().size(), 2u);
    EXPECT_EQ(parser.GetMarkers()[0].text, "Intro");
    EXPECT_EQ(parser.GetMarkers()[0].length, 480u);
    EXPECT_EQ(parser.GetMarkers()[1].length, 1920u - 480u);
    ASSERT_EQ(parser.GetTimeSigns().size(), 1u);
    EXPECT_EQ(parser.GetTimeSigns()[0].numerator, 3);
    EXPECT_EQ(parser.GetTimeSigns()[0].denominatorPower, 2);
    EXPECT_EQ(parser.GetTimeSigns()[0].clocksPerClick, 24);
    EXPECT_EQ(parser.GetTimeSigns()[0].thirtySecondsPerQuarter, 8);
}

TEST_F(MidiParserTest, ChunksAreReadByTheirDeclaredLength)
{
    // A chunk of another type between the tracks is passed over; a track
    // chunk without End of Track ends at its length and does not swallow the
    // next one.
    const std::string noEnd = Chunk("MTrk", Event(0, {0x90, 60, 100}) + Event(96, {0x80, 60, 0}));
    MidiParser parser;
    ASSERT_EQ(LoadStatus(parser, Header(1, 3, 96) + Track("") + Chunk("XYZW", Bytes({0x90, 1, 2, 3})) + noEnd
                                     + Track(Event(0, {0x91, 62, 100}) + Event(48, {0x81, 62, 0}))),
              0);
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].GetChannel(), 0);
    ASSERT_EQ(tracks[1].notes.size(), 1u);
    EXPECT_EQ(tracks[1].GetChannel(), 1);
    EXPECT_EQ(tracks[1].notes[0].length, 48u);

    // A message cut off by the end of its chunk keeps the defaults of its
    // missing bytes.
    MidiParser cut;
    ASSERT_EQ(LoadStatus(cut, Header(1, 2, 96) + Track("") + Chunk("MTrk", kNote60 + Event(5, {0xB0}))), 0);
    tracks = cut.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].controlChanges.size(), 1u);
    EXPECT_EQ(tracks[0].controlChanges[0].time, 101u);
    EXPECT_EQ(tracks[0].controlChanges[0].controller, 255);
    EXPECT_EQ(tracks[0].controlChanges[0].value, 255);
}

TEST_F(MidiParserTest, MetaAndSystemEventsSkipTheirWholeLength)
{
    // A key signature or time signature longer than usual, and a tempo whose
    // length is not 3, are passed over whole.
    const std::string events = Meta(0, 0x51, BigEndian(300000, 4)) + Meta(0, 0x59, Bytes({2, 0, 0x90, 60, 1}))
        + Meta(0, 0x58, Bytes({6, 3, 24, 8, 0x90})) + Event(0, {0xF0, 0x03, 0x90, 60, 0xF7}) + Event(0, {0xF2, 1, 2})
        + Event(0, {0xF8}) + kNote60;
    MidiParser parser;
    ASSERT_EQ(LoadStatus(parser, Header(0, 1, 96) + Track(events)), 0);
    EXPECT_TRUE(parser.GetTempos().empty());
    ASSERT_EQ(parser.GetTimeSigns().size(), 1u);
    EXPECT_EQ(parser.GetTimeSigns()[0].numerator, 6);
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].keySign.sharpsFlats, 2);
    ASSERT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].notes[0].time, 0u);
    EXPECT_EQ(tracks[0].notes[0].length, 96u);
    EXPECT_TRUE(tracks[0].noteOffs.size() == 1 && tracks[0].controlChanges.empty());
}

TEST_F(MidiParserTest, NoteLengthEndsAtTheNoteOff)
{
    MidiParser parser(FixturePath("note_off_then_delta.mid"));
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].notes[0].length, 480u);
    ASSERT_EQ(tracks[0].noteOffs.size(), 1u);
    EXPECT_EQ(tracks[0].noteOffs[0].time, 480u);
    EXPECT_EQ(tracks[0].noteOffs[0].velocity, 0x40);
}

TEST_F(MidiParserTest, SystemExclusiveLengthIsAVariableLengthNumber)
{
    MidiParser parser(FixturePath("long_sysex.mid"));
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].notes.size(), 1u);
    EXPECT_EQ(tracks[0].notes[0].time, 0u);
    EXPECT_EQ(tracks[0].notes[0].length, 96u);
}

TEST_F(MidiParserTest, MetaLengthIsAVariableLengthNumber)
{
    MidiParser parser(FixturePath("long_meta.mid"));
    // The meta body that looks like notes is not read as notes: the first
    // track has none and is dropped.
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, "Piano");
    ASSERT_EQ(parser.GetTempos().size(), 1u);
    EXPECT_EQ(parser.GetTempos()[0].microsecondsPerQuarter, 1000000u);
}

TEST_F(MidiParserTest, RunningStatusComesOnlyFromChannelMessages)
{
    MidiParser parser(FixturePath("running_status_across_meta.mid"));
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    const MidiParser::Track& track = tracks[0];
    ASSERT_EQ(track.notes.size(), 2u);
    EXPECT_EQ(track.notes[0].key, 60);
    EXPECT_EQ(track.notes[0].length, 96u);
    EXPECT_EQ(track.notes[1].key, 62);
    EXPECT_EQ(track.notes[1].time, 96u);
    EXPECT_EQ(track.notes[1].length, 96u);
    ASSERT_EQ(track.texts.size(), 1u);
    EXPECT_EQ(track.texts[0].text, "mid");
    EXPECT_EQ(track.endTime, 192u);
}

TEST_F(MidiParserTest, LengthsNeverWrapBelowZero)
{
    MidiParser parser(FixturePath("tempo_after_last_note.mid"));
    const std::vector<MidiParser::Tempo>& tempos = parser.GetTempos();
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(tempos[0].length, 960u);
    EXPECT_EQ(tempos[1].time, 960u);
    EXPECT_EQ(tempos[1].length, 0u);

    // Tempos of a later track that lie before those of an earlier one.
    MidiParser crossed;
    ASSERT_EQ(LoadStatus(crossed, Header(1, 2, 96) + Track(Meta(500, 0x51, BigEndian(400000, 3)))
                                      + Track(Meta(100, 0x51, BigEndian(600000, 3)) + kNote60)),
              0);
    ASSERT_EQ(crossed.GetTempos().size(), 2u);
    EXPECT_EQ(crossed.GetTempos()[0].length, 0u);
}

TEST_F(MidiParserTest, ARepeatedLoadReplacesTheResults)
{
    MidiParser parser(FixturePath("long_meta.mid"));
    parser.Load(FixturePath("tempo_after_last_note.mid"));
    EXPECT_EQ(parser.GetDivision(), 480);
    EXPECT_EQ(parser.GetTempos().size(), 2u);
    EXPECT_EQ(parser.GetTracks().size(), 1u);
    EXPECT_EQ(parser.GetTracks()[0].name, "");
    parser.Clear();
    EXPECT_TRUE(parser.GetTracks().empty());
    EXPECT_TRUE(parser.GetPath().empty());
}

}  // namespace
