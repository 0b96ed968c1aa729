#include "tests/runtime/voice/VoiceTestSupport.h"

#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoKwbRelease.h"

#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/CountingAllocator.h"
#include "zel/ZelEncoderCore.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

namespace {

CapturedVoice* Cap(QivKestoVoiceHn voice) { return static_cast<CapturedVoice*>(voice); }

std::int32_t WorkSize(const QivKestoVoiceConfig*) { return static_cast<std::int32_t>(sizeof(void*)); }

// The record lives on the heap so it can hold vectors; the work area only
// keeps the pointer (freed by destroy).
QivKestoVoiceHn Create(const QivKestoVoiceConfig* config, void*, std::int32_t)
{
    auto* voice = new CapturedVoice;
    voice->channels = config->channels;
    voice->samplingRate = config->samplingRate;
    return voice;
}

void Destroy(QivKestoVoiceHn voice) { delete Cap(voice); }

std::int32_t SetUp(QivKestoVoiceHn voice, std::int32_t channels, std::int32_t rate, std::int32_t*)
{
    CapturedVoice* v = Cap(voice);
    v->channels = channels;
    v->samplingRate = rate;
    v->started = v->endOfData = v->finished = false;
    v->samples.assign(std::size_t(channels), {});
    ++v->setUps;
    return 1;
}

void Start(QivKestoVoiceHn voice) { Cap(voice)->started = true; }
void Stop(QivKestoVoiceHn voice) { Cap(voice)->finished = true; }
void EndOfData(QivKestoVoiceHn voice) { Cap(voice)->endOfData = true; }

std::int32_t Execute(QivKestoVoiceHn voice)
{
    CapturedVoice* v = Cap(voice);
    if (v->endOfData)
        v->finished = true;
    return 1;
}

QivKestoBufferRecord* Add(QivKestoVoiceHn voice, QivKestoBufferRecord* packet)
{
    CapturedVoice* v = Cap(voice);
    if (v->refuse)
        return packet;
    const std::int32_t frames = packet->remaining / 4;
    for (std::int32_t c = 0; c < v->channels; ++c) {
        const auto* samples = reinterpret_cast<const float*>(packet->channels[c]);
        v->samples[std::size_t(c)].insert(v->samples[std::size_t(c)].end(), samples, samples + frames);
    }
    qivKestoStreamBuffer_Advance(packet, packet->remaining);
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

std::int32_t IsPlaying(QivKestoVoiceHn voice) { return Cap(voice)->started && !Cap(voice)->finished ? 1 : 0; }

void GetTime(QivKestoVoiceHn voice, std::int64_t* samples, std::int32_t* rate)
{
    CapturedVoice* v = Cap(voice);
    *samples = v->samples.empty() ? 0 : std::int64_t(v->samples[0].size());
    *rate = v->samplingRate;
}

void SetParameter(QivKestoVoiceHn voice, std::int32_t group, std::int32_t, float value)
{
    Cap(voice)->parameters.emplace_back(group, value);
}

std::int32_t IsFinished(QivKestoVoiceHn voice) { return Cap(voice)->finished ? 1 : 0; }

const QivKestoVoiceInterface kCapture = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateWorkSize = WorkSize;
    ops.create = Create;
    ops.destroy = Destroy;
    ops.setUp = SetUp;
    ops.start = Start;
    ops.stop = Stop;
    ops.endOfData = EndOfData;
    ops.execute = Execute;
    ops.addFirstPacket = Add;
    ops.addPacket = Add;
    ops.isPlaying = IsPlaying;
    ops.getTime = GetTime;
    ops.setParameter = SetParameter;
    ops.isFinished = IsFinished;
    return ops;
}();


} // namespace

void PutLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes[at + std::size_t(i)] = std::uint8_t(value);
}

CaptureOutput::CaptureOutput(std::int32_t type) : type_(type) { qivKestoOutput_SetInterface(type, &kCapture); }
CaptureOutput::~CaptureOutput() { qivKestoOutput_SetInterface(type_, nullptr); }
CapturedVoice* CaptureOutput::Of(QivKestoVoice* voice) { return voice != nullptr ? Cap(voice->handle) : nullptr; }

CoreSession::CoreSession(std::int32_t threadModel)
{
    qivKesto_SetUserMallocFunction(QivTest::CountingAllocate, nullptr);
    qivKesto_SetUserFreeFunction(QivTest::CountingFree, nullptr);
    QivKestoCoreConfig config;
    config.threadModel = threadModel;
    config.serverFrequency = 60.0f;
    qivKesto_Initialize(&config);
}

CoreSession::~CoreSession()
{
    qivKesto_Finalize();
    if (QivTest::CountingBlocksHeld() == 0) {
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
    }
}

std::int64_t CoreSession::LiveBlocks() { return QivTest::CountingBlocksHeld(); }
void CoreSession::Step() { qivKesto_ExecuteServer(); }

