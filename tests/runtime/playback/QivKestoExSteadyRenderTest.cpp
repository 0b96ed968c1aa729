#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "runtime/base/QivCs.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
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

// A steady render makes no heap allocation and takes no lock per sample:
// once 64 cues play, further server steps (decoding, resampling to the
// output rate, mixing on rack 0) take nothing from the library's allocator,
// nor, in the sanitizer builds, from the process heap (malloc and operator
// new alike) on the rendering thread; the critical sections entered on that
// thread per server step do not grow with the samples each step renders.
namespace {

std::atomic<bool> g_steadyArmed{false};
std::atomic<std::int64_t> g_steadyHeapCalls{0};
std::atomic<std::int64_t> g_steadyLockEntries{0};
std::thread::id g_steadyThread;

void SteadyCountLockEntry(const QivCs*)
{
    if (g_steadyArmed.load(std::memory_order_acquire) && std::this_thread::get_id() == g_steadyThread)
        g_steadyLockEntries.fetch_add(1, std::memory_order_relaxed);
}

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

struct SteadyRender {
    std::int64_t libraryCalls = 0;
    std::int64_t heapCalls = 0;
    std::int64_t lockEntries = 0;
    std::int32_t playingAfter = 0;
    float loudest = 0.0F;
    std::int64_t blocksHeldAfterStop = -1;
};

// `kCues` cues rendered for `steps` server steps at `frequency` once they all play.
SteadyRender RenderPlayingCues(int kCues, float frequency, int steps)
{
    SteadyRender result;
    // Stereo PCM at 44,100 Hz: every voice decodes and resamples to 48 kHz.
    std::vector<std::uint8_t> bytes = QivTest::PcmCueSheet(2, 44100, Ramp(2, 44100 * 4, 9));
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.server_frequency = frequency;
    config.ksr.server_frequency = frequency;
    config.xpa_mx.server_frequency = frequency;
    config.kesto_ex.max_virtual_voices = kCues;
    config.kesto_ex.max_sequences = kCues;
    config.kesto_ex.max_tracks = kCues;
    config.kesto_ex.max_track_items = kCues;
    config.kesto_ex.max_parameter_blocks = kCues * 4;
    harness.StartPlatform(&config);
    EXPECT_NE(qivKestoEx_IsInitialized(), 0);
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = kCues;
    pool.player_config.max_channels = 2;
    pool.player_config.max_sampling_rate = 48000;
    EXPECT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::vector<unsigned char> work(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes.data(), size)));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                    static_cast<std::int32_t>(work.size()));
    EXPECT_NE(kcb, nullptr);
    std::vector<QivKestoExPlayerHn> players;
    for (int i = 0; i < kCues && kcb != nullptr; ++i) {
        players.push_back(qivKestoExPlayer_Create(nullptr, nullptr, 0));
        qivKestoExPlayer_SetCueId(players.back(), kcb, 1);
        EXPECT_NE(qivKestoExPlayer_Start(players.back()), QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    std::vector<float> taken(48000 * 2);
    for (int s = 0; s < 20; ++s) {
        harness.Execute(1);
        harness.Device().Take(taken.data(), 48000);
    }
    EXPECT_EQ(SteadyPlayingVoices(), kCues);

    InstallSteadyHeapHooks();
    qivCs_SetEnterHook(SteadyCountLockEntry);
    g_steadyThread = std::this_thread::get_id();
    g_steadyHeapCalls.store(0);
    g_steadyLockEntries.store(0);
    const std::int64_t libraryCalls = harness.AllocatorCalls();
    g_steadyArmed.store(true);
    for (int s = 0; s < steps; ++s) {
        harness.Execute(1);
        const std::int32_t got = harness.Device().Take(taken.data(), 48000);
        for (std::int32_t i = 0; i < got * 2; ++i)
            result.loudest = std::max(result.loudest, std::fabs(taken[static_cast<std::size_t>(i)]));
    }
    g_steadyArmed.store(false);
    qivCs_SetEnterHook(nullptr);

    result.libraryCalls = harness.AllocatorCalls() - libraryCalls;
    result.heapCalls = g_steadyHeapCalls.load();
    result.lockEntries = g_steadyLockEntries.load();
    result.playingAfter = SteadyPlayingVoices();
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    if (kcb != nullptr)
        qivKestoExKcb_Release(kcb);
    harness.StopPlatform();
    result.blocksHeldAfterStop = harness.BlocksHeld();
    return result;
}

} // namespace

TEST(QivKestoExSteadyRenderTest, SixtyFourPlayingCuesRenderWithoutHeapAllocation)
{
    const SteadyRender render = RenderPlayingCues(64, 60.0F, 60);
    EXPECT_EQ(render.libraryCalls, 0) << "allocator calls of the library during the steady render";
    EXPECT_EQ(render.heapCalls, 0) << "heap allocations on the rendering thread during the steady render";
    EXPECT_EQ(render.playingAfter, 64);
    EXPECT_GT(render.loudest, 0.0F);
    EXPECT_EQ(render.blocksHeldAfterStop, 0);
}

// Locks are taken per server step, per voice and per mixing block, never
// per sample: going from 256 to 1,024 samples per step adds far fewer
// entries than samples of each voice (64 cues) or samples (one cue), where a
// lock inside any per-sample loop would add at least one per sample.
TEST(QivKestoExSteadyRenderTest, LockEntriesPerStepDoNotGrowWithTheSamplesRendered)
{
    constexpr int kSteps = 16;
    constexpr std::int64_t kAddedSamples = 1024 - 256;
    // Samples rendered per added entry at least: of each voice with 64 cues,
    // of the output with one.
    const struct {
        int cues;
        std::int64_t samplesPerEntry;
    } cases[] = {{64, 16}, {1, 4}};
    for (const auto& [cues, samplesPerEntry] : cases) {
        const SteadyRender shortSteps = RenderPlayingCues(cues, 48000.0F / 256.0F, kSteps);
        const SteadyRender longSteps = RenderPlayingCues(cues, 48000.0F / 1024.0F, kSteps);
        ASSERT_EQ(shortSteps.playingAfter, cues);
        ASSERT_EQ(longSteps.playingAfter, cues);
        const std::int64_t perShortStep = shortSteps.lockEntries / kSteps;
        const std::int64_t perLongStep = longSteps.lockEntries / kSteps;
        std::printf("%d cues: %lld lock entries per step of 256 samples, %lld per step of 1024\n", cues,
                    static_cast<long long>(perShortStep), static_cast<long long>(perLongStep));
        EXPECT_GT(perShortStep, 0) << "the hook saw no entry: the count would prove nothing";
        const std::int64_t added = perLongStep - perShortStep;
        EXPECT_LT(added * samplesPerEntry, cues * kAddedSamples)
            << cues << " cues: " << added << " entries more for " << kAddedSamples << " samples more per step";
    }
}
