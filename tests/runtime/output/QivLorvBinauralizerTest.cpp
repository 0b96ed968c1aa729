#include "runtime/effects/QivKfxInterface.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivLorvSpatial.h"
#include "runtime/voice/QivKestoBinaural.h"
#include "runtime/output/QivLorvAmbisonicsBinauralizer.h"
#include "runtime/output/QivLorvChannelBinauralizer.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/SpatializerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace QivLorvBinauralizerTests {
namespace {

using SpatializerTestSupport::Channels;
using SpatializerTestSupport::Instance;

double Energy(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += double(v) * v;
    return sum;
}

class LorvBinauralizerTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore()
    {
        qivLorvChannelBinauralizer_SetEffect(nullptr);
        qivLorvAmbisonicsBinauralizer_SetEffect(nullptr);
        qivLorvChannelBinauralizer_GetInterface()->ops->initializeLibrary(1, nullptr, 0, nullptr);
        qivLorvAmbisonicsBinauralizer_GetInterface()->ops->initializeLibrary(1, nullptr, 0, nullptr);
    }
};

TEST_F(LorvBinauralizerTest, LibraryStartTakesTheBuiltInEffectOnlyWhenNoneIsSet)
{
    EXPECT_EQ(qivLorvChannelBinauralizer_GetEffect(), qivkfx_GetHeadphoneVirtualSurroundInterface());
    qivLorvChannelBinauralizer_SetEffect(SpatializerTestSupport::RecordingEffect());
    qivLorvChannelBinauralizer_GetInterface()->ops->initializeLibrary(1, nullptr, 0, nullptr);
    EXPECT_EQ(qivLorvChannelBinauralizer_GetEffect(), SpatializerTestSupport::RecordingEffect());
    EXPECT_STREQ(qivLorvChannelBinauralizer_GetInterface()->ops->name(), "QIVTONE/ChannelBinauralizer");
    EXPECT_STREQ(qivLorvAmbisonicsBinauralizer_GetInterface()->ops->name(), "QIVTONE/AmbisonicsBinauralizer");
}

TEST_F(LorvBinauralizerTest, ChannelBinauralizerKnowsOnlySpeakerLayouts)
{
    const QivLorvSpatializerInterface* channel = qivLorvChannelBinauralizer_GetInterface();
    ErrorCapture errors;
    for (std::int32_t layout : {999, 0, QIVLORV_LAYOUT_AMBISONICS_1}) {
        const QivLorvSpatializerConfig config{layout, 0};
        EXPECT_EQ(channel->ops->calculateWorkSize(&config, channel), -1) << layout;
        std::vector<std::uint8_t> work(100000);
        EXPECT_EQ(channel->ops->create(&config, work.data(), std::int32_t(work.size()), channel), nullptr);
    }
    EXPECT_TRUE(errors.Messages().empty());
    // Without a record it is a 7.1 bed.
    EXPECT_GT(channel->ops->calculateWorkSize(nullptr, channel), 28);
}

TEST_F(LorvBinauralizerTest, ChannelBinauralizerSilenceAndPlacement)
{
    const QivLorvSpatializerInterface* channel = qivLorvChannelBinauralizer_GetInterface();
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_7_1, 4};
    Instance instance(channel, &config);
    ASSERT_NE(instance.handle, nullptr);
    Channels in(8, 2048);
    Channels out(2, 2048, 5.0F);
    channel->ops->process(instance.handle, 2048, in.In(), out.Out());
    EXPECT_EQ(Energy(out.data[0]) + Energy(out.data[1]), 0.0);

    // A tone on the right front speaker reaches the right ear louder.
    for (std::size_t i = 0; i < in.data[1].size(); ++i)
        in.data[1][i] = float(std::sin(double(i) * 0.8)); // 6 kHz: the head shadows the far ear
    channel->ops->process(instance.handle, 2048, in.In(), out.Out());
    EXPECT_GT(Energy(out.data[1]), 2.0 * Energy(out.data[0]));
}

