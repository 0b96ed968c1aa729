#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/voice/QivKestoCuePlayConfig.h"
#include "tests/runtime/ErrorCapture.h"

namespace {

TEST(QivKestoCuePlayConfigTest, ReleasedRecordsWaitForRecycling)
{
    ErrorCapture errors;
    std::vector<std::uint64_t> work(qivKestoCuePlayConfig_CalculateWorkSize(2) / 8 + 1);
    ASSERT_EQ(qivKestoCuePlayConfig_InitializePool(2, reinterpret_cast<unsigned char*>(work.data()) + 1,
                                                   work.size() * 8 - 1),
              0);
    QivKestoCuePlayConfig* a = qivKestoCuePlayConfig_Allocate();
    QivKestoCuePlayConfig* b = qivKestoCuePlayConfig_Allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->data[0] = 7;
    EXPECT_EQ(qivKestoCuePlayConfig_Allocate(), nullptr);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2018110504"});

    qivKestoCuePlayConfig_Release(a);
    qivKestoCuePlayConfig_Release(b);
    EXPECT_EQ(qivKestoCuePlayConfig_GetNumPending(), 2);
    EXPECT_EQ(qivKestoCuePlayConfig_Allocate(), nullptr); // not before recycling
    qivKestoCuePlayConfig_Recycle(1);
    EXPECT_EQ(qivKestoCuePlayConfig_GetNumPending(), 1);
    QivKestoCuePlayConfig* again = qivKestoCuePlayConfig_Allocate();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->data[0], 0);
    qivKestoCuePlayConfig_Release(again);
    qivKestoCuePlayConfig_Recycle(10);
    EXPECT_EQ(qivKestoCuePlayConfig_GetNumPending(), 0);
    qivKestoCuePlayConfig_FinalizePool();
    EXPECT_EQ(qivKestoCuePlayConfig_Allocate(), nullptr);
}

TEST(QivKestoCuePlayConfigTest, TooSmallWorkAreaIsRefused)
{
    std::vector<std::uint64_t> work(4);
    EXPECT_EQ(qivKestoCuePlayConfig_InitializePool(4, work.data(), work.size() * 8), -1);
}

} // namespace
