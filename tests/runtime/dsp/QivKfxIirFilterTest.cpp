#include <gtest/gtest.h>

#include "runtime/dsp/QivKfxIirFilter.h"

#include "tests/runtime/dsp/KfxContractCapture.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

struct Design {
    float den[3];
    float num[3];
};

// |H| at a frequency, from the unnormalised coefficients.
double Magnitude(const Design& d, double hz, double rate = kRate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> n = double(d.num[0]) + double(d.num[1]) * z1 + double(d.num[2]) * z2;
    const std::complex<double> m = double(d.den[0]) + double(d.den[1]) * z1 + double(d.den[2]) * z2;
    return std::abs(n / m);
}

Design LowPass(float f0, float q)
{
    Design d{};
    qivkfx_iir_filter_calc_lowpass(kRate, f0, q, d.den, d.num);
    return d;
}

TEST(QivKfxIirFilterTest, ResponsesMeetTheirDesignPoints)
{
    struct Case {
        const char* name;
        void (*design)(Design&);
        double hz;
        double magnitude;
    };
    const Case cases[] = {
        {"low-pass passes DC", [](Design& d) { qivkfx_iir_filter_calc_lowpass(kRate, 1000, 0.7071f, d.den, d.num); },
         0.0, 1.0},
        {"low-pass at f0 is -3 dB", [](Design& d) { qivkfx_iir_filter_calc_lowpass(kRate, 1000, 0.70710678f, d.den, d.num); },
         1000.0, std::sqrt(0.5)},
        {"high-pass passes Nyquist", [](Design& d) { qivkfx_iir_filter_calc_highpass(kRate, 1000, 2, d.den, d.num); },
         24000.0, 1.0},
        {"high-pass blocks DC", [](Design& d) { qivkfx_iir_filter_calc_highpass(kRate, 1000, 2, d.den, d.num); }, 0.0,
         0.0},
        {"notch removes f0", [](Design& d) { qivkfx_iir_filter_calc_notch(kRate, 3000, 4, d.den, d.num); }, 3000.0,
         0.0},
        {"peaking gains at f0", [](Design& d) { qivkfx_iir_filter_calc_peaking(kRate, 2000, 1, 4, d.den, d.num); },
         2000.0, 4.0},
        {"low shelf gains DC", [](Design& d) { qivkfx_iir_filter_calc_lowshelf(kRate, 300, 0.7f, 2, d.den, d.num); },
         0.0, 2.0},
        {"low shelf leaves Nyquist", [](Design& d) { qivkfx_iir_filter_calc_lowshelf(kRate, 300, 0.7f, 2, d.den, d.num); },
         24000.0, 1.0},
        {"high shelf gains Nyquist",
         [](Design& d) { qivkfx_iir_filter_calc_highshelf(kRate, 8000, 0.7f, 0.5f, d.den, d.num); }, 24000.0, 0.5},
    };
    for (const Case& c : cases) {
        Design d{};
        c.design(d);
        // Single-precision coefficients near DC limit the agreement.
        EXPECT_NEAR(Magnitude(d, c.hz), c.magnitude, 1e-3) << c.name;
    }
}

TEST(QivKfxIirFilterTest, FrequencyIsHeldInsideTheUsableBand)
{
    const Design high = LowPass(30000.0f, 1.0f);
    const Design bound = LowPass(23900.0f, 1.0f);
    const Design low = LowPass(5.0f, 1.0f);
    const Design floor = LowPass(10.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(high.den[i], bound.den[i]);
        EXPECT_EQ(high.num[i], bound.num[i]);
        EXPECT_EQ(low.den[i], floor.den[i]);
        EXPECT_EQ(low.num[i], floor.num[i]);
    }
}

TEST(QivKfxIirFilterTest, QAndGainHaveFloors)
{
    const float w = 6.2831855f * 1000.0f / kRate;
    const float alpha = std::sin(w) * 0.5f / 0.001f;
    EXPECT_FLOAT_EQ(LowPass(1000.0f, 0.0f).den[0], 1.0f + alpha);

    // Gain 0 counts as 2^-16, so A is 1/256.
    Design d{};
    qivkfx_iir_filter_calc_peaking(kRate, 1000.0f, 1.0f, 0.0f, d.den, d.num);
    const float a = std::sin(w) * 0.5f;
    EXPECT_FLOAT_EQ(d.num[0], 1.0f + a / 256.0f);
    EXPECT_FLOAT_EQ(d.den[0], 1.0f + a * 256.0f);
}