TEST_F(LorvBinauralizerTest, ChannelBinauralizerWithoutEffectReportsEachOperation)
{
    const QivLorvSpatializerInterface* channel = qivLorvChannelBinauralizer_GetInterface();
    Instance instance(channel, nullptr);
    ASSERT_NE(instance.handle, nullptr);
    qivLorvChannelBinauralizer_SetEffect(nullptr);
    ErrorCapture errors;
    std::vector<std::uint8_t> work(100);
    EXPECT_EQ(channel->ops->create(nullptr, work.data(), 100, channel), nullptr);
    Channels io(8, 16);
    channel->ops->process(instance.handle, 16, io.In(), io.Out());
    channel->ops->destroy(instance.handle);
    instance.handle = nullptr;
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022121902SP", "E2022121908SP", "E2022121907SP"}));
}

TEST_F(LorvBinauralizerTest, AmbisonicsBinauralizerSizesAndInputChannels)
{
    const QivLorvSpatializerInterface* ambisonics = qivLorvAmbisonicsBinauralizer_GetInterface();
    EXPECT_EQ(ambisonics->ops->calculateWorkSize(nullptr, ambisonics), -1);
    const QivLorvSpatializerConfig bed{QIVLORV_LAYOUT_7_1_4, 7};
    EXPECT_EQ(ambisonics->ops->calculateWorkSize(&bed, ambisonics), -1);
    const std::int32_t effect = [] {
        KfxConfig c{};
        c.num_input_channels = 16;
        c.num_output_channels = 2;
        c.sampling_rate = 48000;
        c.channel_layout = QIVLORV_LAYOUT_16;
        return qivkfx_GetHeadphoneVirtualSurroundInterface()->CalculateWorkSize(&c);
    }();
    struct Case {
        std::int32_t layout;
        std::int32_t inputs;
    };
    for (const Case& c : {Case{QIVLORV_LAYOUT_AMBISONICS_1, 4}, Case{QIVLORV_LAYOUT_AMBISONICS_2, 9},
                          Case{QIVLORV_LAYOUT_AMBISONICS_3, 16}}) {
        const QivLorvSpatializerConfig config{c.layout, 0};
        EXPECT_EQ(ambisonics->ops->calculateWorkSize(&config, ambisonics), 16 * 1024 + 2920 + effect + 168);
        Instance instance(ambisonics, &config);
        ASSERT_NE(instance.handle, nullptr);
        EXPECT_EQ(qivLorvAmbisonicsBinauralizer_GetInputChannels(instance.handle), c.inputs);
    }
}

TEST_F(LorvBinauralizerTest, AmbisonicsInputIsSilentOnlyWhenEveryChannelOfItsOrderIs)
{
    qivLorvAmbisonicsBinauralizer_SetEffect(SpatializerTestSupport::RecordingEffect());
    const QivLorvSpatializerInterface* ambisonics = qivLorvAmbisonicsBinauralizer_GetInterface();
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_AMBISONICS_2, 0};
    Instance instance(ambisonics, &config);
    ASSERT_NE(instance.handle, nullptr);
    Channels in(16, 64);
    Channels out(2, 64, 5.0F);
    auto run = [&] {
        SpatializerTestSupport::RecordedCalls().clear();
        ambisonics->ops->process(instance.handle, 64, in.In(), out.Out());
        return SpatializerTestSupport::RecordedCalls().at(0).silent;
    };
    in.data[9][3] = 1.0F; // beyond the nine channels of second order
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out.data[0][0], 0.0F);
    in.data[8][3] = 1.0F;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out.data[0][0], 1.0F);
}

