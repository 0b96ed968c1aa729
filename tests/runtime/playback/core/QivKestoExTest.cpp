#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/cue/QivKestoExSequencerEvent.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/OfflineHarness.h"

namespace {

using Ids = std::vector<std::string>;

struct ConfigCase {
    const char* name;
    void (*edit)(QivKestoExConfig&);
    bool starts;
    Ids ids;
};

TEST(QivKestoExTest, ConfigurationChecks)
{
    const ConfigCase cases[] = {
        {"tavens 56", [](QivKestoExConfig& c) { c.max_tavens = 56; }, false, {"E2018061401"}},
        {"tavens 55", [](QivKestoExConfig& c) { c.max_tavens = 55; }, true, {}},
        {"bus sends 0", [](QivKestoExConfig& c) { c.max_bus_sends = 0; }, false, {"E2022052400"}},
        {"bus sends 33", [](QivKestoExConfig& c) { c.max_bus_sends = 33; }, false, {"E2021121500"}},
        {"bus sends 32", [](QivKestoExConfig& c) { c.max_bus_sends = 32; }, true, {}},
        {"version text", [](QivKestoExConfig& c) { c.version_ex_string = "2.28.17"; }, false, {"E2013031302"}},
        {"version number", [](QivKestoExConfig& c) { c.version_ex = 0; }, false, {"E2020092401"}},
        {"thread model 5", [](QivKestoExConfig& c) { c.thread_model = 5; }, false, {"E2010021519"}},
        {"frequency 10", [](QivKestoExConfig& c) { c.server_frequency = 10.0F; }, false, {"E2010021519"}},
        {"frequency NaN", [](QivKestoExConfig& c) { c.server_frequency = std::nanf(""); }, false, {"E2010021519"}},
        {"interval 0", [](QivKestoExConfig& c) { c.parameter_update_interval = 0; }, false, {"E2010021519"}},
        {"pitch -1", [](QivKestoExConfig& c) { c.max_pitch = -1.0F; }, false, {"E2010021519"}},
        {"categories 20", [](QivKestoExConfig& c) { c.categories_per_playback = 20; }, true, {"E2015051801"}},
    };
    for (const ConfigCase& c : cases) {
        OfflineHarness harness;
        QivKestoExConfig config = OfflineHarness::Config();
        c.edit(config);
        EXPECT_EQ(harness.StartLibrary(config), c.starts) << c.name;
        EXPECT_EQ(harness.ErrorIds(), c.ids) << c.name;
        harness.StopLibrary();
        EXPECT_EQ(harness.BlocksHeld(), 0) << c.name;
    }
}

TEST(QivKestoExTest, MessagesNameTheLimits)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.max_tavens = 56;
    harness.StartLibrary(config);
    config.max_tavens = 8;
    config.max_bus_sends = 33;
    harness.StartLibrary(config);
    // The messages are checked through the ids' texts.
    ErrorCapture errors;
    config.max_bus_sends = 8;
    config.categories_per_playback = 20;
    ASSERT_TRUE(harness.StartLibrary(config));
    ASSERT_EQ(errors.Messages().size(), 1U);
    EXPECT_NE(errors.Messages()[0].find("(20)"), std::string::npos);
    EXPECT_NE(errors.Messages()[0].find("equal to 16."), std::string::npos);
    EXPECT_EQ(qivKestoEx_GetCategoriesPerPlayback(), 16);
}

TEST(QivKestoExTest, LimitsAreKeptAndClamped)
{
    const std::pair<float, float> ratios[] = {{5.0F, 3.0F}, {0.5F, 1.1F}, {2.0F, 2.0F}};
    for (const auto& [given, used] : ratios) {
        OfflineHarness harness;
        QivKestoExConfig config = OfflineHarness::Config();
        config.sequence_prepare_ratio = given;
        config.max_tavens = 12;
        config.max_bus_sends = 4;
        ASSERT_TRUE(harness.StartLibrary(config));
        EXPECT_EQ(qivKestoEx_GetSequencePrepareRatio(), used);
        EXPECT_EQ(qivKestoEx_GetMaxTavens(), 12);
        EXPECT_EQ(qivKestoEx_GetMaxBusSends(), 4);
        EXPECT_EQ(qivKestoEx_GetServerFrequency(), 60.0);
        EXPECT_NE(qivKestoEx_GetRng(), nullptr);
        EXPECT_EQ(qivKestoEx_GetWorkSizeConfig(), nullptr);
    }
}

