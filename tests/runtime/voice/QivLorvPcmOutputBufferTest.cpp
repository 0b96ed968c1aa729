#include "runtime/voice/QivLorvPcmOutputBuffer.h"

#include "runtime/base/QivSjRbf.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include "tests/runtime/ErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

QivKestoVoiceConfig Config(std::int32_t channels)
{
    QivKestoVoiceConfig config{};
    config.serverFrequency = 60.0F;
    config.channels = channels;
    config.samplingRate = 48000;
    return config;
}

// A started library and one voice of two channels, set up and playing.
struct PcmVoice {
    PcmVoice() : config(Config(2)), work(std::size_t(qivLorvPcmOutputBuffer_CalculateWorkSize(&config)))
    {
        qivLorvPcmOutputBuffer_Initialize();
        ops = qivLorvPcmOutputBuffer_GetInterface();
        voice = qivLorvPcmOutputBuffer_Create(&config, work.data(), std::int32_t(work.size()));
        ops->setUp(voice, 2, 48000, nullptr);
        ops->start(voice);
    }
    ~PcmVoice()
    {
        qivLorvPcmOutputBuffer_Destroy(voice);
        qivLorvPcmOutputBuffer_Finalize();
    }
    // Reads `bytes` from a channel's ring.
    void Read(std::int32_t channel, std::int32_t bytes)
    {
        QivSjRbf* ring = qivLorvPcmOutputBuffer_GetRing(voice, channel);
        while (bytes > 0) {
            QivSjChunk chunk{};
            qivSjRbf_GetChunk(ring, QIVSJ_LINE_DATA, bytes, &chunk);
            ASSERT_GT(chunk.size, 0);
            qivSjRbf_PutChunk(ring, QIVSJ_LINE_FREE, &chunk);
            bytes -= chunk.size;
        }
    }
    QivKestoVoiceConfig config;
    std::vector<std::uint8_t> work;
    const QivKestoVoiceInterface* ops = nullptr;
    QivKestoVoiceHn voice = nullptr;
};

} // namespace

TEST(QivLorvPcmOutputBuffer, RingHoldsTwoServerPeriodsRoundedUp)
{
    QivKestoVoiceConfig config = Config(2);
    EXPECT_EQ(qivLorvPcmOutputBuffer_CalculateRingSize(&config), 7168);
    EXPECT_EQ(qivLorvPcmOutputBuffer_CalculateWorkSize(&config), 2 * (88 + 8 + 7168) + 192);
    config.samplingRate = 44100;
    config.serverFrequency = 30.5F; // truncated to 30
    EXPECT_EQ(qivLorvPcmOutputBuffer_CalculateRingSize(&config), 12288);
}

TEST(QivLorvPcmOutputBuffer, OversizedPacketIsPartlyStoredAndTheRestHandedBack)
{
    PcmVoice pcm;
    std::vector<float> left(2000, 0.25F), right(2000, -0.5F);
    QivKestoStreamBufferN<2> record;
    QivKestoStreamBuffer* packet = record.get();
    qivKestoStreamBuffer_Initialize(packet, 2);
    qivKestoStreamBuffer_SetChannel(packet, 0, left.data());
    qivKestoStreamBuffer_SetChannel(packet, 1, right.data());
    qivKestoStreamBuffer_SetSize(packet, 8000);
    EXPECT_EQ(pcm.ops->addPacket(pcm.voice, packet), packet);
    EXPECT_EQ(packet->remaining, 8000 - 7168);
    EXPECT_EQ(qivLorvPcmOutputBuffer_GetAvailableSamples(pcm.voice), 1792);

    // Once the reader has made room the rest goes in, across the ring's end.
    pcm.Read(0, 4096);
    pcm.Read(1, 4096);
    EXPECT_EQ(pcm.ops->addPacket(pcm.voice, packet), nullptr);
    EXPECT_EQ(qivLorvPcmOutputBuffer_GetAvailableSamples(pcm.voice), 1792 - 1024 + 208);
    QivSjChunk chunk{};
    qivSjRbf_GetChunk(qivLorvPcmOutputBuffer_GetRing(pcm.voice, 1), QIVSJ_LINE_DATA, 4, &chunk);
    EXPECT_EQ(*reinterpret_cast<const float*>(chunk.data), -0.5F);
}