// The amplitude a filter gives a steady sine of amplitude 1, run through
// the block kernel.
double SteadySineGain(const Design& d, double hz)
{
    QivKfxIirMatrix matrix;
    qivkfx_iir_filter_calc_matrix(&matrix, d.den, d.num);
    alignas(16) QivKfxBiquadState state{};
    constexpr int kSamples = 48000;
    std::vector<float> x(kSamples);
    for (int i = 0; i < kSamples; ++i)
        x[std::size_t(i)] = float(std::sin(2.0 * M_PI * hz * i / kRate + 0.3));
    alignas(16) static float buffer[kSamples];
    std::copy(x.begin(), x.end(), buffer);
    const float* in[1] = {buffer};
    float* out[1] = {buffer};
    qivkfx_iir_filter_process(&matrix, &state, 1, kSamples, in, out);
    // The amplitude by projection on the sine and cosine over the second
    // half, once the response has settled.
    double s = 0.0, c = 0.0;
    for (int i = kSamples / 2; i < kSamples; ++i) {
        const double phase = 2.0 * M_PI * hz * i / kRate + 0.3;
        s += buffer[i] * std::sin(phase);
        c += buffer[i] * std::cos(phase);
    }
    const double n = kSamples / 2;
    return std::hypot(2.0 * s / n, 2.0 * c / n);
}

