#include "build/tables/KcbSequenceTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbSequenceTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomSequence* AddSequence(std::int32_t type, std::size_t trackCount)
    {
        auto* sequence = New<KfTomSequence>();
        sequence->SetType(type);
        for (std::size_t i = 0; i < trackCount; ++i) {
            auto* track = New<KfTomTrack>();
            track->SetWeight(25.0f);
            sequence->GetTracks().push_back(track);
        }
        cueSheet->GetSequences().push_back(sequence);
        return sequence;
    }
};

TEST(KcbSequenceValuesTest, PlaybackRatioIsRoundedToHundredths)
{
    for (const auto& [ratio, expected] : std::vector<std::pair<float, std::uint16_t>>{
             {1.0f, 100}, {0.994f, 99}, {0.995f, 100}, {0.756f, 76}, {0.0f, 0}, {2.5f, 250}})
        EXPECT_EQ(PlaybackRatioHundredths(ratio), expected) << ratio;
}

TEST(KcbSequenceValuesTest, NoRepeatSequencesListTheirHistorySlots)
{
    EXPECT_EQ(PlaybackHistorySlots(4, 3, 4), (Bytes{0, 3, 0, 1, 0, 2, 0, 3}));
    EXPECT_EQ(PlaybackHistorySlots(4, 0, 1), (Bytes{0, 0}));
    EXPECT_EQ(PlaybackHistorySlots(4, 5, 0), (Bytes{0, 5}));
    EXPECT_TRUE(PlaybackHistorySlots(3, 3, 4).empty());
}

TEST_F(KcbSequenceTablesTest, SequenceRowsPointIntoTheSharedTables)
{
    KfTomSequence* first = AddSequence(3, 7);
    first->SetPlaybackRatio(0.756f);
    first->SetCommands(Commands(1));
    first->SetParameterPallet(Commands(2));
    auto* watched = New<KfTomParameterAction>();
    auto* stop = New<KfTomStopAction>();
    auto* action = New<KfTomActionTrack>();
    cueSheet->SetParameterActions({New<KfTomParameterAction>(), watched});
    cueSheet->SetStopActions({stop});
    cueSheet->SetActionTracks({New<KfTomActionTrack>(), New<KfTomActionTrack>(), action});
    KfTomSequence* second = AddSequence(2, 2);
    second->SetWatchActions({watched});
    second->SetStopActions({stop});
    second->SetActionTracks({action});
    second->SetCommands(Commands(1));
    KfTomSequence* third = AddSequence(4, 0);
    third->SetNumHistories(3);

    const UtfReadTable header = Header();
    const UtfReadTable sequences = Nested(header, "SequenceTable");
    ASSERT_EQ(sequences.RowCount(), 3u);
    EXPECT_EQ(sequences.At(0, "PlaybackRatio").Uint(), 76u);
    EXPECT_EQ(sequences.At(0, "NumTracks").Uint(), 7u);
    EXPECT_EQ(U16s(sequences.At(0, "TrackIndex").bytes), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(U16s(sequences.At(0, "TrackValues").bytes),
              (std::vector<std::uint16_t>{25, 25, 25, 25, 25, 25, 25})) << "no top-up above 100";
    EXPECT_EQ(sequences.At(1, "TrackIndex").bytes, (Bytes{0, 7, 0, 8, 0, 0, 0, 0}));
    EXPECT_EQ(sequences.At(1, "TrackValues").size, 0u);
    EXPECT_EQ(sequences.At(2, "NumPlaybackTrackNoHistories").bytes, (Bytes{0, 2, 0, 1, 0, 2}));
    EXPECT_EQ(sequences.At(0, "NumPlaybackTrackNoHistories").size, 0u);
    EXPECT_EQ(Nested(header, "TrackTable").RowCount(), 9u);

    const std::vector<std::vector<std::uint64_t>> ranges = {
        // CommandIndex, ParameterPallet, ActionTrackStartIndex, NumActionTracks, WatchActionStartIndex,
        // NumWatchAction, StopActionStartIndex, NumStopAction
        {0, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0},
        {0, 0xFFFF, 2, 1, 1, 1, 0, 1},
        {0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0},
    };
    const char* columns[] = {"CommandIndex",          "ParameterPallet", "ActionTrackStartIndex",
                             "NumActionTracks",       "WatchActionStartIndex", "NumWatchAction",
                             "StopActionStartIndex",  "NumStopAction"};
    for (std::size_t row = 0; row < ranges.size(); ++row) {
        EXPECT_EQ(sequences.At(row, "ControlWorkArea1").Uint(), row);
        EXPECT_EQ(sequences.At(row, "MIDITrackStartIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(sequences.At(row, "InstPluginTrackStartIndex").Uint(), 0xFFFFu);
        for (std::size_t c = 0; c < ranges[row].size(); ++c)
            EXPECT_EQ(sequences.At(row, columns[c]).Uint(), ranges[row][c]) << row << " " << columns[c];
    }

    const UtfReadTable older = Nested(Header({1, 39, 0, 0}), "SequenceTable");
    ASSERT_EQ(older.columns.size(), 16u);
    EXPECT_EQ(older.columns[13].name, "ControlWorkArea2");
    EXPECT_EQ(older.At(2, "ControlWorkArea2").Uint(), 0u);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
