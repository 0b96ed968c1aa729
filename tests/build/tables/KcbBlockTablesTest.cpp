#include "build/tables/KcbBlockTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

using U16List = std::vector<std::uint16_t>;

class KcbBlockTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomBlockSequence* AddBlockSequence(std::size_t blockCount)
    {
        auto* blockSequence = New<KfTomBlockSequence>();
        for (std::size_t i = 0; i < blockCount; ++i) {
            auto* block = New<KfTomBlock>();
            block->GetGuid().data1 = 0xB0 + static_cast<std::uint32_t>(i);
            blockSequence->GetBlocks().push_back(block);
        }
        cueSheet->GetBlockSequences().push_back(blockSequence);
        return blockSequence;
    }

    // A destination item weighing `weight`, as the block-sequence conversion
    // leaves it.
    KfTomBlock* Destination(float weight)
    {
        auto* item = New<KfTomBlock>();
        item->SetWeight(weight);
        return item;
    }

    static std::vector<std::string> ColumnNames(const UtfReadTable& table)
    {
        std::vector<std::string> names;
        for (const auto& column : table.columns)
            names.push_back(column.name);
        return names;
    }
};

TEST_F(KcbBlockTablesTest, BlockRowsAreGlobalAndDestinationsCountFromTheSequencesFirstBlock)
{
    KfTomBlockSequence* first = AddBlockSequence(3);
    first->GetBlocks()[1]->SetDestinationBlockNumbers({2});
    KfTomBlockSequence* second = AddBlockSequence(2);
    KfTomBlock& jumping = *second->GetBlocks()[0];
    jumping.SetDestinationBlockNumbers({1});
    jumping.SetNoTransitionAllowedBlocks({0x10001, 0});

    const UtfReadTable header = Header();
    const UtfReadTable sequences = Nested(header, "BlockSequenceTable");
    ASSERT_EQ(sequences.RowCount(), 2u);
    EXPECT_EQ(sequences.At(0, "NumBlocks").Uint(), 3u);
    EXPECT_EQ(U16s(sequences.At(0, "BlockIndex").bytes), (U16List{0, 1, 2}));
    EXPECT_EQ(U16s(sequences.At(1, "BlockIndex").bytes), (U16List{3, 4}));
    EXPECT_EQ(sequences.At(1, "ControlWorkArea1").Uint(), 1u);

    const UtfReadTable blocks = Nested(header, "BlockTable");
    ASSERT_EQ(blocks.RowCount(), 5u);
    EXPECT_EQ(U16s(blocks.At(1, "DestinationBlocks").bytes), (U16List{2}));
    EXPECT_EQ(U16s(blocks.At(3, "DestinationBlocks").bytes), (U16List{4}));
    EXPECT_EQ(blocks.At(3, "NumDestinationBlocks").Uint(), 1u);
    EXPECT_EQ(blocks.At(4, "LastTransitionBlockNo").Uint(), 4u);
    EXPECT_EQ(blocks.At(0, "Dummy_16").Uint(), 0xFFFFu);
    EXPECT_EQ(U16s(blocks.At(3, "NoTransitionAllowedBlocks").bytes), (U16List{1, 0})) << "low bits, not offset";
    EXPECT_EQ(blocks.At(3, "NumNoTransitionAllowedBlock").Uint(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbBlockTablesTest, BlockTimesSplitIntoMillisecondsAndMicroseconds)
{
    KfTomBlock& block = *AddBlockSequence(1)->GetBlocks()[0];
    block.SetLength(1234567);
    block.SetStartPosition(2500);
    const UtfReadTable blocks = Nested(Header(), "BlockTable");
    EXPECT_EQ(blocks.At(0, "Length").Uint(), 1234u);
    EXPECT_EQ(blocks.At(0, "LengthUs").Uint(), 567u);
    EXPECT_EQ(blocks.At(0, "StartPosition").Uint(), 2u);
    EXPECT_EQ(blocks.At(0, "StartPositionUs").Uint(), 500u);
}

TEST_F(KcbBlockTablesTest, DestinationsByPlaybackType)
{
    struct Case {
        std::int32_t playbackType;
        U16List blocks;
        U16List values;
    };
    // The block sequence before holds three blocks, so destinations start at 3.
    const std::vector<Case> cases = {
        {1, {3, 5}, {}},
        {3, {3, 5, 0, 0}, {}},
        {4, {3, 5}, {30, 50, 20}},
        {5, {3, 5}, {30, 50, 20}},
    };
    AddBlockSequence(3);
    KfTomBlockSequence* owner = AddBlockSequence(1);
    KfTomBlock& block = *owner->GetBlocks()[0];
    block.SetDestinationBlockNumbers({0, 2});
    block.SetDestinationBlocks({Destination(30.0f), Destination(50.0f)});
    for (const Case& c : cases) {
        block.SetPlaybackType(c.playbackType);
        const UtfReadTable blocks = Nested(Header(), "BlockTable");
        EXPECT_EQ(U16s(blocks.At(3, "DestinationBlocks").bytes), c.blocks) << c.playbackType;
        EXPECT_EQ(U16s(blocks.At(3, "DestinationBlockValues").bytes), c.values) << c.playbackType;
    }
}

TEST_F(KcbBlockTablesTest, BlockRowsReferToTracksCurvesAndActionTracks)
{
    auto* known = New<KfTomTaven>();
    cueSheet->SetTavens({New<KfTomTaven>(), known});
    auto* action = New<KfTomActionTrack>();
    cueSheet->SetActionTracks({New<KfTomActionTrack>(), action, New<KfTomActionTrack>()});
    KfTomBlockSequence* owner = AddBlockSequence(2);
    owner->SetTracks({New<KfTomTrack>()});
    KfTomBlock& block = *owner->GetBlocks()[1];
    block.SetLocalTavens({known, New<KfTomTaven>()});
    block.SetActionTracks({action, cueSheet->GetActionTracks()[2]});
    block.SetTracks({New<KfTomTrack>(), New<KfTomTrack>()});

    const UtfReadTable header = Header();
    const UtfReadTable blocks = Nested(header, "BlockTable");
    EXPECT_EQ(U16s(blocks.At(1, "Tavens").bytes), (U16List{1, 0xFFFF})) << "a curve the cue sheet lacks";
    EXPECT_EQ(blocks.At(0, "Tavens").size, 0u);
    EXPECT_EQ(blocks.At(1, "ActionTrackStartIndex").Uint(), 1u);
    EXPECT_EQ(blocks.At(1, "NumActionTracks").Uint(), 2u);
    EXPECT_EQ(blocks.At(0, "ActionTrackStartIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(U16s(blocks.At(1, "TrackIndex").bytes), (U16List{1, 2})) << "after the block sequence's own track";
    EXPECT_EQ(U16s(Nested(header, "BlockSequenceTable").At(0, "TrackIndex").bytes), (U16List{0}));
    EXPECT_EQ(Nested(header, "TrackTable").RowCount(), 3u);
}

TEST_F(KcbBlockTablesTest, BlockSequenceRowCarriesItsSettings)
{
    KfTomBlockSequence* blockSequence = AddBlockSequence(0);
    blockSequence->SetType(4);
    blockSequence->SetNumHistories(2);
    blockSequence->SetPlaybackRatio(0.5f);
    blockSequence->GetGuid().data1 = 0x1234;
    blockSequence->SetCommands(Commands(1));
    blockSequence->SetParameterPallet(Commands(2));
    for (const float weight : {30.0f, 50.0f}) {
        auto* track = New<KfTomTrack>();
        track->SetWeight(weight);
        blockSequence->GetTracks().push_back(track);
    }
    auto* watched = New<KfTomParameterAction>();
    cueSheet->SetParameterActions({New<KfTomParameterAction>(), watched});
    blockSequence->SetWatchActions({watched});

    const UtfReadTable header = Header({}, kBinaryPreview);
    const UtfReadTable row = Nested(header, "BlockSequenceTable");
    EXPECT_EQ(row.At(0, "PlaybackRatio").Uint(), 50u);
    EXPECT_EQ(row.At(0, "Type").Uint(), 4u);
    EXPECT_EQ(U16s(row.At(0, "NumPlaybackTrackNoHistories").bytes), (U16List{0, 1}));
    EXPECT_EQ(U16s(row.At(0, "TrackValues").bytes), (U16List{30, 50, 20}));
    EXPECT_EQ(row.At(0, "CommandIndex").Uint(), 0u);
    EXPECT_EQ(row.At(0, "ParameterPallet").Uint(), 0u);
    EXPECT_EQ(Nested(header, "SeqCommandTable").RowCount(), 1u);
    EXPECT_EQ(row.At(0, "WatchActionStartIndex").Uint(), 1u);
    EXPECT_EQ(row.At(0, "NumWatchAction").Uint(), 1u);
    EXPECT_EQ(row.At(0, "StopActionStartIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(row.At(0, "Guid").bytes[0], 0x34);
}

TEST_F(KcbBlockTablesTest, ColumnSetsFollowTheFormatVersion)
{
    AddBlockSequence(1);
    const UtfReadTable at130 = Nested(Header({1, 30, 0, 0}, kBinaryPreview), "BlockTable");
    EXPECT_EQ(at130.columns.size(), 20u);
    EXPECT_EQ(at130.columns.back().name, "Guid");
    EXPECT_EQ(Nested(Header({1, 30, 0, 0}), "BlockTable").columns.size(), 19u);

    const UtfReadTable header141 = Header({1, 41, 0, 0});
    const std::vector<std::string> blocks141 = ColumnNames(Nested(header141, "BlockTable"));
    EXPECT_EQ(blocks141.back(), "StartPositionUs");
    EXPECT_EQ(blocks141.size(), 22u);
    EXPECT_EQ(ColumnNames(Nested(header141, "BlockSequenceTable")).back(), "NumPlaybackTrackNoHistories");

    const UtfReadTable header = Header();
    EXPECT_EQ(ColumnNames(Nested(header, "BlockTable")).back(), "NoTransitionAllowedBlocks");
    EXPECT_EQ(ColumnNames(Nested(header, "BlockSequenceTable")).back(), "NumStopAction");
}

TEST_F(KcbBlockTablesTest, BlockSequenceWithManyBlocks)
{
    AddBlockSequence(300);
    const UtfReadTable header = Header();
    const UtfReadTable sequences = Nested(header, "BlockSequenceTable");
    EXPECT_EQ(sequences.At(0, "NumBlocks").Uint(), 300u);
    const U16List index = U16s(sequences.At(0, "BlockIndex").bytes);
    ASSERT_EQ(index.size(), 300u);
    EXPECT_EQ(index.back(), 299u);
    EXPECT_EQ(Nested(header, "BlockTable").RowCount(), 300u);
}

}  // namespace
