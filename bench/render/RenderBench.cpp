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
// Beside both plain paths it times a floor in the same run: the plain
// mixing loop that a hand-written mixer would run for the same voices (see
// MixFloorVoice), and prints each path's ratio to it. It exits with 2 when,
// at 2,000 voices, the voice path takes more than twice its floor or plays
// fewer than 20,000 voices a core, or the cue path more than 2.2 times its
// floor.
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
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/mixer/QivKsrVoice.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/platform/QivKestoExPlatform.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoResampler.h"
#include "runtime/voice/QivKestoVoicePool.h"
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
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "framework/utilities/HelpOption.h"

namespace {

constexpr int kRate = 48000;
constexpr int kStepsPerSecond = 60;
constexpr int kMeasuredSteps = 300; // five seconds of audio
constexpr int kWarmUpSteps = kStepsPerSecond;
constexpr int kDefaultRounds = 5;
constexpr std::array<int, 7> kSizes{125, 250, 500, 1000, 2000, 4000, 8000};
constexpr std::array<int, 4> kCueSizes{500, 1000, 2000, 4000};

// A mono 16-bit WAVE file of the samples.
std::vector<std::uint8_t> MakeWave(const std::vector<std::int16_t>& samples)
{
    const auto frames = std::int64_t(samples.size());
    std::vector<std::uint8_t> bytes(std::size_t(frames * 2 + 4096));
    WstmHn wave = WSTM_CreateRefMem(bytes.data(), std::int64_t(bytes.size()), kRate, 1, 16, frames, WSTM_FILETYPE_WAV);
    if (wave == nullptr)
        return {};
    for (const std::int16_t sample : samples) {
        const std::int32_t value = std::int32_t(sample) * 65536;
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
    double floorRatio = 0.0; // the floor's render/audio; 0 without a floor
};

// The rack's chunk sizes while it is timed, as its output hook sees them.
struct ChunkLog {
    bool recording = false;
    std::vector<std::int32_t> sizes;
};

std::int32_t RecordChunk(void* data, std::int32_t, std::int32_t frames, float* const*)
{
    auto* log = static_cast<ChunkLog*>(data);
    if (log->recording)
        log->sizes.push_back(frames);
    return frames;
}

// Processor time of the measured steps, after the warm-up steps.
double TimeSteps(Qivx::Platform::OfflineAudioOutput& device, void (*execute)(), ChunkLog* chunks = nullptr)
{
    std::vector<float> taken(std::size_t(kRate / kStepsPerSecond) * 2);
    auto step = [&] {
        execute();
        device.Take(taken.data(), kRate / kStepsPerSecond);
    };
    for (int s = 0; s < kWarmUpSteps; ++s)
        step();
    if (chunks != nullptr)
        chunks->recording = true;
    const std::clock_t begin = std::clock();
    for (int s = 0; s < kMeasuredSteps; ++s)
        step();
    const double elapsed = double(std::clock() - begin) / CLOCKS_PER_SEC;
    if (chunks != nullptr)
        chunks->recording = false;
    return elapsed;
}

bool IsPlaying(std::int32_t status) { return status == QIVKESTO_PLAYER_STATUS_PLAYING; }

Result Measured(double elapsed, int voices, int playing)
{
    const double audio = double(kMeasuredSteps) / kStepsPerSecond;
    return Result{elapsed / audio, elapsed * 1e6 / (double(voices) * audio), playing};
}

// The floor: the same voices mixed by the loop a hand-written mixer runs.
// Per voice its 16-bit mono samples (a pointer and a length of its own, as
// any voice has, though here they all play the same ones), its position,
// its rate step (linear interpolation as the voice's resampler does, when
// the voice converts) and its gain into each rack channel of the master
// bus, taken from the voice's send router with the 16-bit scale folded in.
// Per chunk of the rack's own sizes: the master bus's channels cleared,
// every voice converted and added into them in one pass, and the chunk
// interleaved into the device's frames. Nothing else: no voice list, locks,
// decoder calls or packets.
constexpr std::int32_t kFloorChannels = 2;

struct FloorVoice {
    const std::int16_t* data;
    std::int64_t frames;
    std::int64_t position; // frames; in 1/4096 frames while resampling
    std::int32_t step;     // QIVKESTO_RESAMPLER_UNITY at the rack's rate
    float gains[kFloorChannels];
};

struct Floor {
    std::vector<FloorVoice> voices;
    std::vector<std::int32_t> chunks;
    std::int32_t channels = kFloorChannels;
};

// The gain of a voice's one input channel into rack channel j of the master
// bus, as its router applies it; false when the voice is not one the floor
// can stand for (more than one channel, a send to another bus).
bool FloorVoiceOf(const QivKsrVoice* v, std::int32_t channels, FloorVoice* out)
{
    const QivKsrSendRouter* r = v->router;
    if (v->inputChannels != 1 || r->changed != 0 || channels > kFloorChannels)
        return false;
    *out = FloorVoice{nullptr, 0, 0, QIVKESTO_RESAMPLER_UNITY, {}};
    if (v->sourceRate != v->rackRate && v->sourceRate > 0 && v->rackRate > 0)
        out->step = std::int32_t(std::min<std::int64_t>(v->sourceRate, 8LL * v->rackRate) * 4096 / v->rackRate);
    for (std::int32_t s = 0; s < r->numSlots; ++s) {
        if (r->destinations[s] < 0 || r->currentLevels[s] == 0.0F)
            continue;
        if (r->destinations[s] != 0)
            return false;
        for (std::int32_t j = 0; j < channels; ++j) {
            float g = 0.0F;
            switch (r->types[s]) {
            case QIVKSR_SEND_POST_PAN: g = r->currentLevels[s] * r->currentVolume * r->currentMatrix[j]; break;
            case QIVKSR_SEND_POST_VOLUME: g = j == 0 ? r->currentLevels[s] * r->currentVolume : 0.0F; break;
            default: g = j == 0 ? r->currentLevels[s] : 0.0F; break;
            }
            out->gains[j] += g / 32768.0F;
        }
    }
    return true;
}

// The playing voices of every pool, as the floor mixes them.
Floor FloorOfPools(std::vector<std::int32_t> chunks)
{
    Floor floor;
    floor.chunks = std::move(chunks);
    floor.channels = qivKestoKsr_GetRackChannels(0);
    qivKesto_EnterServerLock();
    for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr; pool = qivKestoVoicePool_Next(pool))
        for (std::int32_t i = 0; i < qivKestoVoicePool_GetNumVoices(pool); ++i) {
            QivKestoPlayerHn player = qivKestoVoicePool_GetVoice(pool, i)->player;
            if (!IsPlaying(qivKestoPlayer_GetStatus(player)))
                continue;
            FloorVoice voice;
            if (!FloorVoiceOf(static_cast<const QivKsrVoice*>(qivKestoPlayer_GetVoice(player)->handle),
                              floor.channels, &voice)) {
                std::fprintf(stderr, "render_bench: a voice is not one the floor loop stands for "
                                     "(mono, into the master bus of a stereo rack)\n");
                std::exit(1);
            }
            floor.voices.push_back(voice);
        }
    qivKesto_LeaveServerLock();
    if (floor.chunks.empty()) {
        std::fprintf(stderr, "render_bench: the rack rendered nothing to take the floor's chunks from\n");
        std::exit(1);
    }
    return floor;
}

void MixFloorVoice(FloorVoice& v, float* __restrict left, float* __restrict right, std::int32_t n)
{
    const std::int16_t* data = v.data;
    const std::int64_t frames = v.frames;
    const float gl = v.gains[0];
    const float gr = v.gains[1];
    if (v.step == QIVKESTO_RESAMPLER_UNITY) {
        const std::int32_t count = std::int32_t(std::clamp<std::int64_t>(frames - v.position, 0, n));
        const std::int16_t* __restrict in = data + v.position;
        if (gr == 0.0F) {
            for (std::int32_t k = 0; k < count; ++k)
                left[k] += float(in[k]) * gl;
        } else if (gl == 0.0F) {
            for (std::int32_t k = 0; k < count; ++k)
                right[k] += float(in[k]) * gr;
        } else {
            for (std::int32_t k = 0; k < count; ++k) {
                const float s = float(in[k]);
                left[k] += s * gl;
                right[k] += s * gr;
            }
        }
        v.position += count;
        return;
    }
    std::int64_t x = v.position;
    for (std::int32_t k = 0; k < n && (x >> 12) + 1 < frames; ++k, x += v.step) {
        const std::int16_t* in = data + (x >> 12);
        const float f = float(x & 4095) * (1.0F / 4096.0F);
        const float s = float(in[0]) + f * float(in[1] - in[0]);
        left[k] += s * gl;
        right[k] += s * gr;
    }
    v.position = x;
}

// Processor time of the floor over the measured chunks, after as many
// samples as the paths' warm-up renders.
double TimeFloor(Floor floor, const std::vector<std::int16_t>& samples)
{
    for (FloorVoice& v : floor.voices) {
        v.data = samples.data();
        v.frames = std::int64_t(samples.size());
    }
    std::vector<float> bus(std::size_t(QIVKSR_BLOCK_SAMPLES) * kFloorChannels);
    std::vector<float> device(std::size_t(QIVKSR_BLOCK_SAMPLES) * kFloorChannels);
    float* left = bus.data();
    float* right = bus.data() + QIVKSR_BLOCK_SAMPLES;
    auto chunk = [&](std::int32_t n) {
        std::fill(bus.begin(), bus.end(), 0.0F);
        for (FloorVoice& v : floor.voices)
            MixFloorVoice(v, left, right, n);
        float* out = device.data();
        for (std::int32_t k = 0; k < n; ++k)
            for (std::int32_t c = 0; c < floor.channels; ++c)
                *out++ = bus[std::size_t(c) * QIVKSR_BLOCK_SAMPLES + std::size_t(k)];
        // The device takes the frames: they must be written.
        asm volatile("" : : "r"(device.data()) : "memory");
    };
    for (std::int32_t warm = 0; warm < kRate;)
        for (std::size_t i = 0; i < floor.chunks.size() && warm < kRate; ++i) {
            chunk(floor.chunks[i]);
            warm += floor.chunks[i];
        }
    const std::clock_t begin = std::clock();
    for (std::int32_t n : floor.chunks)
        chunk(n);
    return double(std::clock() - begin) / CLOCKS_PER_SEC;
}

// The path's result with its floor beside it.
Result WithFloor(Result result, const Floor& floor, const std::vector<std::int16_t>& samples)
{
    const double audio = double(kMeasuredSteps) / kStepsPerSecond;
    result.floorRatio = TimeFloor(floor, samples) / audio;
    return result;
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

// The voice path; with `floorSamples`, its floor beside it.
Result Run(int voices, const std::vector<std::uint8_t>& wave, bool shaped,
           const std::vector<std::int16_t>* floorSamples = nullptr)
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
    ChunkLog chunks;
    qivKestoKsr_SetRackOutputHook(0, RecordChunk, &chunks);
    const double elapsed = TimeSteps(device, qivKesto_ExecuteServer, &chunks);
    const int playing = CountPoolVoices(IsPlaying);
    qivKestoKsr_SetRackOutputHook(0, nullptr, nullptr);
    const Floor floor = floorSamples != nullptr ? FloorOfPools(std::move(chunks.sizes)) : Floor{};

    qivKestoExVoicePool_Free(pool);
    qivKestoKsr_Finalize();
    qivKestoDeviceOutput_Finalize();
    qivKestoDeviceOutput_SetDevice(nullptr);
    qivKesto_Finalize();
    const Result result = Measured(elapsed, voices, playing);
    return floorSamples != nullptr ? WithFloor(result, floor, *floorSamples) : result;
}

// The whole cue path: every playback asks the cue engine for its
// waveform, which takes a sound voice and a pool voice, mixed on rack 0.
Result RunCues(int voices, std::vector<std::uint8_t> kcbBytes, const std::vector<std::int16_t>& floorSamples)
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
    ChunkLog chunks;
    qivKestoKsr_SetRackOutputHook(0, RecordChunk, &chunks);
    const double elapsed = TimeSteps(device, qivKestoEx_ExecuteMain, &chunks);
    const int playing = CountPoolVoices(IsPlaying);
    qivKestoKsr_SetRackOutputHook(0, nullptr, nullptr);
    const Floor floor = FloorOfPools(std::move(chunks.sizes));

    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    qivKestoExKcb_Release(kcb);
    qivKestoEx_FinalizeWASAPI();
    qivKestoDeviceOutput_SetDevice(nullptr);
    return WithFloor(Measured(elapsed, voices, playing), floor, floorSamples);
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
            for (const float value : {2.0F, 100.0F * float(b + 1), 1.0F, 1.41F})
                parameters.push_back(value);
            if (split)
                parameters.resize(parameters.size() + 16, 1.0F);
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

// What a size's fastest runs give: the path's ratio to its floor (0
// without one) and the voices one core plays along that path.
struct SizeFigures {
    int voices;
    double timesFloor;
    double voicesPerCore;
};

// The fastest and the median run per size, and the spread of the fastest
// cost per voice; with a floor, the fastest floor and the path's ratio to
// it.
template <std::size_t Count>
std::vector<SizeFigures> Report(const char* title, const std::array<int, Count>& sizes, int rounds,
                                const std::function<Result(int)>& run)
{
    std::array<std::vector<Result>, Count> runs;
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const std::size_t size = (k + std::size_t(round)) % sizes.size();
            runs[size].push_back(run(sizes[size]));
        }
    const bool floored = runs[0].front().floorRatio > 0.0;
    std::printf("%s\n%8s %12s %22s %10s", title, "voices", "render/audio", "us per voice-second", "median");
    if (floored)
        std::printf(" %12s %9s", "floor us", "x floor");
    std::printf(" %15s %10s\n", "voices per core", "playing");
    double lowest = 0.0;
    double highest = 0.0;
    std::vector<SizeFigures> figures;
    for (std::size_t size = 0; size < sizes.size(); ++size) {
        std::vector<Result>& r = runs[size];
        std::sort(r.begin(), r.end(), [](const Result& a, const Result& b) { return a.ratio < b.ratio; });
        const Result& fastest = r.front();
        const Result& median = r[r.size() / 2];
        SizeFigures f{sizes[size], 0.0, double(sizes[size]) / fastest.ratio};
        std::printf("%8d %12.3f %22.2f %10.2f", sizes[size], fastest.ratio, fastest.microsecondsPerVoiceSecond,
                    median.microsecondsPerVoiceSecond);
        if (floored) {
            double floor = r.front().floorRatio;
            for (const Result& each : r)
                floor = std::min(floor, each.floorRatio);
            f.timesFloor = fastest.ratio / floor;
            std::printf(" %12.2f %8.2fx", fastest.microsecondsPerVoiceSecond / f.timesFloor, f.timesFloor);
        }
        std::printf(" %15.0f %10d\n", f.voicesPerCore, fastest.playing);
        figures.push_back(f);
        lowest = size == 0 ? fastest.microsecondsPerVoiceSecond : std::min(lowest, fastest.microsecondsPerVoiceSecond);
        highest = std::max(highest, fastest.microsecondsPerVoiceSecond);
    }
    std::printf("cost per voice spread across sizes: %.1f %%\n\n", 100.0 * (highest - lowest) / lowest);
    return figures;
}

