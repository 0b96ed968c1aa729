#include "build/tables/KcbHeaderTable.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "build/tables/KcbActionTables.h"
#include "build/tables/KcbBlockTables.h"
#include "build/tables/KcbCommandTables.h"
#include "build/tables/KcbCueTables.h"
#include "build/tables/KcbInstrumentTracks.h"
#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSequenceTables.h"
#include "build/tables/KcbSmallTables.h"
#include "build/tables/KcbSynthTables.h"
#include "build/tables/KcbTrackTables.h"
#include "build/tables/KcbWaveformTable.h"
#include "build/tables/KcfStringValueTables.h"
#include "build/tables/StreamKwbTable.h"
#include "build/tables/TavenTableMaker.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

using namespace MakeBinaryTable;
using namespace QivKestoForge::KfTomObjects;

namespace {

// Lists whose positions other rows store in 16-bit columns; 0xFFFF is "none".
bool CheckIndexSpaces(const Converter& converter, const KfTomCueSheet& cueSheet)
{
    std::size_t conditions = 0;
    for (const KfTomParameterAction* action : cueSheet.GetParameterActions()) {
        if (action != nullptr)
            conditions += action->GetTriggerConditions().size() + action->GetResetConditions().size();
    }
    const std::pair<const char*, std::size_t> spaces[] = {
        {"string values", cueSheet.GetStringValues().size()},
        {"action tracks", cueSheet.GetActionTracks().size()},
        {"waveform extensions", cueSheet.GetWaveformExtensions().size()},
        {"configuration references", cueSheet.GetKcfReferences().size()},
        {"block sequences", cueSheet.GetBlockSequences().size()},
        {"instrument-plug-in tracks", cueSheet.GetInstrumentTracks().size()},
        {"parameter actions", cueSheet.GetParameterActions().size()},
        {"stop actions", cueSheet.GetStopActions().size()},
        {"parameter-action conditions", conditions},
    };
    for (const auto& [what, count] : spaces) {
        if (count >= kNoRow) {
            converter.ReportError("The cue sheet \"" + cueSheet.GetName() + "\" has " + std::to_string(count) + " " +
                                  what + "; a cue-sheet binary can address at most 65534");
            return false;
        }
    }
    return true;
}

} // namespace

const UtfTableSchema& KcbHeaderSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_HeaderColumns());
    return schema;
}

const UtfTableSchema& GlobalTavenReferenceSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_GLOBAL_TAVEN_REFERENCE));
    return schema;
}

const UtfTableSchema& WaveformExtensionDataSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_WAVEFORM_EXTENSION));
    return schema;
}

Bytes ConvertKcb(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                 const BinaryVersion& kcbVersion, CueSheetPtr cueSheet, ConfigPtr config, std::int32_t binaryType)
{
    return RunKcbConverter(callbacks, kcfVersion, kcbVersion, std::move(cueSheet), std::move(config),
                           [&](Converter& converter, KfTomCueSheet& sheet, const KfTomConfig& configuration) {
                               converter.binaryType = binaryType;
                               return MakeKcbBinary(converter, sheet, configuration);
                           });
}

Bytes MakeKcbBinary(Converter& converter, KfTomCueSheet& cueSheet, const KfTomConfig& config)
{
    const RowIndexScope rowIndexes;
    const TargetLookup target = FindTarget(config.GetTargetType(), cueSheet.GetWaveforms());
    if (!target.found) {
        converter.ReportError("Unsupported Target.");
        return {};
    }
    converter.targetCode = target.targetCode;
    converter.pointerSize = target.pointerSize;
    converter.encodingName = config.GetCharacterEncoding();
    converter.propertys = std::make_shared<Propertys>();
    Propertys& record = *converter.propertys;
    if (!DefineCommandTables(record, converter.kcbVersion))
        return {};
    converter.folding = converter.binaryType == kBinaryNormal ? 1 : 0;

    QivUtfDefScript header;
    if (!header.DefineColumns(KcbHeaderSchema().Evaluate(converter.kcbVersion, 0)))
        return {};
    DataCellsGuard headerCells(header);
    const SharedTablesGuard sharedCells(record);

    return ReportingMakerFailures(converter, [&]() -> Bytes {
        if (!MakeKcbHeaderTable(converter, cueSheet, config, header))
            return {};
        MakeCueLimitWork(converter, cueSheet, header);
        if (!MakeKwbFileColumn(converter, cueSheet, header))
            return {};
        if (!MakeStreamKwbTable(converter).Make(cueSheet, header))
            return {};
        SetZeroCellByName(header, 0, "EventTable", 0);
        SetBytesCellByName(header, 0, "ProjectKey", cueSheet.GetProjectKey());
        ZeroReservedColumns(header);
        MakeStreamKwbWorkArea(converter, cueSheet, header, KcbHeaderSchema());
        header.SetFoldConstants(false);
        Bytes bytes;
        std::uint32_t reported = 0;
        header.Serialize(bytes, reported, converter.encodingName, true);
        return bytes;
    });
}

