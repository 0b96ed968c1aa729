#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Parameter-triggered actions with their conditions, and stop actions.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Defined with the TAVEN family; 1 is "Volume".
enum class TavenControlGraphType : int;

// What a parameter-triggered or stop action does with its target.
enum class ActionTypeEnum : int {
    Playback = 0,
    Stop = 1,
    TrackMute = 2,
    ChangeParameter = 3,
    AcceptSelectorLabel = 4,
    Pause = 5,
    Resume = 6,
    BlockTransition = 7,
    ChangeGlobalReferencelabel = 8,
};

// How a condition compares the observed value with its own.
enum class OperatorType : int {
    Greater = 0,
    Greater_or_Equal = 1,
    Equal = 2,
    Less = 3,
    Less_or_Equal = 4,
};

// How a condition combines with the other conditions of its action.
enum class LogicalType : int {
    AND = 0,
    OR = 1,
};

enum class CondType : int {
    Trigger = 0,
    Reset = 1,
};

// Fires when the conditions below it hold.
class KfOoParameterAction : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParameterAction, "Qivx.QivKestoForge.KfCore.KfOoParameterAction")
public:
    static const char* GetDefaultName() { return "ParameterTriggeredAction"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const bool& GetEnable() const { return mEnable; }
    void SetEnable(bool enable) { mEnable = enable; }
    KfOoBase* const& GetParameterActionTarget() const { return mParameterActionTarget; }
    void SetParameterActionTarget(KfOoBase* target) { mParameterActionTarget = target; }
    const ActionTypeEnum& GetActionType() const { return mActionType; }
    void SetActionType(ActionTypeEnum type) { mActionType = type; }
    const ScopeType& GetScopeType() const { return mScopeType; }
    void SetScopeType(ScopeType scope) { mScopeType = scope; }
    // The action resets once its trigger conditions no longer hold.
    const bool& GetResetOutOfRange() const { return mResetOutOfRange; }
    void SetResetOutOfRange(bool reset) { mResetOutOfRange = reset; }

private:
    bool mEnable = true;
    KfOoBase* mParameterActionTarget = nullptr;
    ActionTypeEnum mActionType = ActionTypeEnum::Playback;
    ScopeType mScopeType = ScopeType::All;
    bool mResetOutOfRange = false;
};

// Observes one playback parameter of an object and compares it with Value.
class KfOoParameterActionCondition : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParameterActionCondition, "Qivx.QivKestoForge.KfCore.KfOoParameterActionCondition")
public:
    static const char* GetDefaultName() { return "ParameterTriggeredActionCondition"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }

    KfOoBase* const& GetObserveObject() const { return mObserveObject; }
    void SetObserveObject(KfOoBase* object) { mObserveObject = object; }
    const TavenControlGraphType& GetObserveValueType() const { return mObserveValueType; }
    void SetObserveValueType(TavenControlGraphType type) { mObserveValueType = type; }
    const float& GetValue() const { return mValue; }
    void SetValue(float value) { mValue = value; }
    const OperatorType& GetOperator() const { return mOperator; }
    void SetOperator(OperatorType comparison) { mOperator = comparison; }
    const LogicalType& GetLogic() const { return mLogic; }
    void SetLogic(LogicalType logic) { mLogic = logic; }
    const CondType& GetCondType() const { return mCondType; }
    void SetCondType(CondType type) { mCondType = type; }

private:
    KfOoBase* mObserveObject = nullptr;
    TavenControlGraphType mObserveValueType = static_cast<TavenControlGraphType>(1);
    float mValue = 0.0f;
    OperatorType mOperator = OperatorType::Equal;
    LogicalType mLogic = LogicalType::OR;
    CondType mCondType = CondType::Trigger;
};

// Acts on its target when playback stops.
class KfOoStopAction : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoStopAction, "Qivx.QivKestoForge.KfCore.KfOoStopAction")
public:
    static const char* GetDefaultName() { return "OnStopAction"; }

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    const bool& GetEnable() const { return mEnable; }
    void SetEnable(bool enable) { mEnable = enable; }
    KfOoBase* const& GetStopActionTarget() const { return mStopActionTarget; }
    void SetStopActionTarget(KfOoBase* target) { mStopActionTarget = target; }
    const ActionTypeEnum& GetActionType() const { return mActionType; }
    void SetActionType(ActionTypeEnum type) { mActionType = type; }
    const ScopeType& GetScopeType() const { return mScopeType; }
    void SetScopeType(ScopeType scope) { mScopeType = scope; }

private:
    bool mEnable = true;
    KfOoBase* mStopActionTarget = nullptr;
    ActionTypeEnum mActionType = ActionTypeEnum::Playback;
    ScopeType mScopeType = ScopeType::All;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
