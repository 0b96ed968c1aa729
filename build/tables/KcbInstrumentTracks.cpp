#include "build/tables/KcbInstrumentTracks.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tables/KcbSynthTables.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// Only preview builds and in-game preview data name the plug-in instance.
bool CarriesPluginInstance(std::int32_t binaryType)
{
    return binaryType == kBinaryPreview || binaryType == kBinaryInGamePreview;
}

} // namespace

MakeInstrumentPluginTable::~MakeInstrumentPluginTable() = default;

void MakeInstrumentPluginTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, InstPluginTrackSchema().Evaluate(kcbVersion, CarriesPluginInstance(binaryType) ? 1 : 0),
                  cueSheet.GetInstrumentTracks(), header, "InstrumentPluginTrackTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomInstrumentTrack& track) {
                      MakeInstrumentPluginTrackRow(cueSheet, table, row, track);
                  });
}

void MakeInstrumentPluginTable::MakeInstrumentPluginTrackRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                                                             std::uint32_t row, const KfTomInstrumentTrack& track)
{
    MakeCommandTable commands(*this);
    Propertys& record = *propertys;
    SetValueByName(table, row, "EventIndex",
                   commands.MakeCommandIndex(&cueSheet, track.GetEvents(), record.kcbCommands[kTrackEvent]));
    SetValueByName(table, row, "CommandIndex",
                   commands.MakeCommandIndex(&cueSheet, track.GetCommands(), record.kcbCommands[kTrackCommand]));
    SetStringCellByName(table, row, "PluginName", track.GetPluginName());

    const std::vector<std::int32_t>& words = track.GetConfigParameters();
    SetValueByName(table, row, "NumConfigParameters", static_cast<std::uint16_t>(words.size()));
    // The plug-in reads its configuration words in little-endian order,
    // unlike the rest of the binary.
    Bytes config;
    for (const std::int32_t word : words) {
        const auto value = static_cast<std::uint32_t>(word);
        for (int shift = 0; shift < 32; shift += 8)
            config.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    SetBytesCellByName(table, row, "ConfigParameters", config);

    if (CarriesPluginInstance(binaryType)) {
        SetValueByName(table, row, "PluginIndex", static_cast<std::uint32_t>(track.GetPluginIndex()));
        SetBytesCellByName(table, row, "Guid", GuidBytes(track.GetGuid()));
    }
    // Global curves reach the plug-in through its parameters; only the
    // local ones are listed, though all are counted.
    Bytes locals;
    for (const KfTomTaven* taven : track.GetLocalTavens()) {
        if (taven != nullptr && taven->GetReferenceType() != 1)
            AppendU16BE(locals, RowOf(cueSheet.GetTavens(), taven));
    }
    if (!locals.empty())
        SetBytesCellByName(table, row, "LocalTavens", locals);
    SetValueByName(table, row, "NumParameters", static_cast<std::uint16_t>(track.GetLocalTavens().size()));
}

MakeMIDITrackTable::~MakeMIDITrackTable() = default;

bool MakeMIDITrackTable::DefineSharedTable()
{
    QivUtfDefScript& table = propertys->midiTrackTable;
    if (table.GetRowCount() > 0)
        return true;
    table.Reset();
    return table.DefineColumns(PreviewColumns(*this, MIDITrackSchema()));
}

void MakeMIDITrackTable::Make(const KfTomCueSheet& cueSheet)
{
    if (propertys == nullptr || !DefineSharedTable())
        return;
    for (const KfTomMIDITrack* track : cueSheet.GetMidiTracks()) {
        if (track != nullptr)
            AddMIDITrack(cueSheet, *track);
    }
}

std::uint16_t MakeMIDITrackTable::AddMIDITrack(const KfTomCueSheet& cueSheet, const KfTomMIDITrack& track)
{
    if (propertys == nullptr || !DefineSharedTable())
        return kNoRow;
    Propertys& record = *propertys;
    QivUtfDefScript& table = record.midiTrackTable;
    const std::uint32_t row = table.GetRowCount();
    SetPreviewGuidCell(*this, table, row, track.GetMidiGuid());
    MakeCommandTable commands(*this);
    const std::uint16_t events =
        commands.MakeCommandIndex(&cueSheet, track.GetEvents(), record.kcbCommands[kTrackEvent]);
    const std::uint16_t trackCommands =
        commands.MakeCommandIndex(&cueSheet, track.GetMidiCommands(), record.kcbCommands[kTrackCommand]);
    const std::uint16_t pallet = commands.MakeCommandIndex(&cueSheet, track.GetMidiParameterPallet(),
                                                           record.kcbCommands[kTrackParameterPallet]);
    SetValueByName(table, row, "CommandIndex", trackCommands);
    SetValueByName(table, row, "ParameterPallet", pallet);
    SetValueByName(table, row, "EventIndex", events);
    WriteTavenColumns(*this, row, track.GetMidiTavens(), cueSheet, table);
    SetValueByName(table, row, "TPQN", track.GetTPQN());
    SetValueByName(table, row, "SoundProgramNo", track.GetSoundProgramNo());
    SetValueByName(table, row, "ChannelNo", track.GetChannelNo());
    return static_cast<std::uint16_t>(row);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
