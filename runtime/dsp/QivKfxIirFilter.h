#pragma once

// Second-order filter designs on the bilinear transform (low-pass,
// high-pass, notch, the two shelves and peaking). Each writes the
// denominator (a0, a1, a2) and the numerator (b0, b1, b2), not yet divided
// by a0. The frequency is held to 10 Hz .. fs / 2 - 100 Hz and Q to at
// least 0.001; the shelves and peaking take a linear gain of at least 2^-16.

void qivkfx_iir_filter_calc_lowpass(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_highpass(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_notch(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_peaking(float fs, float f0, float q, float gain, float* den, float* num);
void qivkfx_iir_filter_calc_lowshelf(float fs, float f0, float q, float gain, float* den, float* num);
void qivkfx_iir_filter_calc_highshelf(float fs, float f0, float q, float gain, float* den, float* num);
