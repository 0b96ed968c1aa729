#include "runtime/dsp/QivKfxDelayBuffer.h"

#include "tests/runtime/dsp/KfxContractCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Work for a line, 16-byte aligned.
struct LineWork {
    explicit LineWork(std::uint32_t channels, std::uint32_t maxDelay)
        : floats(qivkfx_delay_buffer_calc_work_size(channels, maxDelay) / 4 + 4)
    {
    }
    void* Aligned()
    {
        auto address = reinterpret_cast<std::uintptr_t>(floats.data());
        return reinterpret_cast<void*>((address + 15) & ~std::uintptr_t(15));
    }
    std::vector<float> floats;
};

} // namespace

TEST(QivKfxDelayBuffer, PlainLineDelaysByItsDelay)
{
    LineWork work(1, 1000);
    QivKfxDelayBuffer line;
    qivkfx_delay_buffer_init(&line, 1, 1000, work.Aligned());
    EXPECT_EQ(line.stride, 1264u);
    EXPECT_EQ(line.delay, 500u);
    std::vector<float> signal(1200, 0.0f);
    signal[0] = 1.0f;
    std::vector<float> out;
    for (std::size_t at = 0; at < signal.size(); at += 200) {
        std::vector<float> block(signal.begin() + std::ptrdiff_t(at), signal.begin() + std::ptrdiff_t(at + 200));
        float* channels[1] = {block.data()};
        qivkfx_delay_buffer_process(&line, 200, channels);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i == 500 ? 1.0f : 0.0f) << i;
    // Delay 0: the output is the input of the same call.
    qivkfx_delay_buffer_set_delay(&line, 0);
    EXPECT_EQ(line.read_index, line.write_index);
    float block[3] = {4, 5, 6};
    float* channels[1] = {block};
    qivkfx_delay_buffer_process(&line, 3, channels);
    EXPECT_EQ(block[2], 6.0f);
}

TEST(QivKfxDelayBuffer, MisalignedWorkBreaksTheContract)
{
    KfxContractCapture contracts;
    LineWork work(1, 64);
    QivKfxDelayBuffer line{};
    qivkfx_delay_buffer_init(&line, 1, 64, static_cast<char*>(work.Aligned()) + 4);
    ASSERT_EQ(KfxContractCapture::Failures().size(), 1u);
    EXPECT_EQ(KfxContractCapture::Failures()[0], "(QivSintPtr)work % QIVKFX_DELAY_BUFFER_ALIGNMENT == 0");
    EXPECT_EQ(line.work, nullptr);
}

TEST(QivKfxDelayBuffer, AllpassImpulseResponse)
{
    LineWork work(1, 400);
    QivKfxAllpass allpass{};
    qivkfx_delay_buffer_init(&allpass.line, 1, 400, work.Aligned());
    qivkfx_allpass_set(&allpass, 3, 1.5f);
    EXPECT_EQ(allpass.line.delay, 16u);
    EXPECT_FLOAT_EQ(allpass.g, 0.99f);
    qivkfx_delay_buffer_reset(&allpass.line);
    const float g = 0.618f;
    qivkfx_allpass_set(&allpass, 100, g);
    std::vector<float> x(300, 0.0f);
    x[0] = 1.0f;
    // Odd pieces, so the spans wrap at uneven places.
    for (std::size_t at = 0; at < x.size(); at += 30)
        qivkfx_allpass_process(&allpass, 30, x.data() + at);
    EXPECT_FLOAT_EQ(x[0], -g);
    EXPECT_FLOAT_EQ(x[100], 1.0f - g * g);
    EXPECT_FLOAT_EQ(x[200], (1.0f - g * g) * g);
    EXPECT_EQ(x[150], 0.0f);
}

