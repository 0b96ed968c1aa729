#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoSound.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/PcmCueSheet.h"
#include "tests/support/Patience.h"

// Application threads start, pause, resume and stop cues of one cue sheet
// while the server runs on its own thread; ThreadSanitizer runs these.
namespace {

bool CueConcurrencyBusy(std::int32_t status)
{
    return status != QIVKESTO_PLAYER_STATUS_STOP && status != QIVKESTO_PLAYER_STATUS_PLAYEND;
}

void CueConcurrencyWork(QivKestoExPlayerHn player, int round)
{
    const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
    qivKestoExPlayer_Pause(player, round % 2);
    (void)qivKestoExPlayback_GetStatus(id);
    (void)qivKestoExPlayback_GetTime(id);
    qivKestoExPlayback_Pause(id, 1);
    qivKestoExPlayback_Resume(id, round % 3);
    (void)qivKestoExPlayer_GetStatus(player);
    switch (round % 4) {
    case 0: qivKestoExPlayer_Stop(player); break;
    case 1: qivKestoExPlayer_StopWithoutReleaseTime(player); break;
    case 2: qivKestoExPlayback_Stop(id); break;
    default: break; // left playing into the next round
    }
}

// The library on its own server thread, a wave voice pool and the cue
// sheet loaded.
void CueConcurrencyStart(OfflineHarness& harness, std::vector<std::uint8_t>& bytes, std::int32_t voices,
                         std::vector<unsigned char>& work, QivKestoExKcbHn* kcb)
{
    QivKestoExConfig config = OfflineHarness::Config();
    config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
    config.server_frequency = 240.0F;
    config.max_virtual_voices = 16;
    ASSERT_TRUE(harness.StartLibrary(config));
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = voices;
    pool.player_config.max_sampling_rate = 48000;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
    const auto size = static_cast<std::int64_t>(bytes.size());
    work.resize(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes.data(), size)));
    *kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                     static_cast<std::int32_t>(work.size()));
    ASSERT_NE(*kcb, nullptr);
}

// The server thread stops the pool voices' players; the deadline only
// keeps a fault from hanging the run.
void CueConcurrencyAwaitIdleVoices()
{
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (CountPoolVoices(CueConcurrencyBusy) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(CountPoolVoices(CueConcurrencyBusy), 0);
}

} // namespace

TEST(QivKestoExCueConcurrencyTest, FourThreadsStartPauseAndStopCuesWhileTheServerRuns)
{
    constexpr int kThreads = 4;
    constexpr int kPlayersPerThread = 2;
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(1, 44100, Ramp(1, 4410, 4));
    OfflineHarness harness;
    {
        auto output = std::make_unique<CaptureOutput>(2);
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = nullptr;
        // Fewer voices than players: starts also meet a full pool.
        CueConcurrencyStart(harness, bytes, 6, work, &kcb);
        ASSERT_NE(kcb, nullptr);
        std::vector<QivKestoExPlayerHn> players;
        for (int p = 0; p < kThreads * kPlayersPerThread; ++p) {
            players.push_back(qivKestoExPlayer_Create(nullptr, nullptr, 0));
            ASSERT_NE(players.back(), nullptr);
            qivKestoExPlayer_SetCueName(players.back(), kcb, "pcm");
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&players, t] {
                for (int round = 0; round < 50; ++round)
                    for (int p = 0; p < kPlayersPerThread; ++p)
                        CueConcurrencyWork(players[static_cast<std::size_t>(t * kPlayersPerThread + p)], round);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (QivKestoExPlayerHn player : players) {
            qivKestoExPlayer_Pause(player, 0);
            qivKestoExPlayer_StopWithoutReleaseTime(player);
        }
        EXPECT_EQ(qivKestoSound_CountVoicesInUse(), 0);
        CueConcurrencyAwaitIdleVoices();
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_Destroy(player);
        qivKestoExKcb_Release(kcb);
        harness.StopLibrary();
    }
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// A thread that only watches a player's playing time, taking no other
// call's locks, while the server thread plays the cue over and over.
TEST(QivKestoExCueConcurrencyTest, AWatcherReadsThePlayingTimeWhileTheServerAdvancesIt)
{
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(1, 44100, Ramp(1, 2205, 4));
    OfflineHarness harness;
    {
        auto output = std::make_unique<CaptureOutput>(2);
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = nullptr;
        CueConcurrencyStart(harness, bytes, 2, work, &kcb);
        ASSERT_NE(kcb, nullptr);
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player, nullptr);
        qivKestoExPlayer_SetCueName(player, kcb, "pcm");
        std::atomic<bool> done{false};
        std::atomic<std::int64_t> lowest{0};
        std::thread watcher([&] {
            while (!done.load())
                lowest.store(std::min(lowest.load(), qivKestoExPlayer_GetTime(player)));
        });
        for (int step = 0; step < 300; ++step) {
            if (!CueConcurrencyBusy(qivKestoExPlayer_GetStatus(player)))
                qivKestoExPlayer_Start(player);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done.store(true);
        watcher.join();
        // -1 before the first start, never less.
        EXPECT_GE(lowest.load(), -1);
        qivKestoExPlayer_StopWithoutReleaseTime(player);
        CueConcurrencyAwaitIdleVoices();
        qivKestoExPlayer_Destroy(player);
        qivKestoExKcb_Release(kcb);
        harness.StopLibrary();
    }
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// The application moves a cue's 3D source and its listener while the
// server thread positions the cue: Update publishes under the 3D lock, and
// the server reads what it published under the same lock.
TEST(QivKestoExCueConcurrencyTest, ASourceAndItsListenerMoveWhileTheServerPositionsTheirCue)
{
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(1, 44100, Ramp(1, 44100, 4));
    OfflineHarness harness;
    {
        auto output = std::make_unique<CaptureOutput>(2);
        std::vector<unsigned char> work;
        QivKestoExKcbHn kcb = nullptr;
        CueConcurrencyStart(harness, bytes, 2, work, &kcb);
        ASSERT_NE(kcb, nullptr);
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(listener, nullptr);
        ASSERT_NE(player, nullptr);
        qivKestoExPlayer_Set3dSourceHn(player, source);
        qivKestoExPlayer_Set3dListenerHn(player, listener);
        qivKestoExPlayer_SetCueName(player, kcb, "pcm");
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        for (int step = 0; step < 400; ++step) {
            const float angle = static_cast<float>(step) * 0.05F;
            const QivKestoExVector position{5.0F * std::cos(angle), 0.0F, 5.0F * std::sin(angle)};
            const QivKestoExVector ear{0.0F, 0.01F * static_cast<float>(step % 10), 0.0F};
            qivKestoEx3dSource_SetPosition(source, &position);
            qivKestoEx3dSource_Update(source);
            qivKestoEx3dListener_SetPosition(listener, &ear);
            qivKestoEx3dListener_Update(listener);
            // A played cue is started again, so the server always has one
            // to position.
            if (!CueConcurrencyBusy(qivKestoExPlayer_GetStatus(player)))
                qivKestoExPlayer_Start(player);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        qivKestoExPlayer_StopWithoutReleaseTime(player);
        CueConcurrencyAwaitIdleVoices();
        qivKestoExPlayer_Destroy(player);
        qivKestoEx3dListener_Destroy(listener);
        qivKestoEx3dSource_Destroy(source);
        qivKestoExKcb_Release(kcb);
        harness.StopLibrary();
    }
    EXPECT_EQ(harness.BlocksHeld(), 0);
}
