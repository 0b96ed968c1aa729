#include "runtime/output/QivLorvWasapiOutput.h"

#include "platform/audio/AudioOutput.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoStreamBuffer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/output/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using QivTest::Eventually;
namespace fs = std::filesystem;
using Qivx::Platform::AudioEndpointFormat;

// An endpoint that plays by itself (or not), can be missing, and records
// how the output set it up and what it wrote.
class FakeEndpoint : public Qivx::Platform::AudioOutputDevice {
public:
    explicit FakeEndpoint(bool playsBySelf = true) : playsBySelf_(playsBySelf) {}
    std::atomic<bool> present{true};
    std::atomic<std::int64_t> bufferDuration{-1};
    std::atomic<bool> eventDriven{false};
    std::atomic<std::int64_t> written{0};
    std::atomic<int> initializations{0};

    bool GetMixFormat(std::int32_t preferredRate, AudioEndpointFormat* format) override
    {
        return present && AudioOutputDevice::GetMixFormat(preferredRate, format);
    }
    bool InitializeStream(const AudioEndpointFormat& format, bool event, std::int64_t duration) override
    {
        bufferDuration = duration;
        eventDriven = event;
        ++initializations;
        return AudioOutputDevice::InitializeStream(format, event, duration);
    }
    bool Open(std::int32_t, std::int32_t) override { return present; }
    void Close() override {}
    bool Start() override { return true; }
    void Stop() override {}
    bool PlaysBySelf() const override { return playsBySelf_; }
    std::int32_t Write(const float*, std::int32_t frames) override
    {
        written += frames;
        return frames;
    }
    std::int32_t GetChannels() const override { return 2; }
    std::int32_t GetSamplingRate() const override { return 48000; }
    // What was written stays queued unless the test lets it play.
    std::int32_t GetPadding() override { return holdsWritten ? std::int32_t(written.load()) : 0; }
    std::atomic<bool> holdsWritten{false};

private:
    bool playsBySelf_;
};

// The renderer side: every request is answered with one packet of the
// frames asked for, each channel holding its own constant.
class Feeder {
public:
    explicit Feeder(std::vector<float> values) : values_(std::move(values))
    {
        for (std::size_t c = 0; c < values_.size(); ++c)
            data_.emplace_back(4096, values_[c]);
        qivKestoStreamBuffer_Initialize(packet_.get(), std::int32_t(values_.size()));
    }
    QivLorvWasapiRenderCallback Callback() { return {0, this, &Feeder::Render}; }
    QivLorvWasapiOutput* output = nullptr;
    std::atomic<std::int64_t> asked{0};
    std::atomic<int> requests{0};

private:
    static std::int32_t Render(void* data, std::int32_t frames)
    {
        auto* f = static_cast<Feeder*>(data);
        ++f->requests;
        f->asked += frames;
        frames = std::min(frames, 4096);
        QivKestoBufferRecord* p = f->packet_.get();
        for (std::size_t c = 0; c < f->data_.size(); ++c)
            qivKestoStreamBuffer_SetChannel(p, std::int32_t(c), f->data_[c].data());
        qivKestoStreamBuffer_SetSize(p, frames * 4);
        qivLorvWasapi_AddPacket(f->output, p);
        return frames;
    }
    std::vector<float> values_;
    std::vector<std::vector<float>> data_;
    QivKestoStreamBufferN<16> packet_;
};

