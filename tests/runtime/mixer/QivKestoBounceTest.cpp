#include "runtime/mixer/QivKestoBounce.h"

#include "runtime/voice/QivKestoCore.h"
#include "runtime/wave/QivWaveStream.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class QivKestoBounceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKesto_SetUserMallocFunction([](void*, std::uint32_t size) { return std::malloc(size); }, nullptr);
        qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
        folder = QivTest::OwnFolder(std::string("bounce-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        qivKestoBounce_PauseWriterForTest(false);
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
        fs::remove_all(folder);
    }
    std::string File(const char* name) const { return (folder / name).string(); }

    // Plays `signal` on rack 0 of a rack with `rackChannels` for `steps`
    // steps while recording it into a file of `fileChannels`.
    void Record(const std::vector<std::vector<float>>& signal, std::int32_t rackChannels, std::int32_t fileChannels,
                int steps, const std::string& path)
    {
        KsrRenderHarness harness(rackChannels);
        FedVoice voice(std::int32_t(signal.size()), 48000);
        voice.Feed(signal, 0, std::int32_t(signal[0].size()));
        voice.Start();
        QivKestoBounce* bounce = qivKestoBounce_Start(nullptr, 0);
        ASSERT_NE(bounce, nullptr);
        ASSERT_EQ(qivKestoBounce_AttachToRack(0, bounce, path.c_str(), fileChannels), 1);
        for (int s = 0; s < steps; ++s)
            harness.Step();
        qivKestoBounce_DetachFromRack(0, bounce);
        qivKestoBounce_Stop(bounce);
    }

    fs::path folder;
};

constexpr float kTolerance = 2.0F / 32768.0F;

TEST_F(QivKestoBounceTest, SamplesBecomeSaturatedIntegers)
{
    const std::pair<float, std::int32_t> cases[] = {
        {1.0F, 2147483647}, {-1.0F, -2147483647}, {2.0F, 2147483647}, {-2.0F, INT_MIN}, {0.0F, 0}};
    for (auto [sample, expected] : cases)
        EXPECT_EQ(qivKestoBounce_ConvertSample(sample), expected) << sample;
}

TEST_F(QivKestoBounceTest, StereoRackIntoStereoFileCopiesEveryFrameReceived)
{
    const auto signal = TestSignal(2, 3000);
    const std::string path = File("stereo.wav");
    Record(signal, 2, 2, 5, path);
    std::int32_t rate = 0;
    const auto file = ReadWaveChannels(path, &rate);
    ASSERT_EQ(file.size(), 2U);
    EXPECT_EQ(rate, 48000);
    ASSERT_EQ(file[0].size(), 5U * 800U);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t f = 0; f < 4000; ++f)
            ASSERT_NEAR(file[c][f], f < 3000 ? signal[c][f] : 0.0F, kTolerance) << c << ", " << f;
}

TEST_F(QivKestoBounceTest, SixChannelRackIsMixedDownToStereo)
{
    std::vector<std::vector<float>> constants;
    for (int c = 0; c < 6; ++c)
        constants.emplace_back(2000, 0.05F * float(c + 1));
    const std::string path = File("down.wav");
    Record(constants, 6, 2, 2, path);
    const auto file = ReadWaveChannels(path, nullptr);
    ASSERT_EQ(file.size(), 2U);
    ASSERT_EQ(file[0].size(), 1600U);
    const float k = 0.70710677F;
    for (std::size_t f = 0; f < 1600; f += 97) {
        EXPECT_NEAR(file[0][f], 0.05F + k * (0.15F + 0.25F), kTolerance);
        EXPECT_NEAR(file[1][f], 0.10F + k * (0.15F + 0.30F), kTolerance);
    }
}

TEST_F(QivKestoBounceTest, SecondAttachOnARackIsRefused)
{
    ErrorCapture errors;
    KsrRenderHarness harness(2);
    QivKestoBounce* first = qivKestoBounce_Start(nullptr, 0);
    QivKestoBounce* second = qivKestoBounce_Start(nullptr, 0);
    ASSERT_EQ(qivKestoBounce_AttachToRack(0, first, File("a.wav").c_str(), 2), 1);
    EXPECT_EQ(qivKestoBounce_AttachToRack(0, second, File("b.wav").c_str(), 2), 0);
    EXPECT_EQ(errors.Count("W2023011600"), 1);
    EXPECT_FALSE(fs::exists(File("b.wav")));
    EXPECT_EQ(qivKestoBounce_AttachToRack(42, second, File("c.wav").c_str(), 2), 0);
    qivKestoBounce_DetachFromRack(0, first);
    qivKestoBounce_DetachFromRack(0, first);
    EXPECT_EQ(errors.Count("W2023011601"), 1);
    qivKestoBounce_Stop(second);
    qivKestoBounce_Stop(first);
}

TEST_F(QivKestoBounceTest, ChunksTheRingCannotHoldBecomeSilenceInPlace)
{
    ErrorCapture errors;
    const auto signal = TestSignal(1, 80000);
    const std::string path = File("full.wav");
    {
        KsrRenderHarness harness(1);
        FedVoice voice(1, 48000);
        voice.Feed(signal, 0, 80000);
        voice.Start();
        QivKestoBounce* bounce = qivKestoBounce_Start(nullptr, 0);
        ASSERT_EQ(qivKestoBounce_AttachToRack(0, bounce, path.c_str(), 1), 1);
        qivKestoBounce_PauseWriterForTest(true);
        for (int s = 0; s < 90; ++s) // 72000 frames: more than the ring holds
            harness.Step();
        qivKestoBounce_PauseWriterForTest(false);
        qivKestoBounce_Flush(bounce);
        for (int s = 0; s < 10; ++s)
            harness.Step();
        qivKestoBounce_DetachFromRack(0, bounce);
        qivKestoBounce_Stop(bounce);
    }
    EXPECT_GT(errors.Count("E2020071477"), 0);
    const auto file = ReadWaveChannels(path, nullptr);
    ASSERT_EQ(file.size(), 1U);
    ASSERT_EQ(file[0].size(), 80000U);
    std::size_t firstGap = 0;
    while (firstGap < 72000 && std::abs(file[0][firstGap] - signal[0][firstGap]) <= kTolerance)
        ++firstGap;
    EXPECT_GE(firstGap, 65536U - 1024U);
    // A dropped chunk is silence; a smaller chunk that still fitted keeps
    // its own place.
    std::size_t silent = 0;
    for (std::size_t f = firstGap; f < 72000; ++f) {
        if (file[0][f] == 0.0F)
            ++silent;
        else
            ASSERT_NEAR(file[0][f], signal[0][f], kTolerance) << f;
    }
    EXPECT_GE(silent, 72000U - 65536U);
    // Frames rendered after the writer caught up are at their own place.
    for (std::size_t f = 72000; f < 80000; ++f)
        ASSERT_NEAR(file[0][f], signal[0][f], kTolerance) << f;
}

TEST_F(QivKestoBounceTest, StartNeedsTheRuntimeAllocator)
{
    ErrorCapture errors;
    qivKesto_SetUserMallocFunction(nullptr, nullptr);
    qivKesto_SetUserFreeFunction(nullptr, nullptr);
    EXPECT_EQ(qivKestoBounce_Start(nullptr, 0), nullptr);
    EXPECT_EQ(errors.Count("E2023112000"), 1);
}

}  // namespace
