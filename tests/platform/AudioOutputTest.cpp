#include <gtest/gtest.h>

#include "platform/audio/AlsaChannelOrder.h"
#include "platform/audio/AudioOutput.h"
#include "tests/support/OwnHome.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Qivx::Platform::CreateAudioOutput;
using Qivx::Platform::WavFileAudioOutput;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(AudioOutputTest, TheWavDeviceWritesEveryFrameItIsGivenAsFloats)
{
    const fs::path path = fs::path(QivTest::OwnFolder("audio-output")) / "wav.wav";
    {
        WavFileAudioOutput device(path.string());
        ASSERT_TRUE(device.IsHealthy()) << device.GetFailure();
        EXPECT_FALSE(device.PlaysBySelf()) << "the runtime consumes it at the pace of its steps";
        ASSERT_TRUE(device.Open(48000, 2));
        const float frames[] = {0.5F, -0.5F, 0.25F, 1.0F, 0.0F, -1.0F};
        EXPECT_EQ(device.Write(frames, 3), 3);
        // A reader of the growing file sees the frames the device has taken.
        EXPECT_EQ(fs::file_size(path), 44u + 3 * 2 * 4);
        EXPECT_TRUE(device.Open(48000, 2)) << "opening again goes on in the same file";
        EXPECT_FALSE(device.Open(44100, 2)) << "but not with another format";
        EXPECT_EQ(device.Write(frames, 1), 1);
        device.Close();
        EXPECT_TRUE(device.IsHealthy()) << device.GetFailure();
        EXPECT_EQ(device.GetFramesWritten(), 4);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 4 * 2 * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes[20], 3) << "IEEE float";
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(Le32(bytes, 24), 48000u);
    EXPECT_EQ(Le32(bytes, 40), 4u * 2 * 4);
    float last[2];
    std::memcpy(last, bytes.data() + 44 + 3 * 8, sizeof last);
    EXPECT_EQ(last[0], 0.5F);
    EXPECT_EQ(last[1], -0.5F);
    fs::remove(path);
}

TEST(AudioOutputTest, TheOutputIsChosenByItsVariableAndAnUnusableValueIsNamed)
{
    std::string error;
    EXPECT_NE(CreateAudioOutput(nullptr, &error), nullptr) << "unset: the sound is discarded";
    EXPECT_NE(CreateAudioOutput("null", &error), nullptr);
    EXPECT_EQ(CreateAudioOutput("speakers", &error), nullptr);
    EXPECT_EQ(error, "QIV_AUDIO_OUT=\"speakers\" names no audio output (use \"null\", \"wav:<path>\" or \"alsa[:<pcm name>]\")");
    EXPECT_EQ(CreateAudioOutput("wav:", &error), nullptr);
    EXPECT_EQ(CreateAudioOutput("wav:/nonexistent-folder-qiv/out.wav", &error), nullptr);
    EXPECT_NE(error.find("QIV_AUDIO_OUT=\"wav:/nonexistent-folder-qiv/out.wav\": cannot create"), std::string::npos)
        << error;
}

namespace {

// Records what reaches the PCM, taking at most `room` frames at a time.
class RecordingPcm : public Qivx::Platform::PcmFrameWriter {
public:
    explicit RecordingPcm(std::int32_t channels, std::int32_t room = 1 << 20) : channels_(channels), room_(room) {}
    std::int32_t WriteFrames(const void* interleaved, std::int32_t frames) override
    {
        const std::int32_t n = std::min(frames, room_);
        const auto* f = static_cast<const float*>(interleaved);
        samples.insert(samples.end(), f, f + std::ptrdiff_t(n) * channels_);
        return n;
    }
    std::vector<float> samples;

private:
    std::int32_t channels_;
    std::int32_t room_;
};

} // namespace

