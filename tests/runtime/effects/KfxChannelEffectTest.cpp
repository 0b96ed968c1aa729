#include "tests/runtime/effects/EffectDriver.h"

#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxEffectSupport.h"
#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace KfxChannelEffectTests {
namespace {

constexpr std::uint32_t kBlock = EffectDriver::kBlock;

std::vector<std::vector<float>> Channels(std::uint32_t count, float base)
{
    std::vector<std::vector<float>> in(count, std::vector<float>(kBlock));
    for (std::uint32_t c = 0; c < count; ++c)
        for (std::uint32_t i = 0; i < kBlock; ++i)
            in[c][i] = base * float(c + 1) + 0.001F * float(i);
    return in;
}

std::vector<float> Mixed(const std::vector<float>& a, float ga, const std::vector<float>& b, float gb)
{
    std::vector<float> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = ga * a[i] + gb * b[i];
    return out;
}

} // namespace

TEST(KfxChannelEffects, MatrixDefaultsToTheIdentityAndHoldsGainsToOne)
{
    EffectDriver e(qivkfx_GetMatrixInterface(), 8);
    EXPECT_EQ(e.WorkSize(), 568);
    std::int32_t in = 0, out = 0;
    qivkfx_GetMatrixInterface()->GetChannels(e.Handle(), &in, &out);
    EXPECT_EQ(in, 8);
    EXPECT_EQ(out, 8);
    const auto signal = Channels(8, 0.1F);
    std::int32_t result = 0;
    EXPECT_EQ(e.Process({}, false, result, &signal), signal);
    e.Set(1 * 8 + 0, 1.5F); // input 1 into output 0
    e.Set(0, 0.0F);
    EXPECT_EQ(qivkfx_GetMatrixInterface()->GetParameter(e.Handle(), 8), 1.0F);
    e.Apply();
    const auto moved = e.Process({}, false, result, &signal);
    EXPECT_EQ(moved[0], signal[1]);
    EXPECT_EQ(moved[1], signal[1]);

    // Two inputs to three outputs.
    EffectDriver wide(qivkfx_GetMatrix16Interface(), EffectDriver::Record(2, 3), {2.0F, 3.0F});
    EXPECT_EQ(wide.WorkSize(), 8 * 2 * 3 + 56);
    wide.Set(0 * 3 + 2, 0.5F);
    wide.Set(1 * 3 + 2, 0.25F);
    wide.Apply();
    const auto spread = wide.Process({}, false, result, &signal);
    EXPECT_EQ(spread[0], signal[0]);
    EXPECT_EQ(spread[1], signal[1]);
    EXPECT_EQ(spread[2], Mixed(signal[0], 0.5F, signal[1], 0.25F));
}

TEST(KfxChannelEffects, MidSideWithoutSideFoldsThePairToItsMiddle)
{
    EffectDriver e(qivkfx_GetMidSideInterface(), 2);
    e.Set(1, -96.0F);
    e.Apply();
    const auto signal = Channels(2, 0.2F);
    std::int32_t result = 0;
    e.Process({}, false, result, &signal); // the side gain ramps down over this block
    const auto out = e.Process({}, false, result, &signal);
    for (std::uint32_t i = 0; i < kBlock; ++i) {
        const float middle = (signal[0][i] + signal[1][i]) / 2.0F;
        ASSERT_NEAR(out[0][i], middle, 1e-5F);
        ASSERT_NEAR(out[1][i], middle, 1e-5F);
    }
}

TEST(KfxChannelEffects, SurrounderDerivesTheSurroundPairFromTheFront)
{
    const auto run = [](float mode, float delayMs, const std::vector<std::vector<float>>& in) {
        EffectDriver e(qivkfx_GetSurrounderInterface(), 6, {20.0F});
        e.Set(0, mode);
        e.Set(1, delayMs);
        e.Set(2, 0.5F);
        e.Apply();
        e.Reset();
        std::int32_t result = 0;
        return e.Process({}, false, result, &in);
    };
    std::vector<std::vector<float>> in(6, std::vector<float>(kBlock, 0.0F));
    for (std::uint32_t i = 0; i < kBlock; ++i)
        in[0][i] = in[1][i] = std::sin(0.1F * float(i));
    // The difference of a centred pair is nothing.
    auto out = run(2.0F, 0.0F, in);
    EXPECT_EQ(out[4], std::vector<float>(kBlock, 0.0F));
    EXPECT_EQ(out[5], std::vector<float>(kBlock, 0.0F));
    EXPECT_EQ(out[0], in[0]);
    // Straight, 1 ms: the front pair 48 samples later at half level, even
    // though the delay is shorter than the block.
    for (std::uint32_t i = 0; i < kBlock; ++i)
        in[1][i] = 0.0F;
    out = run(0.0F, 1.0F, in);
    for (std::uint32_t i = 0; i < kBlock; ++i) {
        ASSERT_FLOAT_EQ(out[4][i], i < 48 ? 0.0F : 0.5F * in[0][i - 48]) << i;
        ASSERT_EQ(out[5][i], 0.0F);
    }
    // Crossed: the left front feeds the right surround.
    out = run(1.0F, 0.0F, in);
    EXPECT_EQ(out[4], std::vector<float>(kBlock, 0.0F));
    EXPECT_FLOAT_EQ(out[5][30], 0.5F * in[0][30]);
}

