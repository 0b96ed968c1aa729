#include "runtime/dsp/QivKfxAmbisonicsDecoder.h"
#include "runtime/dsp/QivKfxMath.h"
#include "runtime/output/QivKfxObjectBinauralizer.h"
#include "runtime/dsp/QivKfxObjectPanner.h"
#include "runtime/dsp/QivKfxObjectSelector.h"
#include "runtime/output/QivLorvChannelBinauralizer.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/SpatializerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace QivKfxObjectSpatializerTests {
namespace {

using SpatializerTestSupport::Channels;
using SpatializerTestSupport::Instance;

QivLorvSpatialObject Object(std::uint32_t index, float azimuth, float elevation)
{
    return QivLorvSpatialObject{index, 0, 1.0F, azimuth, elevation};
}

TEST(KfxAmbisonicsDecoderTest, WorkSizeMapsFormatAndLayoutCodes)
{
    const QivLorvSpatializerInterface* decoder = qivkfx_ambisonics_decoder_get_interface();
    struct Case {
        QivLorvSpatializerConfig config;
        std::int32_t size;
    };
    for (const Case& c : {Case{{QIVLORV_LAYOUT_AMBISONICS_2, 7}, 2952}, Case{{QIVLORV_LAYOUT_AMBISONICS_1, 2}, 2952},
                          Case{{QIVLORV_LAYOUT_AMBISONICS_2, 9}, -1}, Case{{QIVLORV_LAYOUT_AMBISONICS_3, 1}, -1},
                          Case{{QIVLORV_LAYOUT_7_1, 7}, -1}})
        EXPECT_EQ(decoder->ops->calculateWorkSize(&c.config, decoder), c.size)
            << c.config.layoutCode << " " << c.config.channelClass;
    // Without a record the default names no format.
    EXPECT_EQ(decoder->ops->calculateWorkSize(nullptr, decoder), -1);
}

TEST(KfxAmbisonicsDecoderTest, DecodesAnOmniSignalOntoEveryFrontSpeakerAndChecksItsSpace)
{
    const QivLorvSpatializerInterface* decoder = qivkfx_ambisonics_decoder_get_interface();
    decoder->ops->initializeLibrary(1, nullptr, 0, decoder);
    const QivLorvSpatializerConfig config{QIVLORV_LAYOUT_AMBISONICS_1, 3}; // first order onto 5.1
    Instance instance(decoder, &config);
    ASSERT_NE(instance.handle, nullptr);
    Channels in(4, 64);
    std::fill(in.data[0].begin(), in.data[0].end(), 1.0F);
    Channels out(6, 64, 9.0F);
    decoder->ops->process(instance.handle, 64, in.In(), out.Out());
    EXPECT_GT(out.data[0][10], 0.0F);
    EXPECT_FLOAT_EQ(out.data[0][10], out.data[1][10]);

    ErrorCapture errors;
    std::vector<std::uint8_t> small(2940);
    EXPECT_EQ(decoder->ops->create(&config, small.data(), std::int32_t(small.size()), decoder), nullptr);
    EXPECT_EQ(decoder->ops->create(&config, nullptr, 4000, decoder), nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022121907SP", "E2022121905SP "}));
}

TEST(KfxAmbisonicsDecoderTest, FinalizingTwiceReportsTheSecond)
{
    const QivLorvSpatializerInterface* decoder = qivkfx_ambisonics_decoder_get_interface();
    decoder->ops->initializeLibrary(1, nullptr, 0, decoder);
    ErrorCapture errors;
    decoder->ops->finalizeLibrary();
    EXPECT_TRUE(errors.Ids().empty());
    decoder->ops->finalizeLibrary();
    Channels io(4, 16);
    decoder->ops->process(io.data[0].data(), 16, io.In(), io.Out());
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2022121901SP", "E2022121909SP"}));
    decoder->ops->initializeLibrary(1, nullptr, 0, decoder);
}

TEST(KfxObjectPannerTest, RefusesMissingOrShortWork)
{
    const QivLorvSpatializerInterface* panner = qivkfx_object_panner_get_interface();
    EXPECT_EQ(panner->ops->calculateWorkSize(nullptr, panner), 520);
    ErrorCapture errors;
    std::vector<std::uint8_t> work(519);
    EXPECT_EQ(panner->ops->create(nullptr, work.data(), 519, panner), nullptr);
    EXPECT_EQ(panner->ops->create(nullptr, nullptr, 520, panner), nullptr);
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"E2023021602:Failed to allocate memory.",
                                                           "E2023021601:Invalid parameter."}));
}

TEST(KfxObjectPannerTest, PutsAnObjectOnTheSpeakersThePannerFinds)
{
    const QivLorvSpatializerInterface* panner = qivkfx_object_panner_get_interface();
    Instance instance(panner, nullptr);
    ASSERT_NE(instance.handle, nullptr);
    const QivLorvSpatialObject object = Object(2, 30.0F, 0.0F);
    panner->ops->bindObject(instance.handle, &object);

    std::int32_t speakers[4];
    float gains[4];
    const float a = 30.0F * 0.017453294F;
    ASSERT_NE(qivkfx_vbap_pan(5, std::sin(a), 0.0F, std::cos(a), speakers, gains), 0);
    std::vector<float> expected(16, 0.0F);
    for (int k = 0; k < 4; ++k)
        if (gains[k] > 0.0F)
            expected[std::size_t(speakers[k])] += gains[k] * 0.5F;

    std::vector<const float*> inputs(16, nullptr);
    Channels source(1, 32, 0.5F);
    inputs[2] = source.data[0].data();
    Channels out(16, 32, 7.0F);
    panner->ops->process(instance.handle, 32, inputs.data(), out.Out());
    for (int c = 0; c < 16; ++c)
        EXPECT_FLOAT_EQ(out.data[std::size_t(c)][31], expected[std::size_t(c)]) << c;
}