class WasapiOutput : public ::testing::Test {
protected:
    void StartCore(std::int32_t threadModel)
    {
        Qivx::Platform::SetOutputWarmUpEnabled(false);
        QivKestoCoreConfig core;
        core.threadModel = threadModel;
        ASSERT_TRUE(qivKesto_Initialize(&core));
        qivKestoOutput_ResetForTest();
        ASSERT_EQ(qivLorvWasapi_Initialize(), 1);
    }
    void TearDown() override
    {
        for (QivLorvWasapiOutput* out : outputs_)
            qivLorvWasapi_DestroyOutput(out);
        qivLorvWasapi_Finalize();
        qivLorvWasapi_SetDevice(nullptr);
        qivKestoOutput_ResetForTest();
        qivKesto_Finalize();
    }
    QivLorvWasapiOutput* Create(std::int32_t channels)
    {
        QivKestoVoiceConfig config{};
        config.serverFrequency = 60.0F;
        config.channels = channels;
        config.samplingRate = 48000;
        works_.emplace_back(std::size_t(qivLorvWasapi_CalculateOutputWorkSize(&config)));
        QivLorvWasapiOutput* out =
            qivLorvWasapi_CreateOutput(&config, works_.back().data(), std::int32_t(works_.back().size()));
        if (out != nullptr)
            outputs_.push_back(out);
        return out;
    }
    void Destroy(QivLorvWasapiOutput* out)
    {
        qivLorvWasapi_DestroyOutput(out);
        outputs_.erase(std::find(outputs_.begin(), outputs_.end(), out));
    }
    static void Cycle()
    {
        qivLorvWasapi_BeginServerCycle();
        qivLorvWasapi_EndServerCycle();
    }

    // Outlives the outputs, which the tear-down destroys.
    FakeEndpoint endpoint;
    std::vector<std::vector<std::uint8_t>> works_;
    std::vector<QivLorvWasapiOutput*> outputs_;
};

