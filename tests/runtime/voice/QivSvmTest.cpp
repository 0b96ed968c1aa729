#include <gtest/gtest.h>

#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivSvm.h"
#include "tests/runtime/ErrorCapture.h"

#include <atomic>
#include <cfloat>
#include <thread>
#include <vector>

namespace {

std::atomic<int> slotCalls{0};
std::atomic<int> lastSlotOrder{0};
std::atomic<bool> orderKept{true};
std::atomic<bool> denormalsFlushed{false};

void CountCall() { slotCalls += 1; }
void First() { lastSlotOrder.store(1); }
void Last()
{
    if (lastSlotOrder.exchange(2) != 1)
        orderKept = false;
}
void CheckDenormals()
{
    volatile float smallest = FLT_MIN;
    denormalsFlushed = smallest / 2.0f == 0.0f;
}

std::atomic<int> clearFromInsideRuns{0};
void ClearFromInside()
{
    clearFromInsideRuns += 1;
    qivSvm_SetServerFunction(nullptr, 4);
}

QivSvmConfig Config(int threadModel, int driveType)
{
    QivSvmConfig config;
    config.thread_model = threadModel;
    config.server_drive_type = driveType;
    return config;
}

class QivSvmTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (qivSvm_GetInitializeCount() > 0)
            qivSvm_Finalize();
    }
};

TEST(QivInterlockTest, OperationsReturnWhatTheTargetHeld)
{
    std::int32_t target = 5;
    EXPECT_EQ(qivInterlock_Add(&target, 3), 5);
    EXPECT_EQ(qivInterlock_Sub(&target, 10), 8);
    EXPECT_EQ(target, -2);
    std::int32_t expected = 7;
    EXPECT_EQ(qivInterlock_CompareExchange(&target, &expected, 1), 0);
    EXPECT_EQ(expected, -2);
    EXPECT_EQ(qivInterlock_CompareExchange(&target, &expected, 1), 1);
    EXPECT_EQ(target, 1);
    qivInterlock_Exchange(&target, 9);
    EXPECT_EQ(target, 9);
}

TEST_F(QivSvmTest, WithoutThreadTheClearingCallExecutesAndTheFunctionStops)
{
    const QivSvmConfig config = Config(1, 0);
    qivSvm_Initialize(&config);
    EXPECT_EQ(qivSvm_GetServerThread(), nullptr);
    slotCalls = 0;
    qivSvm_SetServerFunction(CountCall, 4);
    EXPECT_EQ(qivSvm_IsServerFunctionActive(4), 0); // until an execution takes it
    qivSvm_Execute();
    EXPECT_EQ(qivSvm_IsServerFunctionActive(4), 1);
    EXPECT_EQ(slotCalls.load(), 1);
    qivSvm_SetServerFunction(nullptr, 4);
    EXPECT_EQ(qivSvm_IsServerFunctionActive(4), 0);
    qivSvm_ExecuteMain();
    EXPECT_EQ(slotCalls.load(), 1);
}

TEST_F(QivSvmTest, SlotsRunInOrderWithDenormalsFlushed)
{
    const QivSvmConfig config = Config(1, 0);
    qivSvm_Initialize(&config);
    qivSvm_SetServerFunction(Last, 8);
    qivSvm_SetServerFunction(CheckDenormals, 5);
    qivSvm_SetServerFunction(First, 0);
    qivSvm_ExecuteMain();
    EXPECT_TRUE(orderKept.load());
    EXPECT_EQ(lastSlotOrder.load(), 2);
#if defined(__SSE__) || defined(__x86_64__)
    EXPECT_TRUE(denormalsFlushed.load());
#endif
}

TEST_F(QivSvmTest, CountedInitialisationRefusesAnotherSetUp)
{
    ErrorCapture capture;
    const QivSvmConfig eventDriven = Config(0, 0);
    qivSvm_Initialize(&eventDriven);
    QivServerThread* thread = qivSvm_GetServerThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->thread.name, "QIV Server Manager");
    qivSvm_Initialize(&eventDriven);
    EXPECT_EQ(qivSvm_GetInitializeCount(), 2);

    const QivSvmConfig otherModel = Config(1, 0);
    const QivSvmConfig otherDrive = Config(0, 1);
    qivSvm_Initialize(&otherModel);
    qivSvm_Initialize(&otherDrive);
    EXPECT_EQ(qivSvm_GetInitializeCount(), 2);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E2010021001", "E2010021002"}));

    qivSvm_Finalize();
    EXPECT_EQ(qivSvm_GetServerThread(), thread); // only the last finalisation stops it
    qivSvm_Finalize();
    EXPECT_EQ(qivSvm_GetServerThread(), nullptr);
    capture.Clear();
    qivSvm_Finalize();
    qivSvm_SetServerFunction(CountCall, 2);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E20231204430", "E20231204245"}));
}

