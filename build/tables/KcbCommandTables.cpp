#include "build/tables/KcbCommandTables.h"

#include <string>

namespace Qivx::Zel2::TomToBinary {

using namespace MakeBinaryTable;

const char* KcbCommandTableName(KcbCommandTable table)
{
    static const char* const kNames[kKcbCommandTableCount] = {
        "TrackEvent",         "SequenceCommand",      "SynthCommand",         "TrackCommand",
        "SeqParameterPallet", "SynthParameterPallet", "TrackParameterPallet", "SoundProgramBankCommandTable",
    };
    return kNames[table];
}

bool DefineCommandTables(Propertys& record, const BinaryVersion& kcbVersion)
{
    for (int i = 0; i < kKcbCommandTableCount; ++i) {
        SharedCommandTable& shared = record.kcbCommands[static_cast<std::size_t>(i)];
        if (!shared.table.DefineColumns(CommandSchema().Evaluate(kcbVersion)))
            return false;
        shared.table.SetName(KcbCommandTableName(static_cast<KcbCommandTable>(i)));
    }
    return true;
}

SharedTablesGuard::~SharedTablesGuard()
{
    for (SharedCommandTable& shared : record_.kcbCommands)
        FreeDataCells(shared.table);
    FreeDataCells(record_.trackTable);
    FreeDataCells(record_.blockTable);
    FreeDataCells(record_.midiTrackTable);
}

bool CheckCommandTableRows(const MakeBinaryTableBase& converter)
{
    if (converter.propertys == nullptr)
        return true;
    const Propertys& record = *converter.propertys;
    struct Limit {
        const QivUtfDefScript& table;
        const char* message;
    };
    const Limit limits[] = {
        {record.kcbCommands[kSequenceCommand].table, "シーケンスコマンドテーブルが上限オーバー"},
        {record.kcbCommands[kSeqParameterPallet].table, "シーケンスパラメータパレットテーブルが上限オーバー"},
        {record.kcbCommands[kTrackEvent].table, "トラックイベントテーブルが上限オーバー"},
        {record.kcbCommands[kTrackCommand].table, "トラックコマンドテーブルが上限オーバー"},
        {record.kcbCommands[kTrackParameterPallet].table, "トラックパラメータパレットテーブルが上限オーバー"},
        {record.kcbCommands[kSynthCommand].table, "シンセコマンドテーブルが上限オーバー"},
        {record.kcbCommands[kSynthParameterPallet].table, "シンセパラメータパレットテーブルが上限オーバー"},
        {record.kcbCommands[kSoundProgramBankCommand].table,
         "The sound-program-bank command table has more rows than 16-bit indexes can address (at most 65534)"},
        {record.trackTable, "The track table has more rows than 16-bit indexes can address (at most 65534)"},
        {record.blockTable, "The block table has more rows than 16-bit indexes can address (at most 65534)"},
    };
    for (const Limit& limit : limits) {
        if (limit.table.GetRowCount() >= kNoRow) {
            converter.ReportError(limit.message);
            return false;
        }
    }
    return true;
}

} // namespace Qivx::Zel2::TomToBinary