TEST(KfxObjectPannerTest, SilentOrUnplacedObjectsAndTheFallbackSpeakers)
{
    const QivLorvSpatializerInterface* panner = qivkfx_object_panner_get_interface();
    Instance instance(panner, nullptr);
    Channels source(16, 16, 0.0F);
    Channels out(16, 16, 3.0F);
    // Bound to nothing and silent: every output is cleared.
    panner->ops->process(instance.handle, 16, source.In(), out.Out());
    for (const auto& channel : out.data)
        EXPECT_EQ(channel[5], 0.0F);

    // A direction no loudspeaker triangle holds.
    const QivLorvSpatialObject lost = Object(0, std::numeric_limits<float>::quiet_NaN(), 0.0F);
    panner->ops->bindObject(instance.handle, &lost);
    std::fill(source.data[0].begin(), source.data[0].end(), 1.0F);
    panner->ops->process(instance.handle, 16, source.In(), out.Out());
    for (int c = 0; c < 16; ++c) {
        const bool fallback = c == 0 || c == 1 || c == 6 || c == 7;
        EXPECT_EQ(out.data[std::size_t(c)][3], fallback ? 0.5F : 0.0F) << c;
    }
}

TEST(KfxObjectSelectorTest, CopiesTheBoundObjectAndRefusesShortWork)
{
    const QivLorvSpatializerInterface* selector = qivkfx_object_selector_get_interface();
    Instance instance(selector, nullptr);
    ASSERT_NE(instance.handle, nullptr);
    Channels in(16, 8);
    in.data[5] = {1, 2, 3, 4, 5, 6, 7, 8};
    in.pointers[5] = in.data[5].data();
    const QivLorvSpatialObject object = Object(5, 0.0F, 0.0F);
    selector->ops->bindObject(instance.handle, &object);
    Channels out(1, 8);
    selector->ops->process(instance.handle, 8, in.In(), out.Out());
    EXPECT_EQ(out.data[0], in.data[5]);

    ErrorCapture errors;
    std::vector<std::uint8_t> work(11);
    EXPECT_EQ(selector->ops->create(nullptr, work.data(), 11, selector), nullptr);
    EXPECT_EQ(selector->ops->create(nullptr, nullptr, 12, selector), nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2023080323", "E2023080322"}));
}

class KfxObjectBinauralizerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qivLorvChannelBinauralizer_SetEffect(nullptr);
        qivLorvChannelBinauralizer_GetInterface()->ops->initializeLibrary(1, nullptr, 0, nullptr);
    }
};

TEST_F(KfxObjectBinauralizerTest, ProcessesInChunksOfAtMost256)
{
    qivLorvChannelBinauralizer_SetEffect(SpatializerTestSupport::RecordingEffect());
    const QivLorvSpatializerInterface* binauralizer = qivkfx_object_binauralizer_get_interface();
    Instance instance(binauralizer, nullptr);
    ASSERT_NE(instance.handle, nullptr);
    const QivLorvSpatialObject object = Object(0, 0.0F, 0.0F);
    binauralizer->ops->bindObject(instance.handle, &object);
    Channels in(16, 600, 0.25F);
    Channels out(2, 600);
    SpatializerTestSupport::RecordedCalls().clear();
    binauralizer->ops->process(instance.handle, 600, in.In(), out.Out());
    std::vector<std::uint32_t> frames;
    for (const auto& call : SpatializerTestSupport::RecordedCalls()) {
        frames.push_back(call.frames);
        EXPECT_EQ(call.silent, 0);
    }
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{256, 256, 88}));
    EXPECT_EQ(out.data[1][599], 1.0F);
}

TEST_F(KfxObjectBinauralizerTest, LibraryAndInstanceRefuseMissingWork)
{
    const QivLorvSpatializerInterface* binauralizer = qivkfx_object_binauralizer_get_interface();
    EXPECT_EQ(binauralizer->ops->calculateLibraryWorkSize(1, binauralizer), 0);
    const std::int32_t size = binauralizer->ops->calculateWorkSize(nullptr, binauralizer);
    ASSERT_GT(size, 520 + 16408);
    ErrorCapture errors;
    EXPECT_EQ(binauralizer->ops->initializeLibrary(1, nullptr, 0, binauralizer), 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    EXPECT_EQ(binauralizer->ops->create(nullptr, nullptr, size, binauralizer), nullptr);
    EXPECT_EQ(binauralizer->ops->create(nullptr, work.data(), size - 1, binauralizer), nullptr);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2023022101", "E2023022103", "E2023022104"}));
}

} // namespace
} // namespace QivKfxObjectSpatializerTests
