#include "tests/runtime/effects/EffectDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KfxDelayTests {
namespace {

constexpr std::uint32_t kBlock = EffectDriver::kBlock;

// The effect's answer to `signal` on every channel, block after block, for
// `length` samples; channel `channel` of it.
std::vector<float> Render(EffectDriver& e, const std::vector<float>& signal, std::size_t length,
                          std::uint32_t channel = 0)
{
    std::vector<float> out;
    for (std::size_t b = 0; b * kBlock < length; ++b) {
        std::int32_t result = 0;
        const auto block = e.Process(BlockOf(signal, b), false, result);
        out.insert(out.end(), block[channel].begin(), block[channel].end());
    }
    out.resize(length);
    return out;
}

std::vector<float> Impulse(std::size_t length = 1)
{
    std::vector<float> x(length, 0.0F);
    x[0] = 1.0F;
    return x;
}

std::size_t Peak(const std::vector<float>& x, std::size_t from = 0)
{
    std::size_t at = from;
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[at]))
            at = i;
    return at;
}

} // namespace

TEST(KfxDelays, DelayPutsAnImpulseAtTheDelayTimeInSamples)
{
    for (const float ms : {1.0F, 12.3F, 50.0F, 999.9F}) {
        EffectDriver e(qivkfx_GetDelayInterface(), 2, {1000.0F});
        e.Set(0, ms);
        e.Apply();
        e.Reset();
        const auto out = Render(e, Impulse(), 49000);
        const auto expected = std::size_t(48000.0F * ms * 0.001F);
        EXPECT_EQ(Peak(out), expected) << ms;
        EXPECT_FLOAT_EQ(out[expected], 1.0F);
    }
}

TEST(KfxDelays, EchoRepeatsAtTheDelayFallingByTheFeedback)
{
    EffectDriver e(qivkfx_GetEchoInterface(), 2, {1000.0F});
    e.Set(0, 100.0F);
    e.Set(1, 0.5F);
    e.Apply();
    e.Reset();
    const auto out = Render(e, Impulse(), 6 * 4800 + 10);
    EXPECT_EQ(out[0], 0.0F); // only the delayed signal
    for (std::size_t k = 1; k <= 5; ++k) {
        EXPECT_FLOAT_EQ(out[k * 4800], std::pow(0.5F, float(k - 1))) << k;
        EXPECT_EQ(out[k * 4800 - 1], 0.0F) << k;
    }
}

TEST(KfxDelays, EchoRingsForItsTailWhateverTheFeedbacksSign)
{
    const double tail = 4800.0 * (std::log(3.055488e-5) / std::log(0.5) + 1.0);
    for (const float feedback : {0.5F, -0.5F}) {
        EffectDriver e(qivkfx_GetEchoInterface(), 2, {1000.0F});
        e.Set(0, 100.0F);
        e.Set(1, feedback);
        e.Apply();
        std::int32_t result = 0;
        e.Process(BlockOf(Impulse(), 0), false, result);
        int processed = 0;
        while (processed < 1000) {
            e.Process({}, true, result);
            if (result == 1)
                break;
            ++processed;
        }
        // Blocks go on while the silent count does not exceed the tail.
        EXPECT_EQ(processed, int(std::floor(tail / kBlock)) + 1) << feedback;
    }
}

TEST(KfxDelays, MultiTapTapsHaveTheirFloorsAndScaledFeedback)
{
    // Tap 3 asked for 10 ms sounds at its floor of 60 ms; tap 1 asked for
    // far more than the line holds sounds at the line's stride.
    EffectDriver e(qivkfx_GetMultiTapDelayInterface(), 2, {200.0F});
    e.Set(4 * 2 + 0, 10.0F);
    e.Set(4 * 2 + 1, 1.0F);
    e.Apply();
    e.Reset();
    auto out = Render(e, Impulse(), 20000);
    EXPECT_EQ(Peak(out), 2880u);
    // L = R = 0.7071 for a pan angle of 0; the mono sum takes L + R.
    EXPECT_NEAR(out[2880], 2.0F * 0.70710677F, 1e-5F);

    EffectDriver far(qivkfx_GetMultiTapDelayInterface(), 2, {200.0F});
    far.Set(0, 9000.0F);
    far.Set(1, 1.0F);
    far.Apply();
    far.Reset();
    out = Render(far, Impulse(), 20000);
    const std::uint32_t stride = (9600 + 15) / 16 * 16 + 256;
    EXPECT_EQ(Peak(out), stride);

    // Four taps with feedback 0.5 each: 0.9 in all, 0.225 a tap. The first
    // repeat of tap 1 through itself is its feedback times its level.
    EffectDriver fed(qivkfx_GetMultiTapDelayInterface(), 2, {200.0F});
    for (std::uint32_t t = 0; t < 4; ++t) {
        fed.Set(4 * t + 0, 20.0F * float(t + 1));
        fed.Set(4 * t + 1, t == 0 ? 1.0F : 0.0F);
        fed.Set(4 * t + 3, 0.5F);
    }
    fed.Apply();
    fed.Reset();
    out = Render(fed, Impulse(), 4000);
    const float first = out[960];
    EXPECT_NEAR(out[1920] / first, 0.225F, 1e-5F);
}

