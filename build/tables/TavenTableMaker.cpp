#include "build/tables/TavenTableMaker.h"

#include <cstring>

#include "build/tables/KcbRowHelpers.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary {

using namespace QivKestoForge::KfTomObjects;

const UtfTableSchema& TavenSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_TAVEN));
    return schema;
}

const UtfTableSchema& GraphSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_GRAPH));
    return schema;
}

const UtfTableSchema& AutoModulationSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_AUTO_MODULATION));
    return schema;
}

const UtfTableSchema& TavenNameSchema()
{
    static const UtfTableSchema schema(qivKestoExKcf_TableColumns(QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN_NAME));
    return schema;
}

const UtfTableSchema& InstrumentPluginParameterSchema()
{
    static const UtfTableSchema schema(qivKestoExKcb_TableColumns(QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_PARAMETER));
    return schema;
}

namespace MakeBinaryTable {

namespace {

constexpr int kGraphTypeBusByName = 54;
constexpr int kGraphTypeControlByName = 55;

void AppendFloatBE(Bytes& bytes, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// Controls keep three decimals, cut toward zero.
Bytes ControlBytes(const KfTomPoints::List& points)
{
    Bytes bytes;
    for (const KfTomPoints* point : points) {
        if (point == nullptr)
            continue;
        const std::int32_t thousandths = TruncateToInt32(point->GetX() * 1000.0f);
        AppendFloatBE(bytes, static_cast<float>(static_cast<double>(thousandths) / 1000.0));
    }
    return bytes;
}

Bytes CurveBytes(const KfTomPoints::List& points)
{
    Bytes bytes;
    for (const KfTomPoints* point : points) {
        if (point == nullptr)
            continue;
        bytes.push_back(static_cast<std::uint8_t>(point->GetCurveType()));
        bytes.push_back(static_cast<std::uint8_t>(TruncateToInt32(point->GetCurveStrength() * 100.0f + 0.5f)));
    }
    return bytes;
}

Bytes QuantizedDestinationBytes(const KfTomGraph& graph)
{
    Bytes bytes;
    for (const KfTomPoints* point : graph.GetPoints()) {
        if (point != nullptr)
            AppendU16BE(bytes, static_cast<std::uint16_t>(MakeTavenTable::QuantizeDestination(graph, point->GetY())));
    }
    return bytes;
}

Bytes FloatDestinationBytes(const KfTomGraph& graph)
{
    Bytes bytes;
    for (const KfTomPoints* point : graph.GetPoints()) {
        if (point != nullptr)
            AppendFloatBE(bytes, point->GetY());
    }
    return bytes;
}

std::uint16_t NextRow(const QivUtfDefScript& table)
{
    return static_cast<std::uint16_t>(table.GetRowCount());
}

} // namespace

MakeTavenTable::MakeTavenTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}

MakeTavenTable::~MakeTavenTable()
{
    FreeOwnedTables();
}

void MakeTavenTable::FreeOwnedTables()
{
    FreeDataCells(instrumentParameters_);
    FreeDataCells(graphs_);
    FreeDataCells(autoModulations_);
}

bool MakeTavenTable::DefineOwnedTables(const BinaryVersion& version, bool withInstrumentParameters)
{
    FreeOwnedTables();
    instrumentParameters_.Reset();
    graphs_.Reset();
    autoModulations_.Reset();
    if (withInstrumentParameters &&
        !instrumentParameters_.DefineColumns(InstrumentPluginParameterSchema().Evaluate(version)))
        return false;
    return graphs_.DefineColumns(GraphSchema().Evaluate(version)) &&
           autoModulations_.DefineColumns(AutoModulationSchema().Evaluate(version));
}

bool MakeTavenTable::HasFloatDestinations() const
{
    return VersionAtLeast(kcfVersion, KcfVersion<1, 31, 3, 0>::value) &&
           VersionAtLeast(kcbVersion, KcbVersion<1, 41, 1, 0>::value);
}

void MakeTavenTable::MakeKcfTables(const KfTomConfig& config, QivUtfDefScript& header)
{
    if (!DefineOwnedTables(kcfVersion, false))
        return;
    NestTavenTable(config.GetGlobalTavens(), "GlobalTaven", "GlobalTavenTable", header);
    WriteTavenTable(config.GetCategoryTavens(), "TavenTable", header);
    NestTable(header, "GraphTable", graphs_, 0);
    NestTable(header, "AutoModulationTable", autoModulations_, 0);
    MakeGlobalTavenNameTable(config, header);
    FreeOwnedTables();
}

void MakeTavenTable::MakeKcbTables(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    if (!DefineOwnedTables(kcbVersion, true))
        return;
    WriteTavenTable(cueSheet.GetTavens(), "TavenTable", header);
    NestTable(header, "GraphTable", graphs_, 0);
    NestTable(header, "AutoModulationTable", autoModulations_, 0);
    NestTable(header, "InstrumentPluginParameterTable", instrumentParameters_, 0);
    FreeOwnedTables();
}

void MakeTavenTable::MakeGlobalTavenNameTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(TavenNameSchema().Evaluate(kcfVersion)))
        return;
    table.SetName("GlobalTavenName");
    const KfTomTavenName::List& names = config.GetTavenNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        const KfTomTavenName* name = names[i];
        SetStringCell(table, row, "Name", name != nullptr ? name->GetName() : std::string());
        SetValueByName(table, row, "Index",
                       name != nullptr ? RowOf(config.GetGlobalTavens(), name->GetTaven()) : kNoRow);
    }
    NestTable(header, "GlobalTavenNameTable", table, 0);
}