bool MakeKcbHeaderTable(Converter& converter, KfTomCueSheet& cueSheet, const KfTomConfig& config,
                        QivUtfDefScript& header)
{
    if (!CheckIndexSpaces(converter, cueSheet))
        return false;
    Propertys& record = *converter.propertys;
    SetValueByName(header, 0, "FileIdentifier", std::uint32_t{0});
    SetValueByName(header, 0, "Size", std::uint32_t{0});
    SetValueByName(header, 0, "Type", static_cast<std::uint8_t>(converter.binaryType));
    SetValueByName(header, 0, "CategoryExtension", std::uint8_t{0});
    SetZeroCellByName(header, 0, "TavenNameTable", 0);
    SetValueByName(header, 0, "Target", static_cast<std::uint8_t>(converter.targetCode));
    SetBytesCellByName(header, 0, "KcfMd5Hash", cueSheet.GetKcfMd5Hash());
    SetBytesCellByName(header, 0, "KcbGuid", GuidBytes(cueSheet.GetKcbGuid()));
    SetValueByName(header, 0, "KcbVolume", cueSheet.GetKcbVolume());
    SetStringCellByName(header, 0, "Name", cueSheet.GetName());
    SetValueByName(header, 0, "CharacterEncodingType", config.GetCharacterEncodingType());
    SetValueByName(header, 0, "CuePriorityType", cueSheet.GetCuePriorityType());
    SetValueByName(header, 0, "NumCueLimit", cueSheet.GetNumCueLimit());
    SetValueByName(header, 0, "Version", BinaryVersionToDecimalDigits(converter.kcbVersion));
    SetStringCellByName(header, 0, "VersionString",
                        FormatVersionText(kKcbFormatTag, GetTargetName(converter.targetCode), converter.kcbVersion));

    // The nested tables, in this order: they append to the shared tables of
    // the record, and their rows refer to those rows.
    MakeCueTable(converter).Make(cueSheet, header);
    MakeSynthTable(converter).Make(cueSheet, header);
    MakeWaveformTable(converter).Make(cueSheet, header);
    MakeSequenceTable(converter).Make(cueSheet, header);
    MakeKcbBlockSequenceTable(converter).Make(cueSheet, header);
    MakeTavenTable(converter).MakeKcbTables(cueSheet, header);
    MakeInstrumentPluginTable(converter).Make(cueSheet, header);
    MakeMIDITrackTable(converter).Make(cueSheet);
    MakeKcbParameterActionTable(converter).Make(cueSheet, header);
    MakeKcbStopActionTable(converter).Make(cueSheet, header);
    MakeLipsMorphTable(converter).Make(header);

    if (!record.globalTavenNames.empty())
        cueSheet.SetUsesKcfData(1);
    MakeGlobalTavenReferenceTable(converter, header, record.globalTavenNames);
    // The TAVEN control names are made here.
    MakeActionTrackTable(converter).Make(cueSheet, header);
    MakeOutsideLinkTable(converter).Make(cueSheet, header);
    MakeKcfReferenceTable(converter).Make(cueSheet, header);
    converter.NestTable(header, "TrackTable", record.trackTable, 0);
    // The names that command streams refer to by index (bus sends, action
    // tracks' block and label names).
    MakeStringValueTable(converter).MakeTable(cueSheet.GetStringValues(), "StringValueTable", "Strings", header);
    converter.NestTable(header, "BlockTable", record.blockTable, 0);
    if (!CheckCommandTableRows(converter))
        return false;

    const std::pair<const char*, KcbCommandTable> stored[] = {
        {"SeqCommandTable", kSequenceCommand},
        {"TrackCommandTable", kTrackCommand},
        {"SynthCommandTable", kSynthCommand},
        {"TrackEventTable", kTrackEvent},
        {"SeqParameterPalletTable", kSeqParameterPallet},
        {"TrackParameterPalletTable", kTrackParameterPallet},
        {"SynthParameterPalletTable", kSynthParameterPallet},
    };
    for (const auto& [column, table] : stored)
        converter.NestTable(header, column, record.kcbCommands[table].table, 0);
    MakeWaveformExtensionDataTable(converter, cueSheet, header);
    MakeBeatSyncInfoTable(converter).Make(cueSheet, header);
    MakeSoundGenerator(converter).Make(cueSheet, header);
    converter.NestTable(header, "SoundProgramBankCommandTable", record.kcbCommands[kSoundProgramBankCommand].table,
                        0);
    if (cueSheet.GetUsesKcfData() == 0)
        SetBytesCellByName(header, 0, "KcfMd5Hash", Bytes(16, 0));
    return true;
}

