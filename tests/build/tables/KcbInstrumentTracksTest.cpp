#include "build/tables/KcbInstrumentTracks.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

using U16List = std::vector<std::uint16_t>;

class KcbInstrumentTracksTest : public QivTest::KcbTableFixture {
protected:
    KfTomTaven* Curve(const char* name, bool global)
    {
        auto* taven = New<KfTomTaven>();
        taven->SetName(name);
        taven->SetReferenceType(global ? 1 : 0);
        return taven;
    }

    KfTomInstrumentTrack* AddInstrumentTrack()
    {
        auto* track = New<KfTomInstrumentTrack>();
        track->SetPluginName("Synth One");
        track->GetGuid().data1 = 0x1A;
        track->SetPluginIndex(9);
        cueSheet->GetInstrumentTracks().push_back(track);
        return track;
    }

    KfTomMIDITrack* AddMidiTrack()
    {
        auto* track = New<KfTomMIDITrack>();
        track->GetMidiGuid().data1 = 0x2B;
        track->SetTPQN(480);
        track->SetSoundProgramNo(5);
        track->SetChannelNo(9);
        cueSheet->GetMidiTracks().push_back(track);
        return track;
    }

    // The MIDI tracks as the shared table holds them after the maker ran.
    UtfReadTable RunMidiMaker(BinaryVersion kcb, std::int32_t type, Propertys& record)
    {
        MakeBinaryTableBase base;
        base.propertys = std::shared_ptr<Propertys>(&record, [](Propertys*) {});
        EXPECT_TRUE(DefineCommandTables(record, kcb));
        base.kcbVersion = kcb;
        base.binaryType = type;
        MakeMIDITrackTable(base).Make(*cueSheet);
        const DataCellsGuard cells(record.midiTrackTable);
        if (record.midiTrackTable.GetRowCount() == 0)
            return {};
        return QivTest::WriteAndRead(record.midiTrackTable).table;
    }
};

TEST_F(KcbInstrumentTracksTest, InstrumentTrackRows)
{
    cueSheet->SetTavens({Curve("a", false), Curve("b", false)});
    KfTomInstrumentTrack* track = AddInstrumentTrack();
    track->SetEvents(Commands(1));
    track->SetCommands(Commands(2));
    track->SetConfigParameters({1, 0x01020304, -1});
    track->SetLocalTavens({Curve("g", true), cueSheet->GetTavens()[1], Curve("absent", false)});
    KfTomInstrumentTrack* globalOnly = AddInstrumentTrack();
    globalOnly->SetLocalTavens({Curve("g1", true), Curve("g2", true)});

    const UtfReadTable header = Header();
    const UtfReadTable table = Nested(header, "InstrumentPluginTrackTable");
    ASSERT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.At(0, "EventIndex").Uint(), 0u);
    EXPECT_EQ(table.At(0, "CommandIndex").Uint(), 0u);
    EXPECT_EQ(table.At(1, "EventIndex").Uint(), 0xFFFFu);
    EXPECT_EQ(Nested(header, "TrackEventTable").RowCount(), 1u);
    EXPECT_EQ(table.At(0, "PluginName").text, "Synth One");
    EXPECT_EQ(table.At(0, "NumConfigParameters").Uint(), 3u);
    EXPECT_EQ(table.At(0, "ConfigParameters").bytes,
              (Bytes{1, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF})) << "little-endian words";
    EXPECT_EQ(U16s(table.At(0, "LocalTavens").bytes), (U16List{1, 0xFFFF}));
    EXPECT_EQ(table.At(0, "NumParameters").Uint(), 3u);
    EXPECT_EQ(table.At(1, "LocalTavens").size, 0u);
    EXPECT_EQ(table.At(1, "NumParameters").Uint(), 2u);
    EXPECT_EQ(table.At(1, "ConfigParameters").size, 0u);
    EXPECT_EQ(header.At(0, "GlobalTavenReferenceTable").size, 0u) << "global curves are not referenced by name";
}

