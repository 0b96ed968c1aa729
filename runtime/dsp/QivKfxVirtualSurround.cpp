#include "runtime/dsp/QivKfxVirtualSurround.h"

#include "runtime/dsp/QivKfxFft.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxVector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace QivKfxVirtualSurroundImpl {

using Qivx::Kfx::qivkfx_fft_execute;
using namespace QivKfxVector;

constexpr std::uint32_t kFrame = QIVKFX_VIRTUAL_SURROUND_FRAME;
constexpr std::uint32_t kPoints = 2 * kFrame; // complex values per transform
constexpr std::uint32_t kSpectrumFloats = 2 * kPoints;
constexpr std::uint32_t kMaxChannels = QIVKFX_VIRTUAL_SURROUND_MAX_CHANNELS;
constexpr std::uint32_t kCentre = 2;
constexpr std::uint32_t kLfe = 3;
constexpr float kHalfRoot = 0.70710677F;

// Head-related responses made here, not measured: per loudspeaker position
// an interaural delay (the spherical-head path difference) and a head-shadow
// shelf that darkens the far ear, at most 128 taps. They place sources left,
// right, front and behind; they are no measured head.
namespace Synthetic {

struct Position {
    float azimuth;   // degrees, positive to the right
    float elevation; // degrees, positive up
};

// Set 1: 7.1.4 (L, R, C, LFE, Ls, Rs, Lb, Rb, four heights); set 2: 5.1.2.
constexpr Position kSet1[12] = {{-30, 0},  {30, 0},  {0, 0},     {0, 0},    {-90, 0},    {90, 0},
                                {-150, 0}, {150, 0}, {-45, 45},  {45, 45},  {-135, 45},  {135, 45}};
constexpr Position kSet2[8] = {{-30, 0}, {30, 0}, {0, 0}, {0, 0}, {-110, 0}, {110, 0}, {-30, 45}, {30, 45}};

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr double kHeadRadius = 0.0875; // m
constexpr double kSpeedOfSound = 343.0;
constexpr double kBaseDelay = 12.0; // samples, room for the interpolator
constexpr double kScale = 0.32;     // with the kernel's factor 2 and its bass path, about unity at DC

// The left ear's response to a source at the position (the right ear's is
// the mirror image).
std::array<double, kFrame> LeftEar(const Position& p)
{
    const double az = p.azimuth * kPi / 180.0;
    const double el = p.elevation * kPi / 180.0;
    const double lateral = -std::sin(az) * std::cos(el); // > 0: the source is on the left
    const double a = std::fabs(lateral);
    const double itd = kHeadRadius / kSpeedOfSound * (std::asin(a) + a) * kRate;
    const double delay = kBaseDelay + (lateral < 0.0 ? itd : 0.0);
    // A windowed sinc places the fractional delay.
    std::array<double, kFrame> impulse{};
    for (std::uint32_t n = 0; n < kFrame; ++n) {
        const double t = double(n) - delay;
        if (std::fabs(t) > 8.0)
            continue;
        const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
        impulse[n] = sinc * 0.5 * (1.0 + std::cos(kPi * t / 8.0));
    }
    // Shelf: the low band passes, the high band is cut on the far side and
    // lifted a little on the near side and from above.
    const double high = lateral < 0.0 ? std::pow(10.0, -10.0 * a / 20.0) : std::pow(10.0, 3.0 * a / 20.0);
    const double lift = 1.0 + 0.15 * std::sin(el);
    const double pole = std::exp(-2.0 * kPi * 1500.0 / kRate);
    std::array<double, kFrame> out{};
    double low = 0.0;
    for (std::uint32_t n = 0; n < kFrame; ++n) {
        low = (1.0 - pole) * impulse[n] + pole * low;
        out[n] = kScale * (low + high * lift * (impulse[n] - low));
    }
    for (std::uint32_t n = kFrame - 16; n < kFrame; ++n)
        out[n] *= 0.5 * (1.0 + std::cos(kPi * double(n - (kFrame - 16)) / 16.0));
    return out;
}

struct Set {
    std::vector<float> real;
    std::vector<float> imag;
    QivKfxHrtfSet view;
};

Set Make(const Position* positions, std::uint32_t count)
{
    Set set;
    set.real.resize(std::size_t(2) * count * kPoints);
    set.imag.resize(set.real.size());
    std::vector<float> input(kSpectrumFloats);
    std::vector<float> spectrum(kSpectrumFloats);
    for (std::uint32_t p = 0; p < count; ++p) {
        for (std::uint32_t ear = 0; ear < 2; ++ear) {
            const Position at = ear == 0 ? positions[p] : Position{-positions[p].azimuth, positions[p].elevation};
            const std::array<double, kFrame> taps = LeftEar(at);
            std::fill(input.begin(), input.end(), 0.0F);
            for (std::uint32_t n = 0; n < kFrame; ++n)
                input[Qivx::Kfx::BlockedRealIndex(int(n))] = float(taps[n]);
            qivkfx_fft_execute(spectrum.data(), input.data(), int(kPoints), -1);
            const std::size_t entry = std::size_t(2 * p + ear) * kPoints;
            for (std::uint32_t k = 0; k < kPoints; ++k) {
                set.real[entry + k] = spectrum[Qivx::Kfx::BlockedRealIndex(int(k))];
                set.imag[entry + k] = spectrum[Qivx::Kfx::BlockedRealIndex(int(k)) + 4];
            }
        }
    }
    set.view = {set.real.data(), set.imag.data(), count};
    return set;
}

} // namespace Synthetic

} // namespace QivKfxVirtualSurroundImpl

