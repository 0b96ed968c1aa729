#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrRackVoice.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoResampler.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

struct TempFolder {
    TempFolder()
    {
        path = QivTest::OwnFolder(std::string("ksr-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

// Plays the channels through a voice on rack 0 and returns the device's
// interleaved frames after `steps` server steps.
std::vector<float> Play(const std::vector<std::vector<float>>& signal, std::int32_t sourceRate,
                        std::int32_t rackChannels, int steps, std::int64_t startAt = -1)
{
    KsrRenderHarness harness(rackChannels);
    FedVoice voice(std::int32_t(signal.size()), sourceRate);
    voice.Feed(signal, 0, std::int32_t(signal[0].size()));
    if (startAt >= 0)
        qivKsrRackVoice_SetStartTime(voice.Handle(), startAt);
    voice.Start();
    voice.EndOfData();
    for (int s = 0; s < steps; ++s) {
        harness.Step();
        voice.Execute();
    }
    return harness.Rendered();
}

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<char>& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

} // namespace

TEST(QivKsrPlayback, WavePlaysThroughRackZeroSampleForSample)
{
    TempFolder folder;
    for (std::int32_t channels : {1, 2}) {
        const std::string path = folder.File("in" + std::to_string(channels) + ".wav");
        const auto written = TestSignal(channels, 3000);
        std::vector<float> interleaved;
        for (std::int32_t f = 0; f < 3000; ++f)
            for (std::int32_t c = 0; c < channels; ++c)
                interleaved.push_back(written[std::size_t(c)][std::size_t(f)]);
        ASSERT_EQ(WriteWave(path, interleaved, channels, 48000), 3000);
        std::int32_t rate = 0;
        const auto signal = ReadWaveChannels(path, &rate);
        ASSERT_EQ(rate, 48000);

        const std::vector<float> out = Play(signal, 48000, channels, 6);
        ASSERT_EQ(out.size(), std::size_t(6 * 800 * channels));
        for (std::int32_t f = 0; f < 4800; ++f)
            for (std::int32_t c = 0; c < channels; ++c)
                ASSERT_EQ(out[std::size_t(f * channels + c)], f < 3000 ? signal[std::size_t(c)][std::size_t(f)] : 0.0F)
                    << channels << " channels, frame " << f << ", channel " << c;
    }
}

TEST(QivKsrPlayback, VoiceIsResampledIntoTheRackRate)
{
    const auto signal = TestSignal(1, 4000);
    const std::vector<float> out = Play(signal, 44100, 1, 5);

    std::vector<std::uint8_t> work(std::size_t(qivKestoResampler_CalculateWorkSize(1)));
    QivKestoResampler* r = qivKestoResampler_Initialize(1, work.data());
    qivKestoResampler_SetRatio(r, 44100, 48000);
    std::vector<float> expected(8000);
    const float* in[1] = {signal[0].data()};
    float* o[1] = {expected.data()};
    std::int32_t channels = 0, count = 8000;
    qivKestoResampler_Process(r, 1, 4000, in, &channels, &count, o);
    ASSERT_GT(count, 4000);
    for (std::int32_t i = 0; i < 4000; ++i)
        ASSERT_EQ(out[std::size_t(i)], expected[std::size_t(i)]) << "frame " << i;
}

TEST(QivKsrPlayback, ScheduledStartBeginsAtThatRackSample)
{
    const auto signal = TestSignal(1, 1000);
    const std::vector<float> out = Play(signal, 48000, 1, 4, 1234);
    for (std::size_t f = 0; f < 1234; ++f)
        ASSERT_EQ(out[f], 0.0F) << f;
    for (std::size_t f = 0; f < 1000; ++f)
        ASSERT_EQ(out[1234 + f], signal[0][f]) << f;
}

TEST(QivKsrPlayback, StarvedVoiceWarnsOnceWhenDataFlowsAgain)
{
    ErrorCapture errors;
    const auto signal = TestSignal(1, 6000);
    KsrRenderHarness harness(1);
    FedVoice voice(1, 48000);
    voice.Feed(signal, 0, 1000);
    voice.Start();
    harness.Step();
    harness.Step(); // runs dry after 1000 samples
    EXPECT_EQ(errors.Count("W2015080610"), 0);
    voice.Feed(signal, 1000, 5000);
    for (int s = 0; s < 5; ++s)
        harness.Step();
    EXPECT_EQ(errors.Count("W2015080610"), 1);
    // What was fed before the gap played unchanged.
    for (std::size_t f = 0; f < 1000; ++f)
        ASSERT_EQ(harness.Rendered()[f], signal[0][f]);
    EXPECT_TRUE(voice.IsPlaying());
}

// An owner that can write straight into the voice's buffers is asked only
// once the queued packets are read and only while no rate is converted;
// when it gives nothing the packet request follows.
TEST(QivKsrPlayback, OwnerWritesStraightIntoTheBuffersOnlyAfterThePacketsAtTheSourceRate)
{
    struct Owner {
        bool gives;
        int decodes = 0;
        int requests = 0;
    };
    struct Case {
        std::int32_t rate;
        bool gives;
    };
    for (const Case c : {Case{48000, true}, Case{48000, false}, Case{44100, true}}) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.gives ? " giving" : " not giving"));
        const auto signal = TestSignal(1, 300);
        KsrRenderHarness harness(1);
        FedVoice voice(1, c.rate);
        Owner owner{c.gives};
        const QivKestoVoiceRequestCallback record{
            0, &owner, [](void* data, QivKestoVoiceHn) { ++static_cast<Owner*>(data)->requests; },
            [](void* data, QivKestoVoiceHn, float* const* outputs, std::int32_t, std::int32_t frames) {
                auto* o = static_cast<Owner*>(data);
                ++o->decodes;
                if (!o->gives)
                    return 0;
                std::fill(outputs[0], outputs[0] + frames, 0.25F);
                return frames;
            },
            nullptr};
        voice.SetRequestCallback(&record);
        voice.Feed(signal, 0, 300);
        voice.Start();
        harness.Step();
        const std::vector<float> out = harness.Rendered();
        ASSERT_EQ(out.size(), 800u);
        if (c.rate == 48000) {
            for (std::size_t f = 0; f < 800; ++f)
                ASSERT_EQ(out[f], f < 300 ? signal[0][f] : c.gives ? 0.25F : 0.0F) << f;
            EXPECT_GT(owner.decodes, 0);
            EXPECT_EQ(owner.requests > 0, !c.gives);
        } else {
            EXPECT_EQ(owner.decodes, 0);
            EXPECT_GT(owner.requests, 0);
        }
    }
}

