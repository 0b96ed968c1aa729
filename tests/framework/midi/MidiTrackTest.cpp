#include <gtest/gtest.h>

#include <array>

#include "framework/midi/MidiNoteNames.h"
#include "framework/midi/MidiParser.h"
#include "tests/framework/midi/MidiTestFiles.h"

using Qivx::Sprock::MidiParser;
using namespace MidiTestFiles;

namespace {

// A note so that a track is kept.
std::string kNoteOn()
{
    return Event(0, {0x9F, 100, 1});
}

class MidiTrackTest : public ::testing::Test {
protected:
    // The one music track of a format 1 file whose first track is empty.
    MidiParser::Track ReadTrack(const std::string& events)
    {
        parser.Load(folder.Write("track.mid", Header(1, 2, 96) + Track("") + Track(events)));
        std::vector<MidiParser::Track> tracks = parser.GetTracks();
        EXPECT_EQ(tracks.size(), 1u);
        return tracks.empty() ? MidiParser::Track() : tracks[0];
    }

    static std::vector<std::uint32_t> Lengths(const MidiParser::Track& track)
    {
        std::vector<std::uint32_t> lengths;
        for (const MidiParser::Note& note : track.notes)
            lengths.push_back(note.length);
        return lengths;
    }

    Folder folder;
    MidiParser parser;
};

TEST_F(MidiTrackTest, OverlappingNotesOfOneKeyEndFirstOnFirstOff)
{
    MidiParser::Track track = ReadTrack(Event(0, {0x90, 60, 100}) + Event(100, {0x90, 60, 90})
                                        + Event(100, {0x80, 60, 0}) + Event(100, {0x90, 60, 0}));
    ASSERT_EQ(track.notes.size(), 2u);
    EXPECT_EQ(track.notes[0].time, 0u);
    EXPECT_EQ(track.notes[0].length, 200u);
    EXPECT_EQ(track.notes[0].velocity, 100);
    EXPECT_EQ(track.notes[1].time, 100u);
    EXPECT_EQ(track.notes[1].length, 200u);
    EXPECT_EQ(track.notes[0].isNoteOff, 0);
    ASSERT_EQ(track.noteOffs.size(), 2u);
    EXPECT_EQ(track.noteOffs[1].time, 300u);
    EXPECT_EQ(track.noteOffs[1].isNoteOff, 1);
    EXPECT_TRUE(track.pendingNotes.empty());
}

TEST_F(MidiTrackTest, NoteOffsMatchByKeyOnly)
{
    // A note-off of another channel ends the note; one with no waiting note
    // of its key records nothing.
    MidiParser::Track track =
        ReadTrack(Event(0, {0x90, 60, 100}) + Event(50, {0x81, 61, 10}) + Event(50, {0x81, 60, 10}));
    ASSERT_EQ(track.notes.size(), 1u);
    EXPECT_EQ(track.notes[0].channel, 0);
    EXPECT_EQ(track.notes[0].length, 100u);
    ASSERT_EQ(track.noteOffs.size(), 1u);
    EXPECT_EQ(track.noteOffs[0].channel, 1);
    EXPECT_EQ(track.noteOffs[0].velocity, 10);
    EXPECT_EQ(track.GetChannel(), 0);
}

TEST_F(MidiTrackTest, NotesThatNeverEnd)
{
    // Only unended notes: each lasts until the next starts, the last until
    // the track's last channel message.
    MidiParser::Track open = ReadTrack(Event(0, {0x90, 60, 100}) + Event(100, {0x90, 62, 100})
                                       + Event(150, {0x90, 64, 100}));
    EXPECT_EQ(Lengths(open), (std::vector<std::uint32_t>{100, 150, 0}));

    MidiParser::Track mixed = ReadTrack(Event(0, {0x90, 60, 100}) + Event(0, {0x90, 62, 100})
                                        + Event(10, {0x90, 64, 100}) + Event(10, {0x80, 62, 0}));
    ASSERT_EQ(mixed.notes.size(), 1u);
    EXPECT_EQ(mixed.notes[0].key, 62);
}

TEST_F(MidiTrackTest, NotesComeOutInStartOrder)
{
    MidiParser::Track track = ReadTrack(Event(0, {0x90, 60, 100}) + Event(10, {0x90, 62, 100})
                                        + Event(10, {0x80, 62, 0}) + Event(10, {0x80, 60, 0}));
    ASSERT_EQ(track.notes.size(), 2u);
    EXPECT_EQ(track.notes[0].key, 60);
    EXPECT_EQ(track.notes[1].key, 62);
}

TEST_F(MidiTrackTest, ProgramChangesAndPitchBends)
{
    MidiParser::Track track = ReadTrack(Event(0, {0xC2, 7}) + Event(5, {0xE2, 0x00, 0x40}) + Event(5, {0xA2, 60, 1})
                                        + Event(0, {0xD2, 3}) + Event(0, {0xE2, 0x7F, 0x7F}) + kNoteOn());
    ASSERT_EQ(track.programChanges.size(), 1u);
    EXPECT_EQ(track.programChanges[0].channel, 2);
    EXPECT_EQ(track.programChanges[0].program, 7);
    ASSERT_EQ(track.pitchBends.size(), 2u);
    EXPECT_EQ(track.pitchBends[0].value, 8192);
    EXPECT_EQ(track.pitchBends[0].time, 5u);
    EXPECT_EQ(track.pitchBends[1].value, 16383);
    EXPECT_EQ(track.GetChannel(), 2);
}

TEST_F(MidiTrackTest, RegisteredParametersAreAssembled)
{
    struct Case {
        const char* what;
        std::string controllers;
        std::vector<std::array<int, 4>> rpns;
        std::vector<int> controlChanges; // controller numbers
    } cases[] = {
        {"MSB then LSB", Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 0}) + Event(0, {0xB0, 6, 2})
                             + Event(0, {0xB0, 38, 64}),
         {{0, 0, 2, 0}, {0, 0, 2, 64}}, {101, 100}},
        {"no selection", Event(0, {0xB0, 6, 2}) + Event(0, {0xB0, 38, 1}) + Event(0, {0xB0, 96, 0})
                             + Event(0, {0xB0, 97, 0}) + Event(0, {0xB0, 7, 100}),
         {}, {6, 38, 96, 97, 7}},
        {"NRPN selection is not followed", Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 1})
                                               + Event(0, {0xB0, 99, 5}) + Event(0, {0xB0, 98, 5})
                                               + Event(0, {0xB0, 6, 12}),
         {{0, 1, 12, 0}}, {101, 100}},
        {"increment stops at 7F", Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 0}) + Event(0, {0xB0, 6, 0x7F})
                                      + Event(0, {0xB0, 96, 0}),
         {{0, 0, 0x7F, 0}, {0, 0, 0x7F, 0}}, {101, 100}},
        {"decrement stops at 0", Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 0}) + Event(0, {0xB0, 6, 0})
                                     + Event(0, {0xB0, 97, 0}),
         {{0, 0, 0, 0}, {0, 0, 0, 0}}, {101, 100}},
        {"increment without value", Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 2}) + Event(0, {0xB0, 96, 0}),
         {}, {101, 100, 96}},
    };
    for (const Case& c : cases) {
        MidiParser fresh; // the selection is kept by the reader across loads
        fresh.Load(folder.Write("rpn.mid", Header(1, 2, 96) + Track("") + Track(c.controllers + kNoteOn())));
        const MidiParser::Track track = fresh.GetTracks().at(0);
        std::vector<std::array<int, 4>> rpns;
        for (const MidiParser::Rpn& rpn : track.rpns)
            rpns.push_back({rpn.parameterMsb, rpn.parameterLsb, rpn.dataMsb, rpn.dataLsb});
        std::vector<int> controllers;
        for (const MidiParser::ControlChange& change : track.controlChanges)
            controllers.push_back(change.controller);
        EXPECT_EQ(rpns, c.rpns) << c.what;
        EXPECT_EQ(controllers, c.controlChanges) << c.what;
    }
}