TEST(KfxDelays, MultiTapPansOverTheSpeakersOfTheBus)
{
    struct Case {
        float angle;
        float gains[6]; // L R C LFE Ls Rs
    };
    const Case cases[] = {
        {0.0F, {0.70710677F, 0.70710677F, 0, 0, 0, 0}},
        {90.0F, {0, 0.5F, 0, 0, 0, 0.8660254F}},
        {-30.0F, {1.0F, 0, 0, 0, 0, 0}},
        {180.0F, {0, 0, 0, 0, 0.70710677F, 0.70710677F}},
    };
    for (const Case& c : cases) {
        EffectDriver e(qivkfx_GetMultiTapDelayInterface(), 6, {200.0F}, 48000, 3087);
        e.Set(0, 20.0F);
        e.Set(1, 1.0F);
        e.Set(2, c.angle);
        e.Apply();
        e.Reset();
        // A centre impulse: the mono sum takes it twice.
        std::vector<std::vector<float>> in(6, std::vector<float>(kBlock, 0.0F));
        in[2][0] = 0.5F;
        std::vector<std::vector<float>> out;
        std::int32_t result = 0;
        for (int b = 0; b < 4; ++b) {
            out = e.Process({}, false, result, &in);
            if (b == 0)
                in[2][0] = 0.0F;
            if (b == 3)
                break;
        }
        for (std::uint32_t ch = 0; ch < 6; ++ch)
            EXPECT_NEAR(out[ch][960 - 3 * kBlock], c.gains[ch], 1e-5F) << c.angle << " channel " << ch;
    }
}

TEST(KfxDelays, MultiTapTwoIgnoresElevationOnASevenOneBus)
{
    const auto render = [](float elevation) {
        EffectDriver e(qivkfx_GetMultiTapDelay2Interface(), 8, {200.0F}, 48000, 3135);
        e.Set(0, 20.0F);
        e.Set(1, 1.0F);
        e.Set(2, 45.0F);
        e.Set(16, elevation);
        e.Apply();
        e.Reset();
        std::vector<std::vector<float>> out(8);
        for (std::uint32_t ch = 0; ch < 8; ++ch)
            out[ch] = Render(e, Impulse(), 1200, ch);
        return out;
    };
    const auto level = render(0.0F);
    EXPECT_EQ(render(60.0F), level);
    float power = 0.0F;
    for (const auto& channel : level)
        power += channel[960] * channel[960];
    EXPECT_GT(power, 0.0F);
}

TEST(KfxDelays, ChorusWithoutDepthIsTheDrySignalAndItsVoicesAtTheCentre)
{
    EffectDriver e(qivkfx_GetChorusInterface(), 2, {100.0F});
    const float values[8] = {30.0F, 0.0F, 1.0F, 0.0F, 0.5F, 0.25F, 0.125F, 0.0625F};
    for (std::uint32_t i = 0; i < 8; ++i)
        e.Set(i, values[i]);
    e.Apply();
    e.Reset();
    const auto out = Render(e, Impulse(), 2000);
    EXPECT_FLOAT_EQ(out[0], 0.5F);
    const std::size_t centre = 1440; // 30 ms, a multiple of 8
    EXPECT_FLOAT_EQ(out[centre], 0.25F + 0.125F + 0.0625F);
    EXPECT_EQ(Peak(out, 1), centre);
}

TEST(KfxDelays, ChorusFeedbackIsHeldBelowUnityLoopGain)
{
    // Voice levels summing to 2.13 with feedback 1 run with 1 / 2.13: each
    // trip round the loop keeps the level.
    EffectDriver e(qivkfx_GetChorusInterface(), 2, {100.0F});
    const float values[8] = {30.0F, 0.0F, 1.0F, 1.0F, 0.0F, 0.71F, 0.71F, 0.71F};
    for (std::uint32_t i = 0; i < 8; ++i)
        e.Set(i, values[i]);
    e.Apply();
    e.Reset();
    const auto out = Render(e, Impulse(), 5000);
    EXPECT_NEAR(out[2 * 1440] / out[1440], 1.0F, 1e-5F);
    EXPECT_NEAR(out[3 * 1440] / out[1440], 1.0F, 1e-5F);
}

TEST(KfxDelays, PhaserRunsAnEvenNumberOfStagesFromFourToTwelve)
{
    std::vector<float> noise(4096);
    std::uint32_t seed = 1;
    for (float& v : noise) {
        seed = seed * 1664525U + 1013904223U;
        v = float(seed >> 8) / float(1U << 24) - 0.5F;
    }
    const auto render = [&](float stages) {
        EffectDriver e(qivkfx_GetPhaserInterface(), 2);
        e.Set(0, stages);
        e.Apply();
        e.Reset();
        return Render(e, noise, noise.size());
    };
    EXPECT_EQ(render(7.0F), render(6.0F));
    EXPECT_EQ(render(3.0F), render(4.0F));
    EXPECT_EQ(render(13.0F), render(12.0F));
    EXPECT_NE(render(6.0F), render(8.0F));
}

} // namespace KfxDelayTests
