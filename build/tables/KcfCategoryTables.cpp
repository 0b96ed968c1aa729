#include "build/tables/KcfCategoryTables.h"

#include <cmath>

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"
#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

constexpr std::uint8_t kUpdateCategory = 5;
constexpr std::uint8_t kUpdateMixerTaven = 16;
constexpr std::int32_t kReferenceGlobal = 1;
constexpr std::int32_t kGraphTypeTenths = 1;

// y scaled and rounded half away from zero, low 16 bits.
std::uint16_t QuantizeMixerDestination(std::int32_t graphType, float y)
{
    const float product = y * (graphType == kGraphTypeTenths ? 10.0f : 10000.0f);
    const float rounded = product > 0.0f ? product + 0.5f : product - 0.5f;
    return static_cast<std::uint16_t>(TruncateToInt32(rounded));
}

} // namespace

MakeKcfCategoryTable::~MakeKcfCategoryTable() = default;

Bytes MakeKcfCategoryTable::TavenReferences(const KfTomConfig& config, const KfTomCategory& category)
{
    Bytes bytes;
    for (const KfTomTaven* taven : category.GetTavens()) {
        std::uint16_t value = kNoRow;
        if (taven != nullptr && taven->GetReferenceType() == kReferenceGlobal) {
            const std::uint16_t row = RowOf(config.GetGlobalTavens(), taven);
            if (row < 0x8000)
                value = static_cast<std::uint16_t>(0x8000 | row);
        } else {
            value = RowOf(config.GetCategoryTavens(), taven);
        }
        AppendU16BE(bytes, value);
    }
    return bytes;
}

void MakeKcfCategoryTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(CategorySchema().Evaluate(kcfVersion)))
        return;
    MakeCommandTable commands(*this);
    const KfTomCategory::List& categories = config.GetCategories();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        KfTomCategory* category = categories[i];
        if (category == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetValueByName(table, row, "Id", static_cast<std::uint32_t>(category->GetId()));
        SetValueByName(table, row, "GroupIndex", static_cast<std::uint16_t>(category->GetGroupIndex()));
        SetDataCellByName(table, row, "TavenControlMap", nullptr, 0);
        SetValueByName(table, row, "NumTavenControlMaps", std::uint8_t{0});
        std::uint16_t commandRow = kNoRow;
        std::uint16_t palletRow = kNoRow;
        if (propertys != nullptr) {
            commandRow = commands.MakeCommandIndex(nullptr, category->GetCommands(), propertys->kcfCommands);
            palletRow = commands.MakeCommandIndex(nullptr, category->GetParameterPallet(), propertys->kcfCommands);
        }
        SetValueByName(table, row, "CommandIndex", commandRow);
        SetValueByName(table, row, "ParameterPallet", palletRow);
        SetBytesCellByName(table, row, "Tavens", TavenReferences(config, *category));
    }
    NestTable(header, "CategoryTable", table, 0);
    MakeNameTable(config, header);
    if (propertys != nullptr)
        NestTable(header, "CommandTable", propertys->kcfCommands.table, 0);
}

void MakeKcfCategoryTable::MakeNameTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(CategoryNameSchema().Evaluate(kcfVersion)))
        return;
    const KfTomCategoryName::List& names = config.GetCategoryNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        const KfTomCategoryName* name = names[i];
        SetStringCell(table, row, "Name", name != nullptr ? name->GetName() : std::string());
        SetValueByName(table, row, "Index",
                       name != nullptr ? RowOf(config.GetCategories(), name->GetTarget()) : kNoRow);
    }
    NestTable(header, "CategoryNameTable", table, 0);
}

void MakeKcfCategoryTable::AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update)
{
    MakeCommandTable commands(*this);
    for (KfTomCategory* category : config.GetCategories()) {
        if (category == nullptr)
            continue;
        const auto id = static_cast<std::uint32_t>(category->GetId());
        SetUpdateRow(update, update.GetRowCount(), kUpdateCategory, id, std::string(),
                     commands.MakeCommandBytes(nullptr, category->GetCommands()));
        commands.AddCommandUpdateRowById(nullptr, category->GetParameterPallet(), id, update);
    }
}

MakeKcfMixerTavenTable::~MakeKcfMixerTavenTable() = default;

bool MakeKcfMixerTavenTable::HasFloatDestinations() const
{
    return VersionAtLeast(kcfVersion, KcfVersion<1, 31, 3, 0>::value) &&
           VersionAtLeast(kcbVersion, KcbVersion<1, 41, 1, 0>::value);
}