namespace {

// A canonical 44-byte WAV header and room for the samples.
std::vector<std::uint8_t> WavWithHeader(int channels, int rate, std::size_t frames, int format, int bits)
{
    const std::size_t frameBytes = std::size_t(channels) * std::size_t(bits / 8);
    const std::size_t dataBytes = frames * frameBytes;
    std::vector<std::uint8_t> bytes(44 + dataBytes);
    std::memcpy(bytes.data(), "RIFF", 4);
    PutLittle(bytes, 4, 36 + dataBytes, 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    PutLittle(bytes, 16, 16, 4);
    PutLittle(bytes, 20, std::uint64_t(format), 2);
    PutLittle(bytes, 22, std::uint64_t(channels), 2);
    PutLittle(bytes, 24, std::uint64_t(rate), 4);
    PutLittle(bytes, 28, std::uint64_t(rate) * frameBytes, 4);
    PutLittle(bytes, 32, frameBytes, 2);
    PutLittle(bytes, 34, std::uint64_t(bits), 2);
    std::memcpy(bytes.data() + 36, "data", 4);
    PutLittle(bytes, 40, dataBytes, 4);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> MakeWav16(int channels, int rate, const std::vector<std::vector<std::int16_t>>& samples)
{
    const std::size_t frames = samples.empty() ? 0 : samples[0].size();
    std::vector<std::uint8_t> bytes = WavWithHeader(channels, rate, frames, 1, 16);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            PutLittle(bytes, 44 + (f * std::size_t(channels) + std::size_t(c)) * 2,
                      std::uint16_t(samples[std::size_t(c)][f]), 2);
    return bytes;
}

std::vector<std::uint8_t> MakeWavFloat(int channels, int rate, const std::vector<std::vector<float>>& samples)
{
    const std::size_t frames = samples.empty() ? 0 : samples[0].size();
    std::vector<std::uint8_t> bytes = WavWithHeader(channels, rate, frames, 3, 32);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            std::uint32_t raw = 0;
            std::memcpy(&raw, &samples[std::size_t(c)][f], 4);
            PutLittle(bytes, 44 + (f * std::size_t(channels) + std::size_t(c)) * 4, raw, 4);
        }
    return bytes;
}

std::int32_t CountPoolVoices(bool (*matches)(std::int32_t status))
{
    std::int32_t count = 0;
    qivKesto_EnterServerLock();
    for (QivKestoVoicePoolHn pool = qivKestoVoicePool_First(); pool != nullptr; pool = qivKestoVoicePool_Next(pool))
        for (std::int32_t i = 0; i < qivKestoVoicePool_GetNumVoices(pool); ++i)
            count += matches(qivKestoPlayer_GetStatus(qivKestoVoicePool_GetVoice(pool, i)->player)) ? 1 : 0;
    qivKesto_LeaveServerLock();
    return count;
}

std::vector<std::vector<std::int16_t>> Ramp(int channels, int frames, int seed)
{
    std::vector<std::vector<std::int16_t>> out(std::size_t(channels), std::vector<std::int16_t>(std::size_t(frames), 0));
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            out[std::size_t(c)][std::size_t(f)] = std::int16_t((f * 37 + c * 1000 + seed * 7919) % 65536 - 32768);
    return out;
}

std::vector<std::uint8_t> MakeZel(int channels, int frames)
{
    QivEncoders::Zel::ZelInput input;
    input.SamplingRate = 44100;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> channel(std::size_t(frames), 0.0f);
        for (int i = 0; i < frames; ++i)
            channel[std::size_t(i)] = float(0.4 * std::sin(0.031 * i * (c + 1)) + 0.05 * std::sin(1.7 * i));
        input.Channels.push_back(channel);
    }
    return QivEncoders::Zel::EncodeZel(input, QivEncoders::Zel::KeyFromU64(0)).Bytes;
}

std::vector<std::uint8_t> MakeKwb(const std::vector<std::uint32_t>& ids,
                                  const std::vector<std::vector<std::uint8_t>>& contents)
{
    const std::size_t header = 16 + ids.size() * 2 + (ids.size() + 1) * 4;
    std::vector<std::uint8_t> bytes(header, 0);
    std::memcpy(bytes.data(), "AFS2", 4);
    bytes[4] = 2;
    bytes[5] = 4;
    bytes[6] = 2;
    PutLittle(bytes, 8, ids.size(), 4);
    PutLittle(bytes, 12, 32, 2);
    std::vector<std::uint64_t> offsets;
    for (const auto& content : contents) {
        offsets.push_back(bytes.size());
        bytes.resize((bytes.size() + 31) / 32 * 32);
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    offsets.push_back(bytes.size());
    std::size_t at = 16;
    for (std::uint32_t id : ids) {
        PutLittle(bytes, at, id, 2);
        at += 2;
    }
    for (std::uint64_t offset : offsets) {
        PutLittle(bytes, at, offset, 4);
        at += 4;
    }
    return bytes;
}

std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // One folder per run, removed when the test program ends.
    struct Folder {
        Folder()
            : path(std::filesystem::temp_directory_path() / ("qiv_voice_tests_" + std::to_string(std::random_device{}())))
        {
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Folder folder;
    const auto path = folder.path / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

std::int32_t AwaitBank(QivKestoKwbHn bank)
{
    std::int32_t status = qivKestoKwb_GetStatus(bank);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (status == 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        status = qivKestoKwb_GetStatus(bank);
    }
    return status;
}

QivKestoKwbHn OpenStreamedBank(const std::string& path)
{
    QivKestoKwbHn bank = qivKestoKwb_CreateOnFile(nullptr, path.c_str());
    if (bank != nullptr && AwaitBank(bank) != 2) {
        qivKestoKwb_Destroy(bank);
        return nullptr;
    }
    return bank;
}
