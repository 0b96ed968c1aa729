#include <gtest/gtest.h>

#include "runtime/log/QivKestoMonitorLoc.h"

#include <type_traits>

static_assert(std::is_trivially_destructible_v<QivKestoMonitorLoc>,
              "the monitor context must release nothing when the process ends");

TEST(QivKestoMonitorLocTest, StartsWithInvalidSocketsAndNothingAcquired)
{
    const QivKestoMonitorLoc& context = QivKestoMonitorGlobalContext;
    for (const QivKestoMonitorTargetConnector& connector : context.targetConnectors) {
        EXPECT_EQ(connector.socket, QivKestoInvalidSocket);
        EXPECT_EQ(connector.sentBytes, 0u);
        EXPECT_EQ(connector.receivedBytes, 0u);
    }
    EXPECT_EQ(context.workArea, nullptr);
    EXPECT_EQ(context.workSize, 0u);
    EXPECT_EQ(context.sentPacketCount, 0u);
    EXPECT_EQ(context.serverThread, -1);
    EXPECT_EQ(context.captureRackId, -1);
}

TEST(QivKestoMonitorLocTest, InitialiseTakesTheGlobalContextAndRefusesASecondTime)
{
    ASSERT_EQ(qivKestoMonitor_GetContext(), nullptr);

    EXPECT_TRUE(qivKestoMonitor_InitializeContext());
    EXPECT_EQ(qivKestoMonitor_GetContext(), &QivKestoMonitorGlobalContext);
    EXPECT_FALSE(qivKestoMonitor_InitializeContext());
    EXPECT_EQ(qivKestoMonitor_GetContext(), &QivKestoMonitorGlobalContext);

    qivKestoMonitor_FinalizeContext();
    EXPECT_EQ(qivKestoMonitor_GetContext(), nullptr);
    EXPECT_TRUE(qivKestoMonitor_InitializeContext());
    qivKestoMonitor_FinalizeContext();
}
