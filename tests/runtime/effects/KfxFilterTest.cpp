#include "tests/runtime/effects/EffectDriver.h"

#include "runtime/dsp/QivKfxIirFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> FilterSine(double hz, float amplitude, std::size_t at = 0)
{
    std::vector<float> block(EffectDriver::kBlock);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(at + i) / 48000.0));
    return block;
}

std::vector<float> FilterImpulse()
{
    std::vector<float> block(EffectDriver::kBlock, 0.0f);
    block[0] = 1.0f;
    return block;
}

void DesignBiquad(EffectDriver& e, float type, float hz, float q, float gain)
{
    e.Set(0, type);
    e.Set(1, hz);
    e.Set(2, q);
    e.Set(3, gain);
    e.Apply();
}

} // namespace

TEST(KfxFilters, BiquadRingsOutOnSilenceThenReportsSilentWithoutWriting)
{
    EffectDriver biquad(qivkfx_GetBiquadInterface(), 2);
    DesignBiquad(biquad, 0, 200.0f, 4.0f, 1.0f);
    std::int32_t result = 0;
    biquad.Process(FilterImpulse(), false, result);
    EXPECT_EQ(result, 0);
    int ringing = 0;
    std::vector<std::vector<float>> out;
    for (;; ++ringing) {
        out = biquad.Process({}, true, result, nullptr, 99.0f);
        if (result == 1)
            break;
        ASSERT_LT(ringing, 1000);
        EXPECT_NE(out[0][0], 99.0f); // it wrote its ringing
    }
    EXPECT_GT(ringing, 2);
    EXPECT_EQ(out[0][0], 99.0f); // a silent result writes nothing
    EXPECT_EQ(out[1][255], 99.0f);
}

TEST(KfxFilters, BiquadKeepsItsCoefficientsForAnUnknownTypeAndPassesUntilSet)
{
    const std::vector<float> input = FilterSine(3000.0, 0.5f);
    std::int32_t result = 0;
    // Nothing set: the input passes (the defaults would be a 10 Hz low-pass).
    EffectDriver unset(qivkfx_GetBiquadInterface(), 1);
    EXPECT_EQ(unset.Process(input, false, result)[0], input);

    EffectDriver lowPass(qivkfx_GetBiquadInterface(), 1);
    EffectDriver kept(qivkfx_GetBiquadInterface(), 1);
    DesignBiquad(lowPass, 0, 500.0f, 0.7f, 1.0f);
    DesignBiquad(kept, 0, 500.0f, 0.7f, 1.0f);
    DesignBiquad(kept, 7, 9000.0f, 3.0f, 5.0f);
    EXPECT_EQ(kept.Process(input, false, result), lowPass.Process(input, false, result));
}

TEST(KfxFilters, BandEqualisersChainBiquadsByBandCode)
{
    const std::vector<float> input = FilterSine(10000.0, 0.5f);
    std::int32_t result = 0;
    EffectDriver none(qivkfx_Get3BandsEqInterface(), 2, {0.0f});
    EXPECT_EQ(none.Process(input, false, result)[1], input);
    none.Process({}, true, result);
    EXPECT_EQ(result, 1);

    // Band code 1 is a high shelf: the same as a Biquad of type 4.
    EffectDriver eq(qivkfx_Get3BandsEqInterface(), 2, {3.0f});
    eq.Set(4 * 1 + 0, 1.0f);
    eq.Set(4 * 1 + 1, 4000.0f);
    eq.Set(4 * 1 + 2, 0.7f);
    eq.Set(4 * 1 + 3, 0.25f);
    eq.Apply();
    EffectDriver shelf(qivkfx_GetBiquadInterface(), 2);
    DesignBiquad(shelf, 4, 4000.0f, 0.7f, 0.25f);
    const auto a = eq.Process(input, false, result);
    const auto b = shelf.Process(input, false, result);
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(a[0][i], b[0][i], 1e-6f) << i;
    EXPECT_LT(std::fabs(a[0][200]), 0.2f);
}

TEST(KfxFilters, ChannelSplitEqAppliesBandsToChosenChannels)
{
    const std::vector<float> input = FilterSine(10000.0, 0.5f);
    std::int32_t result = -1;
    EffectDriver off(qivkfx_GetChannelSplitEqInterface(), 2, {2.0f});
    const auto passed = off.Process(input, false, result);
    EXPECT_EQ(passed[0], input);
    EXPECT_EQ(passed[1], input);
    EXPECT_EQ(result, 0);

    EffectDriver split(qivkfx_GetChannelSplitEqInterface(), 2, {2.0f});
    const std::uint32_t band = 21;
    split.Set(band + 0, 1.0f);       // use band 1
    split.Set(band + 1, 3.0f);       // low-pass
    split.Set(band + 2, 1000.0f);
    split.Set(band + 3, 0.7f);
    split.Set(band + 5 + 0, 0.0f);   // not on channel 0
    split.Apply();
    const auto out = split.Process(input, false, result);
    EXPECT_EQ(out[0], input);
    EXPECT_LT(std::fabs(out[1][200]), 0.05f);
}

TEST(KfxFilters, BandpassNarrowerThanOneHertzPassesTheInput)
{
    const std::vector<float> input = FilterSine(1000.0, 0.5f);
    std::int32_t result = 0;
    EffectDriver narrow(qivkfx_GetBandpassInterface(), 1);
    narrow.Set(0, 1000.0f);
    narrow.Set(1, 1000.5f);
    narrow.Apply();
    EXPECT_EQ(narrow.Process(input, false, result)[0], input);
    // The shared design itself gives silence for the same band.
    float den[3], num[3];
    qivkfx_iir_filter_calc_bandpass_edges(48000.0f, 1000.0f, 1000.5f, den, num);
    EXPECT_EQ(num[0], 0.0f);

    EffectDriver band(qivkfx_GetBandpassInterface(), 1);
    band.Set(0, 4000.0f);
    band.Set(1, 8000.0f);
    band.Apply();
    const auto out = band.Process(input, false, result);
    EXPECT_LT(std::fabs(out[0][250]), 0.1f);
}
