#include "tests/runtime/effects/EffectDriver.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> ReverbImpulse()
{
    std::vector<float> block(EffectDriver::kBlock, 0.0f);
    block[0] = 1.0f;
    return block;
}

// Silent blocks an effect processes after one impulse block before it
// reports silence.
int SilentBlocksOfTail(EffectDriver& e)
{
    std::int32_t result = 0;
    e.Process(ReverbImpulse(), false, result);
    int blocks = 0;
    for (; blocks < 10000; ++blocks) {
        e.Process({}, true, result);
        if (result == 1)
            break;
    }
    return blocks;
}

// The output of an impulse over `blocks` blocks, channel 0.
std::vector<float> ImpulseResponse(EffectDriver& e, int blocks, std::uint32_t channel = 0)
{
    std::vector<float> out;
    std::int32_t result = 0;
    for (int b = 0; b < blocks; ++b) {
        const auto block = e.Process(b == 0 ? ReverbImpulse() : std::vector<float>{}, b != 0, result);
        out.insert(out.end(), block[channel].begin(), block[channel].end());
    }
    return out;
}

} // namespace

TEST(KfxReverbs, ReverbOnOneChannelWarnsAndPassesItsInput)
{
    ErrorCapture errors;
    EffectDriver mono(qivkfx_GetReverbInterface(), 1, {100.0f, 20.0f, 0.0f});
    ASSERT_NE(mono.Handle(), nullptr);
    ASSERT_EQ(errors.Count("W2021040246"), 1);
    EXPECT_EQ(errors.Messages()[0], "W2021040246:KSR needs to be set at least 2 ch to use Reverb Effect.");
    EXPECT_EQ(mono.WorkSize(), 4156);
    std::int32_t result = 0;
    const std::vector<float> block(256, 0.25f);
    EXPECT_EQ(mono.Process(block, false, result)[0], block);
    mono.Process({}, true, result);
    EXPECT_EQ(result, 1);
}

TEST(KfxReverbs, ReverbTimeZeroLeavesATailOfThePreDelayAlone)
{
    EffectDriver zero(qivkfx_GetReverbInterface(), 2, {200.0f, 20.0f, 0.0f});
    zero.Set(0, 0.0f);  // reverb time
    zero.Set(2, 100.0f); // pre-delay, ms: 4800 samples
    zero.Apply();
    const std::vector<float> out = ImpulseResponse(zero, 200);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    zero.Reset();
    EXPECT_EQ(SilentBlocksOfTail(zero), 4800 / 256 + 1);

    // A longer reverb time rings longer than its pre-delay.
    EffectDriver ringing(qivkfx_GetReverbInterface(), 2, {200.0f, 20.0f, 0.0f});
    ringing.Set(0, 1000.0f);
    ringing.Set(2, 100.0f);
    ringing.Apply();
    EXPECT_EQ(SilentBlocksOfTail(ringing), (4800 + 48000) / 256 + 1);
}

TEST(KfxReverbs, ReverbModeThreeOnTwoChannelsGivesSilence)
{
    EffectDriver centre(qivkfx_GetReverbInterface(), 2, {100.0f, 20.0f, 3.0f});
    const std::vector<float> out = ImpulseResponse(centre, 40);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    std::int32_t in = 0, outputs = 0;
    qivkfx_GetReverbInterface()->GetChannels(centre.Handle(), &in, &outputs);
    EXPECT_EQ(outputs, 2); // never wider than the bus
}

TEST(KfxReverbs, I3dl2ReverbLevelsAreCappedOnlyInTheFirstForm)
{
    // Reflections off, Room 0: the late part alone, scaled by the reverb level.
    auto render = [](const KfxInterface* ops, float reverbMb) {
        EffectDriver e(ops, 2);
        e.Set(0, 0.0f);
        e.Set(4, -10000.0f);
        e.Set(6, reverbMb);
        e.Apply();
        return ImpulseResponse(e, 60);
    };
    const std::vector<float> capped = render(qivkfx_GetI3dl2ReverbInterface(), 200.0f);
    const std::vector<float> unity = render(qivkfx_GetI3dl2ReverbInterface(), 0.0f);
    EXPECT_EQ(capped, unity);
    double energy = 0.0;
    for (float v : unity)
        energy += double(v) * v;
    EXPECT_GT(energy, 1e-6);

    const std::vector<float> louder = render(qivkfx_GetI3dl2Reverb2Interface(), 200.0f);
    const std::vector<float> plain = render(qivkfx_GetI3dl2Reverb2Interface(), 0.0f);
    double cross = 0.0, reference = 0.0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        cross += double(louder[i]) * plain[i];
        reference += double(plain[i]) * plain[i];
    }
    ASSERT_GT(reference, 1e-6);
    EXPECT_NEAR(cross / reference, std::pow(10.0, 0.1), 1e-4);
}

TEST(KfxReverbs, I3dl2ReverbIgnoresTheCentreInputAtItsDefault)
{
    std::vector<std::vector<float>> centreOnly(6, std::vector<float>(256, 0.0f));
    centreOnly[2][0] = 1.0f;
    for (const KfxInterface* ops : {qivkfx_GetI3dl2ReverbInterface(), qivkfx_GetI3dl2Reverb2Interface()}) {
        EffectDriver e(ops, 6);
        std::int32_t result = 0;
        double energy = 0.0;
        for (int b = 0; b < 40; ++b) {
            const auto out = e.Process({}, b != 0, result, b == 0 ? &centreOnly : nullptr);
            for (const auto& channel : out)
                for (float v : channel)
                    energy += double(v) * v;
        }
        // Only the 2^-20 guard of the input stage reaches the output.
        EXPECT_LT(energy, 1e-9) << ops->GetName();
    }
}