TEST_F(KcbInstrumentTracksTest, PluginInstanceOnlyInPreviewData)
{
    AddInstrumentTrack();
    const UtfReadTable preview = RunMaker<MakeInstrumentPluginTable>("InstrumentPluginTrackTable", {}, kBinaryPreview);
    EXPECT_EQ(preview.At(0, "PluginIndex").Uint(), 9u);
    EXPECT_EQ(preview.At(0, "Guid").bytes[0], 0x1A);
    for (const std::int32_t type : {kBinaryNormal, kBinaryInGameBuild}) {
        const UtfReadTable table = RunMaker<MakeInstrumentPluginTable>("InstrumentPluginTrackTable", {}, type);
        EXPECT_EQ(table.columns.size(), 7u) << type;
        EXPECT_THROW(table.Column("Guid"), std::exception) << type;
    }
}

TEST_F(KcbInstrumentTracksTest, TablesExistFromVersion135)
{
    AddInstrumentTrack()->SetCommands(Commands(2));
    AddMidiTrack()->SetMidiCommands(Commands(3));
    const UtfReadTable old = Header({1, 34, 0, 0});
    EXPECT_THROW(old.Column("InstrumentPluginTrackTable"), std::exception);
    EXPECT_EQ(old.At(0, "TrackCommandTable").size, 0u) << "no instrument or MIDI track is processed";
    const UtfReadTable unknown = Header({1, 34, -1, 0});
    EXPECT_EQ(Nested(unknown, "InstrumentPluginTrackTable").RowCount(), 1u)
        << "a version with an unknown part has every table";
    EXPECT_EQ(Nested(unknown, "TrackCommandTable").RowCount(), 2u);
    Propertys record;
    EXPECT_EQ(RunMidiMaker({1, 34, 0, 0}, kBinaryNormal, record).RowCount(), 0u);
    MakeBinaryTableBase base;
    base.propertys = std::make_shared<Propertys>();
    base.kcbVersion = {1, 34, 0, 0};
    EXPECT_EQ(MakeMIDITrackTable(base).AddMIDITrack(*cueSheet, *cueSheet->GetMidiTracks()[0]), kNoRow);
}

TEST_F(KcbInstrumentTracksTest, MidiTracksFillTheSharedTables)
{
    cueSheet->SetTavens({Curve("local", false)});
    KfTomMIDITrack* first = AddMidiTrack();
    first->SetEvents(Commands(1));
    first->SetMidiCommands(Commands(2));
    first->SetMidiParameterPallet(Commands(3));
    first->SetMidiTavens({cueSheet->GetTavens()[0], Curve("Global", true)});
    AddMidiTrack();

    for (const std::int32_t type : {kBinaryNormal, kBinaryPreview, kBinaryInGameBuild}) {
        Propertys record;
        const UtfReadTable table = RunMidiMaker({}, type, record);
        ASSERT_EQ(table.RowCount(), 2u);
        EXPECT_EQ(table.At(0, "EventIndex").Uint(), 0u);
        EXPECT_EQ(table.At(0, "CommandIndex").Uint(), 0u);
        EXPECT_EQ(table.At(0, "ParameterPallet").Uint(), 0u);
        EXPECT_EQ(table.At(1, "CommandIndex").Uint(), 0xFFFFu);
        EXPECT_EQ(U16s(table.At(0, "LocalTavens").bytes), (U16List{0}));
        EXPECT_EQ(table.At(0, "GlobalTavenStartIndex").Uint(), 0u);
        EXPECT_EQ(table.At(0, "GlobalTavenNumRefs").Uint(), 1u);
        EXPECT_EQ(record.globalTavenNames, (std::vector<std::string>{"Global"}));
        EXPECT_EQ(table.At(0, "TPQN").Uint(), 480u);
        EXPECT_EQ(table.At(0, "SoundProgramNo").Uint(), 5u);
        EXPECT_EQ(table.At(0, "ChannelNo").Uint(), 9u);
        if (type == kBinaryNormal)
            EXPECT_THROW(table.Column("Guid"), std::exception);
        else
            EXPECT_EQ(table.At(0, "Guid").bytes[0], type == kBinaryPreview ? 0x2B : 0) << type;
        for (SharedCommandTable& shared : record.kcbCommands)
            FreeDataCells(shared.table);
    }

    // The binary carries the tracks' streams, not their table.
    const UtfReadTable header = Header();
    EXPECT_EQ(header.At(0, "MIDITrackTable").size, 0u);
    EXPECT_EQ(Nested(header, "TrackParameterPalletTable").RowCount(), 1u);
    EXPECT_EQ(Nested(header, "GlobalTavenReferenceTable").At(0, "Name").text, "Global");
}

}  // namespace