TEST_F(WasapiOutput, PlacesTheStreamsChannelsOnTheEndpointAndConvertsToItsSampleType)
{
    StartCore(2);
    struct Case {
        const char* what;
        std::int32_t endpointChannels;
        std::int32_t sampleType;
        std::vector<float> stream;
        std::vector<float> endpoint;
    };
    const float f16 = 1.0F / 32768.0F;
    const Case cases[] = {
        {"5.1 on 8 channels: surround pair on 6-7, 4-5 silent", 8, Qivx::Platform::kAudioSampleFloat32,
         {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F}, {0.1F, 0.2F, 0.3F, 0.4F, 0.0F, 0.0F, 0.5F, 0.6F}},
        {"7.1 on 8 channels: pairs 4-5 and 6-7 swapped", 8, Qivx::Platform::kAudioSampleFloat32,
         {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F}, {0.1F, 0.2F, 0.3F, 0.4F, 0.7F, 0.8F, 0.5F, 0.6F}},
        {"mono on both front channels", 2, Qivx::Platform::kAudioSampleFloat32, {0.5F}, {0.5F, 0.5F}},
        {"16-bit clipping", 2, Qivx::Platform::kAudioSampleInt16, {1.5F, -1.5F}, {32767 * f16, -32768 * f16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = fs::temp_directory_path() / ("qiv-endpoint-" + std::to_string(::getpid()) + ".wav");
        std::int64_t frames = 0;
        {
            Qivx::Platform::WavFileAudioOutput wav(path.string(), c.endpointChannels, c.sampleType);
            qivLorvWasapi_SetDevice(&wav);
            QivLorvWasapiOutput* out = Create(std::int32_t(c.stream.size()));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(qivLorvWasapi_GetDeviceChannels(out), c.endpointChannels);
            Feeder feeder(c.stream);
            feeder.output = out;
            const QivLorvWasapiRenderCallback callback = feeder.Callback();
            ASSERT_EQ(qivLorvWasapi_SetRenderCallback(out, &callback), 1);
            qivLorvWasapi_SetupOutput(out, std::int32_t(c.stream.size()));
            ASSERT_EQ(qivLorvWasapi_SetFrequency(out, 48000), 1);
            qivLorvWasapi_StartOutput(out);
            Cycle();
            Cycle();
            Destroy(out);
            qivLorvWasapi_SetDevice(nullptr);
            frames = wav.GetFramesWritten();
        }
        EXPECT_EQ(frames, 1600) << "one server period per cycle";
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t sampleBytes = c.sampleType == Qivx::Platform::kAudioSampleInt16 ? 2 : 4;
        ASSERT_EQ(bytes.size(), 44 + std::size_t(frames) * std::size_t(c.endpointChannels) * sampleBytes);
        for (std::size_t ch = 0; ch < c.endpoint.size(); ++ch) {
            const std::size_t at = 44 + (std::size_t(frames - 1) * std::size_t(c.endpointChannels) + ch) * sampleBytes;
            float value = 0.0F;
            if (sampleBytes == 2) {
                std::int16_t s = 0;
                std::memcpy(&s, bytes.data() + at, 2);
                value = float(s) * f16;
            } else {
                std::memcpy(&value, bytes.data() + at, 4);
            }
            EXPECT_FLOAT_EQ(value, c.endpoint[ch]) << "endpoint channel " << ch;
        }
        fs::remove(path);
    }
}

TEST_F(WasapiOutput, ConvertsToEveryEndpointSampleTypeWithClipping)
{
    StartCore(2);
    const float samples[] = {1.5F, -1.5F, 0.5F};
    const float* channels[] = {samples};
    std::int16_t s16[3] = {};
    ASSERT_EQ(qivLorvWasapi_ConvertToDeviceFormat(1, channels, 1, 3, 1, s16), 3);
    EXPECT_EQ(s16[0], 32767);
    EXPECT_EQ(s16[1], -32768);
    EXPECT_EQ(s16[2], 16384);
    std::int32_t s24[3] = {};
    ASSERT_EQ(qivLorvWasapi_ConvertToDeviceFormat(2, channels, 1, 3, 1, s24), 3);
    EXPECT_EQ(s24[0], 8388607 * 256);
    EXPECT_EQ(s24[1], -8388608 * 256);
    float f32[6] = {};
    ASSERT_EQ(qivLorvWasapi_ConvertToDeviceFormat(3, channels, 1, 3, 2, f32), 3);
    EXPECT_EQ(f32[0], 1.5F);
    EXPECT_EQ(f32[1], 0.0F) << "endpoint channels beyond the stream are silent";
    ErrorCapture errors;
    EXPECT_EQ(qivLorvWasapi_ConvertToDeviceFormat(4, channels, 1, 3, 1, f32), 0);
    EXPECT_EQ(errors.Count("E2017060618"), 1);
}

TEST_F(WasapiOutput, PushedModeAsksForFourServerPeriodsOfBuffer)
{
    StartCore(2);
    qivLorvWasapi_SetDevice(&endpoint);
    QivLorvWasapiOutput* out = Create(2);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(endpoint.eventDriven);
    EXPECT_EQ(endpoint.bufferDuration, 666664);
    EXPECT_EQ(qivLorvWasapi_IsEventMode(out), 0);
    EXPECT_EQ(qivLorvWasapi_IsPulled(out), 0) << "a pushed output on an endpoint that plays by itself is fed";
}

TEST_F(WasapiOutput, APushedPacketIsWrittenAsFarAsTheBufferTakesAndTheRestComesBack)
{
    StartCore(2);
    endpoint.holdsWritten = true;
    qivLorvWasapi_SetDevice(&endpoint);
    QivLorvWasapiOutput* out = Create(2);
    ASSERT_NE(out, nullptr);
    qivLorvWasapi_SetupOutput(out, 2);
    qivLorvWasapi_SetFrequency(out, 48000);
    qivLorvWasapi_StartOutput(out);
    std::vector<float> left(4000, 0.5F), right(4000, -0.5F);
    QivKestoStreamBufferN<2> packet;
    qivKestoStreamBuffer_Initialize(packet.get(), 2);
    qivKestoStreamBuffer_SetChannel(packet.get(), 0, left.data());
    qivKestoStreamBuffer_SetChannel(packet.get(), 1, right.data());
    qivKestoStreamBuffer_SetSize(packet.get(), 4000 * 4);
    QivKestoBufferRecord* back = qivLorvWasapi_AddPacket(out, packet.get());
    EXPECT_EQ(back, packet.get());
    EXPECT_EQ(endpoint.written, 3199) << "four server periods of buffer, nothing played yet";
    EXPECT_EQ(back->remaining, (4000 - 3199) * 4);
    EXPECT_EQ(qivLorvWasapi_GetQueuedSamples(out), 3199) << "the endpoint's padding";
}

TEST_F(WasapiOutput, AMissingEndpointConsumesOnePeriodPerCycleAndIsRebuiltAtTheNextCycleAfterAChange)
{
    StartCore(4);
    endpoint.present = false;
    qivLorvWasapi_SetDevice(&endpoint);
    ErrorCapture errors;
    QivLorvWasapiOutput* out = Create(2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qivLorvWasapi_IsEventMode(out), 1);
    EXPECT_EQ(qivLorvWasapi_IsReady(out), 0);
    Feeder feeder({0.25F, 0.25F});
    feeder.output = out;
    const QivLorvWasapiRenderCallback callback = feeder.Callback();
    ASSERT_EQ(qivLorvWasapi_SetRenderCallback(out, &callback), 1);
    qivLorvWasapi_SetupOutput(out, 2);
    qivLorvWasapi_SetFrequency(out, 48000);
    qivLorvWasapi_StartOutput(out);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        Cycle();
        EXPECT_EQ(feeder.asked, 800 * cycle);
    }
    EXPECT_EQ(errors.Count("W2017060605"), 1) << "reported once for the failure, not per cycle";
    EXPECT_EQ(qivLorvWasapi_GetQueuedSamples(out), 0) << "every packet was consumed";

    // The endpoint comes back and says so; the next cycle rebuilds the
    // stream and the output thread runs it.
    endpoint.present = true;
    endpoint.NotifyDeviceChanged();
    EXPECT_EQ(qivLorvWasapi_IsReady(out), 0) << "nothing changes between two cycles";
    Cycle();
    EXPECT_EQ(qivLorvWasapi_IsReady(out), 1);
    EXPECT_TRUE(endpoint.eventDriven);
    EXPECT_EQ(endpoint.bufferDuration, 0);
    EXPECT_TRUE(Eventually([&] { return endpoint.written > 0; })) << "the thread fills the endpoint";
    EXPECT_EQ(qivLorvWasapi_IsPulled(out), 1);
}

TEST_F(WasapiOutput, TheThreadCommandsRunFromStartToExitWithoutDeadlock)
{
    StartCore(4);
    qivLorvWasapi_SetDevice(&endpoint);
    QivLorvWasapiOutput* out = Create(2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qivLorvWasapi_GetThreadCommand(out), QIVLORV_WASAPI_COMMAND_IDLE);
    ErrorCapture errors;
    qivLorvWasapi_StartOutput(out);
    EXPECT_EQ(errors.Count("E2021042803"), 1) << "an event-mode output needs the renderer's callback";
    EXPECT_EQ(qivLorvWasapi_IsPlaying(out), 0);

    Feeder feeder({0.1F, 0.2F});
    feeder.output = out;
    const QivLorvWasapiRenderCallback callback = feeder.Callback();
    ASSERT_EQ(qivLorvWasapi_SetRenderCallback(out, &callback), 1);
    qivLorvWasapi_SetupOutput(out, 2);
    qivLorvWasapi_SetFrequency(out, 48000);
    for (int round = 0; round < 2; ++round) {
        qivLorvWasapi_StartOutput(out);
        const std::int32_t command = qivLorvWasapi_GetThreadCommand(out);
        EXPECT_TRUE(command == QIVLORV_WASAPI_COMMAND_START || command == QIVLORV_WASAPI_COMMAND_RUNNING);
        EXPECT_TRUE(Eventually([&] { return qivLorvWasapi_GetThreadCommand(out) == QIVLORV_WASAPI_COMMAND_RUNNING; }));
        const int before = feeder.requests;
        EXPECT_TRUE(Eventually([&] { return feeder.requests > before; })) << "asked for samples while running";
        EXPECT_EQ(qivLorvWasapi_IsPlaying(out), 1);
        qivLorvWasapi_StopOutput(out);
        EXPECT_TRUE(Eventually([&] { return qivLorvWasapi_GetThreadCommand(out) == QIVLORV_WASAPI_COMMAND_IDLE; }));
        EXPECT_EQ(qivLorvWasapi_IsPlaying(out), 0);
    }
    qivLorvWasapi_StartOutput(out);
    Destroy(out); // command 4 while running: the thread ends and is joined
    EXPECT_EQ(errors.Count("E2022102845"), 0);
}

TEST_F(WasapiOutput, OneOutputStreamsToADeviceAndAnotherCanBeGivenItsOwn)
{
    StartCore(2);
    qivLorvWasapi_SetDevice(&endpoint);
    ErrorCapture errors;
    QivLorvWasapiOutput* first = Create(2);
    QivLorvWasapiOutput* second = Create(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qivLorvWasapi_IsReady(first), 1);
    EXPECT_EQ(qivLorvWasapi_IsReady(second), 0) << "the device already streams the first";
    EXPECT_EQ(errors.Count("W2017060605"), 1);
    FakeEndpoint own;
    qivLorvWasapi_SetOutputDevice(second, &own);
    EXPECT_EQ(qivLorvWasapi_IsReady(second), 1);
    EXPECT_EQ(own.initializations, 1);
    Destroy(second);
    Destroy(first);
    // Freed by its first output, the device takes the next one.
    QivLorvWasapiOutput* third = Create(2);
    EXPECT_EQ(qivLorvWasapi_IsReady(third), 1);
}

TEST_F(WasapiOutput, RefusesBadArguments)
{
    StartCore(2);
    QivLorvWasapiOutput* out = Create(2);
    ASSERT_NE(out, nullptr);
    ErrorCapture errors;
    const QivLorvWasapiRenderCallback noFunction{0, this, nullptr};
    EXPECT_EQ(qivLorvWasapi_SetRenderCallback(out, &noFunction), 0);
    EXPECT_EQ(qivLorvWasapi_SetRenderCallback(out, nullptr), 0);
    EXPECT_EQ(qivLorvWasapi_SetRenderCallback(nullptr, &noFunction), 0);
    EXPECT_EQ(errors.Count("E2023032700"), 2);
    EXPECT_EQ(errors.Count("E2021042801"), 1);
    EXPECT_EQ(qivLorvWasapi_SetFrequency(out, 0), 0);
    EXPECT_EQ(qivLorvWasapi_SetFrequency(out, 384001), 0);
    EXPECT_EQ(errors.Count("E2017060632"), 2);
    EXPECT_EQ(qivLorvWasapi_GetQueuedSamples(nullptr), 0);
    EXPECT_EQ(errors.Count("E2015091822"), 1);
    // Spatial sound switches exist for renderer type 1 on devices 0 to 3.
    EXPECT_EQ(qivLorvWasapi_IsSpatialAudioEnabled(3 * 65536 + 1), 1);
    qivLorvWasapi_SetSpatialAudioEnabled(3 * 65536 + 1, 0);
    EXPECT_EQ(qivLorvWasapi_IsSpatialAudioEnabled(3 * 65536 + 1), 0);
    qivLorvWasapi_SetSpatialAudioEnabled(3 * 65536 + 1, 1);
    EXPECT_EQ(qivLorvWasapi_IsSpatialAudioEnabled(4 * 65536 + 1), 0);
    EXPECT_EQ(qivLorvWasapi_IsSpatialAudioEnabled(14), 0);
    EXPECT_EQ(errors.Count("E2023060601"), 2);
    std::int64_t samples = 5;
    std::int32_t rate = 0;
    qivLorvWasapi_GetTime(out, &samples, &rate);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(rate, -1);
}

TEST_F(WasapiOutput, TheTableServesTheSpatialTypesOnlyWithoutSpatialSound)
{
    StartCore(2);
    qivLorvWasapi_RegisterInterfaces(true);
    EXPECT_EQ(qivKestoOutput_GetInterface(14), qivLorvWasapi_GetInterface());
    EXPECT_EQ(qivKestoOutput_GetInterface(17), qivLorvWasapi_GetInterface());
    EXPECT_NE(qivKestoOutput_GetInterface(13), qivLorvWasapi_GetInterface());
    qivLorvWasapi_RegisterInterfaces(false);
    EXPECT_EQ(qivKestoOutput_GetInterface(1), qivLorvWasapi_GetInterface());
    EXPECT_EQ(qivKestoOutput_GetInterface(13), qivLorvWasapi_GetInterface());
    EXPECT_EQ(qivKestoOutputVoice_GetDefaultOutput(), qivLorvWasapi_GetInterface());
}

}  // namespace