TEST_F(QivSvmTest, FrequencyIsSetOncePerInitialisation)
{
    ErrorCapture capture;
    EXPECT_EQ(qivSvm_SetServerFrequency(30.0f), 0);
    const QivSvmConfig config = Config(1, 0);
    qivSvm_Initialize(&config);
    EXPECT_EQ(qivSvm_IsServerFrequencySet(), 0);
    EXPECT_EQ(qivSvm_SetServerFrequency(30.0f), 1);
    EXPECT_EQ(qivSvm_IsServerFrequencySet(), 1);
    EXPECT_EQ(qivSvm_SetServerFrequency(50.0f), 0);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E20231204524"});
    qivSvm_Finalize();
    qivSvm_Initialize(&config);
    EXPECT_EQ(qivSvm_SetServerFrequency(50.0f), 1);
}

TEST(QivSvmTimerTest, CatchesUpFiveTimesThenWaitsAFullInterval)
{
    QivSvmTimerState state;
    state.interval = 10.0f;
    state.lastWakeTime = 1000;
    // On time: the rest of the interval.
    EXPECT_FLOAT_EQ(qivSvm_ComputeTimerWait(&state, 1004), 6.0f);
    qivSvm_FinishTimerWait(&state, 1004, 1011, 6.0f);
    EXPECT_FLOAT_EQ(state.carry, 1.0f); // slept one millisecond longer than asked
    // Each overrun: no wait, for five in a row; the sixth waits an interval.
    std::uint32_t now = 1011;
    for (int overrun = 0; overrun < 5; ++overrun) {
        now += 25;
        EXPECT_FLOAT_EQ(qivSvm_ComputeTimerWait(&state, now), 0.0f) << overrun;
        qivSvm_FinishTimerWait(&state, now, now, 0.0f);
    }
    now += 25;
    EXPECT_FLOAT_EQ(qivSvm_ComputeTimerWait(&state, now), 10.0f);
    EXPECT_EQ(state.missCount, 0u);
}

TEST(QivSvmTimerTest, NeverWaitsAboveOneSecondAndSurvivesTheClockWrap)
{
    QivSvmTimerState state;
    state.interval = 5000.0f;
    state.lastWakeTime = 0xFFFFFFF0u;
    EXPECT_FLOAT_EQ(qivSvm_ComputeTimerWait(&state, 0x10u), 1000.0f);
}

TEST_F(QivSvmTest, ClearingFromInsideAnExecutionIsRefusedInsteadOfHanging)
{
    ErrorCapture capture;
    const QivSvmConfig config = Config(1, 0);
    qivSvm_Initialize(&config);
    clearFromInsideRuns = 0;
    qivSvm_SetServerFunction(ClearFromInside, 4);
    qivSvm_ExecuteMain();
    EXPECT_EQ(clearFromInsideRuns.load(), 1);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E20231204246"});
    EXPECT_EQ(qivSvm_IsServerFunctionActive(4), 1);
}

// Counts calls of a slot that is cleared while the server thread runs.
std::atomic<int> threadSlotCalls{0};
void CountThreadCall() { threadSlotCalls += 1; }

void ClearedFunctionIsNeverCalledAgain(int driveType)
{
    const QivSvmConfig config = Config(0, driveType);
    qivSvm_Initialize(&config);
    ASSERT_NE(qivSvm_GetServerThread(), nullptr);
    threadSlotCalls = 0;
    qivSvm_SetServerFunction(CountThreadCall, 4);
    while (threadSlotCalls.load() == 0)
        qivSvm_Execute();
    qivSvm_SetServerFunction(nullptr, 4);
    EXPECT_EQ(qivSvm_IsServerFunctionActive(4), 0);
    const int callsAtClear = threadSlotCalls.load();
    // Further executions must not reach the cleared function.
    for (int i = 0; i < 5; ++i) {
        qivSvm_Execute();
        std::this_thread::yield();
    }
    qivSvm_Finalize();
    EXPECT_EQ(threadSlotCalls.load(), callsAtClear);
}

TEST_F(QivSvmTest, ConcurrencyEventDrivenClearWaitsForTheServerThread)
{
    ClearedFunctionIsNeverCalledAgain(0);
}

TEST_F(QivSvmTest, ConcurrencyTimerDrivenClearWaitsForTheServerThread)
{
    ClearedFunctionIsNeverCalledAgain(1);
}

TEST_F(QivSvmTest, ConcurrencyFreeRunningClearWaitsForTheServerThread)
{
    ClearedFunctionIsNeverCalledAgain(2);
}

TEST_F(QivSvmTest, ConcurrencyInitialiseAndFinaliseFromSeveralThreads)
{
    const QivSvmConfig config = Config(0, 0);
    qivSvm_Initialize(&config); // keeps the manager up while the others count
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                qivSvm_Initialize(&config);
                qivSvm_SetServerFunction(CountCall, 1 + round % 3);
                qivSvm_Execute();
                qivSvm_Finalize();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(qivSvm_GetInitializeCount(), 1);
    qivSvm_Finalize();
    EXPECT_EQ(qivSvm_GetInitializeCount(), 0);
}

}  // namespace
