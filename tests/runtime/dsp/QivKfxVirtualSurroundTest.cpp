#include "runtime/dsp/QivKfxVirtualSurround.h"

#include "runtime/dsp/QivKfxIirFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace QivKfxVirtualSurroundTests {
namespace {

constexpr std::uint32_t kFrame = QIVKFX_VIRTUAL_SURROUND_FRAME;
constexpr double kPi = 3.14159265358979323846;

struct Kernel {
    explicit Kernel(const QivKfxVirtualSurroundConfig& c)
        : work(std::size_t(qivkfx_virtual_surround_calc_work_size(&c))), state(qivkfx_virtual_surround_init(&c, work.data()))
    {
    }
    // `frames` frames of every channel's signal; the two ears.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& channels, std::uint32_t frames)
    {
        std::vector<std::vector<float>> ears(2);
        alignas(16) float out[2][kFrame];
        float* outputs[2] = {out[0], out[1]};
        for (std::uint32_t f = 0; f < frames; ++f) {
            std::vector<const float*> inputs;
            for (const auto& ch : channels)
                inputs.push_back(ch.data() + f * kFrame);
            EXPECT_EQ(qivkfx_virtual_surround_process_frame(state, inputs.data(), std::uint32_t(channels.size()),
                                                            outputs),
                      std::int32_t(kFrame));
            for (int e = 0; e < 2; ++e)
                ears[e].insert(ears[e].end(), out[e], out[e] + kFrame);
        }
        return ears;
    }
    std::vector<std::uint8_t> work;
    QivKfxVirtualSurround* state;
};

// A channel's head-related response in time, from the set's spectrum.
std::vector<double> Response(const QivKfxHrtfSet& set, std::uint32_t entry)
{
    std::vector<double> h(2 * kFrame);
    for (std::uint32_t n = 0; n < 2 * kFrame; ++n) {
        std::complex<double> sum = 0.0;
        for (std::uint32_t k = 0; k < 2 * kFrame; ++k)
            sum += std::complex<double>(set.real[entry * 2 * kFrame + k], set.imag[entry * 2 * kFrame + k]) *
                   std::polar(1.0, 2.0 * kPi * double(k * n) / double(2 * kFrame));
        h[n] = sum.real() / double(2 * kFrame);
    }
    return h;
}

// The 200 Hz low-pass of the bass path, in double.
std::vector<double> LowPassed(const std::vector<double>& x)
{
    float den[3];
    float num[3];
    qivkfx_iir_filter_calc_lowpass(48000.0F, 200.0F, 1.0F, den, num);
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = (num[0] * x[i] + num[1] * x1 + num[2] * x2 - den[1] * y1 - den[2] * y2) / den[0];
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = v;
    }
    return y;
}

std::vector<std::vector<float>> Silence(std::uint32_t channels, std::uint32_t frames)
{
    return std::vector<std::vector<float>>(channels, std::vector<float>(std::size_t(frames) * kFrame, 0.0F));
}

} // namespace

TEST(QivKfxVirtualSurround, WorkSizeGrowsByFiveHundredTwelveBytesAChannel)
{
    for (std::uint32_t channels : {6U, 8U, 12U}) {
        const QivKfxVirtualSurroundConfig c{channels, 48000, 0, 0, 0};
        EXPECT_EQ(qivkfx_virtual_surround_calc_work_size(&c), std::int32_t(channels * 512 + 8968));
    }
}

TEST(QivKfxVirtualSurround, OneChannelReachesEachEarThroughItsResponseAndTheBassPath)
{
    Kernel k({6, 48000, 0, 1, 0});
    auto in = Silence(6, 4);
    for (std::size_t i = 0; i < 3 * kFrame; ++i)
        in[0][i] = float(std::sin(0.03 * double(i)) * std::exp(-0.004 * double(i)));
    const auto ears = k.Run(in, 4);
    const QivKfxHrtfSet& set = *qivkfx_hrtf_get_set(2);
    // The bass path hears the previous frame of channel 0 at 0.5 * 0.7071.
    std::vector<double> late(in[0].size(), 0.0);
    for (std::size_t i = kFrame; i < late.size(); ++i)
        late[i] = in[0][i - kFrame];
    const std::vector<double> bass = LowPassed(late);
    for (std::uint32_t ear = 0; ear < 2; ++ear) {
        const std::vector<double> h = Response(set, ear);
        double worst = 0.0;
        for (std::size_t t = 0; t < ears[ear].size(); ++t) {
            double direct = 0.0;
            for (std::size_t j = 0; j <= t && j < kFrame; ++j)
                direct += h[j] * in[0][t - j];
            const double expected = 2.0 * direct + 0.35355339 * bass[t];
            worst = std::max(worst, std::fabs(expected - ears[ear][t]));
        }
        EXPECT_LT(worst, 1e-4) << "ear " << ear;
    }
}

TEST(QivKfxVirtualSurround, WithoutItsFlagTheLfeIsSilent)
{
    Kernel k({6, 48000, 0, 0, 0});
    auto in = Silence(6, 3);
    in[3][5] = 1.0F;
    const auto ears = k.Run(in, 3);
    for (const auto& ear : ears)
        for (float v : ear)
            ASSERT_EQ(v, 0.0F);
    Kernel withLfe({6, 48000, 0, 1, 0});
    const auto heard = withLfe.Run(in, 3);
    // The LFE joins the centre's bass fold, one frame late.
    EXPECT_NE(heard[0][kFrame + 5], 0.0F);
    EXPECT_EQ(heard[0][5], 0.0F);
}

TEST(QivKfxVirtualSurround, TheCentreFlagSendsTheCentreStraightToBothEars)
{
    // With the flag the centre bypasses the responses and the bass fold: it
    // reaches both ears at 0.7071 of its previous frame.
    Kernel direct({6, 48000, 1, 0, 0});
    auto in = Silence(6, 3);
    in[2][10] = 1.0F;
    auto ears = direct.Run(in, 3);
    for (std::uint32_t ear = 0; ear < 2; ++ear)
        for (std::size_t t = 0; t < ears[ear].size(); ++t)
            ASSERT_NEAR(ears[ear][t], t == kFrame + 10 ? 0.70710677F : 0.0F, 1e-7F) << t;
    // Without it the centre is a loudspeaker in front: both ears alike,
    // through the responses from its own frame on.
    Kernel speaker({6, 48000, 0, 0, 0});
    ears = speaker.Run(in, 3);
    EXPECT_EQ(ears[0], ears[1]);
    float early = 0.0F;
    for (std::size_t t = 0; t < kFrame; ++t)
        early = std::max(early, std::fabs(ears[0][t]));
    EXPECT_GT(early, 0.1F);
}

TEST(QivKfxVirtualSurround, ASourceOnTheLeftIsLouderAndEarlierInTheLeftEar)
{
    Kernel k({6, 48000, 0, 0, 0});
    auto in = Silence(6, 2);
    in[4][0] = 1.0F; // left surround
    const auto ears = k.Run(in, 2);
    std::size_t peak[2] = {0, 0};
    double energy[2] = {0, 0};
    for (int e = 0; e < 2; ++e)
        for (std::size_t t = 0; t < kFrame; ++t) {
            energy[e] += double(ears[e][t]) * ears[e][t];
            if (std::fabs(ears[e][t]) > std::fabs(ears[e][peak[e]]))
                peak[e] = t;
        }
    EXPECT_GT(energy[0], 2.0 * energy[1]);
    EXPECT_LT(peak[0] + 10, peak[1]);
}

} // namespace QivKfxVirtualSurroundTests
