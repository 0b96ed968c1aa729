#include "tests/runtime/effects/EffectDriver.h"
#include "tests/runtime/effects/IrReverbFixture.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace KfxIrReverbTests {
namespace {

constexpr std::uint32_t kBlock = EffectDriver::kBlock;
constexpr std::uint32_t kPartition = 512;
// With the worker pumped after every block, a partition's output is read
// one partition after its input came in.
constexpr std::size_t kLatency = kPartition;

const KfxInterface* Reverb() { return qivkfx_GetIrReverbInterface(); }

std::vector<float> Noise(std::size_t length, unsigned seed, float amplitude = 0.5F)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(length);
    for (float& v : x)
        v = dist(rng);
    return x;
}

// The parameters of a wet-only reverb that keeps left and right apart.
void WetOnly(EffectDriver& e, float irGain, float wet)
{
    const float values[13] = {0.0F, wet, irGain, 1.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    for (std::uint32_t i = 0; i < 13; ++i)
        e.Set(i, values[i]);
    e.Apply();
}

struct Rendered {
    std::vector<std::vector<float>> channels;
    std::vector<std::int32_t> results;
};

// The signals block by block, each followed by a pass of the worker;
// `before(block)` runs ahead of each block.
template <class Before>
Rendered Render(EffectDriver& e, const std::vector<std::vector<float>>& in, std::size_t blocks, Before before)
{
    Rendered r;
    r.channels.resize(in.size());
    for (std::size_t b = 0; b < blocks; ++b) {
        before(b);
        std::vector<std::vector<float>> block;
        for (const auto& channel : in)
            block.push_back(BlockOf(channel, b));
        std::int32_t result = 0;
        const auto out = e.Process({}, false, result, &block);
        qivKfxIrReverb_PumpWorker();
        r.results.push_back(result);
        for (std::size_t c = 0; c < in.size(); ++c)
            r.channels[c].insert(r.channels[c].end(), out[c].begin(), out[c].end());
    }
    return r;
}

Rendered Render(EffectDriver& e, const std::vector<std::vector<float>>& in, std::size_t blocks)
{
    return Render(e, in, blocks, [](std::size_t) {});
}

// y[t] = gain * sum of h[j] x[t - j], in double.
std::vector<double> Convolved(const std::vector<float>& x, const std::vector<float>& h, double gain)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0F)
            continue;
        for (std::size_t j = 0; j < h.size() && i + j < y.size(); ++j)
            y[i + j] += gain * double(h[j]) * x[i];
    }
    return y;
}

// The largest difference between the output and the reference delayed by
// the pipeline.
double Worst(const std::vector<float>& out, const std::vector<double>& reference)
{
    double worst = 0.0;
    for (std::size_t t = 0; t + kLatency < out.size() && t < reference.size(); ++t)
        worst = std::max(worst, std::fabs(double(out[t + kLatency]) - reference[t]));
    for (std::size_t t = 0; t < kLatency && t < out.size(); ++t)
        worst = std::max(worst, std::fabs(double(out[t])));
    return worst;
}

// Each input partition convolved with the response in force when it came
// in: `a` for partitions 0 to 3, `b` from partition 4 on.
std::vector<double> SwitchedAtPartition4(const std::vector<float>& x, const std::vector<float>& a,
                                         const std::vector<float>& b)
{
    std::vector<double> reference(x.size(), 0.0);
    for (std::size_t p = 0; p * kPartition < x.size(); ++p) {
        std::vector<float> piece(x.size(), 0.0F);
        for (std::size_t i = p * kPartition; i < (p + 1) * kPartition && i < x.size(); ++i)
            piece[i] = x[i];
        const std::vector<double> y = Convolved(piece, p < 4 ? a : b, 1.0);
        for (std::size_t t = 0; t < y.size(); ++t)
            reference[t] += y[t];
    }
    return reference;
}

class IrReverb : public ::testing::Test {
protected:
    PumpedIrWorker worker;
    TestIrList irs{kPartition};
};

