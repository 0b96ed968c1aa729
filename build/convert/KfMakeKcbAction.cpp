#include "build/convert/KfMakeKcbAction.h"

#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoParameterAction.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// The cue sheet, cue and action names of a message about the action; an
// action outside a cue names what encloses it and leaves the rest empty.
std::vector<std::string> ActionNames(const KfCore::KfOoBase* action)
{
    const auto* cue = TreeWalk::AncestorOf<KfCore::KfOoCueSynthCue>(action);
    const auto* cueSheet = TreeWalk::AncestorOf<KfCore::KfOoCueSheet>(cue != nullptr ? cue : action);
    return {cueSheet != nullptr ? cueSheet->GetName() : std::string(),
            cue != nullptr ? cue->GetName() : std::string(), action->GetName()};
}

// The target fields shared by both kinds of action.
template <class TomAction>
void SetCueTarget(TomAction& tom, const KfCore::KfOoCueSynthCue& target)
{
    const auto* cueSheet = TreeWalk::AncestorOf<KfCore::KfOoCueSheet>(&target);
    tom.SetTargetType(1);
    tom.SetTargetName(target.GetName());
    tom.SetTargetID(static_cast<std::int32_t>(target.GetCueID()));
    tom.SetTargetTrackNo(-1);
    tom.SetTargetKcbName(cueSheet != nullptr ? cueSheet->GetName() : std::string());
}

} // namespace

std::int32_t ActionParameterTypeCode(std::int32_t observeValueType)
{
    // The binary numbers observed values as the control graphs do.
    return observeValueType >= 0 ? observeValueType : 0;
}

KfTomActionConditions KfMakeKcbParameterAction::ConvertConditions(
    std::vector<KfCore::KfOoParameterActionCondition*> conditions)
{
    KfTomActionConditions records;
    for (const KfCore::KfOoParameterActionCondition* condition : conditions) {
        KfTomActionCondition record;
        record.ParameterType = ActionParameterTypeCode(static_cast<std::int32_t>(condition->GetObserveValueType()));
        record.Value = condition->GetValue();
        record.Operator = static_cast<std::int32_t>(condition->GetOperator());
        record.Logic = static_cast<std::int32_t>(condition->GetLogic());
        records.push_back(record);
    }
    return records;
}

void KfMakeKcbParameterAction::Convert(const KfCore::KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr || !GetCueSheet()) {
        return;
    }
    KfTomParameterAction::List converted = GetCueSheet()->GetParameterActions();
    for (KfCore::KfOoParameterAction* action : TreeWalk::DescendantsOf<KfCore::KfOoParameterAction>(cueSheet)) {
        if (!action->GetEnable()) {
            continue;
        }
        if (action->GetParameterActionTarget() == nullptr) {
            Fail(BuildMessage::ParameterActionWithoutTarget, ActionNames(action));
            continue;
        }
        std::vector<KfCore::KfOoParameterActionCondition*> triggers;
        std::vector<KfCore::KfOoParameterActionCondition*> resets;
        for (auto* condition : TreeWalk::ChildrenOf<KfCore::KfOoParameterActionCondition>(action)) {
            if (condition->GetCondType() != KfCore::CondType::Reset) {
                triggers.push_back(condition);
            }
            if (condition->GetCondType() != KfCore::CondType::Trigger) {
                resets.push_back(condition);
            }
        }
        auto* tom = NewBuildObject<KfTomParameterAction>();
        if (tom == nullptr) {
            return;
        }
        tom->SetGuid(action->GetOoUniqId());
        tom->SetActionType(static_cast<std::int32_t>(action->GetActionType()));
        tom->SetOutOfBoundsReset(action->GetResetOutOfRange() ? 1 : 0);
        const auto* target = dynamic_cast<const KfCore::KfOoCueSynthCue*>(action->GetParameterActionTarget());
        if (target == nullptr) {
            FailWithText("Category cannot be specified for ParameterAction.");
            return;
        }
        SetCueTarget(*tom, *target);
        tom->SetTriggerConditions(ConvertConditions(std::move(triggers)));
        tom->SetResetConditions(ConvertConditions(std::move(resets)));
        converted.push_back(tom);
    }
    GetCueSheet()->SetParameterActions(std::move(converted));
}

void KfMakeKcbStopAction::Convert(const KfCore::KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr || !GetCueSheet()) {
        return;
    }
    KfTomStopAction::List converted = GetCueSheet()->GetStopActions();
    for (KfCore::KfOoStopAction* action : TreeWalk::DescendantsOf<KfCore::KfOoStopAction>(cueSheet)) {
        if (!action->GetEnable()) {
            continue;
        }
        auto* tom = NewBuildObject<KfTomStopAction>();
        if (tom == nullptr) {
            return;
        }
        tom->SetGuid(action->GetOoUniqId());
        tom->SetActionType(static_cast<std::int32_t>(action->GetActionType()));
        if (action->GetStopActionTarget() == nullptr) {
            Fail(BuildMessage::StopActionWithoutTarget, ActionNames(action));
            continue;
        }
        const auto* target = dynamic_cast<const KfCore::KfOoCueSynthCue*>(action->GetStopActionTarget());
        if (target == nullptr) {
            FailWithText("Category cannot be specified for StopAction.");
            return;
        }
        SetCueTarget(*tom, *target);
        converted.push_back(tom);
    }
    GetCueSheet()->SetStopActions(std::move(converted));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
