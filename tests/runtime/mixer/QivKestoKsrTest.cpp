#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrRackVoice.h"
#include "runtime/voice/QivKestoCore.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"

#include <gtest/gtest.h>

TEST(QivKestoKsr, DefaultsGiveRackZeroAndTheUnderlyingOutputRack)
{
    ErrorCapture errors;
    KsrRenderHarness harness(6);
    EXPECT_EQ(qivKestoKsr_GetUnderlyingOutputRackId(), 9);
    EXPECT_NE(qivKestoExKsrRack_GetHandle(0), nullptr);
    EXPECT_NE(qivKestoExKsrRack_GetHandle(9), nullptr);
    EXPECT_EQ(qivKestoExKsrRack_GetHandle(8 + 11 + 5), nullptr);
    EXPECT_EQ(qivKestoExKsrRack_GetHandle(-1), nullptr);
    EXPECT_EQ(qivKestoKsr_GetAlternateRackId(-1), -1);
    EXPECT_EQ(qivKestoKsr_GetRackChannels(0), 6);
    EXPECT_EQ(qivKestoKsr_GetRackLayoutCode(0), 3);
    EXPECT_EQ(qivKestoExKsr_GetOutputSamplingRate(0), 48000);
    EXPECT_TRUE(errors.Messages().empty());
    // Finalising twice finds nothing the second time.
    qivKestoKsr_Finalize();
    qivKestoKsr_Finalize();
    EXPECT_EQ(qivKestoExKsrRack_GetHandle(0), nullptr);
}

TEST(QivKestoKsr, ConfigurationsAreChecked)
{
    ErrorCapture errors;
    QivKestoExKsrConfig config;
    config.sound_renderer_type = 0;
    EXPECT_EQ(qivKestoKsr_CalculateWorkSize(&config), -1);
    EXPECT_EQ(errors.Count("E2014033101"), 1);

    // The core must run first.
    qivKestoKsr_Initialize(nullptr, nullptr, 0);
    EXPECT_EQ(errors.Count("E2011081001"), 1);
    EXPECT_FALSE(qivKestoKsr_IsInitialized());

    QivKestoCoreConfig core;
    core.threadModel = 2;
    qivKesto_Initialize(&core);
    QivKestoExKsrConfig racks;
    racks.max_racks = 127;
    racks.ambisonics_order_type = 1;
    qivKestoKsr_Initialize(&racks, nullptr, 0);
    ASSERT_EQ(errors.Count("E2015091030"), 1);
    EXPECT_NE(errors.Messages().back().find("126 or less"), std::string::npos);
    qivKestoKsr_Initialize(nullptr, nullptr, 16);
    EXPECT_EQ(errors.Count("E2011061640"), 1);
    EXPECT_FALSE(qivKestoKsr_IsInitialized());
    // A rack that cannot be made leaves no renderer half started.
    QivKestoExKsrConfig silent;
    silent.output_sampling_rate = 0;
    std::vector<std::uint8_t> work(1 << 16);
    qivKestoKsr_Initialize(&silent, work.data(), std::int32_t(work.size()));
    EXPECT_EQ(errors.Count("E2016052602"), 1);
    EXPECT_EQ(errors.Count("E2023022400"), 1);
    EXPECT_FALSE(qivKestoKsr_IsInitialized());
    EXPECT_EQ(qivKestoExKsrRack_GetHandle(0), nullptr);
    qivKesto_Finalize();
}

TEST(QivKestoKsr, PushingRacksRenderOneCycleAndAFifthInChunksOfAtMost256)
{
    KsrRenderHarness harness(2, 48000, KsrRenderHarness::Output::Silent);
    QivKsrRack* underlying = qivKestoKsr_GetRack(qivKestoKsr_GetUnderlyingOutputRackId());
    ASSERT_NE(underlying, nullptr);
    harness.Step();
    EXPECT_EQ(underlying->samplesPerCycle, 864U);
    EXPECT_EQ(underlying->statistics.lastSamples, 864U);
    // Rack 0 is pulled by the rack it plays into.
    EXPECT_EQ(qivKestoKsr_GetRack(0)->samplesPerCycle, 0U);
}

