#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstddef>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "tests/preview/e2e/PreviewE2eSupport.h"

// How the e2e tests read a render: the playbacks in it, and a render that
// is still being written.
namespace {

using namespace QivPreviewE2e;

std::vector<float> Noise(std::size_t frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5F, 0.5F);
    std::vector<float> out(frames * std::size_t(kFrame));
    for (float& s : out)
        s = sample(random);
    return out;
}

// `frames` frames of the material from `from` (its own frames), at the gain.
void Play(std::vector<float>& out, const std::vector<float>& material, std::size_t from, std::size_t frames,
          float gain)
{
    for (std::size_t i = 0; i < frames * std::size_t(kFrame); ++i)
        out.push_back(gain * material[from * std::size_t(kFrame) + i]);
}

void Silence(std::vector<float>& out, std::size_t frames) { out.resize(out.size() + frames * std::size_t(kFrame)); }

TEST(RenderReading, APlaybackIsOneSegmentUntilItFallsSilentHoweverLongItOutlastsTheMaterial)
{
    const std::vector<float> material = Noise(12, 1);
    const std::vector<float> later = Noise(40, 2);
    std::vector<float> out;
    Silence(out, 3);
    Play(out, material, 0, 12, 0.5F);
    Play(out, later, 0, 40, 0.5F); // on past the material's end
    Silence(out, 2);
    Play(out, material, 0, 6, 0.25F);
    Silence(out, 1);

    const std::vector<Segment> segments = FindSegments(out, material);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].start, 3u * kFrame);
    EXPECT_EQ(segments[0].frames, 52u);
    ASSERT_EQ(segments[0].gains.size(), 12u) << "compared as far as the material goes";
    for (std::size_t j = 0; j < 12; ++j) {
        EXPECT_NEAR(segments[0].gains[j], 0.5, 1e-6) << j;
        EXPECT_NEAR(segments[0].matches[j], 1.0, 1e-6) << j;
    }
    EXPECT_EQ(segments[1].start, 57u * kFrame);
    EXPECT_EQ(segments[1].frames, 6u);
    EXPECT_NEAR(GainOver(segments[1], 0, 6), 0.25, 1e-6);
}

TEST(RenderReading, APlaybackThatStartsAgainWithoutAGapNoLongerFollowsTheMaterial)
{
    const std::vector<float> material = Noise(30, 3);
    std::vector<float> out;
    Silence(out, 1);
    Play(out, material, 0, 14, 1.0F);
    Play(out, material, 0, 14, 0.5F);
    const std::vector<Segment> segments = FindSegments(out, material);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].matches.size(), 28u);
    EXPECT_GT(segments[0].matches[13], 0.999);
    for (std::size_t j = 14; j < 28; ++j)
        EXPECT_LT(segments[0].matches[j], 0.2) << j;
    EXPECT_FALSE(HoldsLevel(segments[0], 0.0, 2, 0.1)) << "its gain against the material is lost";
}

TEST(RenderReading, HoldsLevelAsksForMostOfTheLastFramesAgainstTheFirstOnes)
{
    const std::vector<float> material = Noise(60, 4);
    std::vector<float> out;
    Play(out, material, 0, 20, 1.0F);
    Play(out, material, 20, 9, 0.5011872F);
    const std::vector<Segment> nine = FindSegments(out, material);
    ASSERT_EQ(nine.size(), 1u);
    EXPECT_TRUE(HoldsLevel(nine[0], -6.0, 9, 0.01));
    EXPECT_TRUE(HoldsLevel(nine[0], -6.0, 17, 0.01)) << "nine of the last seventeen";
    EXPECT_FALSE(HoldsLevel(nine[0], -6.0, 18, 0.01)) << "nine of the last eighteen";
    EXPECT_FALSE(HoldsLevel(nine[0], -12.0, 9, 0.5));
    EXPECT_FALSE(HoldsLevel(nine[0], -6.0, 20, 0.01)) << "too short to hold that long after its first frames";
}

TEST(RenderReading, HeardForCountsTheFramesFromWhereTheLevelWasFirstHeard)
{
    const std::vector<float> material = Noise(80, 5);
    std::vector<float> out;
    Play(out, material, 0, 20, 1.0F);
    Play(out, material, 20, 40, 0.5011872F);
    const auto heardAfter = [&](std::size_t frames) {
        // The render as it grew frame by frame: the frame count at which the
        // same test first says yes.
        const auto heard = HeardFor(-6.0, frames);
        for (std::size_t n = 1; n <= 60; ++n) {
            const std::vector<float> part(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n * kFrame));
            if (heard(FindSegments(part, material).front()))
                return n;
        }
        return std::size_t(0);
    };
    // Six of the last ten frames are quieter at 26: heard there.
    EXPECT_EQ(heardAfter(0), 26u);
    EXPECT_EQ(heardAfter(30), 56u);
    EXPECT_EQ(heardAfter(35), 0u) << "not rendered so far";
}

// The WAV device's file while it grows: whole frames only, each read adding
// what was written since; its playbacks are those of its loudest channel.
TEST(RenderReading, AGrowingRenderReadsTheFramesTheDeviceWroteSoFar)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "growing.wav";
    GrowingRender render(path);
    render.Read();
    EXPECT_EQ(render.Frames(), 0u) << "no file yet";
    Qivx::Platform::WavFileAudioOutput device(path.string());
    ASSERT_TRUE(device.Open(48000, 2));
    render.Read();
    EXPECT_EQ(render.Frames(), 0u) << "the header alone";

    // Two silent frames, then the material on the second channel.
    const std::vector<float> material = Noise(6, 6);
    std::vector<float> frames(std::size_t(kFrame) * 2 * 5);
    for (std::size_t i = 0; i < std::size_t(kFrame) * 3; ++i)
        frames[std::size_t(kFrame) * 4 + 2 * i + 1] = material[i];
    ASSERT_EQ(device.Write(frames.data(), kFrame * 3), kFrame * 3);
    EXPECT_EQ(render.Frames(), 0u) << "nothing read since";
    render.Read();
    EXPECT_EQ(render.Frames(), 3u);
    ASSERT_EQ(device.Write(frames.data() + kFrame * 6, kFrame * 2), kFrame * 2);
    render.Read();
    EXPECT_EQ(render.Frames(), 5u);
    EXPECT_EQ(render.Read().channels, 2);
    EXPECT_EQ(render.Read().samples, frames);
    const std::vector<Segment> segments = render.Segments(material);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].start, 2u * kFrame);
    EXPECT_EQ(segments[0].frames, 3u);
    EXPECT_GT(segments[0].correlation, 0.999);
    EXPECT_EQ(render.Segments(material, 2).front().start, 2u * kFrame) << "counted from the render's start";
    EXPECT_TRUE(render.Segments(material, 5).empty());
    device.Close();
    EXPECT_EQ(ReadRender(path).samples, frames);
}

} // namespace
