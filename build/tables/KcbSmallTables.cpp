#include "build/tables/KcbSmallTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// The runtime reserves three words of every beat-sync row.
constexpr std::uint32_t kReservedWord = 0xFFFFFFFF;
constexpr int kReservedColumns = 3;

} // namespace

MakeKcfReferenceTable::~MakeKcfReferenceTable() = default;

void MakeKcfReferenceTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, KcfReferenceSchema().Evaluate(kcfVersion), cueSheet.GetKcfReferences(), header,
                  "KcfReferenceTable", [&](QivUtfDefScript& table, std::uint32_t row, const KfTomKcfReference& ref) {
                      MakeKcfReferenceRow(table, row, ref);
                  });
}

void MakeKcfReferenceTable::MakeKcfReferenceRow(QivUtfDefScript& table, std::uint32_t row,
                                                const KfTomKcfReference& reference) const
{
    SetValueByName(table, row, "Type", static_cast<std::uint8_t>(reference.GetType()));
    SetValueByName(table, row, "Id", static_cast<std::uint32_t>(reference.GetId()));
    // The configuration binary matches these names byte for byte.
    SetStringCellByName(table, row, "Name", reference.GetName());
    SetStringCellByName(table, row, "Name2", reference.GetName2());
}

MakeBeatSyncInfoTable::~MakeBeatSyncInfoTable() = default;

void MakeBeatSyncInfoTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, BeatSyncInfoSchema().Evaluate(kcbVersion), cueSheet.GetBeatSyncInfos(), header,
                  "BeatSyncInfoTable",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomBeatSyncInfo& info) {
                      MakeBeatSyncInfoRow(cueSheet, table, row, info);
                  });
}

void MakeBeatSyncInfoTable::MakeBeatSyncInfoRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                                                std::uint32_t row, const KfTomBeatSyncInfo& info) const
{
    SetValueByName(table, row, "Bpm", info.GetBpm());
    SetValueByName(table, row, "NumBeats", info.GetNumBeats());
    SetValueByName(table, row, "BeatDenominator", info.GetBeatDenominator());
    SetValueByName(table, row, "SyncBeatFlags", static_cast<std::uint32_t>(info.GetSyncBeatFlags()));
    // The reserved columns share one name and stand together, so they are
    // set by position from the first.
    const int reserved = table.GetColumnIndex("Non");
    for (int k = 0; reserved >= 0 && k < kReservedColumns; ++k)
        table.SetValue(row, static_cast<std::uint32_t>(reserved + k), kReservedWord);
    SetValueByName(table, row, "StartTime", static_cast<std::uint64_t>(info.GetStartTime()));
    SetValueByName(table, row, "EndTime", static_cast<std::uint64_t>(info.GetEndTime()));
    SetValueByName(table, row, "NumWaitStartAction", info.GetNumWaitStartAction());
    SetValueByName(table, row, "EnableCallback", static_cast<std::uint8_t>(info.GetEnableCallback() != 0 ? 1 : 0));
    SetValueByName(table, row, "Label", StringValueRow(cueSheet, info.GetLabel()));
}

MakeOutsideLinkTable::~MakeOutsideLinkTable() = default;

void MakeOutsideLinkTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, OutsideLinkSchema().Evaluate(kcbVersion), cueSheet.GetOutsideLinks(), header,
                  "OutsideLinkTable", [&](QivUtfDefScript& table, std::uint32_t row, const KfTomOutsideLink& link) {
                      MakeOutsideLinkRow(cueSheet, table, row, link);
                  });
}

void MakeOutsideLinkTable::MakeOutsideLinkRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table,
                                              std::uint32_t row, const KfTomOutsideLink& link) const
{
    SetValueByName(table, row, "Id", static_cast<std::uint32_t>(link.GetId()));
    SetValueByName(table, row, "StringIndex", StringValueRow(cueSheet, link.GetCueNameString()));
    SetValueByName(table, row, "KcbNameStringIndex", StringValueRow(cueSheet, link.GetKcbNameString()));
}

MakeSoundGenerator::~MakeSoundGenerator() = default;

void MakeSoundGenerator::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, SoundGeneratorSchema().Evaluate(kcbVersion), cueSheet.GetSoundGenerators(), header,
                  "SoundGeneratorTable",
                  [](QivUtfDefScript& table, std::uint32_t row, const KfTomSoundGenerator& generator) {
                      SetValueByName(table, row, "Type", static_cast<std::uint8_t>(generator.GetType()));
                      SetValueByName(table, row, "Frequency", generator.GetFrequency());
                  });
}

MakeLipsMorphTable::~MakeLipsMorphTable() = default;

void MakeLipsMorphTable::Make(QivUtfDefScript& header)
{
    QivUtfDefScript table;
    NestTable(header, "LipsMorphTable", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