constexpr int kGoalVoices = 2000;
constexpr double kVoicePathGoal = 2.0;   // times its floor
constexpr double kCuePathGoal = 2.2;     // times its floor
constexpr double kVoicesPerCoreGoal = 20000.0;

// Prints the goals of the path at kGoalVoices (when that size ran); false
// when one is missed.
bool CheckGoals(const char* path, const std::vector<SizeFigures>& figures, double timesFloor, double voicesPerCore)
{
    const auto at = std::find_if(figures.begin(), figures.end(), [](const SizeFigures& f) { return f.voices == kGoalVoices; });
    if (at == figures.end())
        return true;
    bool met = at->timesFloor <= timesFloor;
    std::printf("%s at %d voices: %.2fx its floor (goal %.1fx or less) %s\n", path, kGoalVoices, at->timesFloor,
                timesFloor, met ? "met" : "MISSED");
    if (voicesPerCore > 0.0) {
        const bool enough = at->voicesPerCore >= voicesPerCore;
        std::printf("%s at %d voices: %.0f voices per core (goal %.0f or more) %s\n", path, kGoalVoices,
                    at->voicesPerCore, voicesPerCore, enough ? "met" : "MISSED");
        met = met && enough;
    }
    std::printf("\n");
    return met;
}

std::vector<std::int16_t> SineSamples(int seconds)
{
    std::vector<std::int16_t> samples(std::size_t(seconds) * kRate);
    for (std::size_t f = 0; f < samples.size(); ++f)
        samples[f] = std::int16_t(std::lround(8000.0 * std::sin(0.013 * double(f))));
    return samples;
}

} // namespace

