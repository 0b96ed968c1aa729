#include "platform/audio/AudioOutput.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"

#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

// The device QIV_AUDIO_OUT would choose with that value; null (and the test
// skipped) where the program was built without ALSA.
std::unique_ptr<Qivx::Platform::AudioOutputDevice> AlsaDevice(const char* value, std::string* why)
{
    Qivx::Platform::SetOutputWarmUpEnabled(false);
    return Qivx::Platform::CreateAudioOutput(value, why);
}

} // namespace

TEST(AlsaOutput, ACueOfTheSamplePlaysOnAlsasNullDeviceAndClosesCleanly)
{
    std::string why;
    auto device = AlsaDevice("alsa:null", &why);
    if (device == nullptr)
        GTEST_SKIP() << why;
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    {
        SampleSession session(build, 8, device.get());
        ASSERT_TRUE(session.Started());
        QivKestoExPlayerHn player = session.NewPlayer();
        qivKestoExPlayer_SetCueName(player, session.CueSheet("HeroLines"), "Hello");
        ASSERT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID);
        session.Execute(10);
        EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PLAYING);
        const auto ids = session.ErrorIds();
        EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](const std::string& id) { return id[0] == 'E'; }))
            << ::testing::PrintToString(ids);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "W2017060605"), 0) << "the null PCM opened";
    }
    EXPECT_GE(device->GetChannels(), 1);
}

TEST(AlsaOutput, AMissingPcmIsReportedByNameAndTheRuntimeRendersOn)
{
    std::string why;
    auto device = AlsaDevice("alsa:nosuchdevice", &why);
    if (device == nullptr)
        GTEST_SKIP() << why;
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    SampleSession session(build, 8, device.get());
    ASSERT_TRUE(session.Started());
    bool named = false;
    for (const std::string& message : session.Harness().Errors().Messages())
        named = named || (message.rfind("W2017060605", 0) == 0 && message.find("nosuchdevice") != std::string::npos);
    EXPECT_TRUE(named) << "the warning names the PCM";
    std::int64_t before = 0;
    qivKestoExKsrRack_GetSampleCount(0, &before, nullptr);
    session.Execute(5);
    std::int64_t after = 0;
    qivKestoExKsrRack_GetSampleCount(0, &after, nullptr);
    EXPECT_EQ(after - before, 5 * 800) << "rack time runs at the pace of the server steps";
}
