#include <gtest/gtest.h>

#include "runtime/base/QivWorkArea.h"
#include "tests/runtime/ErrorCapture.h"

#include <cstdint>
#include <limits>

TEST(QivWorkSizeTest, SumsAlignedItemsWithRoomToAlignTheStart)
{
    QivWorkSize calculator;
    qivWorkSize_Initialize(&calculator);
    EXPECT_EQ(qivWorkSize_GetTotal(&calculator), 0);
    EXPECT_EQ(qivWorkSize_Add(&calculator, 4, 3, 1), 1);  // 12
    EXPECT_EQ(qivWorkSize_Add(&calculator, 8, 2, 8), 1);  // 16 + 16
    EXPECT_EQ(qivWorkSize_Total(&calculator), 32 + 7);
}

TEST(QivWorkSizeTest, FailuresReportTheirIdAndStick)
{
    constexpr std::int64_t Big = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t size, count, alignment;
        const char* id;
    } cases[] = {
        {0, 1, 1, "E2018041001"},
        {4, -1, 1, "E2018041001"},
        {4, 1, 0, "E2018041001"},
        {4, 1, 12, "E20231204419"},
        {Big, 2, 1, "E20231204496"},
        {Big, 1, 1, "E2018041002"},
    };
    ErrorCapture capture;
    for (const auto& each : cases) {
        QivWorkSize calculator;
        qivWorkSize_Initialize(&calculator);
        qivWorkSize_Add(&calculator, 16, 1, 8);
        capture.Clear();
        EXPECT_EQ(qivWorkSize_Add(&calculator, each.size, each.count, each.alignment), 0);
        EXPECT_EQ(qivWorkSize_Add(&calculator, 4, 1, 4), 0);
        EXPECT_EQ(qivWorkSize_GetTotal(&calculator), -1);
        EXPECT_EQ(capture.Ids(), (std::vector<std::string>{each.id, "E20231204418", "E2020072200"}))
            << each.id;
    }
}

TEST(QivWorkSizeTest, TotalAboveTwoGigabytesIsRefused)
{
    ErrorCapture capture;
    QivWorkSize calculator;
    qivWorkSize_Initialize(&calculator);
    EXPECT_EQ(qivWorkSize_Add(&calculator, 1 << 30, 2, 1), 1);
    EXPECT_EQ(qivWorkSize_GetTotal(&calculator), -1);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2020072200"});
}

TEST(QivWorkAreaTest, HandsOutAlignedPiecesAndNothingPastTheEnd)
{
    ErrorCapture capture;
    alignas(16) unsigned char area[40];
    QivWorkArea cursor;
    qivWorkArea_Initialize(area + 1, sizeof area - 1, &cursor);
    EXPECT_EQ(qivWorkArea_Allocate(&cursor, 3, 1), area + 1);
    EXPECT_EQ(qivWorkArea_Allocate(&cursor, 8, 8), area + 8);
    EXPECT_EQ(qivWorkArea_Allocate(&cursor, 24, 8), area + 16);
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(qivWorkArea_Allocate(&cursor, 1, 1), nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2024010302"});
}
