#include <gtest/gtest.h>

#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoMath.h"
#include "runtime/voice/QivKestoPerfMon.h"
#include "runtime/voice/QivSvm.h"
#include "tests/runtime/ErrorCapture.h"

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Stands for the core's server step, which takes the core lock.
void CoreStep()
{
    qivKesto_Lock();
    qivKesto_Unlock();
}

QivSvmConfig Config(int threadModel)
{
    QivSvmConfig config;
    config.thread_model = threadModel;
    return config;
}

} // namespace

TEST(QivKestoPerfMonTest, MarksStayUntilTheLastDetach)
{
    ErrorCapture capture;
    const QivSvmConfig config = Config(1);
    qivSvm_Initialize(&config);
    QivKestoPerformanceInfo info{};
    qivKestoPerfMon_GetPerformanceInfo(&info);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2010030802"});

    qivKestoPerfMon_Attach();
    qivKestoPerfMon_Attach();
    qivKestoPerfMon_GetPerformanceInfo(&info);
    EXPECT_EQ(info.num_measurements, 0u);
    EXPECT_EQ(info.average_server_time, 0u);
    EXPECT_EQ(info.average_server_interval, 0u);
    qivSvm_ExecuteMain();
    qivSvm_ExecuteMain();
    EXPECT_EQ(qivSvm_IsServerFunctionActive(0), 1);
    EXPECT_EQ(qivSvm_IsServerFunctionActive(8), 1);
    qivKestoPerfMon_GetPerformanceInfo(&info);
    EXPECT_EQ(info.num_measurements, 2u);

    qivKestoPerfMon_Detach();
    qivSvm_ExecuteMain();
    EXPECT_EQ(qivSvm_IsServerFunctionActive(0), 1);
    qivKestoPerfMon_Detach();
    EXPECT_EQ(qivSvm_IsServerFunctionActive(0), 0);
    EXPECT_EQ(qivSvm_IsServerFunctionActive(8), 0);
    qivKestoPerfMon_GetPerformanceInfo(nullptr);
    EXPECT_EQ(capture.Count("E2010021702"), 1);
    qivSvm_Finalize();
}

TEST(QivKestoPerfMonTest, ConvertsTicksToMicrosecondsWithTheAverageByCountFirst)
{
    QivKestoPerfMonRecord record{};
    record.count = 4;
    record.lastServerTime = 3'000;
    record.maxServerTime = 9'000;
    record.totalServerTime = 20'002;
    record.lastInterval = 16'000;
    record.maxInterval = 17'000;
    record.totalInterval = 64'000;
    QivKestoPerformanceInfo info{};
    qivKestoPerfMon_ConvertRecord(record, 1'000'000, &info);
    EXPECT_EQ(info.num_measurements, 4u);
    EXPECT_EQ(info.last_server_time, 3'000u);
    EXPECT_EQ(info.max_server_time, 9'000u);
    EXPECT_EQ(info.average_server_time, 5'000u);
    EXPECT_EQ(info.average_server_interval, 16'000u);
    // A nanosecond counter over a long time does not overflow the product.
    record.maxInterval = 3'600'000'000'000ull * 5;
    qivKestoPerfMon_ConvertRecord(record, 1'000'000'000, &info);
    EXPECT_EQ(info.max_server_interval, static_cast<std::uint32_t>(18'000'000'000ull));
}

TEST(QivKestoPerfMonTest, ConcurrencyDetachDoesNotHoldTheCoreLockWhileClearing)
{
    // The server thread's core step takes the core lock; a detach that
    // cleared the slots under that lock would wait for it forever.
    const QivSvmConfig config = Config(0);
    qivSvm_Initialize(&config);
    qivSvm_SetServerFunction(CoreStep, 3);
    qivKestoPerfMon_Attach();
    qivSvm_Execute();
    qivKestoPerfMon_Detach();
    EXPECT_EQ(qivSvm_IsServerFunctionActive(0), 0);
    qivSvm_SetServerFunction(nullptr, 3);
    qivSvm_Finalize();
}

TEST(QivKestoMathTest, LevelFunctions)
{
    EXPECT_FLOAT_EQ(qivKestoMath_CentsToRatio(1200.0f), 2.0f);
    EXPECT_FLOAT_EQ(qivKestoMath_CentsToRatio(0.0f), 1.0f);
    EXPECT_NEAR(qivKestoMath_DecibelsToAmplitude(-6.0f), 0.501f, 0.001f);
    EXPECT_NEAR(qivKestoMath_AmplitudeToDecibels(0.5f), -6.0206f, 0.001f);
    const float pair[] = {0.5f, -0.75f};
    EXPECT_FLOAT_EQ(qivKestoMath_GetPeak(2, pair), 0.75f);
    EXPECT_FLOAT_EQ(qivKestoMath_GetPeak(0, pair), 0.0f);
    EXPECT_FLOAT_EQ(qivKestoMath_GetSumOfSquares(2, pair), 0.8125f);
}

TEST(QivKestoMathTest, AlignedBlocksAndTheRestGiveTheSameMeters)
{
    alignas(16) float samples[37];
    for (int i = 0; i < 37; ++i)
        samples[i] = static_cast<float>((i * 7) % 11 - 5) / 8.0f;
    samples[35] = -0.9f; // the peak lies in the rest after the lanes
    float sum = 0.0f;
    for (float sample : samples)
        sum += sample * sample;
    EXPECT_FLOAT_EQ(qivKestoMath_GetPeak(37, samples), 0.9f);
    EXPECT_NEAR(qivKestoMath_GetSumOfSquares(37, samples), sum, 1e-4f);
    EXPECT_FLOAT_EQ(qivKestoMath_GetPeak(36, samples + 1), 0.9f); // unaligned
}