void MakeCueLimitWork(Converter& converter, const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    SetZeroCellByName(header, 0, "CueLimitWorkTable", 0);
    SetValueByName(header, 0, "NumCueLimitListWorks", std::uint16_t{0});
    SetValueByName(header, 0, "NumCueLimitNodeWorks", std::uint16_t{0});
    const std::uint32_t lists = cueSheet.GetNumCueLimitListWorks();
    if (lists == 0)
        return;
    const std::uint32_t nodes = cueSheet.GetNumCueLimitNodeWorks();
    SetValueByName(header, 0, "NumCueLimitListWorks", cueSheet.GetNumCueLimitListWorks());
    SetValueByName(header, 0, "NumCueLimitNodeWorks", cueSheet.GetNumCueLimitNodeWorks());
    const std::uint32_t size = converter.pointerSize == 8 ? 8 + lists * 48 + nodes * 16 : 8 + lists * 24 + nodes * 8;
    SetZeroCellByName(header, 0, "CueLimitWorkTable", size);
}

void MakeGlobalTavenReferenceTable(Converter& converter, QivUtfDefScript& header,
                                   const std::vector<std::string>& names)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(GlobalTavenReferenceSchema().Evaluate(converter.kcfVersion)))
        return;
    for (std::size_t i = 0; i < names.size(); ++i)
        converter.SetStringCell(table, static_cast<std::uint32_t>(i), "Name", names[i]);
    converter.NestTable(header, "GlobalTavenReferenceTable", table, 0);
}

void MakeWaveformExtensionDataTable(Converter& converter, const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(WaveformExtensionDataSchema().Evaluate(converter.kcbVersion)))
        return;
    const auto& extensions = cueSheet.GetWaveformExtensions();
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (extensions[i] == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetValueByName(table, row, "LoopStart", extensions[i]->GetLoopStart());
        SetValueByName(table, row, "LoopEnd", extensions[i]->GetLoopEnd());
    }
    converter.NestTable(header, "WaveformExtensionDataTable", table, 0);
}

bool MakeKwbFileColumn(Converter& converter, const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    SetZeroCellByName(header, 0, "KwbFile", 0);
    const std::string& path = cueSheet.GetMemoryKwbPath();
    if (path.empty())
        return true;
    std::ifstream in = OpenBinaryInput(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!in || error) {
        converter.ReportError("The memory wave bank \"" + path + "\" cannot be read");
        return false;
    }
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        converter.ReportError("The memory wave bank \"" + path + "\" is larger than a cue-sheet binary can hold");
        return false;
    }
    if (size == 0)
        return true;
    // Read straight into the cell's own blob: a bank is large, and a zeroed
    // buffer copied once more is pure cost on every build.
    auto blob = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(blob.get()), static_cast<std::streamsize>(size))) {
        converter.ReportError("The memory wave bank \"" + path + "\" cannot be read");
        return false;
    }
    SetDataCellByName(header, 0, "KwbFile", blob.release(), static_cast<std::uint32_t>(size));
    return true;
}

} // namespace Qivx::Zel2::TomToBinary
