#include "tests/runtime/effects/EffectDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace KfxTimbreTests {
namespace {

constexpr std::uint32_t kBlock = EffectDriver::kBlock;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double cyclesPerSample, std::size_t length, float amplitude = 0.5F)
{
    std::vector<float> x(length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * float(std::sin(2.0 * kPi * cyclesPerSample * double(i)));
    return x;
}

std::vector<float> Render(EffectDriver& e, const std::vector<float>& signal)
{
    std::vector<float> out;
    for (std::size_t b = 0; b * kBlock < signal.size(); ++b) {
        std::int32_t result = 0;
        const auto block = e.Process(BlockOf(signal, b), false, result);
        out.insert(out.end(), block[0].begin(), block[0].end());
    }
    out.resize(signal.size());
    return out;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

// The strongest bin of a Hann-windowed direct transform of x[from, from + n).
std::size_t SpectralPeak(const std::vector<float>& x, std::size_t from, std::size_t n)
{
    std::size_t best = 0;
    double bestPower = -1.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
            sum += w * x[from + i] * std::polar(1.0, -2.0 * kPi * double(k * i) / double(n));
        }
        if (std::norm(sum) > bestPower) {
            bestPower = std::norm(sum);
            best = k;
        }
    }
    return best;
}

std::unique_ptr<EffectDriver> Shifter(float ratio, float mode)
{
    auto e = std::make_unique<EffectDriver>(qivkfx_GetPitchShifterInterface(), 2, std::vector<float>{mode, 1024.0F, 4.0F});
    e->Set(0, ratio);
    e->Set(1, ratio);
    e->Apply();
    return e;
}

} // namespace

TEST(KfxTimbre, PitchShifterAtRatioOneIsTheInputDelayedByItsFrameAtUnityGain)
{
    const std::vector<float> in = Sine(0.013, 48000 / 2);
    for (const float mode : {2.0F, 0.0F}) {
        const auto e = Shifter(1.0F, mode);
        const auto out = Render(*e, in);
        // The lag where the output correlates best with the input.
        std::size_t best = 0;
        double bestCorrelation = -1e30;
        for (std::size_t lag = 900; lag < 1150; ++lag) {
            double c = 0.0;
            for (std::size_t i = 8000; i < 16000; ++i)
                c += double(in[i - lag]) * out[i];
            if (c > bestCorrelation) {
                bestCorrelation = c;
                best = lag;
            }
        }
        EXPECT_EQ(best, 1024u) << mode;
        EXPECT_NEAR(Rms(out, 8000, 20000) / Rms(in, 8000, 20000), 1.0, 0.05) << mode;
    }
}

TEST(KfxTimbre, PitchShifterAtRatioTwoDoublesABinCentredSine)
{
    // Bin 40 of the 1024-point frame.
    const std::vector<float> in = Sine(40.0 / 1024.0, 48000 / 2);
    EffectDriver e(qivkfx_GetPitchShifterInterface(), 2, {2.0F, 1024.0F, 4.0F});
    e.Set(0, 2.0F);
    e.Apply();
    const auto out = Render(e, in);
    EXPECT_EQ(SpectralPeak(out, 12000, 1024), 80u);
    EXPECT_EQ(SpectralPeak(in, 12000, 1024), 40u);
}

TEST(KfxTimbre, PitchShifterTakesPowerOfTwoFramesUpToItsRings)
{
    KfxConfig c = EffectDriver::Record(2, 2);
    for (const float size : {1000.0F, 4096.0F, 8.0F}) {
        const float values[3] = {0.0F, size, 0.0F};
        c.num_config_values = 3;
        c.config_values = values;
        EXPECT_EQ(qivkfx_GetPitchShifterInterface()->CalculateWorkSize(&c), -1) << size;
        std::vector<std::uint8_t> work(1 << 20);
        EXPECT_EQ(qivkfx_GetPitchShifterInterface()->Create(&c, work.data(), std::int32_t(work.size())), nullptr);
    }
    const float standard[3] = {0.0F, 0.0F, 0.0F};
    c.config_values = standard;
    EXPECT_EQ(qivkfx_GetPitchShifterInterface()->CalculateWorkSize(&c), 4 * (1024 + 7172 * 2) + 65696);
}

TEST(KfxTimbre, DistortionClipsAtTheDrivesLevel)
{
    EffectDriver e(qivkfx_GetDistortionInterface(), 2);
    const float values[4] = {48.0F, 0.0F, 1.0F, 1.0F};
    for (std::uint32_t i = 0; i < 4; ++i)
        e.Set(i, values[i]);
    e.Apply();
    const auto out = Render(e, Sine(0.01, 4096));
    float peak = 0.0F;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, std::pow(10.0F, -48.0F / 40.0F), 1e-7F);
    EXPECT_NEAR(peak, 0.063F, 1e-3F);
}

TEST(KfxTimbre, BitCrusherHoldsTheMeanOfEachRunInStepsOfItsBits)
{
    EffectDriver e(qivkfx_GetBitCrusherInterface(), 2);
    const float values[6] = {0.0F, 4.0F, 4.0F, 0.0F, 1.0F, 0.0F};
    for (std::uint32_t i = 0; i < 6; ++i)
        e.Set(i, values[i]);
    e.Apply();
    std::vector<float> ramp(1024);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -0.9F + 1.8F * float(i) / float(ramp.size());
    const auto out = Render(e, ramp);
    for (std::size_t i = 3; i + 4 < ramp.size(); i += 4) {
        const double mean = (ramp[i - 3] + ramp[i - 2] + ramp[i - 1] + ramp[i]) / 4.0;
        const double held = std::round(mean * 16.0) / 16.0;
        for (std::size_t k = 0; k < 4; ++k)
            ASSERT_FLOAT_EQ(out[i + k], float(held)) << i + k;
    }
    // One sample a run and 24 bits: what comes in below the clip level,
    // on the 24-bit grid.
    EffectDriver fine(qivkfx_GetBitCrusherInterface(), 2);
    const float exact[6] = {0.0F, 24.0F, 1.0F, 0.0F, 1.0F, 0.0F};
    for (std::uint32_t i = 0; i < 6; ++i)
        fine.Set(i, exact[i]);
    fine.Apply();
    const auto passed = Render(fine, ramp);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_FLOAT_EQ(passed[i], std::round(ramp[i] * 16777216.0F) / 16777216.0F);
}

} // namespace KfxTimbreTests