void MakeTavenTable::WriteTavenTable(const KfTomTaven::List& tavens, std::string_view column,
                                     QivUtfDefScript& parent)
{
    NestTavenTable(tavens, "Taven", column, parent);
}

void MakeTavenTable::NestTavenTable(const KfTomTaven::List& tavens, std::string_view tableName,
                                    std::string_view column, QivUtfDefScript& parent)
{
    QivUtfDefScript table;
    DataCellsGuard cells(table);
    // Without columns the curves still write their graphs; the table then
    // nests as empty data.
    table.DefineColumns(TavenSchema().Evaluate(kcbVersion, binaryType != kBinaryNormal ? 1 : 0));
    for (std::size_t i = 0; i < tavens.size(); ++i) {
        if (tavens[i] != nullptr)
            WriteTavenRow(table, static_cast<std::uint32_t>(i), *tavens[i]);
    }
    table.SetName(tableName);
    NestTable(parent, column, table, 0);
}

void MakeTavenTable::WriteTavenRow(QivUtfDefScript& table, std::uint32_t row, KfTomTaven& taven)
{
    if (binaryType != kBinaryNormal) {
        SetPreviewGuidCell(*this, table, row, taven.GetGuid());
        SetValueByName(table, row, "PreviewWork", static_cast<std::uint8_t>(row));
    }
    SetValueByName(table, row, "ControlId", taven.GetControlId());
    SetValueByName(table, row, "Type", taven.GetType());
    SetValueByName(table, row, "RandomRange", taven.GetRandomRange());
    SetValueByName(table, row, "Id", std::int16_t{0});
    SetValueByName(table, row, "AutoModulationIndex", kNoRow);
    SetValueByName(table, row, "DefaultControlFlag", std::uint8_t{0});
    SetValueByName(table, row, "DefaultControl", 0.0f);
    SetValueByName(table, row, "GraphBitFlag", std::uint8_t{0});
    // The control kind sits in bits 16 to 23 of the build object's value.
    SetValueByName(table, row, "ControlType", static_cast<std::uint8_t>(taven.GetControlType() >> 16));

    Bytes graphIndexes;
    Bytes typeIndexes;
    for (const KfTomGraph* graph : taven.GetGraphs()) {
        if (graph == nullptr)
            continue;
        const auto* parameter = dynamic_cast<const KfTomInstrumentPluginParameter*>(graph);
        const std::uint16_t graphRow = parameter != nullptr
                                           ? WriteInstrumentPluginParameterRow(*parameter, instrumentParameters_)
                                           : WriteGraphRow(*graph, graphs_);
        AppendU16BE(graphIndexes, graphRow);
        typeIndexes.push_back(static_cast<std::uint8_t>(graph->GetKind()));
    }
    SetBytesCellByName(table, row, "GraphIndexes", graphIndexes);
    SetBytesCellByName(table, row, "GraphTypeIndexes", typeIndexes);

    if (const KfTomAutoModulation* modulation = taven.GetAutoModulation()) {
        SetValueByName(table, row, "AutoModulationIndex", WriteAutoModulationRow(*modulation));
    } else if (const std::uint8_t flag = taven.GetDefaultControlValueFlag(); flag != 0) {
        SetValueByName(table, row, "DefaultControlFlag", flag);
        SetValueByName(table, row, "DefaultControl", taven.GetDefaultControlValue());
    }
}

std::uint16_t MakeTavenTable::WriteGraphRow(const KfTomGraph& graph, QivUtfDefScript& graphTable) const
{
    const std::uint16_t r = NextRow(graphTable);
    SetValueByName(graphTable, r, "Type", graph.GetType());
    SetValueByName(graphTable, r, "ControlWorkArea", -1.0f - 999.0f * static_cast<float>(r));
    SetValueByName(graphTable, r, "DestinationWorkArea", static_cast<float>(r));
    SetBytesCellByName(graphTable, r, "Controls", ControlBytes(graph.GetPoints()));
    SetBytesCellByName(graphTable, r, "Destinations",
                       HasFloatDestinations() ? FloatDestinationBytes(graph) : QuantizedDestinationBytes(graph));
    SetBytesCellByName(graphTable, r, "Curve", CurveBytes(graph.GetPoints()));
    const bool byName = graph.GetType() == kGraphTypeBusByName || graph.GetType() == kGraphTypeControlByName;
    SetValueByName(graphTable, r, "TypeValue", byName ? static_cast<std::uint16_t>(graph.GetTypeValue()) : kNoRow);
    return r;
}

