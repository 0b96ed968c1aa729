// Render cost of 16-bit PCM voices on rack 0, rendered into the offline
// device on one thread, along two paths: the mixer's voice path (N players
// of a WAVE voice pool started directly) and the whole cue path (N
// playbacks of a PCM cue started through library players: cue engine,
// sequencer, sound voices, voice pools and rack 0). Prints, per path and N,
// the ratio of render time to audio time and the cost per voice: the fastest
// of five runs, since the machine's other work (other programs on the
// shared caches) can only add time, with the median beside it. The sizes
// take turns so that that work falls on all of them alike; each run is timed
// by the processor time it used (time the thread spent waiting for its core
// is not render cost) after one second of audio that every buffer has been
// written in (first-touch page faults are not render cost either).

#include "platform/audio/AudioOutput.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoExPlatform.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/wave/QivWaveStream.h"
#include "tests/runtime/playback/PcmCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kStepsPerSecond = 60;
constexpr int kMeasuredSteps = 300; // five seconds of audio
constexpr int kWarmUpSteps = kStepsPerSecond;
constexpr int kDefaultRounds = 5;
constexpr std::array<int, 7> kSizes{125, 250, 500, 1000, 2000, 4000, 8000};
constexpr std::array<int, 4> kCueSizes{500, 1000, 2000, 4000};

std::vector<std::uint8_t> MakeWave(int seconds)
{
    const std::int64_t frames = std::int64_t(seconds) * kRate;
    std::vector<std::uint8_t> bytes(std::size_t(frames * 2 + 4096));
    WstmHn wave = WSTM_CreateRefMem(bytes.data(), std::int64_t(bytes.size()), kRate, 1, 16, frames, WSTM_FILETYPE_WAV);
    if (wave == nullptr)
        return {};
    for (std::int64_t f = 0; f < frames; ++f) {
        const std::int32_t value = std::int32_t(std::lround(8000.0 * std::sin(0.013 * double(f)))) * 65536;
        WSTM_PutSamples(wave, &value, 1);
    }
    const std::int64_t size = WSTM_GetFileSize(wave);
    WSTM_Close(wave);
    bytes.resize(std::size_t(size));
    return bytes;
}

struct Result {
    double ratio;
    double microsecondsPerVoiceSecond;
    int playing;
};

// Processor time of the measured steps, after the warm-up steps.
double TimeSteps(Qivx::Platform::OfflineAudioOutput& device, void (*execute)())
{
    std::vector<float> taken(std::size_t(kRate / kStepsPerSecond) * 2);
    auto step = [&] {
        execute();
        device.Take(taken.data(), kRate / kStepsPerSecond);
    };
    for (int s = 0; s < kWarmUpSteps; ++s)
        step();
    const std::clock_t begin = std::clock();
    for (int s = 0; s < kMeasuredSteps; ++s)
        step();
    return double(std::clock() - begin) / CLOCKS_PER_SEC;
}

bool IsPlaying(std::int32_t status) { return status == QIVKESTO_PLAYER_STATUS_PLAYING; }

Result Measured(double elapsed, int voices, int playing)
{
    const double audio = double(kMeasuredSteps) / kStepsPerSecond;
    return Result{elapsed / audio, elapsed * 1e6 / (double(voices) * audio), playing};
}

Result Run(int voices, const std::vector<std::uint8_t>& wave)
{
    Qivx::Platform::OfflineAudioOutput device(kRate);
    QivKestoCoreConfig core;
    core.threadModel = 2;
    qivKesto_Initialize(&core);
    qivKestoDeviceOutput_SetDevice(&device);
    qivKestoDeviceOutput_Initialize();
    qivKestoDeviceOutput_RegisterInterfaces();
    QivKestoExKsrConfig config;
    config.output_channels = 2;
    qivKestoKsr_Initialize(&config, nullptr, 0);

    QivKestoExWaveVoicePoolConfig poolConfig;
    poolConfig.num_voices = voices;
    poolConfig.player_config.max_channels = 1;
    QivKestoExVoicePoolHn pool = qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0);
    if (pool == nullptr) {
        std::fprintf(stderr, "render_bench: a pool of %d voices could not be allocated\n", voices);
        std::exit(1);
    }
    std::vector<QivKestoPlayerHn> players;
    for (int v = 0; v < voices; ++v) {
        QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, v)->player;
        qivKestoPlayer_SetData(player, wave.data(), std::int32_t(wave.size()));
        qivKestoPlayer_SetRackId(player, 0);
        qivKestoPlayer_Start(player);
        players.push_back(player);
    }
    const double elapsed = TimeSteps(device, qivKesto_ExecuteServer);
    const int playing = CountPoolVoices(IsPlaying);

    qivKestoExVoicePool_Free(pool);
    qivKestoKsr_Finalize();
    qivKestoDeviceOutput_Finalize();
    qivKestoDeviceOutput_SetDevice(nullptr);
    qivKesto_Finalize();
    return Measured(elapsed, voices, playing);
}

