#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/QivKestoEx.h"
#include "runtime/playback/QivKestoExPlaybackControl.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "runtime/playback/QivKestoSound.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/PcmCueSheet.h"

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

} // namespace

TEST(QivKestoExCueConcurrencyTest, FourThreadsStartPauseAndStopCuesWhileTheServerRuns)
{
    constexpr int kThreads = 4;
    constexpr int kPlayersPerThread = 2;
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(1, 44100, Ramp(1, 4410, 4));
    OfflineHarness harness;
    {
        auto output = std::make_unique<CaptureOutput>(2);
        QivKestoExConfig config = OfflineHarness::Config();
        config.thread_model = QIVKESTOEX_THREAD_MODEL_MULTI;
        config.server_frequency = 240.0F;
        config.max_virtual_voices = 16;
        ASSERT_TRUE(harness.StartLibrary(config));
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 6; // fewer than the players: starts also meet a full pool
        pool.player_config.max_sampling_rate = 48000;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        const auto size = static_cast<std::int64_t>(bytes.size());
        std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes.data(), size)));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                        static_cast<std::int32_t>(work.size()));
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
        // The server thread stops the pool voices' players; the deadline
        // only keeps a fault from hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CountPoolVoices(CueConcurrencyBusy) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(CountPoolVoices(CueConcurrencyBusy), 0);
        for (QivKestoExPlayerHn player : players)
            qivKestoExPlayer_Destroy(player);
        qivKestoExKcb_Release(kcb);
        harness.StopLibrary();
    }
    EXPECT_EQ(harness.BlocksHeld(), 0);
}
