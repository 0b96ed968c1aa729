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
//
// The voice path runs twice: plain, and with a linear attack and a 1 kHz
// low-pass on every voice. The mixer case renders 2,000 such voices on rack 0 with the sample
// project's DSP bus setting attached (eight buses with sends, a reverb on one
// and a peaking Biquad on another), the voices spread over the buses. The
// effect table runs every built-in effect of the registry over 256-sample
// blocks of noise, 2 and 6 channels, beside a plain copy of the same buffers
// in the same run, and prints its cost per channel-sample as a multiple of
// that copy.

#include "platform/audio/AudioOutput.h"
#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/effects/QivKfxInterface.h"
#include "runtime/effects/QivKfxIrReverb.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKsrDspRegistry.h"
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
#include "tests/runtime/effects/IrReverbFixture.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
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

// Every voice with a 10 ms linear attack and a 1 kHz low-pass of its own.
void ShapeVoice(QivKestoPlayerHn player)
{
    qivKestoPlayer_SwitchStage(player, 14, 1);
    qivKestoPlayer_SetInstrumentParameter(player, 14, 0, 10.0F);
    qivKestoPlayer_SwitchStage(player, 1, 1);
    qivKestoPlayer_SetInstrumentParameter(player, 1, 0, 0.0F);
    qivKestoPlayer_SetInstrumentParameter(player, 1, 1, 1000.0F);
    qivKestoPlayer_SetInstrumentParameter(player, 1, 2, 1.0F);
    qivKestoPlayer_ApplyInstrumentParameters(player, 1);
}

Result Run(int voices, const std::vector<std::uint8_t>& wave, bool shaped = false)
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
        if (shaped)
            ShapeVoice(player);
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

// The voice path with the sample's DSP bus setting on rack 0: voice v sends
// to bus v % 8, so every bus, its effects and its sends carry voices.
Result RunMixer(int voices, const std::vector<std::uint8_t>& wave, std::vector<std::uint8_t> kcf)
{
    Qivx::Platform::OfflineAudioOutput device(kRate);
    qivKestoDeviceOutput_SetDevice(&device);
    QivKestoExConfig_WASAPI config;
    config.kesto_ex.thread_model = QIVKESTOEX_THREAD_MODEL_SINGLE;
    QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                   std::int64_t(kcf.size())};
    config.kesto_ex.kcf_info = &location;
    config.ksr.output_channels = 2;
    qivKestoEx_InitializeWASAPI(&config, nullptr, 0);
    QivKestoExWaveVoicePoolConfig poolConfig;
    poolConfig.num_voices = voices;
    poolConfig.player_config.max_channels = 1;
    QivKestoExVoicePoolHn pool =
        qivKestoEx_IsInitialized() != 0 ? qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0) : nullptr;
    if (pool != nullptr)
        qivKestoExKsrRack_AttachDspBusSetting(0, "Mixer", nullptr, 0);
    if (pool == nullptr || !qivKestoExKsrRack_HasDspBusSetting(0)) {
        std::fprintf(stderr, "render_bench: the library with the mixer and %d voices could not be started\n", voices);
        std::exit(1);
    }
    for (int v = 0; v < voices; ++v) {
        QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, v)->player;
        qivKestoPlayer_SetData(player, wave.data(), std::int32_t(wave.size()));
        qivKestoPlayer_SetRackId(player, 0);
        qivKestoPlayer_ClearSends(player);
        qivKestoPlayer_SetSendLevel(player, v % 8, 1.0F);
        qivKestoPlayer_Start(player);
    }
    const double elapsed = TimeSteps(device, qivKestoEx_ExecuteMain);
    const int playing = CountPoolVoices(IsPlaying);

    qivKestoExKsrRack_DetachDspBusSetting(0);
    qivKestoExVoicePool_Free(pool);
    qivKestoEx_FinalizeWASAPI();
    qivKestoDeviceOutput_SetDevice(nullptr);
    return Measured(elapsed, voices, playing);
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What makes a built-in effect work rather than pass its input: delay
// lines and band counts, parameters that shape every band, compress, pan
// and modulate. An effect not named here runs with its defaults.
void WorkingSettings(const std::string& name, std::vector<float>& config, std::vector<float>& parameters)
{
    const auto bands = [&](std::uint32_t count, bool split) {
        config = {float(count)};
        for (std::uint32_t b = 0; b < count; ++b) {
            if (split)
                parameters.push_back(1.0F);
            // Peaking bands spread over the spectrum, +3 dB.
            const float band[] = {2.0F, 100.0F * float(b + 1), 1.0F, 1.41F};
            parameters.insert(parameters.end(), std::begin(band), std::end(band));
            if (split)
                parameters.insert(parameters.end(), 16, 1.0F);
        }
    };
    if (name == "QIVTONE/Biquad")
        parameters = {5.0F, 1000.0F, 1.0F, 2.0F};
    else if (name == "QIVTONE/Bandpass")
        parameters = {200.0F, 4000.0F};
    else if (name == "QIVTONE/3BandsEQ")
        bands(3, false);
    else if (name == "QIVTONE/32BandsEQ")
        bands(32, false);
    else if (name == "QIVTONE/ChannelSplitEQ")
        bands(8, true);
    else if (name == "QIVTONE/Delay" || name == "QIVTONE/Echo") {
        config = {1000.0F};
        parameters = {100.0F, 0.5F};
    } else if (name == "QIVTONE/MultiTapDelay" || name == "QIVTONE/MultiTapDelay2") {
        config = {1000.0F};
        // Four taps, each panned elsewhere and fed back.
        parameters = {100.0F, 0.8F, -60.0F, 0.2F, 200.0F, 0.6F, 60.0F, 0.2F,
                      300.0F, 0.4F, 150.0F, 0.2F, 400.0F, 0.2F, -150.0F, 0.2F};
    } else if (name == "QIVTONE/Chorus")
        config = {100.0F};
    else if (name == "QIVTONE/Compressor")
        parameters = {0.2F, 4.0F, 10.0F, 100.0F, 1.5F, 1.0F, 2.0F, 500.0F, 1.0F};
    else if (name == "QIVTONE/Limiter")
        parameters = {0.2F, 5.0F, 100.0F};
    else if (name == "QIVTONE/AmplitudeAnalyzer")
        parameters = {5.0F};
    else if (name == "QIVTONE/PitchShifter")
        parameters = {1.5F, 1.2F, 1.0F};
    else if (name == "QIVTONE/Surrounder" || name == "QIVTONE/SurrounderWithEqualizer") {
        config = {50.0F};
        parameters = {0.0F, 20.0F, 0.7F};
    } else if (name == "QIVTONE/MidSide")
        parameters = {-3.0F, 3.0F, 0.0F};
    else if (name == "QIVTONE/BusBufferPool")
        config = {1.0F};
    else if (name == "QIVTONE/IRReverb")
        config = {1024.0F, 47.0F}; // a response of one second
}

