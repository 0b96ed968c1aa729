#include "build/tables/KcbPreviewUpdate.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

using Types = std::vector<std::uint64_t>;

class KcbPreviewUpdateTest : public QivTest::KcbTableFixture {
protected:
    Bytes Update(BinaryVersion kcb = {}) { return UpdateKcb(callbacks, {}, kcb, cueSheet, config); }

    UtfReadTable Rows(BinaryVersion kcb = {})
    {
        const Bytes bytes = Update(kcb);
        EXPECT_FALSE(bytes.empty()) << (errors.empty() ? std::string() : errors.front());
        return QivTest::ReadUtfTable(bytes);
    }

    static Types TypesOf(const UtfReadTable& rows)
    {
        Types types;
        for (std::size_t row = 0; row < rows.RowCount(); ++row)
            types.push_back(rows.At(row, "Type").Uint());
        return types;
    }

    void PlayFirst(KfTomObjectBase* item)
    {
        auto* cue = New<KfTomCue>();
        cue->SetTarget(item);
        cueSheet->SetCues({cue});
    }

    template <class T>
    T* WithIdAndStreams(std::uint32_t id, bool pallet)
    {
        T* object = New<T>();
        object->GetGuid().data1 = id;
        object->SetCommands(Commands(static_cast<std::int32_t>(id)));
        if (pallet)
            object->SetParameterPallet(Commands(static_cast<std::int32_t>(id) + 1));
        return object;
    }
};

TEST_F(KcbPreviewUpdateTest, SynthRowsKeepTheirPalletRowsInOrder)
{
    auto* played = WithIdAndStreams<KfTomSynth>(0x51, true);
    auto* other = WithIdAndStreams<KfTomSynth>(0x52, true);
    cueSheet->SetSynths({played, other});
    PlayFirst(played);

    const UtfReadTable rows = Rows();
    EXPECT_EQ(TypesOf(rows), (Types{129, 13, 1, 13}));
    const std::vector<std::uint8_t> owners = {0x51, 0x51, 0x52, 0x52};
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        EXPECT_EQ(rows.At(row, "Id").Uint(), 0u);
        EXPECT_EQ(rows.At(row, "Strings").text, "");
        ASSERT_EQ(rows.At(row, "Guid").bytes.size(), 16u);
        EXPECT_EQ(rows.At(row, "Guid").bytes[0], owners[row]) << row;
        EXPECT_GT(rows.At(row, "Data").size, 0u) << row;
    }
    EXPECT_NE(rows.At(0, "Data").bytes, rows.At(1, "Data").bytes) << "commands and pallet are separate streams";
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbPreviewUpdateTest, RowsFollowTheMakersOrder)
{
    auto* synth = New<KfTomSynth>();
    auto* sequence = WithIdAndStreams<KfTomSequence>(0x61, true);
    auto* track = New<KfTomTrack>();
    track->SetEvents(Commands(7));
    sequence->SetTracks({track});
    auto* blockSequence = WithIdAndStreams<KfTomBlockSequence>(0x71, true);
    blockSequence->SetTracks({New<KfTomTrack>()});
    for (std::uint32_t id : {0xB1u, 0xB2u}) {
        auto* block = New<KfTomBlock>();
        block->GetGuid().data1 = id;
        block->SetDestinationBlockNumbers({1});
        block->SetTracks({New<KfTomTrack>()});
        blockSequence->GetBlocks().push_back(block);
    }
    cueSheet->SetSynths({synth});
    cueSheet->SetSequences({sequence});
    cueSheet->SetBlockSequences({blockSequence});
    cueSheet->SetActionTracks({New<KfTomActionTrack>()});
    PlayFirst(sequence);

    const UtfReadTable rows = Rows();
    // synth; sequence, its pallet, its track's commands and events; block
    // sequence, its pallet, its track; two blocks; the action track.
    EXPECT_EQ(TypesOf(rows), (Types{1, 130, 13, 3, 15, 10, 13, 3, 15, 11, 11, 143}));
    EXPECT_EQ(rows.At(0, "Data").size, 0u) << "a synth without commands: empty data";
    for (const std::size_t row : {9u, 10u}) {
        EXPECT_EQ(rows.At(row, "Guid").bytes[0], row == 9 ? 0xB1 : 0xB2);
        const UtfReadTable block = rows.Nested(row, "Data");
        ASSERT_EQ(block.RowCount(), 1u);
        EXPECT_THROW(block.Column("Guid"), std::exception) << "the row's id names the block";
        EXPECT_EQ(U16s(block.At(0, "DestinationBlocks").bytes), (std::vector<std::uint16_t>{1}))
            << "destinations are not offset";
        EXPECT_EQ(block.At(0, "LastTransitionBlockNo").Uint(), 0u);
    }
    // Each block's track is a row of the update's own track table.
    EXPECT_EQ(U16s(rows.Nested(10, "Data").At(0, "TrackIndex").bytes), (std::vector<std::uint16_t>{1}));
}

TEST_F(KcbPreviewUpdateTest, UpdateTableWithoutItemsOrInputs)
{
    for (const BinaryVersion version : {BinaryVersion{1, 29, 0, 0}, BinaryVersion{1, 42, 0, 0}, BinaryVersion{}}) {
        const UtfReadTable rows = Rows(version);
        EXPECT_EQ(rows.name, "Update");
        EXPECT_EQ(rows.RowCount(), 0u);
        std::vector<std::string> names;
        for (const auto& column : rows.columns)
            names.push_back(column.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Type", "Id", "Strings", "Guid", "Data"}));
    }
    EXPECT_TRUE(UpdateKcb(callbacks, {}, {}, nullptr, config).empty());
    EXPECT_TRUE(UpdateKcb(callbacks, {}, {}, cueSheet, nullptr).empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(KcbPreviewUpdateTest, CallbacksDoNotChangeTheBytes)
{
    auto* synth = WithIdAndStreams<KfTomSynth>(0x51, true);
    cueSheet->SetSynths({synth});
    PlayFirst(synth);
    const Bytes withCallbacks = Update();
    EXPECT_EQ(UpdateKcb({}, {}, {}, cueSheet, config), withCallbacks);
    EXPECT_FALSE(withCallbacks.empty());
}

}  // namespace
