#include "build/tables/KcbBlockTables.h"

#include <algorithm>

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

constexpr std::uint8_t kUpdateBlockSequence = 10;
constexpr std::uint8_t kUpdateBlock = 11;

// Playback types of a block: what follows it.
constexpr std::int32_t kPlayRandomDestination = 3;
constexpr std::int32_t kPlayWeightedDestination = 4;
constexpr std::int32_t kPlayRatioDestination = 5;

// The per-item value type that gives a block's destination weights.
std::int32_t DestinationValueType(std::int32_t playbackType)
{
    switch (playbackType) {
    case kPlayWeightedDestination: return 3;
    case kPlayRatioDestination: return 4;
    case kPlayRandomDestination: return 2;
    default: return 1;
    }
}

} // namespace

MakeKcbBlockSequenceTable::~MakeKcbBlockSequenceTable() = default;

void MakeKcbBlockSequenceTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, PreviewColumns(*this, BlockSequenceSchema()), cueSheet.GetBlockSequences(), header,
                  "BlockSequenceTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomBlockSequence& blockSequence) {
                      MakeBlockSequenceRow(cueSheet, table, row, blockSequence);
                  });
}

void MakeKcbBlockSequenceTable::MakeBlockSequenceRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                                                     std::uint32_t row, const KfTomBlockSequence& blockSequence)
{
    const std::int32_t type = blockSequence.GetType();
    SetPreviewGuidCell(*this, table, row, blockSequence.GetGuid());
    SetValueByName(table, row, "PlaybackRatio", PlaybackRatioHundredths(blockSequence.GetPlaybackRatio()));
    SetValueByName(table, row, "NumTracks", static_cast<std::uint16_t>(blockSequence.GetTracks().size()));
    SetValueByName(table, row, "ControlWorkArea1", static_cast<std::uint16_t>(row));
    SetBytesCellByName(table, row, "NumPlaybackTrackNoHistories",
                       PlaybackHistorySlots(type, static_cast<std::uint16_t>(row), blockSequence.GetNumHistories()));
    SetValueByName(table, row, "Type", static_cast<std::uint8_t>(type));

    Bytes trackIndex;
    float sum = 0.0f;
    MakeTrackTable tracks(*this);
    for (const KfTomTrack* track : blockSequence.GetTracks()) {
        if (track == nullptr)
            continue;
        AppendU16BE(trackIndex, tracks.AddTrack(cueSheet, *track));
        if (UsesItemWeights(type))
            sum += track->GetWeight();
    }
    SetBytesCellByName(table, row, "TrackIndex", trackIndex);

    SetValueByName(table, row, "NumBlocks", static_cast<std::uint16_t>(blockSequence.GetBlocks().size()));
    const auto firstBlockRow = static_cast<std::uint16_t>(propertys->blockTable.GetRowCount());
    Bytes blockIndex;
    MakeKcbBlockTable blocks(*this);
    for (const KfTomBlock* block : blockSequence.GetBlocks()) {
        if (block != nullptr)
            AppendU16BE(blockIndex, blocks.AddBlock(cueSheet, *block, firstBlockRow));
    }
    SetBytesCellByName(table, row, "BlockIndex", blockIndex);

    MakeCommandTable commands(*this);
    Propertys& record = *propertys;
    SetValueByName(table, row, "CommandIndex",
                   commands.MakeCommandIndex(&cueSheet, blockSequence.GetCommands(),
                                             record.kcbCommands[kSequenceCommand]));
    SetValueByName(table, row, "ParameterPallet",
                   commands.MakeCommandIndex(&cueSheet, blockSequence.GetParameterPallet(),
                                             record.kcbCommands[kSeqParameterPallet]));
    WriteTavenColumns(*this, row, blockSequence.GetLocalTavens(), cueSheet, table);
    SetBytesCellByName(table, row, "TrackValues", MakeTrackValues(cueSheet, type, sum, blockSequence.GetTracks()));
    WriteActionRanges(cueSheet, table, row, blockSequence.GetWatchActions(), blockSequence.GetStopActions());
}

void MakeKcbBlockSequenceTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update)
{
    for (const KfTomBlockSequence* blockSequence : cueSheet.GetBlockSequences()) {
        if (blockSequence != nullptr)
            MakeUpdateRow(cueSheet, *blockSequence, update);
    }
}

void MakeKcbBlockSequenceTable::MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomBlockSequence& blockSequence,
                                              QivUtfDefScript& update)
{
    AppendCommandUpdateRows(*this, cueSheet, kUpdateBlockSequence, blockSequence, blockSequence.GetCommands(),
                            blockSequence.GetParameterPallet(), blockSequence.GetGuid(), update);
    MakeTrackTable(*this).MakeUpdateRows(cueSheet, blockSequence.GetTracks(), update);
    MakeKcbBlockTable(*this).MakeUpdateRows(cueSheet, blockSequence.GetBlocks(), update);
}

MakeKcbBlockTable::~MakeKcbBlockTable() = default;

std::uint16_t MakeKcbBlockTable::AddBlock(const KfTomCueSheet& cueSheet, const KfTomBlock& block,
                                          std::uint16_t firstBlockRow)
{
    if (propertys == nullptr)
        return kNoRow;
    QivUtfDefScript& table = propertys->blockTable;
    if (table.GetRowCount() == 0) {
        table.Reset();
        if (!table.DefineColumns(PreviewColumns(*this, BlockSchema())))
            return kNoRow;
    }
    const std::uint32_t row = table.GetRowCount();
    MakeBlockRow(table, row, cueSheet, block, firstBlockRow);
    return static_cast<std::uint16_t>(row);
}

