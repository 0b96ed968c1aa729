#include "runtime/mixer/QivKsrVoiceFilter.h"

#include "tests/runtime/output/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Filter {
    explicit Filter(bool bandPass)
        : f(bandPass ? qivKsrVoiceBandPass_Create(48000.0F, work) : qivKsrVoiceBiquad_Create(48000.0F, work))
    {
    }
    alignas(8) unsigned char work[QIVKSR_VOICE_FILTER_WORK_SIZE];
    QivKsrVoiceFilter* f;
};

struct alignas(16) Block {
    float samples[256];
};

} // namespace

TEST(QivKsrVoiceFilter, LowPassAttenuatesAToneAsDesigned)
{
    Filter filter(false);
    qivKsrVoiceFilter_SetParameter(filter.f, 1, 1000.0F);
    qivKsrVoiceBiquad_Update(filter.f);
    const double expected = LowPassResponseDb(48000.0F, 1000.0F, 1.0F, 4000.0);
    EXPECT_LT(expected, -20.0);

    Block block;
    float* buffers[1] = {block.samples};
    double in = 0.0, out = 0.0;
    for (int b = 0, n = 0; b < 40; ++b) {
        for (float& s : block.samples)
            s = float(std::sin(2.0 * std::numbers::pi * 4000.0 * double(n++) / 48000.0));
        double blockIn = 0.0;
        for (float s : block.samples)
            blockIn += double(s) * s;
        std::int32_t channels = 0, samples = 0;
        qivKsrVoiceFilter_Process(filter.f, 1, 256, buffers, 256, &channels, &samples);
        ASSERT_EQ(channels, 1);
        ASSERT_EQ(samples, 256);
        if (b >= 8) { // past the transient
            in += blockIn;
            for (float s : block.samples)
                out += double(s) * s;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), expected, 0.2);
}

TEST(QivKsrVoiceFilter, ShortBlockIsPaddedWithZerosAndTheTailShrinks)
{
    Filter filter(true);
    qivKsrVoiceFilter_SetParameter(filter.f, 1, 5000.0F);
    qivKsrVoiceFilter_SetParameter(filter.f, 2, 4500.0F);
    qivKsrVoiceBandPass_Update(filter.f);
    Block block;
    float* buffers[1] = {block.samples};
    std::int32_t channels = 0, samples = 0;
    for (float& s : block.samples)
        s = 0.5F;
    qivKsrVoiceFilter_Process(filter.f, 1, 256, buffers, 256, &channels, &samples);
    EXPECT_EQ(filter.f->tail, 256);
    // A band narrower than 1 Hz passes the input unchanged.
    for (float s : block.samples)
        ASSERT_EQ(s, 0.5F);

    for (float& s : block.samples)
        s = 0.5F;
    qivKsrVoiceFilter_Process(filter.f, 1, 100, buffers, 256, &channels, &samples);
    EXPECT_EQ(samples, 256);
    EXPECT_EQ(filter.f->tail, 100);
    EXPECT_EQ(block.samples[99], 0.5F);
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(block.samples[i], 0.0F) << i;

    // Nothing produced: the rest of the tail is run out, then nothing.
    qivKsrVoiceFilter_Process(filter.f, 1, 0, buffers, 256, &channels, &samples);
    EXPECT_EQ(samples, 256);
    EXPECT_EQ(filter.f->tail, 0);
    qivKsrVoiceFilter_Process(filter.f, 1, 0, buffers, 256, &channels, &samples);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(samples, 0);
}

TEST(QivKsrVoiceFilter, BiquadTypeIsRoundedAndAnUnknownTypeKeepsTheCoefficients)
{
    Filter filter(false);
    qivKsrVoiceFilter_SetParameter(filter.f, 0, 2.4F);
    qivKsrVoiceFilter_SetParameter(filter.f, 1, 2000.0F);
    qivKsrVoiceFilter_SetParameter(filter.f, 2, 50.0F); // held to 10
    qivKsrVoiceBiquad_Update(filter.f);
    float den[3], num[3];
    qivkfx_iir_filter_calc_notch(48000.0F, 2000.0F, 10.0F, den, num);
    QivKfxBiquadCoefs notch{};
    qivkfx_biquad_normalize(&notch, den, num);
    EXPECT_EQ(filter.f->coefs.b0, notch.b0);
    EXPECT_EQ(filter.f->coefs.a1, notch.a1);
    EXPECT_EQ(filter.f->coefs.a2, notch.a2);

    qivKsrVoiceFilter_SetParameter(filter.f, 0, 6.0F);
    qivKsrVoiceFilter_SetParameter(filter.f, 1, 300.0F);
    qivKsrVoiceBiquad_Update(filter.f);
    EXPECT_EQ(filter.f->coefs.b0, notch.b0);
    EXPECT_EQ(filter.f->coefs.a1, notch.a1);
}

TEST(QivKsrVoiceFilter, PulledBlocksOfAnyLengthAreFiltered)
{
    // Pieces that are no whole number of eight samples take the plain
    // recurrence and give what the block kernel gives for the whole block.
    Filter a(false), b(false);
    Block x, y;
    for (int i = 0; i < 256; ++i)
        x.samples[i] = y.samples[i] = float((i * 37) % 19) / 19.0F - 0.5F;
    float* whole[1] = {x.samples};
    float* first[1] = {y.samples};
    float* second[1] = {y.samples + 100};
    std::int32_t channels = 0, samples = 0;
    qivKsrVoiceFilter_Process(a.f, 1, 256, whole, 256, &channels, &samples);
    qivKsrVoiceFilter_Process(b.f, 1, 100, first, 100, &channels, &samples);
    qivKsrVoiceFilter_Process(b.f, 1, 156, second, 156, &channels, &samples);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(x.samples[i], y.samples[i], 1e-5F) << i;
}