TEST(QivKestoExTest, CallerWorkAreaMustHoldTheWorkSize)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    QivKestoExConfig working;
    const std::int32_t size = qivKestoEx_CalculateWorkSize(&config, &working);
    ASSERT_GT(size, 0);
    std::vector<std::uint64_t> work(static_cast<std::size_t>(size) / 8 + 1);
    EXPECT_EQ(qivKestoEx_Initialize(&config, work.data(), size - 1), 0);
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2010021570"});
    EXPECT_EQ(qivKestoEx_IsInitialized(), 0);
    EXPECT_EQ(qivKesto_IsInitialized(), 0);
    EXPECT_EQ(qivKestoEx_Initialize(&config, work.data(), size), 1);
    qivKestoEx_Finalize();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// Counts of pool records no work area can hold: the work size is refused
// (-1), never computed past 32 bits, whatever other count the configuration
// gives.
TEST(QivKestoExTest, CountsTooLargeForAWorkAreaGiveNoWorkSize)
{
    const std::pair<const char*, std::int32_t QivKestoExConfig::*> fields[] = {
        {"max_parameter_blocks", &QivKestoExConfig::max_parameter_blocks},
        {"max_sequences", &QivKestoExConfig::max_sequences},
        {"max_tracks", &QivKestoExConfig::max_tracks},
        {"max_track_items", &QivKestoExConfig::max_track_items},
        {"max_faders", &QivKestoExConfig::max_faders},
    };
    for (const std::int32_t voices : {16, 32767}) {
        for (const std::int32_t count : {0x20000000, 0x7FFFFFFF}) {
            for (const auto& [name, field] : fields) {
                OfflineHarness harness;
                QivKestoExConfig config = OfflineHarness::Config();
                config.max_virtual_voices = voices;
                config.*field = count;
                QivKestoExConfig working;
                EXPECT_EQ(qivKestoEx_CalculateWorkSize(&config, &working), -1) << name << " " << count;
            }
        }
    }
}

struct FrameCounts {
    int core = 0;
    int full = 0;
    std::vector<std::int32_t> groups;
};

void CountCoreStep(void* user) { ++static_cast<FrameCounts*>(user)->core; }

TEST(QivKestoExTest, FullFrameRunsOnEveryIntervalthExecution)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.parameter_update_interval = 3;
    ASSERT_TRUE(harness.StartLibrary(config));
    FrameCounts counts;
    qivKesto_AddServerStep(CountCoreStep, &counts);
    qivKestoEx_SetFrameHook(
        QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, [](void* user, std::int32_t) { ++static_cast<FrameCounts*>(user)->full; },
        &counts);
    qivKestoEx_SetFrameHook(
        QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP,
        [](void* user, std::int32_t group) { static_cast<FrameCounts*>(user)->groups.push_back(group); }, &counts);
    harness.Execute(9);
    qivKesto_RemoveServerStep(CountCoreStep, &counts);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, nullptr, nullptr);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_SOUND_PLAYER_GROUP, nullptr, nullptr);
    EXPECT_EQ(counts.core, 9);
    EXPECT_EQ(counts.full, 3);
    EXPECT_EQ(counts.groups, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    harness.StopLibrary();
    EXPECT_EQ(harness.BlocksHeld(), 0);
    EXPECT_TRUE(harness.ErrorIds().empty());
}

TEST(QivKestoExTest, FrameAdvancesTransitions)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    std::vector<std::uint64_t> memory(qivKestoSoundParameter_CalculateWorkSize({4, 4, 8, 0}) / 8 + 1);
    KestoSoundParameter* set = qivKestoSoundParameter_Create({4, 4, 8, 0}, memory.data(), memory.size() * 8);
    harness.Execute(1);
    qivKestoSoundParameter_StartTransition(set, 3, 600.0F, 1000, 0, 0.0F);
    harness.Execute(60);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, 3), 0);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 3), std::bit_cast<std::uint32_t>(600.0F));
    qivKestoSoundParameter_Release(set);
}

TEST(QivKestoExTest, GameVariableOutOfRangeChangesNothing)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoEx_SetGameVariableById(0, 1.5F);
    qivKestoEx_SetGameVariableByName("Time", -0.1F);
    qivKestoEx_SetGameVariableById(0, std::nanf(""));
    EXPECT_EQ(harness.ErrorIds(), (Ids{"E2012091310", "E2012091311", "E2012091310"}));
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(qivKestoExGlobalParameter_Get()), 0);
}

