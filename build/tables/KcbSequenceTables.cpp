#include "build/tables/KcbSequenceTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tables/KcbSynthTables.h"
#include "build/tables/KcbTrackTables.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// The runtime keeps a second, zeroed track list beside the first.
constexpr std::int32_t kTypeTrackListWithWork = 2;
constexpr std::int32_t kTypeNoRepeat = 4;
constexpr std::uint8_t kUpdateSequence = 2;

// The first entry's row in the cue sheet's list and the entry count.
template <class Owned, class All>
void SetRange(QivUtfDefScript& table, std::uint32_t row, const char* startColumn, const char* countColumn,
              const Owned& owned, const All& all)
{
    SetValueByName(table, row, startColumn, owned.empty() ? kNoRow : RowOf(all, owned.front()));
    SetValueByName(table, row, countColumn, static_cast<std::uint16_t>(owned.size()));
}

} // namespace

std::uint16_t PlaybackRatioHundredths(float ratio)
{
    return static_cast<std::uint16_t>(TruncateToInt32(ratio * 100.0f + 0.5f));
}

Bytes PlaybackHistorySlots(std::int32_t type, std::uint16_t row, std::uint16_t histories)
{
    Bytes bytes;
    if (type != kTypeNoRepeat)
        return bytes;
    AppendU16BE(bytes, row);
    for (std::uint16_t slot = 1; slot < histories; ++slot)
        AppendU16BE(bytes, slot);
    return bytes;
}

MakeSequenceTable::~MakeSequenceTable() = default;

void MakeSequenceTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, PreviewColumns(*this, SequenceSchema()), cueSheet.GetSequences(), header, "SequenceTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomSequence& sequence) {
                      MakeSequenceRow(cueSheet, table, row, sequence);
                  });
}

void MakeSequenceTable::MakeSequenceRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                                        const KfTomSequence& sequence)
{
    SetValueByName(table, row, "GlobalTavenNumRefs", std::uint16_t{0});
    SetValueByName(table, row, "GlobalTavenStartIndex", kNoRow);
    SetValueByName(table, row, "ParameterPallet", kNoRow);
    SetPreviewGuidCell(*this, table, row, sequence.GetGuid());
    SetValueByName(table, row, "PlaybackRatio", PlaybackRatioHundredths(sequence.GetPlaybackRatio()));
    SetValueByName(table, row, "NumTracks", static_cast<std::uint16_t>(sequence.GetTracks().size()));
    SetValueByName(table, row, "ControlWorkArea1", static_cast<std::uint16_t>(row));
    SetBytesCellByName(table, row, "NumPlaybackTrackNoHistories",
                       PlaybackHistorySlots(sequence.GetType(), static_cast<std::uint16_t>(row),
                                            sequence.GetNumHistories()));
    SetValueByName(table, row, "Type", static_cast<std::uint8_t>(sequence.GetType()));

    Bytes trackIndex;
    float sum = 0.0f;
    MakeTrackTable tracks(*this);
    for (const KfTomTrack* track : sequence.GetTracks()) {
        if (track == nullptr)
            continue;
        AppendU16BE(trackIndex, tracks.AddTrack(cueSheet, *track));
        if (UsesItemWeights(sequence.GetType()))
            sum += track->GetWeight();
    }
    if (sequence.GetType() == kTypeTrackListWithWork)
        trackIndex.resize(trackIndex.size() * 2, 0);
    SetBytesCellByName(table, row, "TrackIndex", trackIndex);

    MakeCommandTable commands(*this);
    Propertys& record = *propertys;
    SetValueByName(table, row, "CommandIndex",
                   commands.MakeCommandIndex(&cueSheet, sequence.GetCommands(), record.kcbCommands[kSequenceCommand]));
    SetValueByName(table, row, "ParameterPallet",
                   commands.MakeCommandIndex(&cueSheet, sequence.GetParameterPallet(),
                                             record.kcbCommands[kSeqParameterPallet]));
    WriteTavenColumns(*this, row, sequence.GetLocalTavens(), cueSheet, table);
    SetBytesCellByName(table, row, "TrackValues",
                       MakeTrackValues(cueSheet, sequence.GetType(), sum, sequence.GetTracks()));

    SetRange(table, row, "ActionTrackStartIndex", "NumActionTracks", sequence.GetActionTracks(),
             cueSheet.GetActionTracks());
    SetRange(table, row, "InstPluginTrackStartIndex", "NumInstPluginTracks", sequence.GetInstrumentTracks(),
             cueSheet.GetInstrumentTracks());
    SetValueByName(table, row, "MIDITrackStartIndex", kNoRow);
    SetValueByName(table, row, "NumMIDITracks", std::uint16_t{0});
    WriteActionRanges(cueSheet, table, row, sequence.GetWatchActions(), sequence.GetStopActions());
}

void MakeSequenceTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update)
{
    for (const KfTomSequence* sequence : cueSheet.GetSequences()) {
        if (sequence != nullptr)
            MakeUpdateRow(cueSheet, *sequence, update);
    }
}

void MakeSequenceTable::MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomSequence& sequence,
                                      QivUtfDefScript& update)
{
    AppendCommandUpdateRows(*this, cueSheet, kUpdateSequence, sequence, sequence.GetCommands(),
                            sequence.GetParameterPallet(), sequence.GetGuid(), update);
    MakeTrackTable(*this).MakeUpdateRows(cueSheet, sequence.GetTracks(), update);
}

void WriteActionRanges(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                       const std::vector<KfTomParameterAction*>& watchActions,
                       const std::vector<KfTomStopAction*>& stopActions)
{
    SetRange(table, row, "WatchActionStartIndex", "NumWatchAction", watchActions, cueSheet.GetParameterActions());
    SetRange(table, row, "StopActionStartIndex", "NumStopAction", stopActions, cueSheet.GetStopActions());
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
