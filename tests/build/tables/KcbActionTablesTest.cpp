#include "build/tables/KcbActionTables.h"
#include "tests/build/tables/KcbTableFixture.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using QivTest::UtfReadTable;

namespace {

class KcbActionTablesTest : public QivTest::KcbTableFixture {
protected:
    static KfTomActionConditions Conditions(std::size_t count, std::int32_t first)
    {
        KfTomActionConditions list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back({first + static_cast<std::int32_t>(i), 0.5f * static_cast<float>(i + 1), 2, 1});
        return list;
    }
};

TEST(KcbActionTypeCodeTest, KindsMapToCommandCodes)
{
    EXPECT_EQ(KcbActionTypeCode(0), 7100);
    EXPECT_EQ(KcbActionTypeCode(5), 7108);
    EXPECT_EQ(KcbActionTypeCode(9), 7117);
    for (const std::int32_t outside : {-1, 10, 0x10000})
        EXPECT_EQ(KcbActionTypeCode(outside), 0) << outside;
}

TEST_F(KcbActionTablesTest, ConditionsOfAllActionsShareOneTable)
{
    auto* first = New<KfTomParameterAction>();
    first->SetTriggerConditions(Conditions(2, 10));
    first->SetResetConditions(Conditions(1, 20));
    first->SetActionType(5);
    first->SetOutOfBoundsReset(5);
    first->SetTargetName("Cue Ä");
    first->SetTargetKcbName("Other");
    first->SetTargetID(77);
    first->SetTargetType(0x102);
    first->SetTargetScope(3);
    first->SetTargetTrackNo(4);
    auto* second = New<KfTomParameterAction>();
    second->SetResetConditions(Conditions(2, 30));
    second->SetActionType(12);
    cueSheet->SetParameterActions({first, second});

    const UtfReadTable header = Header();
    const UtfReadTable actions = Nested(header, "ParameterAction");
    const UtfReadTable conditions = Nested(header, "ParameterActionCondition");
    ASSERT_EQ(actions.RowCount(), 2u);
    ASSERT_EQ(conditions.RowCount(), 5u);
    const std::vector<std::vector<std::uint64_t>> ranges = {{0, 2, 2, 1}, {0xFFFF, 0, 3, 2}};
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ((std::vector<std::uint64_t>{actions.At(row, "TriggerCondStart").Uint(),
                                              actions.At(row, "TriggerCondLength").Uint(),
                                              actions.At(row, "ResetCondStart").Uint(),
                                              actions.At(row, "ResetCondLength").Uint()}),
                  ranges[row])
            << row;
    }
    EXPECT_EQ(actions.At(0, "ActionType").Uint(), 7108u);
    EXPECT_EQ(actions.At(1, "ActionType").Uint(), 0u);
    EXPECT_EQ(actions.At(0, "OutOfBoundsReset").Uint(), 1u);
    EXPECT_EQ(actions.At(1, "OutOfBoundsReset").Uint(), 0u);
    EXPECT_EQ(actions.At(0, "TargetName").text, "Cue Ä");
    EXPECT_EQ(actions.At(0, "TargetKcbName").text, "Other");
    EXPECT_EQ(actions.At(1, "TargetName").text, "");
    EXPECT_EQ(actions.At(0, "TargetID").Uint(), 77u);
    EXPECT_EQ(actions.At(0, "TargetType").Uint(), 2u);
    EXPECT_EQ(actions.At(0, "TargetScope").Uint(), 3u);
    EXPECT_EQ(actions.At(0, "TargetTrackNo").Uint(), 4u);
    EXPECT_EQ(actions.At(1, "TargetTrackNo").Uint(), 0xFFFFu);
    const std::vector<std::uint64_t> types = {10, 11, 20, 30, 31};
    for (std::size_t row = 0; row < types.size(); ++row)
        EXPECT_EQ(conditions.At(row, "ParameterType").Uint(), types[row]) << row;
    EXPECT_FLOAT_EQ(conditions.At(1, "Value").Float(), 1.0f);
    EXPECT_EQ(conditions.At(4, "Operator").Uint(), 2u);
    EXPECT_EQ(conditions.At(4, "Logic").Uint(), 1u);
}

TEST_F(KcbActionTablesTest, StopActionsCarryTheirTargets)
{
    auto* stop = New<KfTomStopAction>();
    stop->SetActionType(7);
    stop->SetTargetName("Loop");
    stop->SetTargetID(3);
    cueSheet->SetStopActions({New<KfTomStopAction>(), stop});
    const UtfReadTable table = Nested(Header(), "StopAction");
    ASSERT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.columns.size(), 7u);
    EXPECT_EQ(table.At(1, "ActionType").Uint(), 7113u);
    EXPECT_EQ(table.At(1, "TargetName").text, "Loop");
    EXPECT_EQ(table.At(1, "TargetID").Uint(), 3u);
    EXPECT_EQ(table.At(0, "ActionType").Uint(), 7100u);
}

TEST_F(KcbActionTablesTest, TablesExistFromVersion142)
{
    auto* action = New<KfTomParameterAction>();
    action->SetTriggerConditions(Conditions(1, 1));
    cueSheet->SetParameterActions({action});
    cueSheet->SetStopActions({New<KfTomStopAction>()});
    const char* const columns[] = {"ParameterAction", "ParameterActionCondition", "StopAction"};
    for (const auto& [version, written] : {std::pair{BinaryVersion{1, 41, 9, 0}, false},
                                           std::pair{BinaryVersion{1, 42, 0, 0}, true},
                                           std::pair{BinaryVersion{1, 40, -1, 0}, true}}) {
        MakeBinaryTableBase base;
        base.propertys = std::make_shared<Propertys>();
        base.kcbVersion = version;
        QivUtfDefScript header;
        const DataCellsGuard cells(header);
        ASSERT_TRUE(header.DefineColumns(MakeColumnList(
            "Header", {{columns[0], kUtfData}, {columns[1], kUtfData}, {columns[2], kUtfData}})));
        MakeKcbParameterActionTable(base).Make(*cueSheet, header);
        MakeKcbStopActionTable(base).Make(*cueSheet, header);
        ASSERT_EQ(header.GetRowCount(), written ? 1u : 0u) << version.minor;
        if (!written)
            continue;
        const UtfReadTable read = QivTest::WriteAndRead(header).table;
        for (const char* column : columns)
            EXPECT_EQ(read.Nested(0, column).RowCount(), 1u) << column;
    }

    // No actions at all: empty cells.
    cueSheet->SetParameterActions({});
    cueSheet->SetStopActions({});
    const UtfReadTable header = Header({1, 42, 0, 0});
    for (const char* column : columns)
        EXPECT_EQ(header.At(0, column).size, 0u) << column;
}

}  // namespace
