#include "build/tables/KcfVoiceLimitTables.h"

#include "build/tables/KcfColumnChecks.h"
#include "build/tables/KcfSchemas.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

MakeKcfVoiceLimitGroupTable::~MakeKcfVoiceLimitGroupTable() = default;

void MakeKcfVoiceLimitGroupTable::MakeTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard tableCells(table);
    if (!table.DefineColumns(VoiceLimitGroupSchema().Evaluate(kcfVersion)))
        return;
    const KfTomVoiceLimitGroup::List& groups = config.GetVoiceLimitGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        const KfTomVoiceLimitGroup* group = groups[i];
        if (group == nullptr)
            continue;
        SetStringCell(table, row, "GroupName", group->GetGroupName());
        SetValueByName(table, row, "MaxNumbers",
                       FitU8(KcfObjectPath("VoiceLimitGroups", group->GetGroupName(), i), "MaxNumbers",
                             group->GetMaxNumbers()));
    }
    NestTable(header, "VoiceLimitGroupTable", table, 0);

    QivUtfDefScript work;
    const DataCellsGuard workCells(work);
    if (!work.DefineColumns(VoiceLimitGroupWorkSchema().Evaluate(kcfVersion)))
        return;
    SetZeroCellByName(work, 0, "Work", WorkSize(groups.size()));
    NestTable(header, "VoiceLimitGroupWork", work, 0);
}

void MakeKcfVoiceLimitGroupTable::MakePartTable(const KfTomConfig& config, QivUtfDefScript& header)
{
    QivUtfDefScript table;
    const DataCellsGuard cells(table);
    if (!table.DefineColumns(VoiceLimitGroupPartSchema().Evaluate(kcfVersion)))
        return;
    const KfTomVoiceLimitGroup::List& groups = config.GetVoiceLimitGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] != nullptr)
            SetStringCell(table, static_cast<std::uint32_t>(i), "GroupName", groups[i]->GetGroupName());
    }
    NestTable(header, "VoiceLimitGroupTable", table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