TEST(KfxChannelEffects, SurrounderOnAStereoBusWarnsAndPasses)
{
    ErrorCapture errors;
    EffectDriver e(qivkfx_GetSurrounderInterface(), 2, {20.0F});
    EXPECT_EQ(e.WorkSize(), 116);
    ASSERT_EQ(errors.Count("W2021040244"), 1);
    EXPECT_NE(errors.Messages()[0].find("at least 6 ch"), std::string::npos);
    const auto signal = Channels(2, 0.3F);
    std::int32_t result = 0;
    EXPECT_EQ(e.Process({}, false, result, &signal), signal);
}

TEST(KfxChannelEffects, SurrounderWithEqualizerFeedsItsFrontEqualiserSilenceAtFrontLevelZero)
{
    ErrorCapture errors;
    EffectDriver e(qivkfx_GetSurrounderWithEqualizerInterface(), 2, {20.0F});
    ASSERT_NE(e.Handle(), nullptr);
    const auto signal = Channels(2, 0.3F);
    std::int32_t result = 0;
    EXPECT_EQ(e.Process({}, false, result, &signal), signal);
    EXPECT_EQ(result, 0);
    e.Set(3, 0.0F);
    EXPECT_EQ(qivkfx_GetSurrounderWithEqualizerInterface()->GetParameter(e.Handle(), 3), 0.0F);
    e.Apply();
    // The front equaliser hears silence: once its filters have rung out,
    // the effect reports a silent block although its input sounds.
    for (int block = 0; block < 32 && result != 1; ++block)
        e.Process({}, false, result, &signal);
    EXPECT_EQ(result, 1);
    e.Process({}, false, result, &signal);
    EXPECT_EQ(result, 1);
    // Parameters route to the inner effects: 5 is the front band 0's
    // frequency, 28 is none.
    e.Set(5, 1234.0F);
    EXPECT_EQ(qivkfx_GetSurrounderWithEqualizerInterface()->GetParameter(e.Handle(), 5), 1234.0F);
    EXPECT_EQ(qivkfx_GetSurrounderWithEqualizerInterface()->GetParameter(e.Handle(), 28), 0.0F);
}

