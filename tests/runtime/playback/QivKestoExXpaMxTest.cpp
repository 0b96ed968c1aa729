#include <gtest/gtest.h>

#include "runtime/playback/QivKestoExXpaMx.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/OfflineHarness.h"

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

} // namespace