TEST(QivKestoKsr, VoiceForAMissingRackPlaysOnItsAlternateRack)
{
    ErrorCapture errors;
    KsrRenderHarness harness(2);
    for (int i = 0; i < 2; ++i) {
        QivKestoVoiceConfig config{};
        config.channels = 1;
        config.samplingRate = 48000;
        std::vector<std::uint8_t> work(std::size_t(qivKestoVoice_CalculateWorkSize(2, &config)) + 16);
        QivKestoVoice* voice = qivKestoVoice_Create(2, &config, work.data(), std::int32_t(work.size()));
        ASSERT_NE(voice, nullptr);
        std::int32_t rack = 5;
        EXPECT_EQ(voice->ops->setUp(voice->handle, 1, 48000, &rack), 1);
        EXPECT_EQ(rack, 0);
        EXPECT_EQ(qivKsrRackVoice_GetRackId(voice->handle), 0);
        std::int32_t tooMany = 0;
        EXPECT_EQ(voice->ops->setUp(voice->handle, 17, 48000, &tooMany), 0);
        qivKestoVoice_Destroy(voice);
    }
    EXPECT_EQ(errors.Count("W2014052601"), 1);
    EXPECT_EQ(errors.Count("E2022051801"), 2);
}

TEST(QivKestoKsr, StoppedVoiceFadesOverOneBlockAndFinishesAtTheNextExecute)
{
    std::vector<std::vector<float>> ones(1, std::vector<float>(48000, 0.5F));
    KsrRenderHarness harness(1);
    FedVoice voice(1, 48000);
    voice.Feed(ones, 0, 48000);
    voice.Start();
    harness.Step();
    voice.Execute();
    voice.Execute();
    EXPECT_TRUE(voice.IsPlaying());
    // Stop through the interface and render one step.
    const QivKestoVoiceInterface* ops = qivKsrRackVoice_GetInterface();
    ops->stop(voice.Handle());
    harness.Step();
    const std::vector<float>& out = harness.Rendered();
    ASSERT_EQ(out.size(), 1600U);
    EXPECT_EQ(out[799], 0.5F);
    // The first block after the stop ramps down to silence.
    EXPECT_GT(out[800], 0.45F);
    EXPECT_LT(out[800 + 255], 0.01F);
    EXPECT_EQ(out[800 + 256], 0.0F);
    voice.Execute();
    EXPECT_FALSE(voice.IsPlaying());
}

TEST(QivKestoKsr, DelayAndStereoBalanceShapeTheVoice)
{
    const QivKestoVoiceInterface* ops = qivKsrRackVoice_GetInterface();
    {
        std::vector<std::vector<float>> ones(1, std::vector<float>(2000, 0.5F));
        KsrRenderHarness harness(1);
        FedVoice voice(1, 48000);
        ops->setParameter(voice.Handle(), 15, 0, 1.5F); // 1.5 ms
        voice.Feed(ones, 0, 2000);
        voice.Start();
        harness.Step();
        const std::vector<float>& out = harness.Rendered();
        EXPECT_EQ(out[71], 0.0F);
        EXPECT_EQ(out[72], 0.5F);
    }
    {
        std::vector<std::vector<float>> lr{std::vector<float>(4000, 0.2F), std::vector<float>(4000, 0.4F)};
        KsrRenderHarness harness(2);
        FedVoice voice(2, 48000);
        ops->enableParameterGroup(voice.Handle(), 37, 1);
        ops->setParameter(voice.Handle(), 37, 30, 1.0F);
        ops->setParameter(voice.Handle(), 37, 31, 1.0F);
        ops->setParameter(voice.Handle(), 37, 32, 0.0F);
        const float row0[2] = {1.0F, 0.0F}, row1[2] = {0.0F, 1.0F};
        const float* rows[2] = {row0, row1};
        ops->setSendLevels(voice.Handle(), 2, 2, rows);
        voice.Feed(lr, 0, 4000);
        voice.Start();
        harness.Step();
        const std::vector<float>& out = harness.Rendered();
        // After the first block's ramp: (L + R) × 0.707 left, nothing right.
        EXPECT_NEAR(out[2 * 300], (0.2F + 0.4F) * 0.707F, 1e-6F);
        EXPECT_EQ(out[2 * 300 + 1], 0.0F);
    }
}
