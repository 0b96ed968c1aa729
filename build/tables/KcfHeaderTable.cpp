#include "build/tables/KcfHeaderTable.h"

#include <algorithm>

#include "build/convert/KfImpulseFreqData.h"
#include "build/tables/KcfCategoryTables.h"
#include "build/tables/KcfDspTables.h"
#include "build/tables/KcfKavunTables.h"
#include "build/tables/KcfOutputPortTables.h"
#include "build/tables/KcfSelectorTables.h"
#include "build/tables/KcfStringValueTables.h"
#include "build/tables/KcfVoiceLimitTables.h"
#include "build/tables/TavenTableMaker.h"
#include "build/tom/KfTomConfig.h"
#include "framework/utilities/FileUtility.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

using namespace MakeBinaryTable;
using QivKestoForge::KfTomObjects::KfTomConfig;

namespace {

// Cells of the header and of the command table are freed once the bytes are
// out, also when serializing throws.
struct KcfCells {
    QivUtfDefScript& header;
    Propertys* record;
    ~KcfCells()
    {
        FreeDataCells(header);
        if (record != nullptr)
            FreeDataCells(record->kcfCommands.table);
    }
};

// A table too large for the format's 32-bit sizes ends the binary with its
// message instead of leaving through the caller.
template <class Make>
Bytes Guarded(Converter& converter, Make make)
{
    try {
        return make();
    } catch (const UtfTableError& error) {
        converter.ReportError(error.what());
        return {};
    }
}

Converter MakeConverter(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                        const BinaryVersion& kcbVersion)
{
    Converter converter;
    converter.TakeCallbacks(callbacks);
    converter.kcfVersion = kcfVersion;
    converter.kcbVersion = kcbVersion;
    return converter;
}

// The frequency data of an impulse response, transformed while its row is
// written; a layout the data cannot have stops the binary with a message.
MakeBinaryTable::ImpulseFrequencyData PrepareImpulseFrequencies(const MakeBinaryTable::ImpulseRecord& record)
{
    QivKestoForge::KfMakeBinary::ImpulseSource source = QivKestoForge::KfMakeBinary::MakeImpulseSource(*record.item);
    QivKestoForge::KfMakeBinary::ImpulseFreqData data;
    std::string error;
    if (!QivKestoForge::KfMakeBinary::MakeImpulseFreqData(source, data, error))
        throw UtfTableError(error);
    return {data.NumBlocks, std::move(data.Data)};
}

} // namespace

const UtfTableSchema& KcfHeaderSchema()
{
    static const UtfTableSchema schema(qivKestoExKcf_HeaderColumns());
    return schema;
}

const UtfTableSchema& KcfPartHeaderSchema()
{
    static const UtfTableSchema schema(
        "Header", UtfField("VoiceLimitGroupTable", kUtfData), UtfField("DspSettingTable", kUtfData),
        UtfField("TavenControlNameTable", kUtfData), UtfField("GlobalTavenNameTable", kUtfData),
        UtfField("CategoryTable", kUtfData), UtfField("CategoryNameTable", kUtfData),
        UtfField("GameVariableTable", kUtfData), UtfField("GameVariableNameTable", kUtfData),
        UtfField("SelectorTable", kUtfData), UtfField("TavenControlIdTable", kUtfData),
        UtfField("BusNameTable", kUtfData));
    return schema;
}

Bytes ConvertKcf(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                 const BinaryVersion& kcbVersion, const KcfConfigPtr& config, std::int32_t binaryType)
{
    if (config == nullptr)
        return {};
    Converter converter = MakeConverter(callbacks, kcfVersion, kcbVersion);
    converter.binaryType = binaryType;
    return Guarded(converter, [&] { return MakeKcfHeaderTable(converter, *config); });
}

Bytes ConvertKcfPart(const BinaryMessageCallbacks&, const BinaryVersion& kcfVersion, const BinaryVersion& kcbVersion,
                     const KcfConfigPtr& config)
{
    if (config == nullptr)
        return {};
    Converter converter = MakeConverter({}, kcfVersion, kcbVersion);
    return Guarded(converter, [&] { return MakeKcfPartHeaderTable(converter, *config); });
}

