#include "build/tables/KcfStringValueTables.h"

#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExTableColumns.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

void FillControls(const MakeBinaryTableBase& maker, QivUtfDefScript& table, const KfTomTavenControl::List& controls)
{
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == nullptr)
            continue;
        const auto row = static_cast<std::uint32_t>(i);
        maker.SetStringCell(table, row, "TavenControlName", controls[i]->GetName());
        SetValueByName(table, row, "TavenControlId", controls[i]->GetControlId());
    }
}

} // namespace

MakeStringValueTable::~MakeStringValueTable() = default;

void MakeStringValueTable::MakeTable(std::vector<KfTomStringValue*> values, std::string_view column,
                                     std::string_view tableName, QivUtfDefScript& parent)
{
    const std::string name(tableName);
    const UtfTableSchema schema(qivKestoExKcf_TableColumns(QIVKESTOEX_KCF_TABLE_STRING_VALUE), name.c_str());
    QivUtfDefScript table;
    if (!table.DefineColumns(schema.Evaluate(kcfVersion)))
        return;
    for (std::size_t i = 0; i < values.size(); ++i) {
        SetStringCell(table, static_cast<std::uint32_t>(i), "StringValue",
                      values[i] != nullptr ? values[i]->GetStringValue() : std::string());
    }
    NestTable(parent, column, table, 0);
}

MakeTavenControlTable::~MakeTavenControlTable() = default;

void MakeTavenControlTable::MakeKcfTables(const KfTomConfig& config, QivUtfDefScript& header)
{
    const KfTomTavenControl::List& byName = config.GetTavenControlsByName();
    if (byName.size() > kUsageMapControls) {
        const KfTomTavenControl* beyond = byName[kUsageMapControls];
        throw ColumnRangeError(KcfObjectPath("TavenControls", beyond != nullptr ? beyond->GetName() : std::string(),
                                             kUsageMapControls) +
                               ": the configuration has " + std::to_string(byName.size()) +
                               " TAVEN controls; a usage map marks at most " + std::to_string(kUsageMapControls));
    }
    QivUtfDefScript names;
    if (!names.DefineColumns(TavenControlNameSchema().Evaluate(kcfVersion)))
        return;
    QivUtfDefScript ids;
    if (!ids.DefineColumns(TavenControlIdSchema().Evaluate(kcfVersion)))
        return;
    FillControls(*this, names, byName);
    FillControls(*this, ids, config.GetTavenControlsById());
    NestTable(header, "TavenControlNameTable", names, 0);
    NestTable(header, "TavenControlIdTable", ids, 0);
}

void MakeTavenControlTable::MakeKcbTable(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript names;
    if (!names.DefineColumns(KcbTavenControlNameSchema().Evaluate(kcfVersion)))
        return;
    FillControls(*this, names, cueSheet.GetTavenControls());
    NestTable(header, "TavenControlNameTable", names, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