struct Buffers {
    static constexpr std::uint32_t kBlock = 256;
    explicit Buffers(std::uint32_t channels) : in(channels * kBlock), out(channels * kBlock)
    {
        std::minstd_rand random(7);
        std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
        for (float& v : in)
            v = noise(random);
        for (std::uint32_t c = 0; c < channels; ++c) {
            inputs.push_back(in.data() + c * kBlock);
            outputs.push_back(out.data() + c * kBlock);
        }
    }
    std::vector<float> in;
    std::vector<float> out;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
};

constexpr int kEffectBlocks = 8000; // about 43 seconds of audio per channel
constexpr int kEffectRounds = 5;

// Seconds per channel-sample of the plain copy, the fastest of the rounds.
double CopyFloor(std::uint32_t channels)
{
    Buffers buffers(channels);
    // Through a pointer the compiler cannot see through, so the copies stay.
    void* (*volatile copy)(void*, const void*, std::size_t) = std::memcpy;
    double best = 1e30;
    for (int round = 0; round < kEffectRounds; ++round) {
        const double begin = ThreadSeconds();
        for (int b = 0; b < kEffectBlocks; ++b)
            for (std::uint32_t c = 0; c < channels; ++c)
                copy(buffers.outputs[c], buffers.inputs[c], sizeof(float) * Buffers::kBlock);
        best = std::min(best, ThreadSeconds() - begin);
    }
    return best / (double(kEffectBlocks) * Buffers::kBlock * channels);
}

// Seconds per channel-sample of one effect, the fastest of the rounds; a
// negative figure when it cannot be made for the channels.
double EffectCost(const KfxInterface* ops, std::uint32_t channels)
{
    std::vector<float> configValues;
    std::vector<float> parameters;
    WorkingSettings(ops->GetName(), configValues, parameters);
    KfxConfig config;
    config.num_input_channels = config.num_output_channels = channels;
    config.sampling_rate = kRate;
    config.max_samples_per_process = Buffers::kBlock;
    config.num_config_values = std::uint32_t(configValues.size());
    config.config_values = configValues.empty() ? nullptr : configValues.data();
    config.channel_layout = channels == 2 ? 0x3U : 0xC0FU;
    const std::int32_t size = ops->CalculateWorkSize(&config);
    if (size < 0)
        return -1.0;
    std::unique_ptr<std::uint8_t[]> work(new std::uint8_t[std::size_t(size)]);
    KfxHn handle = ops->Create(&config, work.get(), size);
    if (handle == nullptr)
        return -1.0;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        ops->SetParameter(handle, std::uint32_t(i), parameters[i]);
    ops->ApplyParameters(handle);
    Buffers buffers(channels);
    double best = 1e30;
    for (int round = 0; round < kEffectRounds; ++round) {
        ops->Reset(handle);
        std::int32_t result = 0;
        const double begin = ThreadSeconds();
        // The IR reverb's worker runs on this thread, so its convolution
        // counts as the effect's cost.
        for (int b = 0; b < kEffectBlocks; ++b) {
            ops->Process(handle, buffers.inputs.data(), buffers.outputs.data(), Buffers::kBlock, 0, &result);
            qivKfxIrReverb_PumpWorker();
        }
        best = std::min(best, ThreadSeconds() - begin);
    }
    ops->Destroy(handle);
    return best / (double(kEffectBlocks) * Buffers::kBlock * channels);
}

