#include "build/tables/KcfKavunTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

MakeKcfKavunTable::~MakeKcfKavunTable() = default;

void MakeKcfKavunTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header,
                                  const KfTomCategory::List& categories)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(KavunSchema().Evaluate(kcfVersion)))
        return;
    const KfTomKavun::List& kavuns = config.GetKavuns();
    for (std::size_t i = 0; i < kavuns.size(); ++i) {
        if (kavuns[i] != nullptr)
            WriteKavunRow(table, static_cast<std::uint32_t>(i), *kavuns[i], categories);
    }
    NestTable(header, "KavunTable", table, 0);
}

void MakeKcfKavunTable::WriteKavunRow(QivUtfDefScript& table, std::uint32_t row, const KfTomKavun& kavun,
                                      const KfTomCategory::List& categories) const
{
    const std::string path = KcfObjectPath("Kavuns", kavun.GetName(), row);
    SetValueByName(table, row, "Src", RowOf(categories, kavun.GetSource()));
    SetValueByName(table, row, "Dest", RowOf(categories, kavun.GetDest()));
    SetValueByName(table, row, "DecrementTime", static_cast<std::uint16_t>(kavun.GetDecrementTime()));
    SetValueByName(table, row, "IncrementTime", static_cast<std::uint16_t>(kavun.GetIncrementTime()));
    SetValueByName(table, row, "Level", kavun.GetLevel());
    SetValueByName(table, row, "HoldType", FitU8(path, "HoldType", kavun.GetHoldType()));
    SetValueByName(table, row, "HoldTime", static_cast<std::uint16_t>(kavun.GetHoldTime()));
    SetValueByName(table, row, "CountPausingCue", kavun.GetCountPausingCue());
    SetValueByName(table, row, "ParameterId", static_cast<std::uint16_t>(kavun.GetParameterId()));
    SetValueByName(table, row, "TargetType", FitU8(path, "TargetType", kavun.GetTargetType()));
    SetValueByName(table, row, "StartCurveType", FitU8(path, "StartCurveType", kavun.GetStartCurveType()));
    SetValueByName(table, row, "EndCurveType", FitU8(path, "EndCurveType", kavun.GetEndCurveType()));
    SetValueByName(table, row, "StartCurveStrength",
                   StrengthPercent(path, "StartCurveStrength", kavun.GetStartCurveStrength()));
    SetValueByName(table, row, "EndCurveStrength",
                   StrengthPercent(path, "EndCurveStrength", kavun.GetEndCurveStrength()));
    SetStringCell(table, row, "KAVUNName", kavun.GetName());
}

MakeCueLimitWorkTable::~MakeCueLimitWorkTable() = default;

std::uint32_t MakeCueLimitWorkTable::WorkSize(std::uint32_t lists, std::uint32_t nodes, std::int32_t targetPointerSize)
{
    if (lists == 0)
        return 0;
    const std::uint32_t unit = targetPointerSize == 8 ? 16 : 8;
    return (3 * lists + nodes) * unit + 8;
}

void MakeCueLimitWorkTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header,
                                      std::int32_t targetPointerSize)
{
    const std::uint16_t lists = config.GetNumCueLimitListWorks();
    std::uint16_t nodes = 0;
    if (lists != 0) {
        // The sum of the categories' cue limits.
        nodes = FitU16(KcfObjectPath("Configurations", config.GetName(), 0), "NumCueLimitNodeWorks",
                       config.GetNumCueLimitNodeWorks());
    }
    SetValueByName(header, 0, "NumCueLimitListWorks", lists);
    SetValueByName(header, 0, "NumCueLimitNodeWorks", nodes);
    SetZeroCellByName(header, 0, "CueLimitWorkTable", WorkSize(lists, nodes, targetPointerSize));
}

MakeGameVariableTable::~MakeGameVariableTable() = default;

void MakeGameVariableTable::MakeVariableTable(const KfTomConfig& config, QivUtfDefScript& header, bool withDefaults)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(GameVariableSchema().Evaluate(kcfVersion)))
        return;
    const KfTomGameVariable::List& variables = config.GetGameVariables();
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (variables[i] == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        SetValueByName(table, row, "Id", static_cast<std::uint16_t>(variables[i]->GetId()));
        SetValueByName(table, row, "DefaultValue", withDefaults ? variables[i]->GetDefaultValue() : 0.0f);
    }
    NestTable(header, "GameVariableTable", table, 0);
}

void MakeGameVariableTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    const std::uint8_t kept = folding;
    folding = 0;
    MakeVariableTable(config, header, true);
    folding = kept;
    MakeNameTable(config, header);
}

void MakeGameVariableTable::MakePartTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    MakeVariableTable(config, header, false);
    MakeNameTable(config, header);
}

void MakeGameVariableTable::MakeNameTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    if (!table.DefineColumns(GameVariableNameSchema().Evaluate(kcfVersion)))
        return;
    const KfTomGameVariableName::List& names = config.GetGameVariableNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        const KfTomGameVariableName* name = names[i];
        SetStringCell(table, row, "Name", name != nullptr ? name->GetName() : std::string());
        SetValueByName(table, row, "Index",
                       name != nullptr ? RowOf(config.GetGameVariables(), name->GetTarget()) : kNoRow);
    }
    NestTable(header, "GameVariableNameTable", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