std::uint16_t MakeTavenTable::WriteInstrumentPluginParameterRow(const KfTomInstrumentPluginParameter& parameter,
                                                                QivUtfDefScript& table) const
{
    const std::uint16_t r = NextRow(table);
    SetValueByName(table, r, "Type", static_cast<std::uint8_t>(parameter.GetParameterType()));
    SetValueByName(table, r, "Index", static_cast<std::uint16_t>(parameter.GetParameterIndex()));
    SetBytesCellByName(table, r, "Controls", ControlBytes(parameter.GetPoints()));
    SetBytesCellByName(table, r, "Destinations", QuantizedDestinationBytes(parameter));
    SetBytesCellByName(table, r, "Curve", CurveBytes(parameter.GetPoints()));
    return r;
}

std::uint16_t MakeTavenTable::WriteAutoModulationRow(const KfTomAutoModulation& modulation)
{
    const std::uint16_t r = NextRow(autoModulations_);
    SetValueByName(autoModulations_, r, "Time", static_cast<std::uint32_t>(modulation.GetTime()));
    SetValueByName(autoModulations_, r, "Key", static_cast<std::uint32_t>(modulation.GetKey()));
    switch (modulation.GetType()) {
    case 0: SetValueByName(autoModulations_, r, "Type", std::uint8_t{1}); break;
    case 1: SetValueByName(autoModulations_, r, "Type", std::uint8_t{2}); break;
    default: ReportError("このAutoModulation Typeは未実装ですよ！"); break;
    }
    switch (modulation.GetTriggerType()) {
    case 0:
    case 1: SetValueByName(autoModulations_, r, "TriggerType", static_cast<std::uint8_t>(modulation.GetTriggerType())); break;
    default: ReportError("このAutoModulation TriggerTypeは未実装ですよ！"); break;
    }
    return r;
}

std::int32_t MakeTavenTable::QuantizeDestination(const KfTomGraph& graph, float y)
{
    float factor = 10000.0f;
    switch (graph.GetType()) {
    case 2:
    case 36:
    case 37:
    case 41:
    case 42: factor = 1.0f; break;
    case 15: factor = 10.0f; break;
    case 38: factor = 1000.0f; break;
    default:
        if (graph.GetType() == 6 || (graph.GetType() >= 43 && graph.GetType() <= 51))
            factor = 100.0f;
        break;
    }
    const float product = y * factor;
    return TruncateToInt32(product > 0.0f ? product + 0.5f : product - 0.5f);
}

void MakeTavenTable::AddUpdateRows(const KfTomTaven::List& tavens, QivUtfDefScript& update, bool global)
{
    FreeDataCells(autoModulations_);
    autoModulations_.Reset();
    if (!autoModulations_.DefineColumns(AutoModulationSchema().Evaluate(kcbVersion)))
        return;
    const std::uint32_t base = update.GetRowCount();
    for (std::size_t i = 0; i < tavens.size(); ++i) {
        const KfTomTaven* taven = tavens[i];
        if (taven == nullptr || taven->GetGraphs().empty())
            continue;
        QivUtfDefScript graphTable;
        DataCellsGuard cells(graphTable);
        if (!graphTable.DefineColumns(GraphSchema().Evaluate(kcbVersion)))
            continue;
        for (const KfTomGraph* graph : taven->GetGraphs()) {
            if (graph != nullptr)
                WriteGraphRow(*graph, graphTable);
        }
        const auto row = base + static_cast<std::uint32_t>(i);
        SetValueByName(update, row, "Type", static_cast<std::uint8_t>(global ? 14 : 4));
        SetValueByName(update, row, "Id", std::uint32_t{0});
        NestTable(update, "Data", graphTable, row);
        SetBytesCellByName(update, row, "Guid", GuidBytes(taven->GetGuid()));
        SetStringCellByName(update, row, "Strings", std::string());
    }
}

void MakeTavenTable::AddKcfUpdateRows(const KfTomConfig& config, QivUtfDefScript& update, bool global)
{
    AddUpdateRows(global ? config.GetGlobalTavens() : config.GetCategoryTavens(), update, global);
}

void MakeTavenTable::AddKcbUpdateRows(const KfTomCueSheet& cueSheet, QivUtfDefScript& update)
{
    AddUpdateRows(cueSheet.GetTavens(), update, false);
}

void MakeTavenTable::WriteGlobalTavenReferences(const KfTomTaven::List& references, std::uint32_t row,
                                                QivUtfDefScript& table) const
{
    if (references.empty() || propertys == nullptr)
        return;
    std::vector<std::string>& names = propertys->globalTavenNames;
    SetValueByName(table, row, "GlobalTavenStartIndex", static_cast<std::uint16_t>(names.size()));
    SetValueByName(table, row, "GlobalTavenNumRefs", static_cast<std::uint16_t>(references.size()));
    for (const KfTomTaven* taven : references)
        names.push_back(taven != nullptr ? taven->GetName() : std::string());
}

} // namespace MakeBinaryTable
} // namespace Qivx::Zel2::TomToBinary