TEST(KfxChannelEffects, HeadphoneSurroundRunsOnlyAtFortyEightKilohertzOnAStereoOutput)
{
    ErrorCapture errors;
    KfxConfig c = EffectDriver::Record(6, 2, 44100);
    EXPECT_EQ(qivkfx_GetHeadphoneVirtualSurroundInterface()->CalculateWorkSize(&c), -1);
    ASSERT_EQ(errors.Messages().size(), 1u);
    EXPECT_EQ(errors.Messages()[0], "E2018072699:Virtual Surround Effect is usable only at 48 kHz output.");
    c = EffectDriver::Record(6, 1);
    EXPECT_EQ(qivkfx_GetHeadphoneVirtualSurroundInterface()->CalculateWorkSize(&c), -1);
    EXPECT_EQ(errors.Count("E2018072698"), 1);
    c = EffectDriver::Record(6, 2);
    // Six renderer channels for six inputs: 6 * 512 + 8968 for the kernel.
    EXPECT_EQ(qivkfx_GetHeadphoneVirtualSurroundInterface()->CalculateWorkSize(&c), 6 * 512 + 8968 + 512 * 6 + 1232);
    EXPECT_EQ(qivkfx_GetHeadphoneVirtualSurroundInterface()->Create(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(errors.Count("E2018072602"), 1);
}

TEST(KfxChannelEffects, HeadphoneSurroundIsSilentUntilResetAndAFrameLate)
{
    const KfxInterface* ops = qivkfx_GetHeadphoneVirtualSurroundInterface();
    const KfxConfig c = EffectDriver::Record(6, 6, 48000, 3087);
    std::vector<std::uint8_t> work(std::size_t(ops->CalculateWorkSize(&c)));
    KfxHn h = ops->Create(&c, work.data(), std::int32_t(work.size()));
    ASSERT_NE(h, nullptr);
    alignas(16) float in[6][kBlock] = {};
    alignas(16) float out[6][kBlock] = {};
    const float* inputs[6];
    float* outputs[6];
    for (int k = 0; k < 6; ++k) {
        inputs[k] = in[k];
        outputs[k] = out[k];
    }
    in[0][0] = 1.0F;
    std::int32_t result = 0;
    ops->Process(h, inputs, outputs, kBlock, 0, &result);
    EXPECT_EQ(result, 1); // never reset

    ops->Reset(h);
    ops->Process(h, inputs, outputs, kBlock, 0, &result);
    EXPECT_EQ(result, 0);
    for (std::uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(out[0][i], 0.0F) << i;
    float later = 0.0F;
    for (std::uint32_t i = 128; i < kBlock; ++i)
        later = std::max(later, std::fabs(out[0][i]));
    EXPECT_GT(later, 0.1F);
    std::int32_t inCount = 0, outCount = 0;
    ops->GetChannels(h, &inCount, &outCount);
    EXPECT_EQ(inCount, 6);
    EXPECT_EQ(outCount, 2);
    // The gains are given in decibels.
    ops->SetParameter(h, 0, -6.0F);
    EXPECT_NEAR(ops->GetParameter(h, 0), -6.0F, 1e-5F);
    ops->Destroy(h);
}

TEST(KfxChannelEffects, BusBufferPoolPublishesItsBlockAndPassesItsAudio)
{
    const auto signal = Channels(2, 0.25F);
    std::int32_t result = 0;
    // Slot 0 is no slot: the audio passes, nothing is published.
    QivKfxSharedBuffer before[QIVKFX_SHARED_BUFFER_SLOTS];
    for (std::int32_t id = 1; id <= QIVKFX_SHARED_BUFFER_SLOTS; ++id)
        qivkfx_shared_buffer_get(&before[id - 1], id);
    EffectDriver none(qivkfx_GetBusBufferPoolInterface(), 2, {0.0F});
    EXPECT_EQ(none.Process({}, false, result, &signal), signal);
    EXPECT_EQ(result, 0);
    for (std::int32_t id = 1; id <= QIVKFX_SHARED_BUFFER_SLOTS; ++id) {
        QivKfxSharedBuffer now;
        qivkfx_shared_buffer_get(&now, id);
        ASSERT_EQ(std::memcmp(&now, &before[id - 1], sizeof now), 0) << id;
    }

    EffectDriver pool(qivkfx_GetBusBufferPoolInterface(), 2, {3.0F});
    QivKfxSharedBuffer slot;
    qivkfx_shared_buffer_get(&slot, 3);
    EXPECT_EQ(slot.state, QivKfx::QIVKFX_POOL_PUBLISHED);
    EXPECT_EQ(QivKfx::PoolChannel(slot, 0).available, 0u);
    EXPECT_EQ(pool.Process({}, false, result, &signal), signal);
    qivkfx_shared_buffer_get(&slot, 3);
    for (std::uint32_t c = 0; c < 2; ++c) {
        const QivKfx::QivKfxPoolSlotChannel entry = QivKfx::PoolChannel(slot, c);
        ASSERT_NE(entry.samples, nullptr);
        EXPECT_EQ(entry.available, kBlock);
        EXPECT_EQ(entry.consumed, 0u);
        EXPECT_EQ(std::vector<float>(entry.samples, entry.samples + kBlock), signal[c]);
    }
    // A reader that took nothing leaves the block queued: the next block
    // publishes the older samples first.
    const auto next = Channels(2, 0.5F);
    pool.Process({}, false, result, &next);
    qivkfx_shared_buffer_get(&slot, 3);
    const QivKfx::QivKfxPoolSlotChannel entry = QivKfx::PoolChannel(slot, 0);
    EXPECT_EQ(std::vector<float>(entry.samples, entry.samples + kBlock), signal[0]);
    const QivKfxSharedBuffer empty{};
    qivkfx_shared_buffer_set(3, &empty);
}

} // namespace KfxChannelEffectTests