Bytes UpdateKcf(const BinaryMessageCallbacks& callbacks, const BinaryVersion& kcfVersion,
                const BinaryVersion& kcbVersion, const KcfConfigPtr& config)
{
    if (config == nullptr)
        return {};
    Converter converter = MakeConverter(callbacks, kcfVersion, kcbVersion);
    return Guarded(converter, [&] { return MakeKcfUpdateTable(converter, *config); });
}

Bytes MakeKcfHeaderTable(Converter& converter, const KfTomConfig& config)
{
    const TargetLookup target = FindTarget(config.GetTargetType(), {});
    if (!target.found) {
        converter.ReportError("Unsupported Target.");
        return {};
    }
    converter.targetCode = target.targetCode;
    converter.pointerSize = target.pointerSize;
    converter.propertys = std::make_shared<Propertys>();
    Propertys& record = *converter.propertys;
    if (!record.kcfCommands.table.DefineColumns(CommandSchema().Evaluate(converter.kcfVersion)))
        return {};
    QivUtfDefScript header;
    if (!header.DefineColumns(KcfHeaderSchema().Evaluate(converter.kcfVersion, 0)))
        return {};
    const KcfCells cells{header, &record};
    converter.folding = converter.binaryType == kBinaryNormal ? 1 : 0;
    header.SetFoldConstants(converter.folding == 1);

    SetValueByName(header, 0, "FileIdentifier", std::uint32_t{0});
    SetValueByName(header, 0, "Size", std::uint32_t{0});
    SetValueByName(header, 0, "Version", BinaryVersionToDecimalDigits(converter.kcfVersion));
    SetValueByName(header, 0, "Type", static_cast<std::uint8_t>(converter.binaryType));
    SetValueByName(header, 0, "Target", static_cast<std::uint8_t>(converter.targetCode));
    SetStringCellByName(header, 0, "Name", config.GetName());
    SetValueByName(header, 0, "CategoriesParPlayback", static_cast<std::uint8_t>(config.GetCategoriesPerPlayback()));
    SetStringCellByName(header, 0, "VersionString",
                        FormatVersionText(kKcfFormatTag, GetTargetName(converter.targetCode), converter.kcfVersion));
    SetBytesCellByName(header, 0, "Md5Hash", config.GetMd5Hash());
    SetValueByName(header, 0, "CharacterEncodingType", config.GetCharacterEncodingType());
    SetValueByName(header, 0, "PreReadTime", static_cast<std::uint32_t>(config.GetPreReadTime()));
    SetValueByName(header, 0, "LinkedCueCategoryLimitFlag",
                   static_cast<std::uint8_t>(config.GetLinkedCueCategoryLimitFlag() != 0 ? 1 : 0));
    SetValueByName(header, 0, "LinkedCueSheetLimitFlag",
                   static_cast<std::uint8_t>(config.GetLinkedCueSheetLimitFlag() != 0 ? 1 : 0));

    // The nested tables in their fixed order; the categories nest the command
    // table, and the KAVUN rows refer to the categories' rows.
    MakeKcfVoiceLimitGroupTable(converter).MakeTable(config, header);
    MakeKcfDspSettingSnapshotTable(converter).MakeTable(config, header);
    MakeKcfDspSettingTable(converter).MakeTable(config, header);
    MakeBusTable(converter).MakeTable(config, header);
    MakeBusLinkTable(converter).MakeTable(config, header);
    MakeDspFxTable(converter).MakeTable(config, header);
    MakeTavenControlTable(converter).MakeKcfTables(config, header);
    MakeTavenTable(converter).MakeKcfTables(config, header);
    MakeKcfCategoryTable(converter).MakeTable(config, header);
    MakeKcfKavunTable(converter).MakeTable(config, header, config.GetCategories());
    MakeCueLimitWorkTable(converter).MakeTable(config, header, target.pointerSize);
    MakeGameVariableTable(converter).MakeTable(config, header);
    MakeKcfSelectorTable(converter).MakeTable(config, header);
    MakeBusIdListForTavenGraphTypeTable(converter).MakeTable(config, header);
    MakeKcfImpulseTable impulses(converter);
    impulses.prepare = PrepareImpulseFrequencies;
    impulses.MakeTable(config, header);
    MakeKcfMixerTavenTable(converter).MakeTable(config, header);
    MakeKcfOutputPortTable(converter).MakeTable(config, header);
    MakeKcfChannelConfigTable(converter).MakeTable(config, header);
    MakeRegistrationOptionTable(converter).MakeTable(config, header);
    MakeKcfBehaviorAtKcfRegistrationTable(converter).MakeTable(config, header);
    MakeStringValueTable(converter).MakeTable(config.GetStringValues(), "StringValueTable", "Strings", header);
    MakeStringValueTable(converter).MakeTable(config.GetBusNames(), "BusNameTable", "BusName", header);

    if (record.kcfCommands.table.GetRowCount() >= kNoRow) {
        converter.ReportError("The command table of the configuration has more rows than 16-bit indexes can "
                              "address (at most 65534)");
        return {};
    }
    SetZeroCellByName(header, 0, "BusNameActiveWork",
                      static_cast<std::uint32_t>(2 * config.GetBusNames().size() + 8));
    SetBytesCellByName(header, 0, "ProjectKey", config.GetProjectKey());
    ZeroReservedColumns(header);

    header.dataAlignment = 32;
    header.tableAlignment = 32;
    if (converter.binaryType == kBinaryInGameBuild)
        header.tableAlignment = static_cast<std::uint32_t>(std::max(config.GetKcfLimitSize(), 0));
    Bytes bytes;
    std::uint32_t reported = 0;
    header.Serialize(bytes, reported, config.GetCharacterEncoding(), true);
    return bytes;
}

