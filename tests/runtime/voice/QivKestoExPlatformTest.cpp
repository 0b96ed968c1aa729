#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/QivKestoExKsr.h"
#include "runtime/playback/QivKestoExParameterBlock.h"
#include "runtime/playback/QivKestoSoundParameter.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExPlatform.h"
#include "tests/runtime/OfflineHarness.h"

namespace {

using Ids = std::vector<std::string>;

TEST(QivKestoExPlatformTest, NullConfigurationStartsWithTheDefaults)
{
    OfflineHarness harness;
    harness.StartPlatform(nullptr);
    ASSERT_EQ(qivKesto_GetInitializationMethod(), QIVKESTO_INITIALIZATION_METHOD_PLATFORM);
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
    const QivKestoExKsrConfig* ksr = qivKestoExKsr_GetLastConfig();
    ASSERT_NE(ksr, nullptr);
    EXPECT_EQ(ksr->output_channels, 6);
    EXPECT_EQ(ksr->output_sampling_rate, 48000);
    EXPECT_EQ(ksr->num_buses, 8);
    EXPECT_EQ(ksr->max_racks, 8);
    const QivKestoExPlatformRecord* record = qivKestoEx_GetPlatformRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->config.kesto_ex.thread_model, 4U);
    EXPECT_EQ(record->config.xpa_mx.max_voices, 16);
    EXPECT_EQ(qivKestoExKsr_IsRackValid(0), 1);
    harness.StopPlatform();
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(qivKesto_IsInitialized(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, SecondStartAndSecondStopChangeNothing)
{
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    harness.StartPlatform(&config);
    harness.ClearErrors();
    harness.StartPlatform(&config);
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2012042041"});
    EXPECT_EQ(qivKestoEx_IsInitialized(), 1);
    harness.Execute(3);
    harness.StopPlatform();
    qivKestoEx_FinalizeWASAPI();
    EXPECT_EQ(harness.ErrorIds(), (Ids{"E2012042041", "E2012042043"}));
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, ShortWorkAreaIsRefusedBeforeAnyModuleStarts)
{
    OfflineHarness harness;
    QivKestoPcConfig pc;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    pc.kesto_ex = config.kesto_ex;
    // The renderer's size depends on the output that a start selects.
    harness.StartPlatform(&config);
    const std::int32_t size = qivKestoPc_CalculateWorkSize(&pc);
    harness.StopPlatform();
    harness.ClearErrors();
    ASSERT_GT(size, 0);
    std::vector<std::uint64_t> work(static_cast<std::size_t>(size) / 8 + 1);
    harness.StartPlatform(&config, work.data(), size - 1);
    EXPECT_EQ(harness.ErrorIds(), (Ids{"W2023100501", "E2012051401", "E2014070901"}));
    EXPECT_EQ(harness.BlocksHeld(), 0);
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(qivKesto_IsInitialized(), 0);

    harness.ClearErrors();
    harness.StartPlatform(&config, work.data(), size);
    EXPECT_EQ(qivKestoKsr_IsInitialized(), true);
    harness.StopPlatform();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, KcfLocationWithCallerWorkAreaIsRefused)
{
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    std::uint8_t bytes[16] = {};
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, bytes, nullptr, 0, sizeof(bytes)};
    config.kesto_ex.kcf_info = &location;
    std::vector<std::uint64_t> work(1024);
    harness.StartPlatform(&config, work.data(), static_cast<std::int32_t>(work.size() * 8));
    EXPECT_EQ(harness.ErrorIds(), (Ids{"W2023100501", "E2016030433"}));
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, SoundDisabledModeOpensNoDeviceAndTimeRuns)
{
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.enable_kesto_sound_disabled_mode = 1;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    EXPECT_TRUE(harness.ErrorIds().empty());
    const std::int64_t before = qivKestoExKsrRack_GetTime(0);
    harness.Execute(30);
    EXPECT_GT(qivKestoExKsrRack_GetTime(0), before);
    EXPECT_EQ(harness.Device().GetOpenCount(), 0);
    harness.StopPlatform();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformConcurrencyTest, StartAndStopFromSeveralThreads)
{
    OfflineHarness harness;
    const QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&config] {
            for (int i = 0; i < 5; ++i) {
                qivKestoEx_InitializeWASAPI(&config, nullptr, 0);
                qivKestoEx_FinalizeWASAPI();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace

namespace {

std::vector<std::uint8_t> ReadSampleKcf()
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::string path = std::string(fixtures != nullptr ? fixtures : "../fixtures") + "/kcf/SampleGame-1.33.kcf";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(QivKestoExPlatformTest, KcfInMemoryIsRegisteredAtStartAndReleasedAtStop)
{
    OfflineHarness harness;
    std::vector<std::uint8_t> kcf = ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                         static_cast<std::int64_t>(kcf.size())};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1) << ::testing::PrintToString(harness.ErrorIds());
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 1);
    EXPECT_NE(qivKestoEx_GetWorkSizeConfig(), nullptr);
    harness.Execute(2);

    // A game variable marks the global set changed only when its value moves.
    std::uint32_t id = 0;
    float value = 0.0F;
    if (qivKestoEx_GetNumGameVariables() > 0 && qivKestoEx_GetGameVariableInfo(0, &id, &value) != 0) {
        const float other = value > 0.5F ? 0.25F : 0.75F;
        qivKestoSoundParameter_ClearAllChangedFlags();
        qivKestoEx_SetGameVariableById(static_cast<std::int32_t>(id), other);
        EXPECT_EQ(qivKestoSoundParameter_IsChanged(qivKestoExGlobalParameter_Get()), 1);
        EXPECT_EQ(qivKestoEx_GetGameVariableById(id), other);
        qivKestoSoundParameter_ClearAllChangedFlags();
        qivKestoEx_SetGameVariableById(static_cast<std::int32_t>(id), other);
        EXPECT_EQ(qivKestoSoundParameter_IsChanged(qivKestoExGlobalParameter_Get()), 0);
    } else {
        ADD_FAILURE() << "the sample KCF has no game variable";
    }
    EXPECT_EQ(qivKestoEx_GetGameVariableById(0xFFFF), -1.0F);
    harness.StopPlatform();
    EXPECT_EQ(qivKestoExKcf_IsRegistered(0), 0);
    EXPECT_EQ(qivKestoEx_GetWorkSizeConfig(), nullptr);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExPlatformTest, UnreadableKcfFailsTheStartAndLeavesNothing)
{
    OfflineHarness harness;
    std::vector<std::uint8_t> bytes(64, 0x5A);
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, bytes.data(), nullptr, 0,
                                         static_cast<std::int64_t>(bytes.size())};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    EXPECT_EQ(qivKesto_GetInitializationMethod(), 0);
    EXPECT_EQ(harness.ErrorIds().back(), "E2014070901");
    EXPECT_EQ(qivKestoEx_GetWorkSizeConfig(), nullptr);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace
