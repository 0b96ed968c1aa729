#pragma once

#include <cstdint>
#include <utility>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
}

// Parameter actions with their conditions, and stop actions; the tables
// exist from version 1.42.0.0 on. Sequences refer to their rows by the
// actions' positions in the cue sheet's lists.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomCueSheet;

// The command code of an action kind (0 to 9); 0 for any other kind.
std::uint16_t KcbActionTypeCode(std::int32_t actionType);

// "ParameterAction" and "ParameterActionCondition": each action's trigger
// conditions, then its reset conditions, are appended to the one condition
// table that all actions share.
class MakeKcbParameterActionTable : public MakeBinaryTableBase {
public:
    explicit MakeKcbParameterActionTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcbParameterActionTable() override;

    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeParameterActionRow(QivUtfDefScript& actions, std::uint32_t row,
                                const QivKestoForge::KfTomObjects::KfTomParameterAction& action,
                                QivUtfDefScript& conditions) const;
    // (count, first row) of the appended conditions; (0, kNoRow) for none.
    static std::pair<std::uint16_t, std::uint16_t>
    MakeConditionRows(const QivKestoForge::KfTomObjects::KfTomActionConditions& list, QivUtfDefScript& conditions);
};

// "StopAction".
class MakeKcbStopActionTable : public MakeBinaryTableBase {
public:
    explicit MakeKcbStopActionTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcbStopActionTable() override;

    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
