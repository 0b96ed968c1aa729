#include "registry/metadata/MetaKfOoParameterAction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoTaven.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kParameterActionKeys{
    {&TypeInfoOf<KfOoParameterAction>, {}},
    // Every value but an empty observed object is written.
    {&TypeInfoOf<KfOoParameterActionCondition>, {"ObserveValueType", "Value", "Operator", "Logic", "CondType"}},
    {&TypeInfoOf<KfOoStopAction>, {}},
};

class MetaKfOoParameterActionTest : public KfMetaTest {};

std::vector<KeyRow> ActionRows(const char* targetKey)
{
    return {{"Enable", Qivx::TypeInfoOfBool(), kSavedOmit},
            {targetKey, TypeInfoOf<KfOoBase*>(), kSavedOmit},
            {"ActionType", TypeInfoOf<ActionTypeEnum>(), kSavedOmit},
            {"ScopeType", TypeInfoOf<ScopeType>(), kSavedOmit}};
}

TEST_F(MetaKfOoParameterActionTest, ActionsAndConditionsRegisterTheirKeysAndEnumerations)
{
    std::vector<KeyRow> parameter = ActionRows("ParameterActionTarget");
    parameter.push_back({"ResetOutOfRange", Qivx::TypeInfoOfBool(), kSavedOmit});
    ExpectOwnKeys(TypeInfoOf<KfOoParameterAction>(), parameter);
    ExpectOwnKeys(TypeInfoOf<KfOoStopAction>(), ActionRows("StopActionTarget"));
    ExpectOwnKeys(TypeInfoOf<KfOoParameterActionCondition>(),
                  {{"ObserveObject", TypeInfoOf<KfOoBase*>(), kSaved},
                   {"ObserveValueType", TypeInfoOf<TavenControlGraphType>(), kSaved},
                   {"Value", Qivx::TypeInfoOfFloat(), kSaved},
                   {"Operator", TypeInfoOf<OperatorType>(), kSaved},
                   {"Logic", TypeInfoOf<LogicalType>(), kSaved},
                   {"CondType", TypeInfoOf<CondType>(), kSaved}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<OperatorType>()),
              (std::vector<std::string>{"0 Greater \"is Greater Than\"",
                                        "1 Greater_or_Equal \"is Grather Than or Equal\"", "2 Equal \"Equal to\"",
                                        "3 Less \"is Less Than\"", "4 Less_or_Equal \"is Less Than or Equal\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<LogicalType>()), (std::vector<std::string>{"0 AND \"and\"", "1 OR \"or\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<CondType>()),
              (std::vector<std::string>{"0 Trigger \"Trigger\"", "1 Reset \"Reset\""}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoParameterAction>()),
              std::vector<std::string>{"KfOoParameterActionCondition"});
    EXPECT_TRUE(DescribeClassAttributes(TypeInfoOf<KfOoParameterActionCondition>()).empty());
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoStopAction>()),
              (std::vector<std::string>{"LocalizeText \"OnStopAction\"", "ObjectDisplay 217 100 \"OnStopAction\" \"\"",
                                        "CategoryDisplay 48"}));
}

TEST_F(MetaKfOoParameterActionTest, ActionsAtTheirDefaultsWriteNoKeyOfTheirOwn)
{
    OwnedTree parameter(AddNode<KfOoParameterAction>(nullptr, "Trigger"));
    OwnedTree stop(AddNode<KfOoStopAction>(nullptr, "OnStop"));
    for (const OwnedTree* action : {&parameter, &stop}) {
        const std::string element = WrittenElement(action->get());
        for (const char* key : {"Enable", "ParameterActionTarget", "StopActionTarget", "ActionType", "ScopeType",
                                "ResetOutOfRange"})
            EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
    }
    static_cast<KfOoStopAction&>(*stop).SetEnable(false);
    const std::string element = WrittenElement(stop.get());
    EXPECT_NE(element.find(" Enable=\"False\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "ActionType")) << element;
}

// A member name reads as its value; any other text leaves the default.
TEST_F(MetaKfOoParameterActionTest, ConditionsReadTheirOperatorsByName)
{
    struct Case {
        const char* text;
        OperatorType expected;
    };
    for (const Case& c : {Case{"Greater_or_Equal", OperatorType::Greater_or_Equal},
                          Case{"Less", OperatorType::Less}, Case{"GreaterOrEqual", OperatorType::Equal}}) {
        ReadFile file(ProjectFile(std::string(R"(<Selka SelkaName="Condition" Operator=")") + c.text +
                                  R"(" SelkaType="Qivx.QivKestoForge.KfCore.KfOoParameterActionCondition"/>)"));
        ASSERT_NE(file.Top(), nullptr) << c.text;
        const auto& condition = static_cast<KfOoParameterActionCondition&>(*file.Top());
        EXPECT_EQ(condition.GetOperator(), c.expected) << c.text;
        EXPECT_EQ(condition.GetLogic(), LogicalType::OR);
        EXPECT_EQ(static_cast<int>(condition.GetObserveValueType()), 1);
    }
}

}  // namespace
