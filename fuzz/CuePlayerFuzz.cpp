// Cue sheets of any bytes played: the library runs offline (server steps
// driven from this thread, the offline device, seeded random draws) with the
// sample project's configuration registered; the sheet is loaded, every cue
// is started on a player with a few server steps rendered after each start,
// then stopped. Finalisation must give every block of the library's
// allocator back. Seeds are the fixtures' cue sheets of the sample project,
// whose waveforms lie in stream banks or in formats without a pool, and a
// small sheet whose memory bank holds a 16-bit PCM waveform that plays.
#include "fuzz/FuzzSupport.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/PcmCueSheet.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::int32_t kMaxCues = 64;   // more cues add time, not paths
constexpr std::int32_t kStepsPerCue = 2;
constexpr std::int32_t kVoices = 8;

std::vector<std::uint8_t> g_kcf;

// A streaming pool of every codec the cue sheets may name.
void AllocatePools()
{
    using Allocate = QivKestoExVoicePoolHn (*)(const QivKestoExStandardVoicePoolConfig*, void*, std::int32_t);
    for (Allocate allocate : {qivKestoExVoicePool_AllocateWaveVoicePool, qivKestoExVoicePool_AllocateZelVoicePool,
                              qivKestoExVoicePool_AllocateXpaVoicePool, qivKestoExVoicePool_AllocateAiffVoicePool}) {
        QivKestoExStandardVoicePoolConfig pool;
        pool.num_voices = kVoices;
        pool.player_config.max_sampling_rate = 48000;
        pool.player_config.streaming_flag = 1;
        allocate(&pool, nullptr, 0);
    }
}

void PlayEveryCue(OfflineHarness& harness, QivKestoExKcbHn kcb)
{
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    if (player == nullptr)
        return;
    const std::int32_t cues = qivKestoExKcb_GetNumCues(kcb);
    for (std::int32_t i = 0; i < cues && i < kMaxCues; ++i) {
        qivKestoExPlayer_SetCueIndex(player, kcb, i);
        qivKestoExPlayer_Start(player);
        harness.Execute(kStepsPerCue);
    }
    qivKestoExPlayer_Stop(player);
    harness.Execute(kStepsPerCue);
    qivKestoExPlayer_StopWithoutReleaseTime(player);
    harness.Execute(1);
    qivKestoExPlayer_Destroy(player);
}

void WriteSeeds(const std::string& folder)
{
    for (const std::string& file : QivFuzz::ListFiles(QivFuzz::SourceFolder() + "/tests/fixtures/kcb"))
        QivFuzz::WriteSeed(folder, QivFuzz::ReadBytes(QivFuzz::SourceFolder() + "/tests/fixtures/kcb/" + file));
    const std::vector<std::uint8_t> pcm = QivTest::PcmCueSheet(1, 22050, Ramp(1, 2205, 1));
    QivFuzz::WriteSeed(folder, std::string(pcm.begin(), pcm.end()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    const std::string kcf = QivFuzz::ReadBytes(QivFuzz::SourceFolder() + "/tests/fixtures/kcf/SampleGame-1.33.kcf");
    g_kcf.assign(kcf.begin(), kcf.end());
    if (g_kcf.empty()) {
        std::fprintf(stderr, "fuzz_cue_player: the sample configuration is missing from the fixtures\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Loading needs writable bytes; a copy of exactly the input, so reading
    // past it is a finding.
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto length = static_cast<std::int64_t>(bytes.size());
    const std::int32_t workSize = qivKestoExKcb_CalculateWorkSize(bytes.data(), length);
    if (workSize <= 0 || workSize > (1 << 22))
        return 0;
    {
        OfflineHarness harness;
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        std::vector<std::uint8_t> kcf = g_kcf;
        const QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                             static_cast<std::int64_t>(kcf.size())};
        config.kesto_ex.kcf_info = &location;
        harness.StartPlatform(&config);
        if (qivKestoEx_IsInitialized() == 0) {
            std::fprintf(stderr, "fuzz_cue_player: the library did not start with the sample configuration\n");
            std::abort();
        }
        AllocatePools();
        std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
        QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), length, nullptr, nullptr, work.data(), workSize);
        if (kcb != nullptr) {
            PlayEveryCue(harness, kcb);
            qivKestoExKcb_Release(kcb);
        }
        harness.StopPlatform();
        if (harness.BlocksHeld() != 0) {
            std::fprintf(stderr, "fuzz_cue_player: %lld blocks of the library's allocator held after finalisation\n",
                         static_cast<long long>(harness.BlocksHeld()));
            std::abort();
        }
    }
    return 0;
}