TEST_F(MidiTrackTest, RpnSelectionCarriesAcrossChannelsAndTracks)
{
    parser.Load(folder.Write("rpn2.mid", Header(1, 3, 96) + Track(Event(0, {0xB0, 101, 0}) + Event(0, {0xB0, 100, 0}))
                                             + Track(Event(0, {0xB1, 6, 12}) + kNoteOn()) + Track("")));
    // The first track has no notes and is dropped; its selection stays.
    std::vector<MidiParser::Track> tracks = parser.GetTracks();
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(tracks[0].rpns.size(), 1u);
    EXPECT_EQ(tracks[0].rpns[0].dataMsb, 12);
}

TEST_F(MidiTrackTest, CollectEventsOrdersEqualTimesByKind)
{
    MidiParser::Track track = ReadTrack(Event(0, {0xC0, 1}) + Event(0, {0x90, 60, 100}) + Event(0, {0xB0, 7, 90})
                                        + Event(10, {0x80, 60, 0}) + Event(0, {0xE0, 0, 64}));
    std::vector<MidiParser::Tempo> tempos{MidiParser::Tempo(10, 400000), MidiParser::Tempo(0, 500000)};
    std::vector<MidiParser::TimeSign> timeSigns{MidiParser::TimeSign(10, 4, 2, 24, 8)};

    auto kinds = [](const std::vector<const MidiParser::Event*>& events) {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (const MidiParser::Event* event : events)
            out.emplace_back(event->time, event->GetType());
        return out;
    };
    using Kinds = std::vector<std::pair<std::uint32_t, int>>;
    EXPECT_EQ(kinds(track.CollectEvents(tempos, timeSigns, false)),
              (Kinds{{0, 4}, {0, 3}, {0, 1}, {0, 2}, {10, 6}, {10, 4}, {10, 8}, {10, 2}}));
    EXPECT_EQ(kinds(track.CollectEvents(tempos, timeSigns, true)),
              (Kinds{{0, 4}, {0, 1}, {0, 2}, {10, 6}, {10, 4}, {10, 8}, {10, 2}}));
    const std::vector<const MidiParser::Event*> events = track.CollectEvents(tempos, timeSigns, true);
    EXPECT_EQ(static_cast<const MidiParser::Note*>(events[2])->isNoteOff, 0);
    EXPECT_EQ(static_cast<const MidiParser::Note*>(events[6])->isNoteOff, 1);
    EXPECT_EQ(events[1], &track.controlChanges[0]);
}

