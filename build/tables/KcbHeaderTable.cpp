#include "build/tables/KcbHeaderTable.h"

#include <algorithm>
#include <cstdlib>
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
#include "platform/file/ReadingFile.h"
#include "platform/signal/Interrupts.h"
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
    KwbFileColumn kwbFile(header);

    return ReportingMakerFailures(converter, [&]() -> Bytes {
        if (!MakeKcbHeaderTable(converter, cueSheet, config, header))
            return {};
        MakeCueLimitWork(converter, cueSheet, header);
        if (!kwbFile.Make(converter, cueSheet))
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
        if (!kwbFile.Fill(converter, bytes))
            return {};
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
    // A cut count would give the runtime's pool fewer nodes than the cues' limits take.
    if (nodes > 0xFFFF)
        throw UtfTableError("The cue limits of the cue sheet \"" + cueSheet.GetName() + "\" take " +
                            std::to_string(nodes) + " nodes; a cue-sheet binary holds at most 65535");
    SetValueByName(header, 0, "NumCueLimitListWorks", cueSheet.GetNumCueLimitListWorks());
    SetValueByName(header, 0, "NumCueLimitNodeWorks", static_cast<std::uint16_t>(nodes));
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

KwbFileColumn::~KwbFileColumn()
{
    // The stand-in is no blob of the table's own: the cell lets go of it
    // before the table's blobs are freed.
    if (zeros_ != nullptr) {
        if (column_ >= 0)
            header_.SetValue(0, static_cast<std::uint32_t>(column_), UtfDataRef{});
        std::free(zeros_);
    }
}

bool KwbFileColumn::Make(Converter& converter, const KfTomCueSheet& cueSheet)
{
    SetZeroCellByName(header_, 0, "KwbFile", 0);
    path_ = cueSheet.GetMemoryKwbPath();
    if (path_.empty())
        return true;
    // The bank this step packed may still wait to take its name.
    Qivx::Platform::ReadingFile in;
    if (!in.OpenWritten(path_, std::numeric_limits<std::uint64_t>::max())) {
        converter.ReportError("The memory wave bank \"" + path_ + "\" cannot be read");
        return false;
    }
    if (in.Size() > std::numeric_limits<std::uint32_t>::max()) {
        converter.ReportError("The memory wave bank \"" + path_ + "\" is larger than a cue-sheet binary can hold");
        return false;
    }
    size_ = static_cast<std::uint32_t>(in.Size());
    column_ = header_.GetColumnIndex("KwbFile");
    if (size_ == 0 || column_ < 0)
        return true;
    // A large block from calloc is fresh zero pages that cost nothing
    // while they are only read: the table is laid out with the bank's size
    // without the bank in memory.
    zeros_ = std::calloc(size_, 1);
    if (zeros_ == nullptr) {
        converter.ReportError("The memory wave bank \"" + path_ + "\" does not fit in memory");
        return false;
    }
    SetDataCellByName(header_, 0, "KwbFile", nullptr, 0);
    header_.SetValue(0, static_cast<std::uint32_t>(column_), UtfDataRef{zeros_, size_});
    return true;
}

bool KwbFileColumn::Fill(Converter& converter, Bytes& serialized)
{
    if (zeros_ == nullptr)
        return true;
    const std::optional<UtfBlobPlace> place =
        FindSerializedBlob(serialized, 0, static_cast<std::uint32_t>(column_));
    Qivx::Platform::ReadingFile in;
    if (!place || place->size != size_ || !in.OpenWritten(path_, std::numeric_limits<std::uint64_t>::max()) ||
        in.Size() != size_) {
        converter.ReportError("The memory wave bank \"" + path_ + "\" cannot be read");
        return false;
    }
    // Blocks of 4 MiB, so that Ctrl+C or SIGTERM held back by the program
    // is taken at once.
    constexpr std::uint32_t kBlock = 4u << 20;
    char* const to = reinterpret_cast<char*>(serialized.data() + place->offset);
    for (std::uint32_t at = 0; at < size_; at += std::min(kBlock, size_ - at)) {
        if (const int signal = Qivx::Platform::PendingInterrupt()) {
            converter.ReportError("The memory wave bank \"" + path_ + "\" was not read: Interrupted (" +
                                  Qivx::Platform::InterruptName(signal) + ")");
            return false;
        }
        if (!in.ReadAt(at, to + at, std::min(kBlock, size_ - at))) {
            converter.ReportError("The memory wave bank \"" + path_ + "\" cannot be read");
            return false;
        }
    }
    return true;
}

} // namespace Qivx::Zel2::TomToBinary
