#include "runtime/dsp/QivKfxFft.h"

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

using Qivx::Kfx::BlockedRealIndex;
using Qivx::Kfx::qivkfx_fft_execute;

namespace {

using Signal = std::vector<std::complex<double>>;

std::vector<float> ToBlocked(const Signal& signal)
{
    std::vector<float> buffer(signal.size() * 2);
    for (int i = 0; i < static_cast<int>(signal.size()); ++i) {
        buffer[BlockedRealIndex(i)] = static_cast<float>(signal[i].real());
        buffer[BlockedRealIndex(i) + 4] = static_cast<float>(signal[i].imag());
    }
    return buffer;
}

std::complex<double> At(const std::vector<float>& buffer, int i)
{
    return {buffer[BlockedRealIndex(i)], buffer[BlockedRealIndex(i) + 4]};
}

std::vector<float> Transform(const Signal& signal, int direction)
{
    std::vector<float> src = ToBlocked(signal);
    std::vector<float> dst(src.size());
    qivkfx_fft_execute(dst.data(), src.data(), static_cast<int>(signal.size()), direction);
    return dst;
}

Signal Direct(const Signal& signal, int direction)
{
    const double pi = 3.14159265358979323846;
    const std::size_t n = signal.size();
    Signal out(n);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            out[k] += signal[t] * std::polar(1.0, direction * 2.0 * pi * double(k * t % n) / double(n));
        }
    }
    return out;
}

Signal Ramp(int size)
{
    Signal signal(size);
    for (int i = 0; i < size; ++i) {
        signal[i] = {std::sin(0.37 * i) + 0.1 * i, std::cos(1.3 * i)};
    }
    return signal;
}

} // namespace

TEST(QivKfxFftTest, UnitImpulseGivesOnesInBothDirections)
{
    for (int size = 8; size <= 2048; size *= 2) {
        for (int direction : {-1, 1}) {
            Signal impulse(size);
            impulse[0] = 1.0;
            const auto spectrum = Transform(impulse, direction);
            for (int k = 0; k < size; ++k) {
                EXPECT_NEAR(At(spectrum, k).real(), 1.0, 1e-6) << size;
                EXPECT_NEAR(At(spectrum, k).imag(), 0.0, 1e-6) << size;
            }
        }
    }
}

TEST(QivKfxFftTest, ForwardUsesTheNegativeExponent)
{
    Signal impulse(8);
    impulse[1] = 1.0;
    const auto spectrum = Transform(impulse, -1);
    for (int k = 0; k < 8; ++k) {
        const auto expected = std::polar(1.0, -2.0 * 3.14159265358979323846 * k / 8.0);
        EXPECT_NEAR(At(spectrum, k).real(), expected.real(), 1e-6) << k;
        EXPECT_NEAR(At(spectrum, k).imag(), expected.imag(), 1e-6) << k;
    }
}

TEST(QivKfxFftTest, MatchesTheDirectTransformAtEverySize)
{
    for (int size = 8; size <= 2048; size *= 2) {
        const Signal signal = Ramp(size);
        for (int direction : {-1, 1}) {
            const auto fast = Transform(signal, direction);
            const Signal slow = Direct(signal, direction);
            // Single precision: errors scale with the spectrum's size, not
            // with each bin's.
            double worst = 0.0;
            double largest = 0.0;
            for (int k = 0; k < size; ++k) {
                worst = std::max(worst, std::abs(At(fast, k) - slow[k]));
                largest = std::max(largest, std::abs(slow[k]));
            }
            EXPECT_LT(worst / largest, 1e-6 * std::log2(double(size))) << "size " << size << " direction " << direction;
        }
    }
}

TEST(QivKfxFftTest, ForwardThenInverseScalesBySize)
{
    for (int size : {8, 256, 2048}) {
        const Signal signal = Ramp(size);
        const auto spectrum = Transform(signal, -1);
        Signal back(size);
        for (int i = 0; i < size; ++i) {
            back[i] = At(spectrum, i);
        }
        const auto again = Transform(back, 1);
        for (int i = 0; i < size; ++i) {
            EXPECT_NEAR(At(again, i).real(), size * signal[i].real(), 1e-4 * size * (1.0 + 0.1 * size));
            EXPECT_NEAR(At(again, i).imag(), size * signal[i].imag(), 1e-4 * size * (1.0 + 0.1 * size));
        }
    }
}

TEST(QivKfxFftTest, BlockedProductMatchesComplexProducts)
{
    // 16-value groups take the vector path; the last 5 values the scalar one.
    const int count = 37;
    const Signal a = Ramp(40);
    Signal b(40);
    for (int i = 0; i < 40; ++i) {
        b[i] = {std::cos(0.7 * i), 0.3 * i - 2.0};
    }
    const std::vector<float> x = ToBlocked(a);
    const std::vector<float> y = ToBlocked(b);
    std::vector<float> product(x.size(), 99.0f);
    Qivx::Kfx::qivkfx_complex_multiply_blocked(product.data(), x.data(), y.data(), count);
    for (int i = 0; i < count; ++i) {
        const std::complex<double> expected = At(x, i) * At(y, i);
        EXPECT_NEAR(At(product, i).real(), expected.real(), 1e-4) << i;
        EXPECT_NEAR(At(product, i).imag(), expected.imag(), 1e-4) << i;
    }
    for (int i = count; i < 40; ++i) {
        EXPECT_EQ(At(product, i), std::complex<double>(99.0, 99.0)) << i;
    }
}