TEST(MidiTrackValueTest, CopiesStartWithoutPendingNotes)
{
    MidiParser::Track track;
    track.name = "Lead";
    track.notes.emplace_back(0, 0, 60, 100, 0);
    track.pendingNotes.emplace_back(5, 0, 62, 100, 0);

    MidiParser::Track copy(track);
    EXPECT_EQ(copy.name, "Lead");
    EXPECT_EQ(copy.notes.size(), 1u);
    EXPECT_TRUE(copy.pendingNotes.empty());

    MidiParser::Track target;
    target.pendingNotes.emplace_back(9, 0, 64, 100, 0);
    target = track;
    ASSERT_EQ(target.pendingNotes.size(), 1u);
    EXPECT_EQ(target.pendingNotes[0].key, 64);

    MidiParser::Track moved(std::move(track));
    EXPECT_EQ(moved.notes.size(), 1u);
    EXPECT_TRUE(moved.pendingNotes.empty());
}

TEST(MidiNoteNamesTest, NamesUseSharpsTruncatingDivisionAndTheOctaveOffset)
{
    const struct {
        int note;
        int offset;
        const char* name;
    } cases[] = {
        {60, 2, "C3"}, {0, 2, "C-2"}, {61, 2, "C#3"}, {70, 2, "A#3"}, {127, 2, "G8"}, {60, 1, "C4"},
        // A negative note keeps its sign: -1 is pitch class -1 ("Cb") of
        // octave 0, and no row has pitch class -2.
        {-1, 2, "Cb-2"}, {-2, 2, ""}, {-13, 2, "Cb-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qivx::Sprock::GetMidiNoteName(c.note, c.offset), c.name) << c.note << " " << c.offset;
}

}  // namespace
