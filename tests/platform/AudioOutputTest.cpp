#include <gtest/gtest.h>

#include "platform/audio/AudioOutput.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    const fs::path path = fs::temp_directory_path() / ("qiv-wav-" + std::to_string(::getpid()) + ".wav");
    {
        WavFileAudioOutput device(path.string());
        ASSERT_TRUE(device.IsHealthy()) << device.GetFailure();
        EXPECT_FALSE(device.PlaysBySelf()) << "the runtime consumes it at the pace of its steps";
        ASSERT_TRUE(device.Open(48000, 2));
        const float frames[] = {0.5F, -0.5F, 0.25F, 1.0F, 0.0F, -1.0F};
        EXPECT_EQ(device.Write(frames, 3), 3);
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