TEST(AudioOutputTest, SurroundFramesReachAlsaInItsChannelOrder)
{
    struct Case {
        std::int32_t channels;
        std::vector<float> expected; // source channel of each ALSA channel
    };
    // Source order FL FR FC LFE BL BR (SL SR); ALSA's FL FR RL RR FC LFE (SL SR).
    const Case cases[] = {{6, {0, 1, 4, 5, 2, 3}}, {8, {0, 1, 4, 5, 2, 3, 6, 7}}, {2, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // 300 frames: more than one piece of the reordering buffer.
        std::vector<float> frames;
        for (int f = 0; f < 300; ++f)
            for (std::int32_t ch = 0; ch < c.channels; ++ch)
                frames.push_back(float(f * 100 + ch));
        RecordingPcm pcm(c.channels);
        EXPECT_EQ(Qivx::Platform::WriteInAlsaChannelOrder(pcm, frames.data(), 300, c.channels, 4), 300);
        ASSERT_EQ(pcm.samples.size(), frames.size());
        for (int f : {0, 299})
            for (std::int32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(pcm.samples[std::size_t(f * c.channels + ch)], float(f * 100) + c.expected[std::size_t(ch)]);
    }
    RecordingPcm full(6, 10);
    std::vector<float> frames(6 * 40, 0.0F);
    EXPECT_EQ(Qivx::Platform::WriteInAlsaChannelOrder(full, frames.data(), 40, 6, 4), 10)
        << "a PCM that takes fewer frames gets the rest offered again later";
}

TEST(AudioOutputTest, TheWavDeviceCanBeAFixedEndpoint)
{
    const fs::path path = fs::path(QivTest::OwnFolder("audio-output")) / "endpoint.wav";
    {
        WavFileAudioOutput device(path.string(), 8, Qivx::Platform::kAudioSampleInt16);
        Qivx::Platform::AudioEndpointFormat mix;
        ASSERT_TRUE(device.GetMixFormat(44100, &mix));
        EXPECT_EQ(mix.channels, 8);
        EXPECT_EQ(mix.samplingRate, 44100) << "any rate is taken as asked";
        EXPECT_EQ(Qivx::Platform::GetAudioSampleType(mix), Qivx::Platform::kAudioSampleInt16);
        Qivx::Platform::AudioEndpointFormat stereo = mix;
        stereo.channels = 2;
        Qivx::Platform::AudioEndpointFormat closest;
        EXPECT_EQ(device.CheckFormat(stereo, &closest), 1);
        EXPECT_EQ(closest.channels, 8);
        ASSERT_TRUE(device.InitializeStream(mix, false, 666664));
        EXPECT_EQ(device.GetBufferFrames(), 2939) << "the buffer asked for, in frames";
        const std::int16_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(device.WriteSamples(frame, 1), 1);
        // Closed and opened again (a device change): the file goes on.
        device.Close();
        ASSERT_TRUE(device.Open(44100, 8));
        EXPECT_EQ(device.WriteSamples(frame, 1), 1);
        device.Close();
        EXPECT_TRUE(device.IsHealthy()) << device.GetFailure();
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 44u + 2 * 8 * 2);
    EXPECT_EQ(bytes[20], 1) << "PCM";
    EXPECT_EQ(bytes[34], 16);
    EXPECT_EQ(Le32(bytes, 40), 2u * 8 * 2);
    EXPECT_EQ(bytes[44 + 16 + 14], 8) << "the second frame's last sample";
    fs::remove(path);
}

namespace {

std::vector<std::uint8_t> ReadWavFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file-size limit of the process lowered for a scope, its signal ignored
// so that a write past it fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace

TEST(AudioOutputTest, TheWavDeviceLeavesAWholeFileWhenNeverOpenedOrCutShort)
{
    const fs::path path = fs::path(QivTest::OwnFolder("audio-output")) / "whole.wav";
    {
        // The runtime never started: a valid file without frames.
        WavFileAudioOutput device(path.string());
        ASSERT_TRUE(device.IsHealthy()) << device.GetFailure();
    }
    std::vector<std::uint8_t> bytes = ReadWavFile(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(Le32(bytes, 4), 36u);
    EXPECT_GE(bytes[22], 1) << "channels";
    EXPECT_GT(Le32(bytes, 24), 0u) << "sampling rate";
    EXPECT_EQ(Le32(bytes, 40), 0u);

    {
        // Room for the header and 10 stereo float frames and a half.
        WavFileAudioOutput device(path.string());
        ASSERT_TRUE(device.Open(48000, 2));
        const std::vector<float> frames(2 * 10, 0.25F);
        FileSizeLimit limit(44 + 84);
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(device.Write(frames.data(), 10), 10);
        EXPECT_EQ(device.Write(frames.data(), 10), 10) << "taken, the pace kept";
        EXPECT_FALSE(device.IsHealthy());
        device.Close();
        EXPECT_EQ(device.GetFramesWritten(), 10);
    }
    bytes = ReadWavFile(path);
    ASSERT_EQ(bytes.size(), 44u + 10 * 2 * 4) << "the partial write is cut off";
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 40), 10u * 2 * 4);
    fs::remove(path);
}

// A file whose header cannot be written is no WAV file: none is left. A FIFO
// (that nobody reads, or one somebody does) and a folder are refused at once
// by name, without waiting for a reader. Every write leaves the header
// counting the frames, so a program that ends without closing the device
// leaves a file readers take whole.
TEST(AudioOutputTest, TheWavDeviceLeavesAValidFileOrNone)
{
    const fs::path folder = QivTest::OwnFolder("audio-output-valid");
    const fs::path path = folder / "cue.wav";
    {
        FileSizeLimit limit(0);
        ASSERT_TRUE(limit.Ok());
        WavFileAudioOutput opened(path.string());
        EXPECT_FALSE(opened.Open(48000, 2));
        EXPECT_NE(opened.GetFailure().find("cannot write \"" + path.string() + "\""), std::string::npos)
            << opened.GetFailure();
        EXPECT_FALSE(fs::exists(path)) << "opened";
        WavFileAudioOutput never(path.string());
        never.Close();
        EXPECT_FALSE(never.IsHealthy());
        EXPECT_FALSE(fs::exists(path)) << "never opened";
    }

    const fs::path fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& other : {fifo, folder}) {
        WavFileAudioOutput device(other.string());
        EXPECT_FALSE(device.IsHealthy());
        EXPECT_EQ(device.GetFailure(), "cannot create \"" + other.string() + "\": it is not a regular file");
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        WavFileAudioOutput device(fifo.string());
        EXPECT_FALSE(device.IsHealthy()) << "a FIFO somebody reads";
    }
    ::close(reader);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "left as it was";

    {
        WavFileAudioOutput device(path.string());
        ASSERT_TRUE(device.Open(48000, 2));
        const std::vector<float> frames(2 * 10, 0.25F);
        device.Write(frames.data(), 10);
        device.Write(frames.data(), 10);
        const std::vector<std::uint8_t> bytes = ReadWavFile(path);
        ASSERT_EQ(bytes.size(), 44u + 20 * 2 * 4);
        EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(Le32(bytes, 40), 20u * 2 * 4) << "before the close";
    }
    fs::remove_all(folder);
}
