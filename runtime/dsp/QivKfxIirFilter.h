#pragma once

#include "runtime/dsp/QivKfxAssert.h"

#include <cstdint>

// Second- and first-order filter designs on the bilinear transform and the
// two kernels that run a section over channel buffers. Each design writes the
// denominator (a0, a1, a2) and the numerator (b0, b1, b2), not yet divided by
// a0. Every design but the band-pass holds the frequency to 10 Hz ..
// fs / 2 - 100 Hz; Q is at least 0.001; the shelves and peaking take a
// linear gain of at least 2^-16.

void qivkfx_iir_filter_calc_lowpass(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_highpass(float fs, float f0, float q, float* den, float* num);
// 0 dB at the peak; the frequency is taken as given.
void qivkfx_iir_filter_calc_bandpass(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_notch(float fs, float f0, float q, float* den, float* num);
void qivkfx_iir_filter_calc_peaking(float fs, float f0, float q, float gain, float* den, float* num);
void qivkfx_iir_filter_calc_lowshelf(float fs, float f0, float q, float gain, float* den, float* num);
void qivkfx_iir_filter_calc_highshelf(float fs, float f0, float q, float gain, float* den, float* num);
void qivkfx_iir_filter_calc_lowpass1(float fs, float f0, float* den, float* num);
void qivkfx_iir_filter_calc_highpass1(float fs, float f0, float* den, float* num);
// A band-pass between two edges, from an analog prototype with pre-warped
// edges. A band narrower than 1 Hz (after the edges are held inside the
// usable band) gives the numerator (0, 0, 0): silence. 1 when designed.
std::int32_t qivkfx_iir_filter_calc_bandpass_edges(float fs, float lower, float upper, float* den, float* num);

// a1, a2, b0, b1, b2, divided by a0.
struct QivKfxBiquadCoefs {
    float a1, a2, b0, b1, b2;
};

// One channel's history: x[n-2], x[n-1], y[n-2], y[n-1].
struct QivKfxBiquadState {
    float x2, x1, y2, y1;
};

// The section in block form: vector j holds, in lane k, the weight of source
// j in output k of a block of four; the sources are x3, x2, x1, x0, x[-2],
// x[-1], y[-2], y[-1].
struct alignas(16) QivKfxIirMatrix {
    float v[8][4];
};

void qivkfx_biquad_normalize(QivKfxBiquadCoefs* normalized, const float* den, const float* num);
void qivkfx_iir_filter_calc_matrix(QivKfxIirMatrix* matrix, const float* den, const float* num);

// The recurrence on every channel, any count, in place allowed.
void qivkfx_biquad_process(const QivKfxBiquadCoefs* coefs, QivKfxBiquadState* states, std::uint32_t num_channels,
                           std::uint32_t num_samples, const float* const* pcm_in, float* const* pcm_out);
// The block kernel: eight samples per step; 16-byte aligned buffers, matrix
// and states, and a count that is a multiple of 8.
void qivkfx_iir_filter_process(const QivKfxIirMatrix* coef, QivKfxBiquadState* delay, std::uint32_t num_channels,
                               std::uint32_t num_samples, const float* const* pcm_in, float* const* pcm_out);

// Complex numbers of the band-pass design, as pairs of doubles.
struct QivKfxComplex {
    double re, im;
};
QivKfxComplex qivkfx_complex_add(QivKfxComplex a, QivKfxComplex b);
QivKfxComplex qivkfx_complex_mul(QivKfxComplex a, QivKfxComplex b);
QivKfxComplex qivkfx_complex_div(QivKfxComplex a, QivKfxComplex b);
QivKfxComplex qivkfx_complex_scale(QivKfxComplex a, double factor);