TEST(QivKestoExTest, SpeakerAngles)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    const float custom[8] = {-20, 20, 0, 0, -100, 100, -140, 140};
    qivKestoEx_SetSpeakerAngleArray(1, custom);
    EXPECT_EQ(qivKestoExSpeaker_GetAngles(1)[7], 140.0F);
    qivKestoEx_SetSpeakerAngleArray(2, custom);
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2015102101"});
    qivKestoEx_SetSpeakerAngleArray(1, nullptr);
    const float* angles = qivKestoExSpeaker_GetAngles(1);
    EXPECT_EQ(std::vector<float>(angles, angles + 8),
              (std::vector<float>{-30, 30, 0, 0, -110, 110, -150, 150}));
}

TEST(QivKestoExTest, FinalisingWhileLockedKeepsTheLock)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    qivKestoEx_EnterLock();
    qivKestoEx_EnterLock();
    qivKestoEx_LeaveLock();
    qivKestoEx_Finalize();
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2022111602"});
    qivKestoEx_LeaveLock(); // the holder still leaves a live lock
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    harness.StopLibrary();
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2022111602"});
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST(QivKestoExTest, CallbacksAreStored)
{
    OfflineHarness harness;
    ASSERT_TRUE(harness.StartLibrary(OfflineHarness::Config()));
    int calls = 0;
    qivKestoEx_SetCueLinkCallback([](void* user, const void*) { ++*static_cast<int*>(user); }, &calls);
    qivKestoEx_CallCueLinkCallback(nullptr);
    qivKestoEx_SetCueLinkCallback(nullptr, nullptr);
    qivKestoEx_CallCueLinkCallback(nullptr);
    EXPECT_EQ(calls, 1);
    qivKestoExSequencer_SetEventCallback([](void* user, const void*) { *static_cast<int*>(user) += 10; }, &calls);
    qivKestoExSequencer_CallEventCallback(nullptr);
    qivKestoExSequencer_SetEventCallback(nullptr, nullptr);
    qivKestoExSequencer_CallEventCallback(nullptr);
    EXPECT_EQ(calls, 11);
}

TEST(QivKestoExConcurrencyTest, ApiCallsInterleaveWithTheServerThread)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
    config.server_frequency = 240.0F;
    ASSERT_TRUE(harness.StartLibrary(config));
    std::vector<std::uint64_t> memory(qivKestoSoundParameter_CalculateWorkSize({4, 4, 8, 0}) / 8 + 1);
    qivKestoEx_EnterLock();
    KestoSoundParameter* set = qivKestoSoundParameter_Create({4, 4, 8, 0}, memory.data(), memory.size() * 8);
    qivKestoEx_LeaveLock();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([set] {
            for (int i = 0; i < 200; ++i) {
                qivKestoEx_EnterLock();
                qivKestoSoundParameter_StartTransition(set, 3, static_cast<float>(i), 5, 0, 0.0F);
                qivKestoEx_LeaveLock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    qivKestoEx_EnterLock();
    qivKestoSoundParameter_Release(set);
    qivKestoEx_LeaveLock();
    harness.StopLibrary();
    EXPECT_TRUE(harness.ErrorIds().empty());
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// Waits for the counter to reach the value, for at most a minute.
bool WaitFor(const std::atomic<int>& counter, int value)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.load() < value && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= value;
}

TEST(QivKestoExConcurrencyTest, ThreadModelThreeRunsOneServerExecutionPerRequest)
{
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.thread_model = 3;
    ASSERT_TRUE(harness.StartLibrary(config));
    std::atomic<int> frames{0};
    std::atomic<std::uint64_t> serverThread{0};
    struct Seen {
        std::atomic<int>* frames;
        std::atomic<std::uint64_t>* thread;
    } seen{&frames, &serverThread};
    qivKestoEx_SetFrameHook(
        QIVKESTOEX_STAGE_PLAYER_SERVER_STEP,
        [](void* user, std::int32_t) {
            auto* s = static_cast<Seen*>(user);
            s->thread->store(qivThread_GetCurrentId());
            s->frames->fetch_add(1);
        },
        &seen);
    // A timed server thread would have run several frames by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(frames.load(), 0);
    for (int request = 1; request <= 3; ++request) {
        qivKestoEx_ExecuteMain();
        EXPECT_TRUE(WaitFor(frames, request));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(frames.load(), 3);
    EXPECT_NE(serverThread.load(), qivThread_GetCurrentId());
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_PLAYER_SERVER_STEP, nullptr, nullptr);
    harness.StopLibrary();
    EXPECT_TRUE(harness.ErrorIds().empty());
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace
