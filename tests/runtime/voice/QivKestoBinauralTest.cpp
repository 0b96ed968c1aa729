#include <gtest/gtest.h>

#include "runtime/voice/QivKestoBinaural.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t kBlock = QIVKESTO_BINAURAL_BLOCK_FRAMES;

QivKestoBinauralChannelConfig ChannelConfig(std::int32_t inputs, std::int32_t layout = 0,
                                            const std::vector<float>& parameters = {})
{
    return {inputs, 2, 48000, static_cast<std::int32_t>(parameters.size()),
            parameters.empty() ? nullptr : parameters.data(), layout};
}

// A started channel binauralizer in its own work.
class Binauralizer {
public:
    explicit Binauralizer(const QivKestoBinauralChannelConfig& config) : channels_(config.inputChannels)
    {
        const std::int32_t size = ops_->calculateWorkSize(&config);
        if (size <= 0)
            return;
        work_.resize(std::size_t(size));
        instance_ = ops_->create(&config, work_.data(), size);
        if (instance_ != nullptr)
            ops_->start(instance_);
    }
    ~Binauralizer()
    {
        if (instance_ != nullptr)
            ops_->destroy(instance_);
    }
    Binauralizer(const Binauralizer&) = delete;
    Binauralizer& operator=(const Binauralizer&) = delete;
    void* Get() const { return instance_; }

    // One call with the signal on one channel; returns the finished flag.
    std::int32_t Process(std::int32_t channel, const std::vector<float>& signal, std::vector<float> ears[2],
                         bool silent = false)
    {
        const auto frames = static_cast<std::int32_t>(signal.size());
        std::vector<std::vector<float>> inputs(std::size_t(channels_), std::vector<float>(signal.size(), 0.0f));
        inputs[std::size_t(channel)] = signal;
        std::vector<const float*> in;
        for (const auto& input : inputs)
            in.push_back(input.data());
        ears[0].assign(signal.size(), -7.0f);
        ears[1].assign(signal.size(), -7.0f);
        float* out[2] = {ears[0].data(), ears[1].data()};
        std::int32_t finished = -1;
        ops_->process(instance_, in.data(), out, frames, silent ? 1 : 0, &finished);
        return finished;
    }

private:
    const QivKestoBinauralChannelInterface* ops_ = qivKestoBinaural_GetChannelInterface();
    std::int32_t channels_;
    std::vector<std::uint8_t> work_;
    void* instance_ = nullptr;
};

std::vector<float> Noise(std::int32_t frames, std::uint32_t seed)
{
    std::vector<float> signal(std::size_t(frames), 0.0f);
    for (float& sample : signal) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return signal;
}

float Energy(const std::vector<float>& samples)
{
    float sum = 0.0f;
    for (const float s : samples)
        sum += s * s;
    return sum;
}

TEST(QivKestoBinauralTest, OnlyFortyEightKilohertzWithTwoOutputsIsSupported)
{
    const QivKestoBinauralChannelInterface* ops = qivKestoBinaural_GetChannelInterface();
    QivKestoBinauralChannelConfig config = ChannelConfig(2);
    EXPECT_GT(ops->calculateWorkSize(&config), 0);
    config.samplingRate = 44100;
    EXPECT_EQ(ops->calculateWorkSize(&config), -1);
    config = ChannelConfig(2);
    config.outputChannels = 1;
    EXPECT_EQ(ops->calculateWorkSize(&config), -1);
    config = ChannelConfig(17);
    EXPECT_EQ(ops->calculateWorkSize(&config), -1);
    EXPECT_EQ(ops->calculateWorkSize(nullptr), -1);
    std::vector<std::uint8_t> work(100000);
    config = ChannelConfig(6);
    EXPECT_EQ(ops->create(&config, work.data(), ops->calculateWorkSize(&config) - 1), nullptr);
}

TEST(QivKestoBinauralTest, VirtualSpeakersFollowChannelsAndLayout)
{
    struct Case {
        std::int32_t channels;
        std::int32_t layout;
        std::int32_t speakers;
        std::int32_t flag;
    };
    const Case cases[] = {{6, 0, 6, 0},      {6, 789519, 6, 0}, {8, 3087, 6, 0},   {8, 789519, 8, 1},
                          {8, 0, 8, 0},      {10, 3135, 8, 0},  {10, 0, 8, 1},     {12, 789567, 8, 1},
                          {12, 0, 12, 1},    {16, 0, 16, 1},    {16, 212031, 12, 1}};
    for (const Case& c : cases) {
        std::int32_t flag = -1;
        EXPECT_EQ(qivKestoBinaural_GetVirtualSpeakers(c.channels, c.layout, &flag), c.speakers)
            << c.channels << " channels, layout " << c.layout;
        EXPECT_EQ(flag, c.flag) << c.channels << " channels, layout " << c.layout;
    }
}

TEST(QivKestoBinauralTest, ChannelsReachTheirEarsOneBlockLate)
{
    Binauralizer left(ChannelConfig(6));
    ASSERT_NE(left.Get(), nullptr);
    std::vector<float> ears[2];
    const std::vector<float> signal = Noise(kBlock, 1);
    EXPECT_EQ(left.Process(0, signal, ears), 0);
    EXPECT_EQ(Energy(ears[0]) + Energy(ears[1]), 0.0f);
    left.Process(0, std::vector<float>(kBlock, 0.0f), ears);
    EXPECT_GT(Energy(ears[0]), 4.0f * Energy(ears[1]));

    // Without LFE mixing the LFE is dropped.
    Binauralizer lfe(ChannelConfig(6));
    lfe.Process(3, signal, ears);
    lfe.Process(3, std::vector<float>(kBlock, 0.0f), ears);
    EXPECT_EQ(Energy(ears[0]) + Energy(ears[1]), 0.0f);
}

TEST(QivKestoBinauralTest, GainZeroDecibelsIsBitExactAndMinusSixScales)
{
    // LFE mixed straight into both ears shows the gain stage alone.
    const std::vector<float> signal = Noise(kBlock, 7);
    for (const float decibels : {0.0f, -6.0f}) {
        Binauralizer binauralizer(ChannelConfig(6, 0, {0.0f, 1.0f}));
        ASSERT_NE(binauralizer.Get(), nullptr);
        const QivKestoBinauralChannelInterface* ops = qivKestoBinaural_GetChannelInterface();
        ops->setParameter(binauralizer.Get(), 0, decibels);
        ops->applyParameters(binauralizer.Get());
        EXPECT_NEAR(ops->getParameter(binauralizer.Get(), 0), decibels, 1e-5f);
        std::vector<float> ears[2];
        binauralizer.Process(3, signal, ears);
        // Uneven calls cross the block boundary inside a call.
        binauralizer.Process(3, std::vector<float>(100, 0.0f), ears);
        std::vector<float> first = ears[0];
        binauralizer.Process(3, std::vector<float>(kBlock - 100, 0.0f), ears);
        first.insert(first.end(), ears[0].begin(), ears[0].end());
        const float gain = std::pow(10.0f, -0.3f);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            if (decibels == 0.0f)
                ASSERT_EQ(first[i], signal[i]) << i;
            else
                ASSERT_FLOAT_EQ(first[i], signal[i] * gain) << i;
        }
        EXPECT_EQ(ears[1], ears[0]);
    }
}

TEST(QivKestoBinauralTest, TailFinishesAfterSilenceAndRestartsFromClearedBlocks)
{
    Binauralizer binauralizer(ChannelConfig(2));
    ASSERT_NE(binauralizer.Get(), nullptr);
    std::vector<float> ears[2];
    const std::vector<float> silence(kBlock, 0.0f);
    // Nothing played yet: the tail counts as finished.
    EXPECT_EQ(binauralizer.Process(0, silence, ears, true), 1);
    EXPECT_EQ(ears[0][0], -7.0f);
    EXPECT_EQ(binauralizer.Process(0, Noise(kBlock, 3), ears), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(binauralizer.Process(0, silence, ears, true), 0) << i;
    EXPECT_EQ(binauralizer.Process(0, silence, ears, true), 1);
    EXPECT_EQ(ears[0][0], -7.0f);
    // Sound again: the first block out is the cleared one.
    EXPECT_EQ(binauralizer.Process(0, Noise(kBlock, 4), ears), 0);
    EXPECT_EQ(Energy(ears[0]) + Energy(ears[1]), 0.0f);
    binauralizer.Process(0, silence, ears);
    EXPECT_GT(Energy(ears[0]), 0.0f);

    // Not started: finished at once.
    const QivKestoBinauralChannelConfig config = ChannelConfig(2);
    std::vector<std::uint8_t> work(std::size_t(qivKestoBinaural_GetChannelInterface()->calculateWorkSize(&config)));
    void* idle = qivKestoBinaural_GetChannelInterface()->create(&config, work.data(), std::int32_t(work.size()));
    std::int32_t finished = 0;
    qivKestoBinaural_GetChannelInterface()->process(idle, nullptr, nullptr, kBlock, 0, &finished);
    EXPECT_EQ(finished, 1);
}

TEST(QivKestoBinauralTest, ObjectsRenderWhileActiveAndOneBlockAfterRelease)
{
    const QivKestoBinauralObjectInterface* ops = qivKestoBinaural_GetObjectInterface();
    const std::int32_t size = ops->calculateWorkSize(nullptr);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    EXPECT_EQ(ops->create(nullptr, work.data(), size - 1), nullptr);
    void* renderer = ops->create(nullptr, work.data(), size);
    ASSERT_NE(renderer, nullptr);
    const std::vector<float> signal = Noise(kBlock, 9);
    std::vector<const float*> inputs(QIVKESTO_BINAURAL_NUM_OBJECTS, signal.data());
    std::vector<float> ears[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* out[2] = {ears[0].data(), ears[1].data()};
    auto run = [&] { ops->process(renderer, kBlock, inputs.data(), out); };

    // An idle object set inactive stays idle and silent.
    ops->setObject(renderer, 0, 0, 1.0f, 90.0f, 0.0f);
    run();
    run();
    EXPECT_EQ(Energy(ears[0]) + Energy(ears[1]), 0.0f);

    // Object 5 on the right.
    ops->setObject(renderer, 5, 1, 2.0f, 90.0f, 0.0f);
    run();
    run();
    EXPECT_GT(Energy(ears[1]), 1000.0f * Energy(ears[0]));
    // Released on the left: one more block renders there, then silence.
    ops->setObject(renderer, 5, 0, 2.0f, -90.0f, 0.0f);
    run();
    EXPECT_GT(Energy(ears[1]), 1000.0f * Energy(ears[0]));
    run();
    EXPECT_GT(Energy(ears[0]), 1000.0f * Energy(ears[1]));
    run();
    EXPECT_EQ(Energy(ears[0]) + Energy(ears[1]), 0.0f);
}

TEST(QivKestoBinauralTest, PluginRecordNamesBothInterfaces)
{
    const QivKestoSoundxrPluginInterface* plugin = qivKestoSoundxr_GetPluginInterface();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->objectRenderer.kind, 6);
    EXPECT_EQ(plugin->channelBinauralizer.kind, 2);
    EXPECT_STREQ(static_cast<const QivKestoBinauralObjectInterface*>(plugin->objectRenderer.table)->name(),
                 "QIVTONE/SoundxR");
    EXPECT_STREQ(static_cast<const QivKestoBinauralChannelInterface*>(plugin->channelBinauralizer.table)->name(),
                 "SoundxR/ChannelBinauralizer");
    ASSERT_NE(qivKestoSoundxr_GetVersionBanners(), nullptr);
}

} // namespace
