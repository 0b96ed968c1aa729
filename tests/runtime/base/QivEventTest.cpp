#include <gtest/gtest.h>

#include "runtime/base/QivEvent.h"
#include "tests/runtime/ErrorCapture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Generous: the waits below end at once when the event works.
constexpr std::int64_t LongTimeoutMicroseconds = 30'000'000;

} // namespace

TEST(QivEventTest, StaysSetUntilAWaitResetsIt)
{
    alignas(8) unsigned char area[QIV_EVENT_WORK_SIZE];
    QivEvent* event = qivEvent_Create(area, sizeof area);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(qivEvent_Wait(event, 0), 0);
    qivEvent_Set(event);
    qivEvent_Set(event);
    EXPECT_EQ(qivEvent_Wait(event, 0), 1);
    EXPECT_EQ(qivEvent_Wait(event, 1000), 0);
    qivEvent_Set(event);
    qivEvent_WaitAndReset(event);
    EXPECT_EQ(qivEvent_Wait(event, 0), 0);
    qivEvent_Destroy(event);
}

TEST(QivEventTest, ReportsBadArguments)
{
    ErrorCapture capture;
    EXPECT_EQ(qivEvent_Create(nullptr, QIV_EVENT_WORK_SIZE), nullptr);
    alignas(8) unsigned char area[QIV_EVENT_WORK_SIZE];
    QivEvent* event = qivEvent_Create(area, sizeof area);
    EXPECT_EQ(qivEvent_Wait(event, -1), 0);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E2008070324", "E20231204402"}));
    qivEvent_Destroy(event);
}

TEST(QivEventConcurrencyTest, SetWakesEveryWaiter)
{
    alignas(8) unsigned char area[QIV_EVENT_WORK_SIZE];
    QivEvent* event = qivEvent_Create(area, sizeof area);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { woken += qivEvent_Wait(event, LongTimeoutMicroseconds); });
    std::thread untimed([&] {
        qivEvent_WaitAndReset(event);
        ++woken;
    });
    // Set repeatedly until all have woken: a waiter that had not begun to
    // wait when one Set came sees the next.
    while (woken.load() < 4) {
        qivEvent_Set(event);
        std::this_thread::yield();
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    untimed.join();
    EXPECT_EQ(woken.load(), 4);
    qivEvent_Destroy(event);
}

TEST(QivEventConcurrencyTest, PingPongLosesNoSignal)
{
    alignas(8) unsigned char pingArea[QIV_EVENT_WORK_SIZE];
    alignas(8) unsigned char pongArea[QIV_EVENT_WORK_SIZE];
    QivEvent* ping = qivEvent_Create(pingArea, sizeof pingArea);
    QivEvent* pong = qivEvent_Create(pongArea, sizeof pongArea);
    constexpr int Rounds = 2000;
    int missed = 0;
    std::thread responder([&] {
        for (int i = 0; i < Rounds; ++i) {
            qivEvent_WaitAndReset(ping);
            qivEvent_Set(pong);
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        qivEvent_Set(ping);
        missed += qivEvent_Wait(pong, LongTimeoutMicroseconds) == 1 ? 0 : 1;
    }
    responder.join();
    EXPECT_EQ(missed, 0);
    qivEvent_Destroy(ping);
    qivEvent_Destroy(pong);
}
