#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/QivKestoEx.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/PcmCueSheet.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIV_STEADY_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIV_STEADY_HEAP_HOOKS 1
#endif
#endif
#ifdef QIV_STEADY_HEAP_HOOKS
// Part of every sanitizer runtime; not every compiler ships its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

// A steady render makes no heap allocation: once 64 cues play, further
// server steps (decoding, resampling to the output rate, mixing on rack 0)
// take nothing from the library's allocator, nor, in the sanitizer builds,
// from the process heap (malloc and operator new alike) on the rendering
// thread. The runtime has no hook that counts lock entries, so locks are
// not counted here.
namespace {

std::atomic<bool> g_steadyArmed{false};
std::atomic<std::int64_t> g_steadyHeapCalls{0};
std::thread::id g_steadyThread;

#ifdef QIV_STEADY_HEAP_HOOKS
void SteadyMallocHook(const volatile void*, std::size_t)
{
    if (g_steadyArmed.load(std::memory_order_acquire) && std::this_thread::get_id() == g_steadyThread)
        g_steadyHeapCalls.fetch_add(1, std::memory_order_relaxed);
}

void SteadyFreeHook(const volatile void*) {}

void InstallSteadyHeapHooks()
{
    // The sanitizers keep a few hook slots and cannot remove one: once per process.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(SteadyMallocHook, SteadyFreeHook);
    (void)installed;
}
#else
void InstallSteadyHeapHooks() {}
#endif

std::int32_t SteadyPlayingVoices()
{
    return CountPoolVoices([](std::int32_t status) { return status == QIVKESTO_PLAYER_STATUS_PLAYING; });
}

} // namespace

TEST(QivKestoExSteadyRenderTest, SixtyFourPlayingCuesRenderWithoutHeapAllocation)
{
    constexpr int kCues = 64;
    // Stereo PCM at 44,100 Hz: every voice decodes and resamples to 48 kHz.
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(2, 44100, Ramp(2, 44100 * 4, 9));
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.max_virtual_voices = kCues;
    config.kesto_ex.max_sequences = kCues;
    config.kesto_ex.max_tracks = kCues;
    config.kesto_ex.max_track_items = kCues;
    config.kesto_ex.max_parameter_blocks = kCues * 4;
    harness.StartPlatform(&config);
    ASSERT_NE(qivKestoEx_IsInitialized(), 0);
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = kCues;
    pool.player_config.max_channels = 2;
    pool.player_config.max_sampling_rate = 48000;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes.data(), size)));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                    static_cast<std::int32_t>(work.size()));
    ASSERT_NE(kcb, nullptr);
    std::vector<QivKestoExPlayerHn> players;
    for (int i = 0; i < kCues; ++i) {
        players.push_back(qivKestoExPlayer_Create(nullptr, nullptr, 0));
        ASSERT_NE(players.back(), nullptr);
        qivKestoExPlayer_SetCueId(players.back(), kcb, 1);
        ASSERT_NE(qivKestoExPlayer_Start(players.back()), QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    std::vector<float> taken(48000 * 2);
    const auto step = [&] {
        harness.Execute(1);
        harness.Device().Take(taken.data(), 48000);
    };
    for (int s = 0; s < 20; ++s)
        step();
    ASSERT_EQ(SteadyPlayingVoices(), kCues);

    InstallSteadyHeapHooks();
    g_steadyThread = std::this_thread::get_id();
    float loudest = 0.0F;
    const std::int64_t libraryCalls = harness.AllocatorCalls();
    g_steadyArmed.store(true);
    for (int s = 0; s < 60; ++s) {
        harness.Execute(1);
        const std::int32_t got = harness.Device().Take(taken.data(), 48000);
        for (std::int32_t i = 0; i < got * 2; ++i)
            loudest = std::max(loudest, std::fabs(taken[static_cast<std::size_t>(i)]));
    }
    g_steadyArmed.store(false);

    EXPECT_EQ(harness.AllocatorCalls() - libraryCalls, 0) << "allocator calls of the library during the steady render";
    EXPECT_EQ(g_steadyHeapCalls.load(), 0) << "heap allocations on the rendering thread during the steady render";
    EXPECT_EQ(SteadyPlayingVoices(), kCues);
    EXPECT_GT(loudest, 0.0F);
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    qivKestoExKcb_Release(kcb);
    harness.StopPlatform();
    EXPECT_EQ(harness.BlocksHeld(), 0);
}