// The whole cue path: every playback asks the cue engine for its
// waveform, which takes a sound voice and a pool voice, mixed on rack 0.
Result RunCues(int voices, std::vector<std::uint8_t> kcbBytes)
{
    Qivx::Platform::OfflineAudioOutput device(kRate);
    qivKestoDeviceOutput_SetDevice(&device);
    QivKestoExConfig_WASAPI config;
    config.kesto_ex.thread_model = QIVKESTOEX_THREAD_MODEL_SINGLE;
    config.kesto_ex.max_virtual_voices = voices;
    config.kesto_ex.max_sequences = voices;
    config.kesto_ex.max_tracks = voices;
    config.kesto_ex.max_track_items = voices;
    config.kesto_ex.max_parameter_blocks = voices * 4;
    config.ksr.output_channels = 2;
    qivKestoEx_InitializeWASAPI(&config, nullptr, 0);
    QivKestoExWaveVoicePoolConfig poolConfig;
    poolConfig.num_voices = voices;
    poolConfig.player_config.max_channels = 1;
    poolConfig.player_config.max_sampling_rate = kRate;
    if (qivKestoEx_IsInitialized() == 0
        || qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0) == nullptr) {
        std::fprintf(stderr, "render_bench: the library with %d voices could not be started\n", voices);
        std::exit(1);
    }
    const auto size = std::int64_t(kcbBytes.size());
    std::vector<unsigned char> work(std::size_t(std::max(qivKestoExKcb_CalculateWorkSize(kcbBytes.data(), size), 0)));
    QivKestoExKcbHn kcb =
        qivKestoExKcb_LoadKcbData(kcbBytes.data(), size, nullptr, nullptr, work.data(), std::int32_t(work.size()));
    if (kcb == nullptr) {
        std::fprintf(stderr, "render_bench: the PCM cue sheet could not be loaded\n");
        std::exit(1);
    }
    std::vector<QivKestoExPlayerHn> players;
    for (int v = 0; v < voices; ++v) {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player, kcb, 1);
        qivKestoExPlayer_Start(player);
        players.push_back(player);
    }
    const double elapsed = TimeSteps(device, qivKestoEx_ExecuteMain);
    const int playing = CountPoolVoices(IsPlaying);

    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    qivKestoExKcb_Release(kcb);
    qivKestoEx_FinalizeWASAPI();
    qivKestoDeviceOutput_SetDevice(nullptr);
    return Measured(elapsed, voices, playing);
}

// The fastest and the median run per size, and the spread of the fastest
// cost per voice.
template <std::size_t Count>
void Report(const char* title, const std::array<int, Count>& sizes, int rounds, const std::function<Result(int)>& run)
{
    std::array<std::vector<Result>, Count> runs;
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const std::size_t size = (k + std::size_t(round)) % sizes.size();
            runs[size].push_back(run(sizes[size]));
        }
    std::printf("%s\n%8s %12s %22s %10s %10s\n", title, "voices", "render/audio", "us per voice-second", "median",
                "playing");
    double lowest = 0.0;
    double highest = 0.0;
    for (std::size_t size = 0; size < sizes.size(); ++size) {
        std::vector<Result>& r = runs[size];
        std::sort(r.begin(), r.end(), [](const Result& a, const Result& b) { return a.ratio < b.ratio; });
        const Result& fastest = r.front();
        const Result& median = r[r.size() / 2];
        std::printf("%8d %12.3f %22.2f %10.2f %10d\n", sizes[size], fastest.ratio, fastest.microsecondsPerVoiceSecond,
                    median.microsecondsPerVoiceSecond, fastest.playing);
        lowest = size == 0 ? fastest.microsecondsPerVoiceSecond : std::min(lowest, fastest.microsecondsPerVoiceSecond);
        highest = std::max(highest, fastest.microsecondsPerVoiceSecond);
    }
    std::printf("cost per voice spread across sizes: %.1f %%\n\n", 100.0 * (highest - lowest) / lowest);
}

} // namespace

// An optional argument gives the number of runs per size (5 by default); a
// second one, "cue", measures the whole cue path alone, and a third one the
// number of playbacks (for profiling one size).
int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const bool cuesOnly = argc > 2 && std::string_view(argv[2]) == "cue";
    qivKesto_SetUserMallocFunction([](void*, std::uint32_t size) { return std::malloc(size); }, nullptr);
    qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
    const std::vector<std::uint8_t> wave = MakeWave(8);
    if (wave.empty()) {
        std::fprintf(stderr, "render_bench: the test waveform could not be built\n");
        return 1;
    }
    if (!cuesOnly)
        Report("voice path (WAVE voice pool players)", kSizes, rounds,
               [&wave](int voices) { return Run(voices, wave); });
    // Eight seconds of mono PCM at the output rate: no resampling, and every
    // playback still plays when the measurement ends.
    const std::vector<std::uint8_t> kcb = QivTest::PcmCueSheet(1, kRate, Ramp(1, 8 * kRate, 3));
    const char* cueTitle = "whole cue path (players, cue engine, sequencer, sound voices, pools)";
    const auto runCues = [&kcb](int voices) { return RunCues(voices, kcb); };
    if (cuesOnly && argc > 3)
        Report(cueTitle, std::array<int, 1>{std::max(1, std::atoi(argv[3]))}, rounds, runCues);
    else
        Report(cueTitle, kCueSizes, rounds, runCues);
    return 0;
}