TEST_F(LorvBinauralizerTest, AmbisonicsBinauralizerRendersASourceOnTheRightLouderOnTheRight)
{
    const QivLorvSpatializerInterface* ambisonics = qivLorvAmbisonicsBinauralizer_GetInterface();
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_AMBISONICS_1, 0};
    Instance instance(ambisonics, &config);
    ASSERT_NE(instance.handle, nullptr);
    // First order, N3D in ACN order: W, Y (left), Z, X (front); a source
    // fully right has Y = -sqrt(3).
    Channels in(4, 4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        const float s = float(std::sin(double(i) * 0.8));
        in.data[0][i] = s;
        in.data[1][i] = -std::sqrt(3.0F) * s;
    }
    Channels out(2, 4096);
    ambisonics->ops->process(instance.handle, 4096, in.In(), out.Out());
    EXPECT_GT(Energy(out.data[1]), 4.0 * Energy(out.data[0]));
}

TEST_F(LorvBinauralizerTest, AmbisonicsBinauralizerWithoutEffectReports)
{
    const QivLorvSpatializerInterface* ambisonics = qivLorvAmbisonicsBinauralizer_GetInterface();
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_AMBISONICS_1, 0};
    Instance instance(ambisonics, &config);
    ASSERT_NE(instance.handle, nullptr);
    qivLorvAmbisonicsBinauralizer_SetEffect(nullptr);
    ErrorCapture errors;
    EXPECT_EQ(ambisonics->ops->create(&config, nullptr, 0, ambisonics), nullptr);
    Channels io(4, 16);
    ambisonics->ops->process(instance.handle, 16, io.In(), io.Out());
    ambisonics->ops->destroy(instance.handle);
    instance.handle = nullptr;
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022120106SP ", "E2022120113SP", "E2022120112SP"}));
}

TEST_F(LorvBinauralizerTest, ThePluginRegistrationRendersThroughThePluginAndGivesItTheSetting)
{
    ASSERT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(qivKestoSoundxr_GetPluginInterface()), 1);
    const KfxInterface* effect = qivLorvChannelBinauralizer_GetEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetName(), "SoundxR/ChannelBinauralizer");
    EXPECT_EQ(qivLorvAmbisonicsBinauralizer_GetEffect(), effect);
    const QivLorvSpatializerInterface* objects = qivLorvSpatial_GetSpatializer(1);
    ASSERT_NE(objects, nullptr);
    EXPECT_STREQ(objects->ops->name(), "QIVTONE/SoundxR");

    const QivLorvSpatializerInterface* channel = qivLorvChannelBinauralizer_GetInterface();
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_5_1, 3};
    {
        Instance instance(channel, &config);
        ASSERT_NE(instance.handle, nullptr);
        const std::int32_t setting = 3;
        channel->ops->setParameter(instance.handle, QIVLORV_SPATIALIZER_PARAM_BINAURALIZER, &setting);
        // The plug-in's handle follows the instance's channel count.
        const auto* handle = *reinterpret_cast<void* const*>(static_cast<std::uint8_t*>(instance.handle) + 8);
        EXPECT_EQ(effect->GetParameter(const_cast<void*>(handle), 1), 2.0F);
        Channels in(6, 512, 0.25F);
        Channels out(2, 512);
        channel->ops->process(instance.handle, 512, in.In(), out.Out());
        EXPECT_GT(Energy(out.data[0]), 0.0);
    }

    ASSERT_EQ(qivKestoExKsr_RegisterSoundxRPluginInterface(nullptr), 1);
    EXPECT_EQ(qivLorvChannelBinauralizer_GetEffect(), nullptr);
    EXPECT_EQ(qivLorvSpatial_GetSpatializer(1), nullptr);
    ASSERT_EQ(qivLorvSpatial_Initialize(nullptr, nullptr, 0), 1);
    EXPECT_STREQ(qivLorvSpatial_GetSpatializer(1)->ops->name(), "QIVTONE/ObjectBinauralizer");
    EXPECT_EQ(qivLorvChannelBinauralizer_GetEffect(), qivkfx_GetHeadphoneVirtualSurroundInterface());
    qivLorvSpatial_Finalize();
}

} // namespace
} // namespace QivLorvBinauralizerTests