struct QivKfxVirtualSurround {
    QivKfxIirMatrix lowpass;
    alignas(16) QivKfxBiquadState lowpassState;
    float* input;  // transform input, 256 complex values
    float* output; // transform output
    float* left;   // ear accumulators
    float* right;
    float* history[QIVKFX_VIRTUAL_SURROUND_MAX_CHANNELS];
    const float* hrtfReal[2 * QIVKFX_VIRTUAL_SURROUND_MAX_CHANNELS];
    const float* hrtfImag[2 * QIVKFX_VIRTUAL_SURROUND_MAX_CHANNELS];
    QivKfxVirtualSurroundConfig config;
};

namespace QivKfxVirtualSurroundImpl {

constexpr std::size_t kStateBytes = (sizeof(QivKfxVirtualSurround) + 15) & ~std::size_t(15);
static_assert(15 + kStateBytes + 4 * kSpectrumFloats * sizeof(float) <= 8968);

std::uint32_t Channels(const QivKfxVirtualSurroundConfig& c) { return std::min(c.num_channels, kMaxChannels); }

// acc += x * h per bin; x blocked, h as separate real and imaginary parts.
void MultiplyAdd(float* acc, const float* x, const float* hRe, const float* hIm)
{
    for (std::uint32_t b = 0; b < kPoints / 4; ++b) {
        const C4 h{Load(hRe + 4 * b), Load(hIm + 4 * b)};
        const C4 p = Mul(LoadBlock(x + 8 * b), h);
        const C4 a = LoadBlock(acc + 8 * b);
        StoreBlock(acc + 8 * b, {a.re + p.re, a.im + p.im});
    }
}

} // namespace QivKfxVirtualSurroundImpl

const QivKfxHrtfSet* qivkfx_hrtf_get_set(std::int32_t set)
{
    using namespace QivKfxVirtualSurroundImpl;
    static const Synthetic::Set one = Synthetic::Make(Synthetic::kSet1, 12);
    static const Synthetic::Set two = Synthetic::Make(Synthetic::kSet2, 8);
    return set == 1 ? &one.view : set == 2 ? &two.view : nullptr;
}

std::int32_t qivkfx_virtual_surround_calc_work_size(const QivKfxVirtualSurroundConfig* config)
{
    using namespace QivKfxVirtualSurroundImpl;
    return config != nullptr ? std::int32_t(Channels(*config) * 512 + 8968) : -1;
}

QivKfxVirtualSurround* qivkfx_virtual_surround_init(const QivKfxVirtualSurroundConfig* config, void* work)
{
    using namespace QivKfxVirtualSurroundImpl;
    if (config == nullptr || work == nullptr)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* at = reinterpret_cast<std::uint8_t*>((address + 15) & ~std::uintptr_t(15));
    std::memset(at, 0, kStateBytes + 4 * kSpectrumFloats * sizeof(float));
    auto* state = new (at) QivKfxVirtualSurround{};
    auto* buffers = reinterpret_cast<float*>(at + kStateBytes);
    state->input = buffers;
    state->output = buffers + kSpectrumFloats;
    state->left = buffers + 2 * kSpectrumFloats;
    state->right = buffers + 3 * kSpectrumFloats;
    state->config = *config;
    const std::uint32_t channels = Channels(*config);
    state->config.num_channels = channels;
    float* histories = buffers + 4 * kSpectrumFloats;
    // Positions the configuration lacks read as silence in the bass fold.
    static float silence[kFrame] = {};
    for (std::uint32_t c = 0; c < kMaxChannels; ++c)
        state->history[c] = c < channels ? histories + c * kFrame : silence;
    float den[3];
    float num[3];
    qivkfx_iir_filter_calc_lowpass(float(config->sampling_rate), 200.0F, 1.0F, den, num);
    qivkfx_iir_filter_calc_matrix(&state->lowpass, den, num);
    // Up to 6 channels: set 2's first six; 7 or 8: set 1 without heights,
    // set 2 with them; more: set 1, one position a channel.
    const bool first = channels > 8 || (channels > 6 && config->height_flag == 0);
    const QivKfxHrtfSet* set = qivkfx_hrtf_get_set(first ? 1 : 2);
    for (std::uint32_t c = 0; c < channels && c < set->positions; ++c) {
        for (std::uint32_t ear = 0; ear < 2; ++ear) {
            state->hrtfReal[2 * c + ear] = set->real + std::size_t(2 * c + ear) * kPoints;
            state->hrtfImag[2 * c + ear] = set->imag + std::size_t(2 * c + ear) * kPoints;
        }
    }
    qivkfx_virtual_surround_reset(state);
    return state;
}