Bytes MakeKcfPartHeaderTable(Converter& converter, const KfTomConfig& config)
{
    converter.propertys.reset();
    QivUtfDefScript header;
    if (!header.DefineColumns(KcfPartHeaderSchema().Evaluate(converter.kcfVersion)))
        return {};
    const KcfCells cells{header, nullptr};
    converter.folding = 1;
    header.SetFoldConstants(true);

    MakeKcfVoiceLimitGroupTable(converter).MakePartTable(config, header);
    MakeTavenControlTable(converter).MakeKcfTables(config, header);
    MakeTavenTable(converter).MakeGlobalTavenNameTable(config, header);
    MakeKcfCategoryTable(converter).MakeTable(config, header);
    MakeGameVariableTable(converter).MakePartTable(config, header);
    MakeKcfSelectorTable(converter).MakeTable(config, header);
    SetZeroCellByName(header, 0, "DspSettingTable", 0);
    MakeStringValueTable(converter).MakeTable(config.GetBusNames(), "BusNameTable", "BusName", header);

    header.dataAlignment = 32;
    header.tableAlignment = 32;
    Bytes bytes;
    std::uint32_t reported = 0;
    header.Serialize(bytes, reported, config.GetCharacterEncoding(), true);
    return SprockQt::FileUtility::GetMd5Digest(bytes);
}

Bytes MakeKcfUpdateTable(Converter& converter, const KfTomConfig& config)
{
    converter.binaryType = kBinaryPreview;
    converter.folding = 0;
    converter.encodingName = config.GetCharacterEncoding();
    QivUtfDefScript update;
    if (!update.DefineColumns(UpdateSchema().Evaluate(converter.kcfVersion)))
        return {};
    const KcfCells cells{update, nullptr};
    update.SetFoldConstants(false);

    MakeKcfCategoryTable(converter).AddUpdateRows(config, update);
    MakeKcfDspSettingTable(converter).AddUpdateRows(config, update);
    MakeKcfDspSettingSnapshotTable(converter).AddUpdateRows(config, update);
    MakeBusTable(converter).AddUpdateRows(config, update);
    MakeDspFxTable(converter).AddUpdateRow(config, update);
    MakeBusLinkTable(converter).AddUpdateRow(config, update);
    MakeKcfMixerTavenTable(converter).AddUpdateRows(config, update);
    MakeTavenTable(converter).AddKcfUpdateRows(config, update, true);
    MakeTavenTable(converter).AddKcfUpdateRows(config, update, false);

    Bytes bytes;
    std::uint32_t reported = 0;
    update.Serialize(bytes, reported, converter.encodingName, true);
    return bytes;
}

} // namespace Qivx::Zel2::TomToBinary
