#include <gtest/gtest.h>

#include "runtime/playback/core/QivKestoExXpaMx.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/codec/XpaMxTestStreams.h"

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

void ExpectDefaults(const QivKestoExXpaMxConfig& c)
{
    const QivKestoExXpaMxConfig d;
    EXPECT_EQ(c.server_frequency, d.server_frequency);
    EXPECT_EQ(c.num_mixers, 1);
    EXPECT_EQ(c.max_voices, 16);
    EXPECT_EQ(c.max_input_channels, 2);
    EXPECT_EQ(c.max_sampling_rate, 48000);
    EXPECT_EQ(c.output_channels, 6);
    EXPECT_EQ(c.output_sampling_rate, 48000);
    EXPECT_EQ(c.sound_renderer_type, 2);
}

TEST(QivKestoExXpaMxTest, InitializationBeforeTheLibraryIsRefusedButRecorded)
{
    OfflineHarness harness;
    int work = 0;
    qivKestoExXpaMx_Initialize(nullptr, &work, 4);
    EXPECT_EQ(harness.ErrorIds(), Ids{"E2010061021"});
    EXPECT_EQ(qivKestoXpaMx_IsInitialized(), 0);
    const QivKestoExXpaMxSaved* saved = qivKestoExXpaMx_GetSaved();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->config, nullptr);
    EXPECT_EQ(saved->work, &work);
    EXPECT_EQ(saved->workSize, 4);
}

// The platform start brings up one mixer on the software mixer's rack with
// the defaults, steps it with the server and takes it down at the stop.
TEST(QivKestoExXpaMxTest, PlatformStartRunsTheDefaultMixer)
{
    OfflineHarness harness;
    harness.StartPlatform(nullptr);
    ASSERT_EQ(qivKestoXpaMx_IsInitialized(), 1);
    const QivKestoExXpaMxSaved* saved = qivKestoExXpaMx_GetSaved();
    ASSERT_NE(saved, nullptr);
    ExpectDefaults(saved->used);
    EXPECT_EQ(qivKestoExXpaMx_GetMixerRackId(0), 0);
    EXPECT_EQ(qivKestoExXpaMx_GetMixerRackId(1), -1);
    EXPECT_EQ(qivKestoXpaMxVoice_IsPlaying(qivKestoXpaMxMixer_GetVoice(0)), 1);
    harness.Execute(5);
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
    harness.StopPlatform();
    EXPECT_EQ(qivKestoXpaMx_IsInitialized(), 0);
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

// A stream connected to the default mixer reaches the device through the
// software mixer, which asks for each block as it renders.
TEST(QivKestoExXpaMxTest, ConnectedStreamIsHeardThroughTheSoftwareMixer)
{
    OfflineHarness harness;
    harness.StartPlatform(nullptr);
    QivKestoXpaMxVoice* voice = qivKestoXpaMxMixer_GetVoice(0);
    ASSERT_NE(voice, nullptr);
    XpaMxTestStreams::Player stream(XpaMxTestStreams::Make(2, 4, 21));
    std::int32_t slot = -1;
    ASSERT_EQ(qivKestoXpaMxVoice_ConnectStream(voice, stream.get(), &slot), QIVKESTO_XPAMX_VOICE_OK);
    qivKestoXpaMxVoice_SetSendLevel(voice, slot, 0, 0, 1.0f);
    qivKestoXpaMxVoice_SetSendLevel(voice, slot, 1, 1, 1.0f);
    float peak = 0.0f;
    std::vector<float> frames;
    for (int step = 0; step < 20; ++step) {
        harness.Execute(1);
        const std::int32_t available = harness.Device().GetAvailableFrames();
        frames.resize(std::size_t(available) * std::size_t(harness.Device().GetChannels()));
        harness.Device().Take(frames.data(), available);
        for (float x : frames)
            peak = std::max(peak, std::fabs(x));
    }
    EXPECT_EQ(qivKestoXpaMxVoice_GetMixedSamples(voice), 4096);
    EXPECT_GT(peak, 0.0f);
    qivKestoXpaMxVoice_DisconnectStream(voice, slot);
    harness.StopPlatform();
    EXPECT_EQ(harness.ErrorIds(), Ids{"W2023100501"});
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

} // namespace