// An optional argument gives the number of runs per size (5 by default); a
// second one, "voices", measures the voice paths alone (plain and with
// envelope and filter), "cue" the whole cue path alone, and a third one the
// number of voices or playbacks (one size, for profiling; the plain voice
// path alone); "mixer" measures the mixer case alone and "effects" the
// effect table alone. Exits with 2 when a goal is missed.
int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: render_bench [rounds] [voices|cue|mixer|effects] [size]\n");
        answer >= 0)
        return answer;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const std::string_view only = argc > 2 ? std::string_view(argv[2]) : std::string_view();
    const int oneSize = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
    qivKesto_SetUserMallocFunction([](void*, std::uint32_t size) { return std::malloc(size); }, nullptr);
    qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
    // What the library reports explains a case that cannot be started; a
    // notice that every start of the library repeats is told once.
    qivErr_SetCallback([](const char* message, std::int64_t, std::int64_t, const void*) {
        static std::set<std::string> told;
        if (told.insert(message).second)
            std::fprintf(stderr, "render_bench: %s\n", message);
    });
    const std::vector<std::int16_t> sine = SineSamples(8);
    const std::vector<std::uint8_t> wave = MakeWave(sine);
    if (wave.empty()) {
        std::fprintf(stderr, "render_bench: the test waveform could not be built\n");
        return 1;
    }
    bool met = true;
    if (only.empty() || only == "voices") {
        const auto runVoices = [&](int voices) { return Run(voices, wave, false, &sine); };
        const char* title = "voice path (WAVE voice pool players)";
        const std::vector<SizeFigures> figures = oneSize > 0
                                                     ? Report(title, std::array<int, 1>{oneSize}, rounds, runVoices)
                                                     : Report(title, kSizes, rounds, runVoices);
        met = CheckGoals("voice path", figures, kVoicePathGoal, kVoicesPerCoreGoal) && met;
        if (oneSize == 0)
            Report("voice path with an envelope and a low-pass on every voice", kSizes, rounds,
                   [&wave](int voices) { return Run(voices, wave, true); });
    }
    if (only.empty() || only == "cue") {
        // Eight seconds of mono PCM at the output rate: no resampling, and
        // every playback still plays when the measurement ends.
        const std::vector<std::vector<std::int16_t>> ramp = Ramp(1, 8 * kRate, 3);
        const std::vector<std::uint8_t> kcb = QivTest::PcmCueSheet(1, kRate, ramp);
        const char* cueTitle = "whole cue path (players, cue engine, sequencer, sound voices, pools)";
        const auto runCues = [&](int voices) { return RunCues(voices, kcb, ramp[0]); };
        const std::vector<SizeFigures> figures = oneSize > 0
                                                     ? Report(cueTitle, std::array<int, 1>{oneSize}, rounds, runCues)
                                                     : Report(cueTitle, kCueSizes, rounds, runCues);
        met = CheckGoals("cue path", figures, kCuePathGoal, 0.0) && met;
    }
    if (only.empty() || only == "mixer") {
        const std::string path = QIV_BENCH_FIXTURES "/kcf/SampleGameMixer.kcf";
        const std::vector<std::uint8_t> kcf = ReadFile(path);
        if (kcf.empty()) {
            std::fprintf(stderr, "render_bench: cannot read %s\n", path.c_str());
            return 1;
        }
        Report("mixer (the sample's DSP bus setting on rack 0: 8 buses with sends, reverb, peaking Biquad)",
               std::array<int, 1>{kGoalVoices}, rounds, [&](int voices) { return RunMixer(voices, wave, kcf); });
    }
    if (only.empty() || only == "effects")
        ReportEffects();
    return met ? 0 : 2;
}