void ReportEffects()
{
    qivKsrDsp_InitializeRegistry();
    // One second of decaying noise for the IR reverb, with its worker pumped
    // here.
    const PumpedIrWorker worker;
    TestIrList irs(1024);
    std::vector<float> response(48000);
    std::minstd_rand random(3);
    std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
    for (std::size_t i = 0; i < response.size(); ++i)
        response[i] = noise(random) * std::exp(-6.9F * float(i) / float(response.size()));
    irs.Add({response, response});
    irs.Install();
    const std::array<std::uint32_t, 2> layouts{2, 6};
    std::array<double, 2> floors{};
    for (std::size_t k = 0; k < layouts.size(); ++k)
        floors[k] = CopyFloor(layouts[k]);
    std::printf("built-in effects, 256-sample blocks: cost per channel-sample as a multiple of a plain copy\n"
                "%-34s %12s %12s\n", "effect", "2 channels", "6 channels");
    std::printf("%-34s %9.3f ns %9.3f ns\n", "(copy floor)", floors[0] * 1e9, floors[1] * 1e9);
    for (std::int32_t index = 0; index < QIVKSR_DSP_BUILTIN_COUNT; ++index) {
        const KfxInterface* ops = qivKsrDsp_GetEntry(index);
        if (ops == nullptr)
            continue;
        std::printf("%-34s", ops->GetName());
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            const double cost = EffectCost(ops, layouts[k]);
            if (cost < 0.0)
                std::printf(" %12s", "-");
            else
                std::printf(" %11.1fx", cost / floors[k]);
        }
        std::printf("\n");
    }
    std::printf("\n");
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
// second one, "voices", measures the voice paths alone (plain and with
// envelope and filter), "cue" the whole cue path alone, and a third one the
// number of playbacks (for profiling one size); "mixer" measures the mixer
// case alone and "effects" the effect table alone.
int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const std::string_view only = argc > 2 ? std::string_view(argv[2]) : std::string_view();
    qivKesto_SetUserMallocFunction([](void*, std::uint32_t size) { return std::malloc(size); }, nullptr);
    qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
    // What the library reports explains a case that cannot be started.
    qivErr_SetCallback([](const char* message, std::int64_t, std::int64_t, const void*) {
        std::fprintf(stderr, "render_bench: %s\n", message);
    });
    const std::vector<std::uint8_t> wave = MakeWave(8);
    if (wave.empty()) {
        std::fprintf(stderr, "render_bench: the test waveform could not be built\n");
        return 1;
    }
    if (only.empty() || only == "voices") {
        Report("voice path (WAVE voice pool players)", kSizes, rounds,
               [&wave](int voices) { return Run(voices, wave); });
        Report("voice path with an envelope and a low-pass on every voice", kSizes, rounds,
               [&wave](int voices) { return Run(voices, wave, true); });
    }
    if (only.empty() || only == "cue") {
        // Eight seconds of mono PCM at the output rate: no resampling, and
        // every playback still plays when the measurement ends.
        const std::vector<std::uint8_t> kcb = QivTest::PcmCueSheet(1, kRate, Ramp(1, 8 * kRate, 3));
        const char* cueTitle = "whole cue path (players, cue engine, sequencer, sound voices, pools)";
        const auto runCues = [&kcb](int voices) { return RunCues(voices, kcb); };
        if (only == "cue" && argc > 3)
            Report(cueTitle, std::array<int, 1>{std::max(1, std::atoi(argv[3]))}, rounds, runCues);
        else
            Report(cueTitle, kCueSizes, rounds, runCues);
    }
    if (only.empty() || only == "mixer") {
        const std::string path = QIV_BENCH_FIXTURES "/kcf/SampleGameMixer.kcf";
        const std::vector<std::uint8_t> kcf = ReadFile(path);
        if (kcf.empty()) {
            std::fprintf(stderr, "render_bench: cannot read %s\n", path.c_str());
            return 1;
        }
        Report("mixer (the sample's DSP bus setting on rack 0: 8 buses with sends, reverb, peaking Biquad)",
               std::array<int, 1>{2000}, rounds, [&](int voices) { return RunMixer(voices, wave, kcf); });
    }
    if (only.empty() || only == "effects")
        ReportEffects();
    return 0;
}