void MakeKcbBlockTable::MakeBlockRow(QivUtfDefScript& table, std::uint32_t row, const KfTomCueSheet& cueSheet,
                                     const KfTomBlock& block, std::uint16_t firstBlockRow)
{
    const auto start = static_cast<std::uint64_t>(block.GetStartPosition());
    // Blocks hold microseconds; the runtime reads milliseconds and the rest.
    const auto length = static_cast<std::uint64_t>(block.GetLength());
    SetPreviewGuidCell(*this, table, row, block.GetGuid());
    SetValueByName(table, row, "StartPosition", static_cast<std::uint32_t>(start / 1000));
    SetValueByName(table, row, "LastTransitionBlockNo", static_cast<std::uint16_t>(row));
    SetValueByName(table, row, "TransitionMode", static_cast<std::uint8_t>(block.GetTransitionMode()));

    SetValueByName(table, row, "NumTracks", static_cast<std::uint16_t>(block.GetTracks().size()));
    Bytes trackIndex;
    MakeTrackTable tracks(*this);
    for (const KfTomTrack* track : block.GetTracks()) {
        if (track != nullptr)
            AppendU16BE(trackIndex, tracks.AddTrack(cueSheet, *track));
    }
    SetBytesCellByName(table, row, "TrackIndex", trackIndex);

    SetValueByName(table, row, "Dummy_16", kNoRow);
    const std::int32_t playbackType = block.GetPlaybackType();
    SetValueByName(table, row, "PlaybackType", static_cast<std::uint8_t>(playbackType));
    SetValueByName(table, row, "NumLoops", static_cast<std::uint16_t>(block.GetNumLoops()));
    SetValueByName(table, row, "TransitionTiming", static_cast<std::uint8_t>(block.GetTransitionTiming()));
    SetValueByName(table, row, "TransitionTimingValue", static_cast<std::uint16_t>(block.GetTransitionTimingValue()));
    SetValueByName(table, row, "JumpPreviousBehavior", static_cast<std::uint8_t>(block.GetJumpPreviousBehavior()));
    SetValueByName(table, row, "JumpDestination", static_cast<std::uint8_t>(block.GetJumpDestination()));
    SetValueByName(table, row, "Name", static_cast<std::uint16_t>(block.GetNameIndex()));
    SetValueByName(table, row, "Length", static_cast<std::uint32_t>(length / 1000));
    SetValueByName(table, row, "LengthUs", static_cast<std::uint16_t>(length % 1000));
    SetValueByName(table, row, "StartPositionUs", static_cast<std::uint16_t>(start % 1000));

    Bytes tavens;
    for (const KfTomTaven* taven : block.GetLocalTavens())
        AppendU16BE(tavens, RowOf(cueSheet.GetTavens(), taven));
    SetBytesCellByName(table, row, "Tavens", tavens);
    const KfTomActionTrack::List& actionTracks = block.GetActionTracks();
    SetValueByName(table, row, "ActionTrackStartIndex",
                   actionTracks.empty() ? kNoRow : RowOf(cueSheet.GetActionTracks(), actionTracks.front()));
    SetValueByName(table, row, "NumActionTracks", static_cast<std::uint16_t>(actionTracks.size()));

    // Destinations are block numbers within the block sequence; the table
    // holds global rows.
    const std::vector<std::int16_t>& destinations = block.GetDestinationBlockNumbers();
    const KfTomBlock::List& items = block.GetDestinationBlocks();
    SetValueByName(table, row, "NumDestinationBlocks", static_cast<std::uint16_t>(destinations.size()));
    Bytes destinationRows;
    for (const std::int16_t destination : destinations) {
        const auto number = static_cast<std::uint16_t>(destination);
        AppendU16BE(destinationRows, static_cast<std::uint16_t>(firstBlockRow + number));
    }
    float sum = 0.0f;
    if (playbackType == kPlayRandomDestination) {
        destinationRows.resize(destinationRows.size() * 2, 0);
    } else if (playbackType == kPlayWeightedDestination) {
        const std::size_t weighed = std::min(destinations.size(), items.size());
        for (std::size_t i = 0; i < weighed; ++i) {
            if (items[i] != nullptr)
                sum += items[i]->GetWeight();
        }
    }
    SetBytesCellByName(table, row, "DestinationBlocks", destinationRows);
    SetBytesCellByName(table, row, "DestinationBlockValues",
                       MakeTrackValues(cueSheet, DestinationValueType(playbackType), sum, items));

    const std::vector<std::int32_t>& closed = block.GetNoTransitionAllowedBlocks();
    SetValueByName(table, row, "NumNoTransitionAllowedBlock", static_cast<std::uint16_t>(closed.size()));
    Bytes closedBlocks;
    for (const std::int32_t entry : closed)
        AppendU16BE(closedBlocks, static_cast<std::uint16_t>(entry & 0xFFFF));
    SetBytesCellByName(table, row, "NoTransitionAllowedBlocks", closedBlocks);
}

void MakeKcbBlockTable::MakeUpdateRows(const KfTomCueSheet& cueSheet, const std::vector<KfTomBlock*>& blocks,
                                       QivUtfDefScript& update)
{
    for (const KfTomBlock* block : blocks) {
        if (block != nullptr)
            MakeUpdateRow(cueSheet, *block, update);
    }
}

void MakeKcbBlockTable::MakeUpdateRow(const KfTomCueSheet& cueSheet, const KfTomBlock& block, QivUtfDefScript& update)
{
    const std::uint32_t row = update.GetRowCount();
    AppendUpdateRow(update, kUpdateBlock, Bytes(), block.GetGuid());
    // The previewer knows the block by its id, so the nested table has no
    // "Guid" column.
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(BlockSchema().Evaluate(kcbVersion)))
        return;
    MakeBlockRow(table, 0, cueSheet, block, 0);
    NestTable(update, "Data", table, row);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