std::uint16_t MakeKcfMixerTavenTable::WriteGraphRow(const KfTomMixerTavenGraph& graph, QivUtfDefScript& graphTable,
                                                    const std::string& path) const
{
    const std::uint32_t row = graphTable.GetRowCount();
    if (row >= kNoRow)
        throw ColumnRangeError(path + ": the mixer TAVEN graphs need more rows than 16-bit indexes can address");
    SetValueByName(graphTable, row, "Type", FitU16(path, "Type", graph.GetType()));
    SetValueByName(graphTable, row, "BusNo", graph.GetBusNo());
    SetValueByName(graphTable, row, "BusSendNo", graph.GetBusSendNo());
    SetValueByName(graphTable, row, "ControlWorkArea", -1.0f - 999.0f * static_cast<float>(row));
    SetValueByName(graphTable, row, "DestinationWorkArea", static_cast<float>(row));
    Bytes controls;
    Bytes destinations;
    Bytes curve;
    const bool floats = HasFloatDestinations();
    for (const KfTomPoints* point : graph.GetPoints()) {
        if (point == nullptr)
            continue;
        AppendFloatBE(controls, point->GetX());
        if (floats)
            AppendFloatBE(destinations, point->GetY());
        else
            AppendU16BE(destinations, QuantizeMixerDestination(graph.GetType(), point->GetY()));
        curve.push_back(FitU8(path, "Curve", point->GetCurveType()));
        curve.push_back(StrengthPercent(path, "Curve", point->GetCurveStrength()));
    }
    SetBytesCellByName(graphTable, row, "Controls", controls);
    SetBytesCellByName(graphTable, row, "Destinations", destinations);
    SetBytesCellByName(graphTable, row, "Curve", curve);
    return static_cast<std::uint16_t>(row);
}

void MakeKcfMixerTavenTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript graphs;
    const DataCellsGuard graphCells(graphs);
    if (!graphs.DefineColumns(MixerTavenGraphSchema().Evaluate(kcfVersion)))
        return;
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (table.DefineColumns(MixerTavenSchema().Evaluate(kcfVersion, binaryType != kBinaryNormal ? 1 : 0))) {
        const KfTomMixerTaven::List mixerTavens = config.GetMixerTavenGraphs();
        for (std::size_t i = 0; i < mixerTavens.size(); ++i) {
            KfTomMixerTaven* mixerTaven = mixerTavens[i];
            if (mixerTaven == nullptr)
                continue;
            const auto row = static_cast<std::uint32_t>(i);
            const std::string path = KcfObjectPath("MixerTavens", mixerTaven->GetName(), i);
            SetPreviewGuidCell(*this, table, row, mixerTaven->GetGuid());
            SetValueByName(table, row, "PreviewWork", static_cast<std::uint8_t>(row));
            SetValueByName(table, row, "ControlId", static_cast<std::uint16_t>(mixerTaven->GetControlId()));
            SetValueByName(table, row, "DefaultControl", mixerTaven->GetDefaultControlValue());
            // The build object keeps the control kind in bits 16 to 23.
            SetValueByName(table, row, "ControlType",
                           FitU8(path, "ControlType", mixerTaven->GetControlType() >> 16));
            Bytes indexes;
            for (const KfTomMixerTavenGraph* graph : mixerTaven->GetGraphs()) {
                if (graph != nullptr)
                    AppendU16BE(indexes, WriteGraphRow(*graph, graphs, path));
            }
            SetBytesCellByName(table, row, "GraphIndexes", indexes);
        }
        table.SetName("MixerTaven");
        NestTable(header, "MixerTavenTable", table, 0);
    }
    NestTable(header, "MixerTavenGraphTable", graphs, 0);
}

void MakeKcfMixerTavenTable::AddUpdateRows(const KfTomConfig& config, QivUtfDefScript& update)
{
    const std::uint32_t base = update.GetRowCount();
    const KfTomMixerTaven::List& mixerTavens = config.GetMixerTavenGraphs();
    for (std::size_t i = 0; i < mixerTavens.size(); ++i) {
        const KfTomMixerTaven* mixerTaven = mixerTavens[i];
        if (mixerTaven == nullptr || mixerTaven->GetGraphs().empty())
            continue;
        QivUtfDefScript graphs;
        const DataCellsGuard cells(graphs);
        if (!graphs.DefineColumns(MixerTavenGraphSchema().Evaluate(kcfVersion)))
            return;
        const std::string path = KcfObjectPath("MixerTavens", mixerTaven->GetName(), i);
        for (const KfTomMixerTavenGraph* graph : mixerTaven->GetGraphs()) {
            if (graph != nullptr)
                WriteGraphRow(*graph, graphs, path);
        }
        const std::uint32_t row = base + static_cast<std::uint32_t>(i);
        SetUpdateRow(update, row, kUpdateMixerTaven, 0, std::string(), {}, GuidBytes(mixerTaven->GetGuid()));
        NestTable(update, "Data", graphs, row);
    }
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
