#include "build/tables/KcbCueTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// The runtime reads only the bytes up to the last control in use.
constexpr std::size_t kControlMapBytes = 32;

std::size_t UsedControlMapBytes(const ByteVector& map)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < map.size() && i < kControlMapBytes; ++i) {
        if (map[i] != 0)
            used = i + 1;
    }
    return used;
}

} // namespace

MakeCueTable::~MakeCueTable() = default;

void MakeCueTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    DataCellsGuard cells(table);
    if (!table.DefineColumns(CueSchema().Evaluate(kcbVersion)))
        return;
    const KfTomCue::List cues = cueSheet.GetCues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i] == nullptr)
            throw UnsupportedItemError();
        MakeCueRow(cueSheet, table, static_cast<std::uint32_t>(i), *cues[i]);
    }
    NestTable(header, "CueTable", table, 0);
    MakeNameTable(cueSheet, header);
}

void MakeCueTable::MakeCueRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                              const KfTomCue& cue) const
{
    // Conversion-made cues play only in preview builds.
    if (cue.GetCueId() == KfTomCue::kInternalCueId && binaryType != kBinaryPreview)
        return;
    // Resolved before any cell, so that an unknown item leaves no half row.
    const ItemReference reference = FindItemReference(cueSheet, cue.GetTarget(), false);
    SetValueByName(table, row, "CueId", cue.GetCueId());
    SetValueByName(table, row, "ReferenceType", static_cast<std::uint8_t>(reference.kind));
    SetValueByName(table, row, "ReferenceIndex", reference.index);
    SetStringCell(table, row, "UserData", cue.GetUserData());
    SetValueByName(table, row, "Worksize", static_cast<std::uint16_t>(cue.GetWorksize()));
    const ByteVector& map = cue.GetTavenControlMap();
    const std::size_t used = UsedControlMapBytes(map);
    SetValueByName(table, row, "NumTavenControlMaps", static_cast<std::uint8_t>(used));
    SetBytesCellByName(table, row, "TavenControlMap",
                       Bytes(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(used)));
    SetValueByName(table, row, "Length", static_cast<std::uint32_t>(cue.GetTarget()->GetLength()));
    SetValueByName(table, row, "HeaderVisibility", static_cast<std::uint8_t>(cue.GetHeaderVisibility() != 0 ? 1 : 0));
    SetValueByName(table, row, "NumRelatedWaveforms", static_cast<std::uint16_t>(cue.GetNumRelatedWaveforms()));
}

void MakeCueTable::MakeNameTable(const KfTomCueSheet& cueSheet, QivUtfDefScript& header) const
{
    const bool namesAlways = binaryType != kBinaryNormal && binaryType != kBinaryInGameBuild;
    if (!namesAlways && cueSheet.GetIncludesCueNames() == 0)
        return;
    QivUtfDefScript table;
    DataCellsGuard cells(table);
    if (!table.DefineColumns(CueNameSchema().Evaluate(kcbVersion)))
        return;
    for (const KfTomCueName* name : cueSheet.GetCueNames()) {
        if (name == nullptr || (name->GetInternal() == 1 && binaryType != kBinaryPreview))
            continue;
        const std::uint32_t row = table.GetRowCount();
        SetStringCell(table, row, "CueName", name->GetCueName());
        SetValueByName(table, row, "CueIndex", RowOf(cueSheet.GetCues(), name->GetCue()));
    }
    NestTable(header, "CueNameTable", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
