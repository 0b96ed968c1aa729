#include <gtest/gtest.h>

#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoVoiceInterface.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <cstring>
#include <vector>

TEST(QivKestoCoreTest, PrepareWorkAreaChecksOrAllocatesAndClears)
{
    CoreSession core;
    ErrorCapture capture;
    std::vector<std::uint8_t> work(64, 0xAB);
    void* allocation = &work;
    EXPECT_EQ(qivKesto_PrepareWorkArea(work.data(), 64, 64, &allocation), work.data());
    EXPECT_EQ(allocation, nullptr);
    EXPECT_EQ(work[63], 0);
    EXPECT_EQ(qivKesto_PrepareWorkArea(work.data(), 63, 64, &allocation), nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2011122703"});
    void* block = qivKesto_PrepareWorkArea(nullptr, 0, 100, &allocation);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, allocation);
    EXPECT_EQ(CoreSession::LiveBlocks(), 1);
    qivKesto_Free(allocation);
}

TEST(QivKestoCoreTest, CountedStartKeepsTheServerFrequencyAtLeastFourteen)
{
    QivKestoCoreConfig config;
    config.threadModel = 1;
    config.serverFrequency = 5.0f;
    ASSERT_TRUE(qivKesto_Initialize(&config));
    EXPECT_EQ(qivKesto_GetServerFrequency(), 14.0f);
    ASSERT_TRUE(qivKesto_Initialize(&config));
    qivKesto_Finalize();
    EXPECT_EQ(qivKesto_IsInitialized(), 1);
    EXPECT_EQ(qivKesto_GetServerThreadSettings(), nullptr);
    qivKesto_Finalize();
    EXPECT_EQ(qivKesto_IsInitialized(), 0);
    qivKesto_ExecuteServerFrame(); // nothing while not initialised
}

TEST(QivKestoCoreTest, WarnsOnlyWhileAPlayerPlayedInTheLastStep)
{
    CoreSession core;
    ErrorCapture capture;
    qivKesto_WarnWhenPlaying(1, "W1:quiet");
    qivKesto_AddServerStep([](void*) { qivKesto_NotePlaying(); }, nullptr);
    CoreSession::Step();
    qivKesto_WarnWhenPlaying(1, "W2:playing");
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"W2"});
}

TEST(QivKestoCoreTest, LayoutCodesAndTheAlternativeEightChannelMapping)
{
    const std::int32_t expected[17] = {0, 0, 1, 1, 3, 3, 4, 4, 5, 5, 7, 7, 8, 8, 8, 8, 9};
    for (std::int32_t channels = 1; channels <= 16; ++channels)
        EXPECT_EQ(qivKestoOutputVoice_GetLayoutCode(channels), expected[channels]) << channels;
    const std::uint32_t mask = qivKesto_GetChannelMask(8);
    qivKesto_SetChannelMask(8, QIVKESTO_CHANNEL_MASK_ALT_8CH);
    EXPECT_EQ(qivKestoOutputVoice_GetLayoutCode(8), 6);
    qivKesto_SetChannelMask(8, mask);
    EXPECT_EQ(qivKesto_RoundFloat(-2.5f), -3.0f);
    EXPECT_EQ(qivKesto_RoundFloat(2.5f), 3.0f);
}

TEST(QivKestoCoreTest, InterleavingClipsScalesAndZeroesExtraChannels)
{
    const float left[] = {0.5f, -1.5f};
    const float right[] = {1.0f, -0.25f};
    const float* channels[] = {left, right};
    std::int16_t pcm16[6] = {};
    EXPECT_EQ(qivKestoPcm_InterleaveInt16(2, channels, 2, 3, pcm16, sizeof pcm16), 2);
    EXPECT_EQ(std::vector<std::int16_t>(pcm16, pcm16 + 6), (std::vector<std::int16_t>{16384, 32767, 0, -32768, -8192, 0}));
    std::int32_t pcm24[2] = {};
    EXPECT_EQ(qivKestoPcm_InterleaveInt24(2, channels, 1, 2, pcm24, sizeof pcm24), 1);
    EXPECT_EQ(pcm24[0], 4194304 << 8);
    EXPECT_EQ(pcm24[1], 8388607 << 8);
    float out[2] = {};
    EXPECT_EQ(qivKestoPcm_InterleaveFloat(2, channels, 2, 2, out, sizeof out), 1); // room for one frame
}