TEST(QivKfxIirFilterTest, SteadySinesMeetTheDesignPoints)
{
    const struct {
        const char* name;
        Design design;
        double hz;
        double gain;
        double tolerance;
    } cases[] = {
        {"low-pass at f0 gives Q", [] { Design d{}; qivkfx_iir_filter_calc_lowpass(kRate, 1000, 3, d.den, d.num); return d; }(),
         1000.0, 3.0, 0.01},
        {"peaking at f0 gives G", [] { Design d{}; qivkfx_iir_filter_calc_peaking(kRate, 1000, 1, 2, d.den, d.num); return d; }(),
         1000.0, 2.0, 0.01},
        {"low shelf near DC gives G", [] { Design d{}; qivkfx_iir_filter_calc_lowshelf(kRate, 2000, 0.7f, 3, d.den, d.num); return d; }(),
         20.0, 3.0, 0.02},
        {"high shelf at Nyquist gives G", [] { Design d{}; qivkfx_iir_filter_calc_highshelf(kRate, 2000, 0.7f, 0.25f, d.den, d.num); return d; }(),
         23990.0, 0.25, 0.01},
        {"band-pass peaks at 0 dB", [] { Design d{}; qivkfx_iir_filter_calc_bandpass(kRate, 4000, 2, d.den, d.num); return d; }(),
         4000.0, 1.0, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SteadySineGain(c.design, c.hz), c.gain, c.tolerance) << c.name;
    Design notch{};
    qivkfx_iir_filter_calc_notch(kRate, 3000, 2, notch.den, notch.num);
    EXPECT_LT(20.0 * std::log10(SteadySineGain(notch, 3000.0) + 1e-30), -60.0);
}

TEST(QivKfxIirFilterTest, FirstOrderFiltersHalveThePowerAtTheirFrequency)
{
    Design low{}, high{};
    qivkfx_iir_filter_calc_lowpass1(kRate, 1000, low.den, low.num);
    qivkfx_iir_filter_calc_highpass1(kRate, 1000, high.den, high.num);
    EXPECT_NEAR(Magnitude(low, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(high, 24000.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(low, 1000.0), std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(Magnitude(high, 1000.0), std::sqrt(0.5), 1e-3);
}

TEST(QivKfxIirFilterTest, BandPassFromEdgesMatchesItsClosedForm)
{
    const double fs = kRate;
    const double lower = 300.0, upper = 3000.0;
    Design d{};
    ASSERT_EQ(qivkfx_iir_filter_calc_bandpass_edges(kRate, float(lower), float(upper), d.den, d.num), 1);
    auto warped = [&](double f) { return 2.0 * M_PI * std::tan(M_PI * f / fs) * fs / M_PI; };
    const double wl = warped(lower), wh = warped(upper), b = wh - wl, k = 2.0 * fs;
    const double den = k * k + b * k + wl * wh;
    EXPECT_NEAR(d.num[0], b * k / den, 1e-6);
    EXPECT_NEAR(d.num[1], 0.0, 1e-6);
    EXPECT_NEAR(d.num[2], -b * k / den, 1e-6);
    EXPECT_NEAR(d.den[0], 1.0, 1e-6);
    EXPECT_NEAR(d.den[1], 2.0 * (wl * wh - k * k) / den, 1e-6);
    EXPECT_NEAR(d.den[2], (k * k - b * k + wl * wh) / den, 1e-6);

    Design silent{};
    qivkfx_iir_filter_calc_bandpass_edges(kRate, 100.0f, 100.5f, silent.den, silent.num);
    EXPECT_EQ(std::vector<float>(silent.num, silent.num + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(std::vector<float>(silent.den, silent.den + 3), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    Design two{}, ten{};
    qivkfx_iir_filter_calc_bandpass_edges(kRate, 2.0f, 500.0f, two.den, two.num);
    qivkfx_iir_filter_calc_bandpass_edges(kRate, 10.0f, 500.0f, ten.den, ten.num);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(two.den[i], ten.den[i]);
        EXPECT_EQ(two.num[i], ten.num[i]);
    }
}

TEST(QivKfxIirFilterTest, KernelsAgreeWithThePlainRecurrence)
{
    Design d{};
    qivkfx_iir_filter_calc_peaking(kRate, 2500, 0.8f, 3, d.den, d.num);
    QivKfxBiquadCoefs coefs;
    qivkfx_biquad_normalize(&coefs, d.den, d.num);
    QivKfxIirMatrix matrix;
    qivkfx_iir_filter_calc_matrix(&matrix, d.den, d.num);
    EXPECT_EQ(matrix.v[0][0], 0.0f); // x3 reaches only the last output
    EXPECT_FLOAT_EQ(matrix.v[0][3], coefs.b0);
    EXPECT_FLOAT_EQ(matrix.v[3][1], coefs.b1 - coefs.a1 * coefs.b0);
    EXPECT_FLOAT_EQ(matrix.v[7][1], coefs.a1 * coefs.a1 - coefs.a2);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    alignas(16) float input[2][64];
    for (auto& channel : input)
        for (float& v : channel)
            v = dist(rng);
    // The plain recurrence in double precision, from a non-zero state.
    const QivKfxBiquadState start{0.1f, -0.2f, 0.05f, 0.3f};
    double reference[64];
    double x2 = start.x2, x1 = start.x1, y2 = start.y2, y1 = start.y1;
    for (int i = 0; i < 64; ++i) {
        const double y = double(coefs.b0) * input[0][i] + double(coefs.b1) * x1 + double(coefs.b2) * x2 -
                         double(coefs.a1) * y1 - double(coefs.a2) * y2;
        x2 = x1;
        x1 = input[0][i];
        y2 = y1;
        y1 = y;
        reference[i] = y;
    }
    alignas(16) float perSample[2][64];
    alignas(16) float block[2][64];
    QivKfxBiquadState sampleStates[2] = {start, start};
    alignas(16) QivKfxBiquadState blockStates[2] = {start, start};
    const float* in[2] = {input[0], input[1]};
    float* outSample[2] = {perSample[0], perSample[1]};
    float* outBlock[2] = {block[0], block[1]};
    qivkfx_biquad_process(&coefs, sampleStates, 2, 64, in, outSample);
    qivkfx_iir_filter_process(&matrix, blockStates, 2, 64, in, outBlock);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(perSample[0][i], reference[i], 1e-5) << i;
        EXPECT_NEAR(block[0][i], reference[i], 1e-5) << i;
        EXPECT_NEAR(block[1][i], perSample[1][i], 1e-5) << i;
    }

    // 16 samples at once leave the state that two calls of 8 leave, also in
    // place.
    alignas(16) float once[16], twice[16];
    std::copy(input[0], input[0] + 16, once);
    std::copy(input[0], input[0] + 16, twice);
    alignas(16) QivKfxBiquadState a[1] = {start}, b[1] = {start};
    float* p1[1] = {once};
    qivkfx_iir_filter_process(&matrix, a, 1, 16, p1, p1);
    float* first[1] = {twice};
    float* second[1] = {twice + 8};
    qivkfx_iir_filter_process(&matrix, b, 1, 8, first, first);
    qivkfx_iir_filter_process(&matrix, b, 1, 8, second, second);
    EXPECT_EQ(a[0].x1, b[0].x1);
    EXPECT_EQ(a[0].x2, b[0].x2);
    EXPECT_FLOAT_EQ(a[0].y1, b[0].y1);
    EXPECT_FLOAT_EQ(a[0].y2, b[0].y2);
    EXPECT_FLOAT_EQ(once[15], twice[15]);
    EXPECT_NEAR(once[15], reference[15], 1e-5);
}

TEST(QivKfxIirFilterTest, BlockKernelChecksItsContract)
{
    KfxContractCapture contracts;
    QivKfxIirMatrix matrix{};
    alignas(16) QivKfxBiquadState state{};
    alignas(16) float samples[20] = {};
    const float* in[1] = {samples};
    float* out[1] = {samples};
    qivkfx_iir_filter_process(&matrix, &state, 1, 12, in, out);
    const float* shifted[1] = {samples + 1};
    qivkfx_iir_filter_process(&matrix, &state, 1, 8, shifted, out);
    EXPECT_EQ(KfxContractCapture::Failures(),
              (std::vector<std::string>{"num_samples % 8 == 0", "(QivUintPtr)pcm_in[c] % 16 == 0"}));
}

} // namespace