TEST(QivKfxDelayBuffer, DampedCombFeedsBackThroughItsBandPass)
{
    LineWork work(1, 600);
    QivKfxDampedComb comb{};
    qivkfx_delay_buffer_init(&comb.line, 1, 600, work.Aligned());
    // A wide band passes a 48 kHz impulse train's low partials; a band
    // narrower than 1 Hz leaves the comb without feedback.
    qivkfx_damped_comb_set(&comb, 100, 0.9f, 48000.0f, 100.0f, 100.5f);
    qivkfx_damped_comb_reset(&comb);
    std::vector<float> in(400, 0.0f), out(400);
    in[0] = 1.0f;
    qivkfx_damped_comb_process(&comb, 400, in.data(), out.data());
    EXPECT_FLOAT_EQ(out[100], 1.0f);
    EXPECT_EQ(out[200], 0.0f);

    qivkfx_damped_comb_set(&comb, 100, 0.9f, 48000.0f, 0.0f, 24000.0f);
    qivkfx_damped_comb_reset(&comb);
    qivkfx_damped_comb_process(&comb, 400, in.data(), out.data());
    EXPECT_FLOAT_EQ(out[100], 1.0f);
    // The second pass is the first through the loop filter, scaled by g: the
    // same filter run on its own gives the reference.
    QivKfxBiquadState state{};
    std::vector<float> tap(300, 0.0f), filtered(300);
    tap[100] = 1.0f;
    const float* from[1] = {tap.data()};
    float* to[1] = {filtered.data()};
    qivkfx_biquad_process(&comb.coefs, &state, 1, 300, from, to);
    for (int i = 201; i < 300; ++i)
        EXPECT_NEAR(out[i], 0.9f * filtered[std::size_t(i - 100)], 1e-6f) << i;
}

TEST(QivKfxDelayBuffer, TargetChangeFadesOverExactly256Samples)
{
    LineWork work(1, 1000);
    QivKfxXfadeDelay delay{};
    qivkfx_xfade_delay_init(&delay, 1, 1000, work.Aligned());
    qivkfx_xfade_delay_set_target(&delay, 100);
    qivkfx_xfade_delay_reset(&delay);
    // A constant input reaches both taps; a ramp tells them apart: the old
    // tap reads x - 100, the new one x - 200.
    std::vector<float> ramp(2000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    std::vector<float> out(ramp.size());
    auto run = [&](std::size_t from, std::uint32_t count) {
        const float* in[1] = {ramp.data() + from};
        float* o[1] = {out.data() + from};
        qivkfx_xfade_delay_run(&delay, 1, count, in, o);
    };
    run(0, 500);
    EXPECT_FLOAT_EQ(out[499], 399.0f);
    qivkfx_xfade_delay_set_target(&delay, 200);
    qivkfx_xfade_delay_set_target(&delay, 200);
    for (std::size_t at = 500; at < 1200; at += 100)
        run(at, 100);
    for (std::size_t i = 500; i < 756; ++i) {
        const float c = float(i - 500) / 256.0f;
        EXPECT_NEAR(out[i], (1.0f - c) * float(i - 100) + c * float(i - 200), 1e-3f) << i;
    }
    for (std::size_t i = 756; i < 1200; ++i)
        EXPECT_FLOAT_EQ(out[i], float(i - 200)) << i;
    EXPECT_EQ(delay.line.delay, 200u);
}

TEST(QivKfxDelayBuffer, TargetBeyondTheMaximumFadesToTheMaximum)
{
    LineWork work(1, 300);
    QivKfxXfadeDelay delay{};
    qivkfx_xfade_delay_init(&delay, 1, 300, work.Aligned());
    qivkfx_xfade_delay_set_target(&delay, 100);
    qivkfx_xfade_delay_reset(&delay);
    std::vector<float> ramp(2000), out(2000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    const float* in[1] = {ramp.data()};
    float* o[1] = {out.data()};
    qivkfx_xfade_delay_run(&delay, 1, 400, in, o);
    qivkfx_xfade_delay_set_target(&delay, 5000);
    in[0] = ramp.data() + 400;
    o[0] = out.data() + 400;
    qivkfx_xfade_delay_run(&delay, 1, 1000, in, o);
    // The new tap is the maximum delay all through the fade and after it: no
    // step when the fade ends.
    for (std::size_t i = 400; i < 656; ++i) {
        const float c = float(i - 400) / 256.0f;
        EXPECT_NEAR(out[i], (1.0f - c) * float(i - 100) + c * float(i - 300), 1e-3f) << i;
    }
    for (std::size_t i = 656; i < 1400; ++i)
        ASSERT_FLOAT_EQ(out[i], float(i - 300)) << i;
}