TEST_F(IrReverb, WorkSizeNeedsEqualChannelsFortyEightKilohertzAndAPartitionSize)
{
    ErrorCapture errors;
    const auto size = [](std::uint32_t in, std::uint32_t out, std::uint32_t rate, std::vector<float> values) {
        KfxConfig c = EffectDriver::Record(in, out, rate);
        c.num_config_values = std::uint32_t(values.size());
        c.config_values = values.data();
        return Reverb()->CalculateWorkSize(&c);
    };
    EXPECT_GT(size(2, 2, 48000, {512.0F, 3.0F}), 0);
    EXPECT_GT(size(16, 16, 48000, {1024.0F, 3.0F}), size(2, 2, 48000, {1024.0F, 3.0F}));
    EXPECT_EQ(size(6, 8, 48000, {512.0F, 3.0F}), -1);
    EXPECT_EQ(size(2, 2, 44100, {512.0F, 3.0F}), -1);
    EXPECT_EQ(size(2, 2, 48000, {256.0F, 3.0F}), -1);
    EXPECT_EQ(size(17, 17, 48000, {512.0F, 3.0F}), -1);
    EXPECT_TRUE(errors.Ids().empty());
    EXPECT_EQ(size(2, 2, 48000, {512.0F, 0.0F}), -1);
    EXPECT_EQ(errors.Count("E2018041001"), 1);
}

