#include <gtest/gtest.h>

#include "runtime/dsp/QivKfxIirFilter.h"

#include <cmath>
#include <complex>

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

} // namespace
