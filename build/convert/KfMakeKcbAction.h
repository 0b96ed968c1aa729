#pragma once

#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoParameterActionCondition;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// The enabled parameter-triggered actions below a cue sheet become the cue
// sheet's parameter actions.
class KfMakeKcbParameterAction : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbParameterAction(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    void Convert(const KfCore::KfOoCueSheet* cueSheet);
    // One record per condition, in the given order.
    static KfTomObjects::KfTomActionConditions ConvertConditions(
        std::vector<KfCore::KfOoParameterActionCondition*> conditions);
};

// The enabled stop actions below a cue sheet become its stop actions.
class KfMakeKcbStopAction : public KfMakeKcbItemBase {
public:
    explicit KfMakeKcbStopAction(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    void Convert(const KfCore::KfOoCueSheet* cueSheet);
};

// The binary's parameter code of an observed control-graph value.
std::int32_t ActionParameterTypeCode(std::int32_t observeValueType);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