TEST_F(IrReverb, TheWetOutputIsTheConvolutionWithTheResponseDelayedByThePipeline)
{
    const std::vector<float> h = Noise(3 * kPartition, 5, 0.3F);
    irs.Add({h});
    irs.Install();
    EffectDriver e(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(e, 0.5F, 0.8F);
    const std::vector<std::vector<float>> in = {Noise(24 * kBlock, 1), Noise(24 * kBlock, 2)};
    const Rendered out = Render(e, in, 24);
    EXPECT_EQ(out.results[0], 1); // nothing back from the worker yet
    EXPECT_EQ(out.results[3], 0);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_LT(Worst(out.channels[c], Convolved(in[c], h, 0.5 * 0.8)), 1e-4) << c;
}

TEST_F(IrReverb, ANewResponseReachesPartitionJAfterJBlocks)
{
    // Each input partition is convolved with the response in force when it
    // came in: switching from 0 to 1 moves through the partitions.
    const std::vector<float> a = Noise(3 * kPartition, 6, 0.3F);
    const std::vector<float> b = Noise(3 * kPartition, 7, 0.3F);
    irs.Add({a});
    irs.Add({b});
    irs.Install();
    EffectDriver e(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(e, 1.0F, 1.0F);
    const std::vector<float> x = Noise(24 * kBlock, 3);
    // Partition block 4 is the first the worker takes after the change.
    const Rendered out = Render(e, {x, x}, 24, [&](std::size_t block) {
        if (block == 8) {
            e.Set(12, 1.0F);
            e.Apply();
        }
    });
    EXPECT_LT(Worst(out.channels[0], SwitchedAtPartition4(x, a, b)), 1e-4);
}

TEST_F(IrReverb, ANewListReachesThePartitionsLikeANewResponseUnderTheSameIndex)
{
    // A configuration updated in place installs a list whose response 0
    // differs: the reverb playing index 0 takes the new one, partition by
    // partition, as it would a new index.
    const std::vector<float> a = Noise(3 * kPartition, 24, 0.3F);
    const std::vector<float> b = Noise(3 * kPartition, 25, 0.3F);
    irs.Add({a});
    irs.Install();
    TestIrList updated(kPartition);
    updated.Add({b});
    EffectDriver e(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(e, 1.0F, 1.0F);
    const std::vector<float> x = Noise(24 * kBlock, 26);
    const Rendered out = Render(e, {x, x}, 24, [&](std::size_t block) {
        if (block == 8)
            updated.Install();
    });
    EXPECT_LT(Worst(out.channels[0], SwitchedAtPartition4(x, a, b)), 1e-4);
}

TEST_F(IrReverb, AnIndexBeyondTheListWarnsEveryBlockAndTakesTheFirstResponse)
{
    irs.Add({Noise(kPartition, 8, 0.3F)});
    irs.Add({Noise(kPartition, 9, 0.3F)});
    irs.Add({Noise(kPartition, 10, 0.3F)});
    irs.Install();
    const std::vector<float> x = Noise(12 * kBlock, 4);
    EffectDriver first(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(first, 0.5F, 1.0F);
    const Rendered expected = Render(first, {x, x}, 12);

    ErrorCapture errors;
    EffectDriver beyond(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(beyond, 0.5F, 1.0F);
    beyond.Set(12, 5.0F);
    beyond.Apply();
    const Rendered out = Render(beyond, {x, x}, 12);
    EXPECT_EQ(errors.Count("W2020111901"), 6); // one a partition block
    EXPECT_EQ(errors.Messages()[0], "W2020111901:Set IR index is out of range of the list. 0 is set for IR index "
                                    "instead.");
    EXPECT_EQ(out.channels, expected.channels);

    // A negative index selects nothing: no wet signal at all.
    EffectDriver none(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(none, 0.5F, 1.0F);
    none.Set(12, -1.0F);
    none.Apply();
    const Rendered silent = Render(none, {x, x}, 12);
    EXPECT_EQ(silent.channels[0], std::vector<float>(12 * kBlock, 0.0F));
}

TEST_F(IrReverb, TheLfeOfASixChannelBusIsNeitherSentNorReturned)
{
    irs.Add({Noise(kPartition, 11, 0.3F)});
    irs.Install();
    EffectDriver e(Reverb(), 6, {512.0F, 3.0F});
    // Every send and every return open, no dry signal.
    for (std::uint32_t i = 0; i < 12; ++i)
        e.Set(i, 1.0F);
    e.Set(0, 0.0F);
    e.Set(3, 0.0F); // both sides hear the sum
    e.Apply();
    std::vector<std::vector<float>> in(6, std::vector<float>(12 * kBlock, 0.0F));
    in[3] = Noise(12 * kBlock, 12);
    Rendered out = Render(e, in, 12);
    for (const auto& channel : out.channels)
        EXPECT_EQ(channel, std::vector<float>(12 * kBlock, 0.0F));
    in[3].assign(12 * kBlock, 0.0F);
    in[0] = Noise(12 * kBlock, 13);
    e.Reset();
    out = Render(e, in, 12);
    EXPECT_EQ(out.channels[3], std::vector<float>(12 * kBlock, 0.0F));
    for (std::uint32_t c : {0U, 1U, 2U, 4U, 5U})
        EXPECT_NE(out.channels[c], std::vector<float>(12 * kBlock, 0.0F)) << c;
}

TEST_F(IrReverb, SilenceEndsTheOutputAfterTheTailPerInstance)
{
    irs.Add({Noise(3 * kPartition, 14, 0.3F)});
    irs.Install();
    // The tail is P n + 2048 samples: 14 blocks of silence are queued.
    EffectDriver quiet(Reverb(), 2, {512.0F, 3.0F});
    EffectDriver busy(Reverb(), 2, {512.0F, 3.0F});
    const std::vector<float> noise = Noise(kBlock, 15);
    std::int32_t result = 0;
    for (int b = 0; b < 4; ++b) {
        quiet.Process(noise, false, result);
        busy.Process(noise, false, result);
        qivKfxIrReverb_PumpWorker();
    }
    int silentBlocks = 0;
    std::int32_t busyResult = 0;
    while (silentBlocks < 100) {
        quiet.Process({}, true, result);
        busy.Process(noise, false, busyResult);
        qivKfxIrReverb_PumpWorker();
        ASSERT_EQ(busyResult, 0);
        ++silentBlocks;
        if (result == 1)
            break;
    }
    EXPECT_GE(silentBlocks, 14);
    EXPECT_LE(silentBlocks, 18);
    for (int b = 0; b < 8; ++b) {
        const auto out = quiet.Process({}, true, result);
        qivKfxIrReverb_PumpWorker();
        EXPECT_EQ(result, 1);
    }
}

TEST_F(IrReverb, WithoutAListTheInputPassesUnchangedWithAWarning)
{
    ErrorCapture errors;
    EffectDriver e(Reverb(), 2, {512.0F, 3.0F});
    const std::vector<float> x = Noise(8 * kBlock, 16);
    const Rendered out = Render(e, {x, x}, 8);
    EXPECT_EQ(errors.Count("W20220202"), 4); // one a partition block
    for (std::size_t t = 0; t + kLatency < out.channels[0].size(); ++t)
        ASSERT_EQ(out.channels[0][t + kLatency], x[t]) << t;
}

TEST_F(IrReverb, EntriesOfOneOrTwoChannelsFeedTheSidesAndOthersAreRefused)
{
    // A stereo response trimmed inside its last region: the right side
    // still reads its own channel.
    const std::vector<float> left = Noise(3 * kPartition, 17, 0.3F);
    const std::vector<float> right = Noise(3 * kPartition, 18, 0.3F);
    irs.Add({left, right}, 4);
    irs.AddInvalid(3);
    irs.Install();
    EffectDriver e(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(e, 1.0F, 1.0F);
    const std::vector<float> x = Noise(20 * kBlock, 19);
    const Rendered out = Render(e, {x, x}, 20);
    EXPECT_LT(Worst(out.channels[0], Convolved(x, left, 1.0)), 1e-4);
    EXPECT_LT(Worst(out.channels[1], Convolved(x, right, 1.0)), 1e-4);

    ErrorCapture errors;
    EffectDriver invalid(Reverb(), 2, {512.0F, 3.0F});
    WetOnly(invalid, 1.0F, 1.0F);
    invalid.Set(12, 1.0F);
    invalid.Apply();
    const Rendered nothing = Render(invalid, {x, x}, 8);
    EXPECT_GE(errors.Count("W2022121522"), 1);
    EXPECT_NE(errors.Messages()[0].find("The number of IR Channel(3) is invalid"), std::string::npos);
    EXPECT_EQ(nothing.channels[0], std::vector<float>(8 * kBlock, 0.0F));
}

TEST(IrReverbWorkerConcurrency, TheWorkerLivesWithTheInstancesAndServesThemWhileTheListChanges)
{
    ErrorCapture errors;
    TestIrList one(kPartition);
    one.Add({Noise(2 * kPartition, 20, 0.3F)});
    TestIrList two(kPartition);
    two.Add({Noise(3 * kPartition, 21, 0.3F)});
    two.Add({Noise(kPartition, 22, 0.3F)});
    one.Install();
    EXPECT_FALSE(qivKfxIrReverb_IsWorkerRunning());
    auto a = std::make_unique<EffectDriver>(Reverb(), 2, std::vector<float>{512.0F, 3.0F});
    EXPECT_TRUE(qivKfxIrReverb_IsWorkerRunning());
    auto b = std::make_unique<EffectDriver>(Reverb(), 2, std::vector<float>{1024.0F, 2.0F});

    std::atomic<bool> stop{false};
    std::atomic<int> sounding{0};
    std::thread mixer([&] {
        const std::vector<float> noise = Noise(kBlock, 23);
        std::int32_t result = 0;
        while (!stop.load()) {
            a->Process(noise, false, result);
            sounding += result == 0 ? 1 : 0;
            b->Process(noise, false, result);
            sounding += result == 0 ? 1 : 0;
            a->Set(2, float(sounding.load() % 10) / 10.0F);
            a->Apply();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 40; ++round) {
        (round % 2 == 0 ? two : one).Install();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Bounded, so a starved worker fails the test instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sounding.load() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    mixer.join();
    a.reset();
    EXPECT_TRUE(qivKfxIrReverb_IsWorkerRunning());
    b.reset();
    EXPECT_FALSE(qivKfxIrReverb_IsWorkerRunning());
    EXPECT_GE(sounding.load(), 20);
}

} // namespace

} // namespace KfxIrReverbTests
