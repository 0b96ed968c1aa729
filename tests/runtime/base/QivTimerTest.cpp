#include <gtest/gtest.h>

#include "runtime/base/QivTimer.h"

#include <cfloat>
#include <cstdint>

TEST(QivTimerTest, MillisecondsDoNotOverflowOnALongUptime)
{
    constexpr std::uint64_t Nanoseconds = 1'000'000'000u;
    // A year of uptime: count × 1000 exceeds 64 bits after about 213 days.
    const std::uint64_t year = 365ull * 24 * 3600 * Nanoseconds;
    EXPECT_EQ(qivTimer_CountToMilliseconds(year + 1'500'000, Nanoseconds),
              365ull * 24 * 3600 * 1000 + 1);
    EXPECT_EQ(qivTimer_CountToMilliseconds(UINT64_MAX, Nanoseconds), UINT64_MAX / 1'000'000u);
    EXPECT_EQ(qivTimer_CountToMilliseconds(3, 1000), 3u);
    EXPECT_EQ(qivTimer_CountToMilliseconds(5, 0), 0u);
}

TEST(QivTimerTest, BothNameSetsReadTheSameClock)
{
    qivTimer_InitializeMilliseconds();
    qivMsTimer_Initialize();
    const std::uint32_t first = qivTimer_GetMilliseconds();
    const std::uint32_t second = qivMsTimer_GetTime();
    EXPECT_LT(qivMsTimer_GetTimeDifference(first, second), 60'000u);
    EXPECT_EQ(qivTimer_GetMillisecondsDifference(0xFFFFFFFFu, 1u), 2u);
    qivMsTimer_Finalize();
    qivTimer_FinalizeMilliseconds();

    qivTimer_Initialize();
    const std::uint64_t count = qivTimer_GetCount();
    EXPECT_LE(count, qivTimer_GetCount());
    EXPECT_GT(qivTimer_GetFrequency(), 0u);
    EXPECT_EQ(qivTimer_GetCountDifference(10, 25), 15u);
    qivTimer_Finalize();
}

TEST(QivTimerTest, GuardFlushesDenormalsAndRestores)
{
    volatile float smallest = FLT_MIN;
    QivFpuGuard guard;
    qivFpu_EnterGuard(&guard);
    const float flushed = smallest / 2.0f;
    qivFpu_LeaveGuard(&guard);
    const float kept = smallest / 2.0f;
#if defined(__SSE__) || defined(__x86_64__)
    EXPECT_EQ(flushed, 0.0f);
#else
    (void)flushed;
#endif
    EXPECT_GT(kept, 0.0f);
}