TEST(QivKsrPlayback, RepeatedRenderGivesIdenticalBytesAndAReadableWave)
{
    TempFolder folder;
    const auto signal = TestSignal(2, 5000);
    const std::vector<float> first = Play(signal, 44100, 2, 8);
    const std::vector<float> second = Play(signal, 44100, 2, 8);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);

    const std::string a = folder.File("a.wav"), b = folder.File("b.wav");
    ASSERT_EQ(WriteWave(a, first, 2, 48000), 6400);
    ASSERT_EQ(WriteWave(b, second, 2, 48000), 6400);
    const std::vector<char> bytes = ReadBytes(a);
    EXPECT_EQ(bytes, ReadBytes(b));
    ASSERT_GE(bytes.size(), 44U);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.size(), 44U + 6400U * 4U);

    if (std::system("command -v soxi >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soxi is not installed";
    const std::string command = "soxi -s '" + a + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::atoi(line), 6400);
}

TEST(QivKsrPlayback, NullDeviceAdvancesRackTimeOneStepPerStep)
{
    KsrRenderHarness harness(2, 48000, KsrRenderHarness::Output::Null);
    for (int step = 1; step <= 10; ++step) {
        harness.Step();
        std::int64_t samples = 0;
        std::int32_t rate = 0;
        qivKestoExKsrRack_GetSampleCount(0, &samples, &rate);
        ASSERT_EQ(samples, 800 * step);
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(qivKestoExKsrRack_GetTime(0), samples * 1000000 / 48000);
    }
    EXPECT_EQ(qivKestoExKsrRack_GetOutputSamplingRate(0), 48000);
    EXPECT_EQ(qivKestoExKsrRack_GetTime(5), 0);
}

TEST(QivKsrPlayback, DeviceChangeRecoversOnceAtTheNextStep)
{
    KsrRenderHarness harness(2);
    int calls[2] = {};
    qivKestoDeviceOutput_SetDeviceChangeCallback(0, [](void* d) { ++*static_cast<int*>(d); }, &calls[0]);
    qivKestoDeviceOutput_SetDeviceChangeCallback(1, [](void* d) { ++*static_cast<int*>(d); }, &calls[1]);
    harness.Step();
    const std::int32_t opened = harness.Device().GetOpenCount();
    // Once from the system's notification, once from the device itself.
    qivKestoDeviceOutput_NotifyDevicesChanged();
    harness.Device().NotifyDeviceChanged();
    EXPECT_EQ(harness.Device().GetOpenCount(), opened);
    harness.Step();
    EXPECT_EQ(harness.Device().GetOpenCount(), opened + 1);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    harness.Step();
    EXPECT_EQ(calls[0], 1);
    // Rendering went on through the recovery, and rack time with it.
    EXPECT_EQ(harness.Rendered().size(), std::size_t(3 * 800 * 2));
    std::int64_t samples = 0;
    qivKestoExKsrRack_GetSampleCount(0, &samples, nullptr);
    EXPECT_EQ(samples, 3 * 800);
    qivKestoDeviceOutput_SetDeviceChangeCallback(0, nullptr, nullptr);
    qivKestoDeviceOutput_SetDeviceChangeCallback(1, nullptr, nullptr);
}

TEST(QivKsrPlayback, SilentOutputKeepsRackTimeRunning)
{
    KsrRenderHarness harness(2, 48000, KsrRenderHarness::Output::Silent);
    for (int s = 0; s < 30; ++s)
        harness.Step();
    std::int64_t before = 0, after = 0;
    qivKestoExKsrRack_GetSampleCount(0, &before, nullptr);
    for (int s = 0; s < 60; ++s)
        harness.Step();
    qivKestoExKsrRack_GetSampleCount(0, &after, nullptr);
    // One second of server steps is one second of samples, give or take the
    // blocks the output holds.
    EXPECT_NEAR(double(after - before), 48000.0, 6.0 * 256.0);
}
