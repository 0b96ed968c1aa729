#pragma once

#include "runtime/dsp/QivKfxIirFilter.h"

#include <cmath>
#include <complex>
#include <numbers>

// |H| in dB of the low-pass design at a frequency, as the filter is meant
// to attenuate a tone there.
inline double LowPassResponseDb(float rate, float cutoff, float q, double hz)
{
    float den[3], num[3];
    qivkfx_iir_filter_calc_lowpass(rate, cutoff, q, den, num);
    QivKfxBiquadCoefs c{};
    qivkfx_biquad_normalize(&c, den, num);
    const double w = 2.0 * std::numbers::pi * hz / double(rate);
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> h = (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) /
                                   (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
    return 20.0 * std::log10(std::abs(h));
}