TEST(QivLorvPcmOutputBuffer, EndOfDataPlaysUntilTheFirstRingIsRead)
{
    PcmVoice pcm;
    std::vector<float> samples(256, 1.0F);
    QivKestoStreamBufferN<2> record;
    QivKestoStreamBuffer* packet = record.get();
    qivKestoStreamBuffer_Initialize(packet, 2);
    qivKestoStreamBuffer_SetChannel(packet, 0, samples.data());
    qivKestoStreamBuffer_SetChannel(packet, 1, samples.data());
    qivKestoStreamBuffer_SetSize(packet, 1024);
    EXPECT_EQ(pcm.ops->addPacket(pcm.voice, packet), nullptr);
    pcm.ops->endOfData(pcm.voice);
    pcm.ops->execute(pcm.voice);
    EXPECT_EQ(pcm.ops->isPlaying(pcm.voice), 1);
    pcm.Read(1, 1024);
    pcm.ops->execute(pcm.voice);
    EXPECT_EQ(pcm.ops->isPlaying(pcm.voice), 1);
    pcm.Read(0, 1024);
    pcm.ops->execute(pcm.voice);
    EXPECT_EQ(pcm.ops->isPlaying(pcm.voice), 0);
    EXPECT_EQ(pcm.ops->getLayoutCode(pcm.voice), 9);
}

TEST(QivLorvPcmOutputBuffer, EveryOperationBeforeTheLibraryStartsReportsAndDoesNothing)
{
    // The runtime's own start may hold counts of its own.
    std::int32_t held = 0;
    for (; held < 64; ++held) {
        ErrorCapture probe;
        qivLorvPcmOutputBuffer_GetAvailableSamples(nullptr);
        if (probe.Count("E2020022717") == 1)
            break;
        qivLorvPcmOutputBuffer_Finalize();
    }
    const QivKestoVoiceInterface* ops = qivLorvPcmOutputBuffer_GetInterface();
    QivKestoVoiceConfig config = Config(1);
    std::vector<std::uint8_t> work(std::size_t(qivLorvPcmOutputBuffer_CalculateWorkSize(&config)), 0xAB);
    ErrorCapture errors;
    EXPECT_EQ(ops->create(&config, work.data(), std::int32_t(work.size())), nullptr);
    EXPECT_EQ(work[0], 0xAB);
    QivKestoVoiceHn dummy = work.data();
    std::int64_t samples = -1;
    std::int32_t rate = -1;
    ops->destroy(dummy);
    EXPECT_EQ(ops->setUp(dummy, 1, 48000, nullptr), 0);
    ops->start(dummy);
    ops->stop(dummy);
    ops->endOfData(dummy);
    EXPECT_EQ(ops->execute(dummy), 0);
    EXPECT_EQ(ops->addFirstPacket(dummy, nullptr), nullptr);
    EXPECT_EQ(ops->addPacket(dummy, nullptr), nullptr);
    ops->pause(dummy, 1);
    EXPECT_EQ(ops->isPlaying(dummy), 0);
    ops->getTime(dummy, &samples, &rate);
    EXPECT_EQ(ops->setFrequency(dummy, 44100.0F), 0);
    EXPECT_EQ(qivLorvPcmOutputBuffer_GetAvailableSamples(dummy), 0);
    EXPECT_EQ(samples, -1);
    EXPECT_EQ(work[0], 0xAB);
    for (const char* id : {"E2020022703", "E2020022704", "E2020022705", "E2020022706", "E2020072234", "E2020022708",
                           "E2020022709", "E2020022710", "E2020022711", "E2020022712", "E2020022713", "E2020022714",
                           "E2020022715", "E2020022717"})
        EXPECT_EQ(errors.Count(id), 1) << id;
    for (std::int32_t i = 0; i < held; ++i)
        qivLorvPcmOutputBuffer_Initialize();
}
