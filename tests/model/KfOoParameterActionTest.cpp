#include <gtest/gtest.h>

#include "model/KfOoParameterAction.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfOoParameterActionTest, NewActionsAndConditionsCarryTheirDefaults)
{
    KfOoParameterAction action;
    EXPECT_TRUE(action.GetEnable());
    EXPECT_EQ(action.GetParameterActionTarget(), nullptr);
    EXPECT_EQ(action.GetActionType(), ActionTypeEnum::Playback);
    EXPECT_EQ(action.GetScopeType(), ScopeType::All);
    EXPECT_FALSE(action.GetResetOutOfRange());
    EXPECT_STREQ(KfOoParameterAction::GetDefaultName(), "ParameterTriggeredAction");

    KfOoParameterActionCondition condition;
    EXPECT_EQ(condition.GetObserveObject(), nullptr);
    EXPECT_EQ(static_cast<int>(condition.GetObserveValueType()), 1);
    EXPECT_EQ(condition.GetValue(), 0.0f);
    EXPECT_EQ(condition.GetOperator(), OperatorType::Equal);
    EXPECT_EQ(condition.GetLogic(), LogicalType::OR);
    EXPECT_EQ(condition.GetCondType(), CondType::Trigger);
    EXPECT_STREQ(KfOoParameterActionCondition::GetDefaultName(), "ParameterTriggeredActionCondition");

    KfOoStopAction stop;
    EXPECT_TRUE(stop.GetEnable());
    EXPECT_EQ(stop.GetStopActionTarget(), nullptr);
    EXPECT_EQ(stop.GetActionType(), ActionTypeEnum::Playback);
    EXPECT_EQ(stop.GetScopeType(), ScopeType::All);
    EXPECT_STREQ(KfOoStopAction::GetDefaultName(), "OnStopAction");
}

TEST(KfOoParameterActionTest, OnlyTheConditionCannotBeRenamed)
{
    KfOoParameterAction action;
    KfOoParameterActionCondition condition;
    KfOoStopAction stop;
    const KfOoBase* objects[] = {&action, &condition, &stop};
    for (const KfOoBase* object : objects) {
        SCOPED_TRACE(object->GetTypeName());
        EXPECT_TRUE(object->CanDelete() && object->CanCopy());
        EXPECT_FALSE(object->CanDuplicate());
        EXPECT_EQ(object->CanRename(), object != &condition);
        EXPECT_TRUE(object->IsEditable("ActionType") && object->IsFieldVisible("ActionType"));
    }
}

TEST(KfOoParameterActionTest, CopyValuesTakesOnlyTheSameClass)
{
    KfOoStopAction stop;
    stop.SetActionType(ActionTypeEnum::Stop);
    KfOoParameterAction action;
    action.SetName("Action");
    action.SetActionType(ActionTypeEnum::Pause);
    EXPECT_FALSE(action.CopyValues(&stop));
    EXPECT_EQ(action.GetName(), "Action");
    EXPECT_EQ(action.GetActionType(), ActionTypeEnum::Pause);

    KfOoParameterActionCondition source;
    source.SetObserveObject(&action);
    source.SetObserveValueType(static_cast<TavenControlGraphType>(2));
    source.SetOperator(OperatorType::Less_or_Equal);
    source.SetValue(0.5f);
    source.SetLogic(LogicalType::AND);
    source.SetCondType(CondType::Reset);
    KfOoParameterActionCondition target;
    ASSERT_TRUE(target.CopyValues(&source));
    EXPECT_EQ(target.GetObserveObject(), &action);
    EXPECT_EQ(static_cast<int>(target.GetObserveValueType()), 2);
    EXPECT_EQ(target.GetOperator(), OperatorType::Less_or_Equal);
    EXPECT_EQ(target.GetValue(), 0.5f);
    EXPECT_EQ(target.GetLogic(), LogicalType::AND);
    EXPECT_EQ(target.GetCondType(), CondType::Reset);
    EXPECT_EQ(target.GetOoUniqId(), source.GetOoUniqId());
}
