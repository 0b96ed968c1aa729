#include "build/tables/KcbActionTables.h"

#include "build/tables/KcbRowHelpers.h"
#include "build/tables/KcbSchemas.h"
#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using namespace QivKestoForge::KfTomObjects;

namespace {

// The target columns that both action tables share.
template <class Action>
void WriteActionTarget(const MakeBinaryTableBase& maker, QivUtfDefScript& table, std::uint32_t row,
                       const Action& action)
{
    SetValueByName(table, row, "ActionType", KcbActionTypeCode(action.GetActionType()));
    SetValueByName(table, row, "TargetType", static_cast<std::uint8_t>(action.GetTargetType()));
    maker.SetStringCell(table, row, "TargetName", action.GetTargetName());
    SetValueByName(table, row, "TargetID", static_cast<std::uint32_t>(action.GetTargetID()));
    maker.SetStringCell(table, row, "TargetKcbName", action.GetTargetKcbName());
    SetValueByName(table, row, "TargetScope", action.GetTargetScope());
    SetValueByName(table, row, "TargetTrackNo", static_cast<std::uint16_t>(action.GetTargetTrackNo()));
}

} // namespace

std::uint16_t KcbActionTypeCode(std::int32_t actionType)
{
    static constexpr std::uint16_t kCodes[] = {7100, 7101, 7102, 7103, 7104, 7108, 7109, 7113, 7115, 7117};
    if (actionType < 0 || actionType >= static_cast<std::int32_t>(std::size(kCodes)))
        return 0;
    return kCodes[actionType];
}

MakeKcbParameterActionTable::~MakeKcbParameterActionTable() = default;

void MakeKcbParameterActionTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    QivUtfDefScript actions;
    QivUtfDefScript conditions;
    const DataCellsGuard actionCells(actions);
    const DataCellsGuard conditionCells(conditions);
    if (!actions.DefineColumns(ParameterActionSchema().Evaluate(kcbVersion)) ||
        !conditions.DefineColumns(ParameterActionConditionSchema().Evaluate(kcbVersion)))
        return;
    const auto& list = cueSheet.GetParameterActions();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr)
            MakeParameterActionRow(actions, static_cast<std::uint32_t>(i), *list[i], conditions);
    }
    NestTable(header, "ParameterAction", actions, 0);
    NestTable(header, "ParameterActionCondition", conditions, 0);
}

void MakeKcbParameterActionTable::MakeParameterActionRow(QivUtfDefScript& actions, std::uint32_t row,
                                                         const KfTomParameterAction& action,
                                                         QivUtfDefScript& conditions) const
{
    WriteActionTarget(*this, actions, row, action);
    const auto [triggerCount, triggerStart] = MakeConditionRows(action.GetTriggerConditions(), conditions);
    SetValueByName(actions, row, "TriggerCondStart", triggerStart);
    SetValueByName(actions, row, "TriggerCondLength", triggerCount);
    const auto [resetCount, resetStart] = MakeConditionRows(action.GetResetConditions(), conditions);
    SetValueByName(actions, row, "ResetCondStart", resetStart);
    SetValueByName(actions, row, "ResetCondLength", resetCount);
    SetValueByName(actions, row, "OutOfBoundsReset", static_cast<std::uint8_t>(action.GetOutOfBoundsReset() != 0));
}

std::pair<std::uint16_t, std::uint16_t> MakeKcbParameterActionTable::MakeConditionRows(
    const KfTomActionConditions& list, QivUtfDefScript& conditions)
{
    if (list.empty())
        return {std::uint16_t{0}, kNoRow};
    const std::uint32_t start = conditions.GetRowCount();
    for (std::size_t j = 0; j < list.size(); ++j) {
        const auto row = static_cast<std::uint32_t>(start + j);
        const KfTomActionCondition& condition = list[j];
        SetValueByName(conditions, row, "ParameterType", static_cast<std::uint16_t>(condition.ParameterType & 0xFF));
        SetValueByName(conditions, row, "Value", condition.Value);
        SetValueByName(conditions, row, "Operator", static_cast<std::uint8_t>(condition.Operator));
        SetValueByName(conditions, row, "Logic", static_cast<std::uint8_t>(condition.Logic));
    }
    return {static_cast<std::uint16_t>(conditions.GetRowCount() - start), static_cast<std::uint16_t>(start)};
}

MakeKcbStopActionTable::~MakeKcbStopActionTable() = default;

void MakeKcbStopActionTable::Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header)
{
    MakeListTable(*this, StopActionSchema().Evaluate(kcbVersion), cueSheet.GetStopActions(), header, "StopAction",
                  [&](QivUtfDefScript& table, std::uint32_t row, const KfTomStopAction& action) {
                      WriteActionTarget(*this, table, row, action);
                  });
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
