#include "runtime/voice/QivKestoResampler.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Resampler {
    explicit Resampler(int channels) : work(std::size_t(qivKestoResampler_CalculateWorkSize(channels)) / 4 + 1)
    {
        r = qivKestoResampler_Initialize(channels, work.data());
    }
    std::vector<float> work;
    QivKestoResampler* r;
};

// Runs one block of one channel and returns what it produced.
std::vector<float> Convert(QivKestoResampler* r, const std::vector<float>& in, int maxOut)
{
    std::vector<float> out(std::size_t(maxOut) + 1, -99.0F);
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    std::int32_t channels = 0, count = maxOut;
    qivKestoResampler_Process(r, 1, std::int32_t(in.size()), ins, &channels, &count, outs);
    out.resize(std::size_t(count));
    return out;
}

std::vector<float> RampFrom(int n, float start)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = std::sin(0.05F * float(i) + start);
    return v;
}

} // namespace

TEST(QivKestoResampler, StepsFollowTheRatesAndAreCapped)
{
    Resampler s(2);
    EXPECT_EQ(qivKestoResampler_CalculateWorkSize(2), 88);
    EXPECT_EQ(qivKestoResampler_GetInputCount(s.r, 512), 512);
    EXPECT_EQ(qivKestoResampler_IsActive(s.r), 0);

    qivKestoResampler_SetRatio(s.r, 48000, 44100);
    EXPECT_EQ(s.r->step, 4458);
    EXPECT_EQ(s.r->outputMargin, 0);
    EXPECT_EQ(qivKestoResampler_IsActive(s.r), 1);
    EXPECT_EQ(qivKestoResampler_GetInputCount(s.r, 100), (100 * 4458 + 32768) >> 12);

    qivKestoResampler_SetRatio(s.r, 400000, 44100);
    EXPECT_EQ(s.r->step, 8 * 4096);

    qivKestoResampler_SetRatio(s.r, 24000, 48000);
    EXPECT_EQ(s.r->step, 2048);
    EXPECT_EQ(s.r->outputMargin, 2);

    ErrorCapture errors;
    qivKestoResampler_SetRatio(nullptr, 1, 1);
    EXPECT_EQ(errors.Count("E20231204395"), 1);
}

TEST(QivKestoResampler, EqualRatesAfterAnotherRatioClearTheHistory)
{
    Resampler s(1);
    qivKestoResampler_SetRatio(s.r, 24000, 48000);
    Convert(s.r, RampFrom(64, 1.0F), 200);
    qivKestoResampler_SetRatio(s.r, 48000, 48000);
    EXPECT_EQ(s.r->phase, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.r->history[i], 0.0F);
    // At unity the block passes through unchanged.
    const std::vector<float> in = RampFrom(32, 0.0F);
    EXPECT_EQ(Convert(s.r, in, 32), in);
}

TEST(QivKestoResampler, ConsecutiveBlocksEqualOneJoinedBlock)
{
    for (auto [inRate, outRate] : {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{96000, 48000}}) {
        const std::vector<float> all = RampFrom(400, 0.3F);
        Resampler joined(1), split(1);
        qivKestoResampler_SetRatio(joined.r, inRate, outRate);
        qivKestoResampler_SetRatio(split.r, inRate, outRate);
        const std::vector<float> whole = Convert(joined.r, all, 2000);
        std::vector<float> parts = Convert(split.r, {all.begin(), all.begin() + 123}, 2000);
        const std::vector<float> rest = Convert(split.r, {all.begin() + 123, all.end()}, 2000);
        parts.insert(parts.end(), rest.begin(), rest.end());
        // The split run holds back the margin once more at the seam; what
        // both produced must agree sample for sample.
        ASSERT_GE(parts.size() + 4, whole.size()) << inRate << " to " << outRate;
        const std::size_t n = std::min(parts.size(), whole.size());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(parts[i], whole[i]) << inRate << " to " << outRate << " at " << i;
    }
}

TEST(QivKestoResampler, StereoAndManyChannelsGiveTheMonoValues)
{
    const std::vector<float> a = RampFrom(100, 0.0F), b = RampFrom(100, 2.0F);
    Resampler mono(1), many(3);
    qivKestoResampler_SetRatio(mono.r, 44100, 48000);
    qivKestoResampler_SetRatio(many.r, 44100, 48000);
    const std::vector<float> expected = Convert(mono.r, b, 200);
    std::vector<float> o0(200), o1(200), o2(200);
    const float* ins[3] = {a.data(), b.data(), a.data()};
    float* outs[3] = {o0.data(), o1.data(), o2.data()};
    std::int32_t channels = 0, count = 200;
    qivKestoResampler_Process(many.r, 3, 100, ins, &channels, &count, outs);
    EXPECT_EQ(channels, 3);
    ASSERT_EQ(std::size_t(count), expected.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(o1[std::size_t(i)], expected[std::size_t(i)]);
}