TEST(QivKestoCoreTest, DownmixFollowsTheChainAndMonoBecomesStereo)
{
    std::vector<std::vector<float>> ch(8, std::vector<float>(1, 0.0f));
    std::vector<float*> p;
    for (auto& c : ch)
        p.push_back(c.data());
    ch[0][0] = 1.0f;
    ch[1][0] = 0.5f;
    qivKestoChannelMapping_Convert(p.data(), 1, 1, 0);
    EXPECT_FLOAT_EQ(ch[0][0], 0.75f);
    ch[0][0] = 0.25f;
    qivKestoChannelMapping_Convert(p.data(), 1, 0, 1);
    EXPECT_FLOAT_EQ(ch[1][0], 0.25f);
    // A back channel of 7.1 reaches the left of stereo through the sides.
    for (auto& c : ch)
        c[0] = 0.0f;
    ch[6][0] = 1.0f;
    qivKestoChannelMapping_Convert(p.data(), 1, 5, 1);
    EXPECT_FLOAT_EQ(ch[0][0], 0.5f);
    EXPECT_FLOAT_EQ(ch[1][0], 0.0f);
}

TEST(QivKestoCoreTest, VoiceTypesConvertAndUnknownOnesAreReported)
{
    CoreSession core;
    ErrorCapture capture;
    QivKestoVoiceConfig config{};
    config.rendererCode = 10;
    EXPECT_EQ(qivKestoVoice_ConvertType(1, &config), 8);
    config.rendererCode = 0;
    EXPECT_EQ(qivKestoVoice_ConvertType(1, &config), 2);
    EXPECT_EQ(qivKestoVoice_CalculateWorkSize(18, &config), -1);
    EXPECT_EQ(qivKestoVoice_CalculateWorkSize(7, &config), -1);
    EXPECT_EQ(qivKestoVoice_Create(7, &config, nullptr, 0), nullptr);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E202402301", "E2010030310", "E2010030311"}));
}

TEST(QivKestoCoreTest, SilentOutputConsumesOneStepOfSamplesPerStep)
{
    CoreSession core;
    qivKestoOutput_SelectSilent();
    QivKestoVoiceConfig config{};
    config.serverFrequency = 60.0f;
    config.samplingRate = 48000;
    config.channels = 1;
    config.deviceIndex = 1; // keeps type 1, which falls back to the default output
    const std::int32_t size = qivKestoVoice_CalculateWorkSize(1, &config);
    ASSERT_GT(size, QIVKESTO_VOICE_RECORD_SIZE);
    std::vector<std::uint64_t> work(std::size_t(size) / 8 + 1, 0);
    QivKestoVoice* voice = qivKestoVoice_Create(1, &config, work.data(), size);
    ASSERT_NE(voice, nullptr);
    std::vector<float> samples(2000, 0.0f);
    QivKestoStreamBufferN<1> record;
    QivKestoBufferRecord* packet = record.get();
    qivKestoStreamBuffer_Initialize(packet, 1);
    packet->channels[0] = reinterpret_cast<std::uint8_t*>(samples.data());
    qivKestoStreamBuffer_SetSize(packet, 2000 * 4);
    std::int32_t rack = 0;
    voice->ops->setUp(voice->handle, 1, 48000, &rack);
    voice->ops->addFirstPacket(voice->handle, packet);
    voice->ops->endOfData(voice->handle);
    voice->ops->start(voice->handle);
    std::int64_t played = 0;
    std::int32_t rate = 0;
    voice->ops->execute(voice->handle);
    voice->ops->getTime(voice->handle, &played, &rate);
    EXPECT_EQ(played, 800);
    voice->ops->execute(voice->handle);
    voice->ops->execute(voice->handle);
    voice->ops->getTime(voice->handle, &played, &rate);
    EXPECT_EQ(played, 2000);
    EXPECT_EQ(voice->ops->isFinished(voice->handle), 1);
    qivKestoVoice_Destroy(voice);
    qivKestoOutput_SetDefaultInterface(nullptr);
}
