#include "build/tables/KcbTrackTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbTrackTablesTest : public QivTest::KcbTableFixture {
protected:
    KfTomTrack* AddTrack(KfTomSequence& sequence)
    {
        auto* track = New<KfTomTrack>();
        track->GetGuid().data1 = 0x70 + static_cast<std::uint32_t>(sequence.GetTracks().size());
        sequence.GetTracks().push_back(track);
        return track;
    }

    KfTomSequence& Sequence()
    {
        if (cueSheet->GetSequences().empty())
            cueSheet->GetSequences().push_back(New<KfTomSequence>());
        return *cueSheet->GetSequences().front();
    }

    QivUtfDefScript UpdateTable()
    {
        QivUtfDefScript update;
        EXPECT_TRUE(update.DefineColumns(UpdateSchema().Evaluate({})));
        return update;
    }
};

TEST_F(KcbTrackTablesTest, TrackRowsHoldFixedTargetsAndShareEqualEventStreams)
{
    KfTomTrack* first = AddTrack(Sequence());
    first->SetEvents(Commands(1));
    first->SetCommands(Commands(2));
    KfTomTrack* second = AddTrack(Sequence());
    second->SetEvents(Commands(1));
    second->SetParameterPallet(Commands(3));

    const UtfReadTable tracks = Nested(Header(), "TrackTable");
    ASSERT_EQ(tracks.RowCount(), 2u);
    EXPECT_EQ(tracks.columns.size(), 14u);
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(tracks.At(row, "TargetId").Uint(), 0xFFFFFFFFu);
        EXPECT_EQ(tracks.At(row, "TargetTrackNo").Uint(), 0xFFFFu);
        EXPECT_EQ(tracks.At(row, "BeatSyncLabel").Uint(), 0xFFFFu);
        EXPECT_EQ(tracks.At(row, "TargetName").text, "");
        EXPECT_EQ(tracks.At(row, "TargetKcbName").text, "");
        EXPECT_EQ(tracks.At(row, "TargetType").Uint(), 0u);
        EXPECT_EQ(tracks.At(row, "GlobalTavenStartIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(tracks.At(row, "EventIndex").Uint(), 0u) << "one shared event row";
    }
    EXPECT_EQ(tracks.At(0, "CommandIndex").Uint(), 0u);
    EXPECT_EQ(tracks.At(1, "CommandIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(tracks.At(0, "ParameterPallet").Uint(), 0xFFFFu);
    EXPECT_EQ(tracks.At(1, "ParameterPallet").Uint(), 0u);

    const UtfReadTable preview = Nested(Header({}, kBinaryInGameBuild), "TrackTable");
    EXPECT_EQ(preview.At(1, "EventIndex").Uint(), 1u) << "preview builds never share";
    EXPECT_EQ(preview.At(1, "Guid").bytes, Bytes(16, 0));
    Bytes own(16, 0);
    own[0] = 0x71;
    EXPECT_EQ(Nested(Header({}, kBinaryPreview), "TrackTable").At(1, "Guid").bytes, own);
    EXPECT_EQ(Nested(Header({1, 41, 0, 0}), "TrackTable").columns.size(), 12u);
}

TEST_F(KcbTrackTablesTest, ActionTrackRowsCarryTheirTarget)
{
    EXPECT_EQ(Header().At(0, "ActionTrackTable").size, 0u) << "no action tracks: empty data";

    auto* label = New<KfTomStringValue>();
    label->SetStringValue("bar");
    auto* sameText = New<KfTomStringValue>();
    sameText->SetStringValue("bar");
    cueSheet->SetStringValues({New<KfTomStringValue>(), label});
    auto* action = New<KfTomActionTrack>();
    action->SetTargetType(3);
    action->SetTargetTrackNo(-1);
    action->SetTargetName("Boss");
    action->SetTargetId(42);
    action->SetScope(2);
    action->SetTargetKcbName("Other");
    action->SetTargetIdentificationCondition(1);
    action->SetBeatSyncLabel(sameText);
    action->SetEvents(Commands(5));
    auto* plain = New<KfTomActionTrack>();
    cueSheet->SetActionTracks({action, plain});
    AddTrack(Sequence())->SetEvents(Commands(5));

    const UtfReadTable header = Header();
    const UtfReadTable actions = Nested(header, "ActionTrackTable");
    ASSERT_EQ(actions.RowCount(), 2u);
    EXPECT_EQ(actions.name, "ActionTrack");
    EXPECT_EQ(actions.At(0, "TargetType").Uint(), 3u);
    EXPECT_EQ(actions.At(0, "TargetTrackNo").Uint(), 0xFFFFu);
    EXPECT_EQ(actions.At(0, "TargetName").text, "Boss");
    EXPECT_EQ(actions.At(0, "TargetId").Uint(), 42u);
    EXPECT_EQ(actions.At(0, "Scope").Uint(), 2u);
    EXPECT_EQ(actions.At(0, "TargetKcbName").text, "Other");
    EXPECT_EQ(actions.At(0, "TargetIdentificationCondition").Uint(), 1u);
    EXPECT_EQ(actions.At(0, "BeatSyncLabel").Uint(), 1u) << "found by its text";
    EXPECT_EQ(actions.At(1, "BeatSyncLabel").Uint(), 0xFFFFu);
    EXPECT_EQ(actions.At(0, "CommandIndex").Uint(), 0u) << "its events, shared with the track's";
    EXPECT_EQ(actions.At(1, "CommandIndex").Uint(), 0xFFFFu);
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(actions.At(row, "EventIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(actions.At(row, "ParameterPallet").Uint(), 0xFFFFu);
        EXPECT_EQ(actions.At(row, "GlobalTavenStartIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(actions.At(row, "GlobalTavenNumRefs").Uint(), 0u);
        EXPECT_EQ(actions.At(row, "LocalTavens").size, 0u);
    }
    EXPECT_EQ(Nested(header, "TrackTable").At(0, "EventIndex").Uint(), 0u);
}

TEST_F(KcbTrackTablesTest, UpdateRowsCarryCommandsPalletsAndEvents)
{
    KfTomTrack* first = AddTrack(Sequence());
    first->SetCommands(Commands(1));
    first->SetParameterPallet(Commands(2));
    first->SetEvents(Commands(3));
    KfTomTrack* second = AddTrack(Sequence());
    auto* cue = New<KfTomCue>();
    cue->SetTarget(second); // the edited cue's item carries the root flag
    cueSheet->SetCues({cue});
    auto* action = New<KfTomActionTrack>();
    action->SetEvents(Commands(4));
    cueSheet->SetActionTracks({action});

    MakeBinaryTableBase base;
    base.binaryType = kBinaryPreview;
    base.propertys = std::make_shared<Propertys>();
    QivUtfDefScript update = UpdateTable();
    const DataCellsGuard cells(update);
    MakeTrackTable(base).MakeUpdateRows(*cueSheet, Sequence().GetTracks(), update);
    MakeActionTrackTable(base).MakeUpdateRows(*cueSheet, update);

    const UtfReadTable rows = QivTest::WriteAndRead(update).table;
    std::vector<std::uint64_t> types;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        types.push_back(rows.At(row, "Type").Uint());
        EXPECT_EQ(rows.At(row, "Id").Uint(), 0u);
        EXPECT_EQ(rows.At(row, "Strings").text, "");
        EXPECT_EQ(rows.At(row, "Guid").bytes.size(), 16u);
    }
    EXPECT_EQ(types, (std::vector<std::uint64_t>{3, 13, 15, 131, 143, 143}));
    EXPECT_GT(rows.At(0, "Data").size, 0u);
    EXPECT_GT(rows.At(2, "Data").size, 0u);
    EXPECT_EQ(rows.At(1, "Guid").bytes[0], 0x70);
    EXPECT_EQ(rows.At(3, "Data").size, 0u) << "no commands: empty data";
    EXPECT_GT(rows.At(5, "Data").size, 0u);
}

}  // namespace