void qivkfx_virtual_surround_reset(QivKfxVirtualSurround* state)
{
    using namespace QivKfxVirtualSurroundImpl;
    for (std::uint32_t c = 0; c < state->config.num_channels; ++c)
        std::fill(state->history[c], state->history[c] + kFrame, 0.0F);
    state->lowpassState = QivKfxBiquadState{};
}

void qivkfx_virtual_surround_fold_mono(const float* source, std::uint32_t channels, const float* const* h,
                                       float* destination)
{
    using namespace QivKfxVirtualSurroundImpl;
    for (std::uint32_t i = 0; i < kFrame; ++i) {
        const float b = kHalfRoot * source[i];
        float extra = 0.0F;
        if (channels > 10)
            extra = 0.5F * (h[6][i] + h[8][i] + h[10][i]) + 0.5F * (h[7][i] + h[9][i] + h[11][i]);
        else if (channels > 8)
            extra = 0.5F * (h[6][i] + h[8][i]) + 0.5F * (h[7][i] + h[9][i]);
        else if (channels > 6)
            extra = 0.5F * (h[6][i] + h[7][i]);
        destination[i] = 0.5F * (h[0][i] + h[1][i] + 2.0F * b + kHalfRoot * (h[4][i] + h[5][i]) + extra);
    }
}

std::int32_t qivkfx_virtual_surround_process_frame(QivKfxVirtualSurround* state, const float* const* inputs,
                                                   std::uint32_t numChannels, float* const* outputs)
{
    using namespace QivKfxVirtualSurroundImpl;
    QivKfxVirtualSurround& s = *state;
    const QivKfxVirtualSurroundConfig& config = s.config;
    const std::uint32_t channels = std::min(numChannels, config.num_channels);
    std::fill(s.left, s.left + kSpectrumFloats, 0.0F);
    std::fill(s.right, s.right + kSpectrumFloats, 0.0F);
    for (std::uint32_t c = 0; c < channels; ++c) {
        if (c == kLfe || (c == kCentre && config.center_flag != 0) || s.hrtfReal[2 * c] == nullptr)
            continue;
        // The previous frame, then this one: the second half of the circular
        // convolution is the linear one (overlap-save).
        for (std::uint32_t b = 0; b < kPoints / 4; ++b) {
            const float* from = b < kFrame / 4 ? s.history[c] + 4 * b : inputs[c] + 4 * (b - kFrame / 4);
            std::memcpy(s.input + 8 * b, from, 4 * sizeof(float));
            std::fill(s.input + 8 * b + 4, s.input + 8 * b + 8, 0.0F);
        }
        qivkfx_fft_execute(s.output, s.input, int(kPoints), -1);
        MultiplyAdd(s.left, s.output, s.hrtfReal[2 * c], s.hrtfImag[2 * c]);
        MultiplyAdd(s.right, s.output, s.hrtfReal[2 * c + 1], s.hrtfImag[2 * c + 1]);
    }

    // The bass path runs on the previous frame, as the responses do.
    float* centre = s.history[kCentre];
    float* lfe = s.history[kLfe];
    const float* foldSource = centre;
    const float* direct = lfe;
    if (config.center_flag == 0) {
        if (config.lfe_flag != 0 && config.num_channels > kLfe) {
            for (std::uint32_t i = 0; i < kFrame; ++i)
                centre[i] += lfe[i];
            std::fill(lfe, lfe + kFrame, 0.0F);
        }
    } else {
        foldSource = lfe;
        direct = centre;
    }
    alignas(16) float mono[kFrame];
    alignas(16) float low[kFrame];
    qivkfx_virtual_surround_fold_mono(foldSource, config.num_channels, s.history, mono);
    const float* monoIn[1] = {mono};
    float* lowOut[1] = {low};
    qivkfx_iir_filter_process(&s.lowpass, &s.lowpassState, 1, kFrame, monoIn, lowOut);

    // The accumulators serve as work space of their own transforms.
    qivkfx_fft_execute(s.output, s.left, int(kPoints), 1);
    qivkfx_fft_execute(s.input, s.right, int(kPoints), 1);
    for (std::uint32_t i = 0; i < kFrame; ++i) {
        const int at = Qivx::Kfx::BlockedRealIndex(int(kFrame + i));
        const float bass = kHalfRoot * (low[i] + direct[i]);
        outputs[0][i] = 2.0F * s.output[at] / float(kPoints) + bass;
        outputs[1][i] = 2.0F * s.input[at] / float(kPoints) + bass;
    }

    for (std::uint32_t c = 0; c < channels; ++c)
        if (c != kLfe || config.lfe_flag != 0)
            std::memcpy(s.history[c], inputs[c], kFrame * sizeof(float));
    return std::int32_t(kFrame);
}
