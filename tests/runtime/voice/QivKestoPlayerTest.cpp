#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoFileSource.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "runtime/voice/QivKestoStreamBandwidth.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/voice/VoiceTestSupport.h"
#include "zel/ZelEncoderCore.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <thread>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::vector<float>> Decoded(std::int32_t codecType, const Bytes& bytes, std::int64_t start = 0)
{
    CodecDriveOptions options;
    options.startSample = start;
    return DriveCodec(Codec(codecType), bytes, options).samples;
}

class QivKestoPlayerTest : public ::testing::Test {
protected:
    CoreSession core;
    CaptureOutput output{2};
};

TEST_F(QivKestoPlayerTest, PlaysFromMemoryBankAndStreamExactlyAsDecoded)
{
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 5000, 1));
    const Bytes zel = MakeZel(2, 4000);
    const Bytes bank = MakeKwb({3, 7}, {wav, zel});
    const std::string bankPath = WriteTempFile("bank.kwb", bank);
    QivKestoKwbHn memoryBank = qivKestoKwb_CreateOnMemory(bank.data(), std::int64_t(bank.size()), nullptr, 0);
    QivKestoKwbHn fileBank = OpenStreamedBank(bankPath);
    ASSERT_NE(memoryBank, nullptr);
    ASSERT_NE(fileBank, nullptr);

    // Every source plays on a voice of an allocated pool of the codec.
    QivKestoExStandardVoicePoolConfig poolConfig;
    poolConfig.num_voices = 3;
    poolConfig.player_config.streaming_flag = 1;
    QivKestoExVoicePoolHn wavePool = qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0);
    QivKestoExVoicePoolHn zelPool = qivKestoExVoicePool_AllocateZelVoicePool(&poolConfig, nullptr, 0);
    ASSERT_NE(wavePool, nullptr);
    ASSERT_NE(zelPool, nullptr);
    struct Case {
        std::int32_t codec;
        std::uint32_t formatBit;
        std::int32_t id;
        const Bytes* bytes;
    };
    for (const Case& c : {Case{QIVKESTO_CODEC_TYPE_WAVE, QIVKESTO_FORMAT_BIT_WAVE, 3, &wav},
                          Case{QIVKESTO_CODEC_TYPE_ZEL, QIVKESTO_FORMAT_BIT_ZEL, 7, &zel}}) {
        const auto expected = Decoded(c.codec, *c.bytes);
        ASSERT_GT(expected[0].size(), 3000u);
        for (int source = 0; source < 3; ++source) {
            SCOPED_TRACE(testing::Message() << "codec " << c.codec << " source " << source);
            QivKestoVoiceRequest request;
            request.spec.formatBit = c.formatBit;
            request.spec.channels = 2;
            request.spec.samplingRate = 44100;
            request.spec.streaming = source == 2 ? 1 : 0;
            std::int32_t reason = 0;
            QivKestoPoolVoice* voice = qivKestoVoicePool_AcquireVoice(&request, &reason);
            ASSERT_NE(voice, nullptr);
            QivKestoPlayerHn player = voice->player;
            const CapturedVoice* captured = CaptureOutput::Of(qivKestoPlayer_GetVoice(player));
            std::vector<std::int32_t> statuses;
            qivKestoPlayer_SetStatusCallback(
                player, [](void* user, QivKestoPlayerHn, std::int32_t status) {
                    static_cast<std::vector<std::int32_t>*>(user)->push_back(status);
                }, &statuses);
            if (source == 0)
                qivKestoPlayer_SetData(player, c.bytes->data(), std::int32_t(c.bytes->size()));
            else
                qivKestoPlayer_SetWaveId(player, source == 1 ? memoryBank : fileBank, c.id);
            ASSERT_EQ(qivKestoPlayer_Start(player), 0);
            ASSERT_TRUE(CoreSession::StepUntil(
                [&] { return qivKestoPlayer_GetStatus(player) > QIVKESTO_PLAYER_STATUS_PLAYING; }));
            EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 2, 3}));
            ASSERT_EQ(captured->samples.size(), 2u);
            EXPECT_EQ(captured->samples[0], expected[0]);
            EXPECT_EQ(captured->samples[1], expected[1]);
            std::int64_t played = 0;
            std::int32_t rate = 0;
            ASSERT_TRUE(qivKestoPlayer_GetNumPlayedSamples(player, &played, &rate));
            EXPECT_EQ(played, std::int64_t(expected[0].size()));
            EXPECT_EQ(rate, 44100);
        }
    }
    qivKestoExVoicePool_Free(wavePool);
    qivKestoExVoicePool_Free(zelPool);
    qivKestoKwb_Destroy(fileBank);
    qivKestoKwb_Destroy(memoryBank);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
}

Bytes LoopedZel(std::int64_t loopStart, std::int64_t loopEnd, int frames)
{
    QivEncoders::Zel::ZelInput input;
    input.SamplingRate = 44100;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> channel(static_cast<std::size_t>(frames), 0.0f);
        for (int i = 0; i < frames; ++i)
            channel[std::size_t(i)] = float(0.3 * std::sin(0.02 * i * (c + 1)));
        input.Channels.push_back(channel);
    }
    input.Loop = true;
    input.LoopStart = loopStart;
    input.LoopEnd = loopEnd;
    return QivEncoders::Zel::EncodeZel(input, QivEncoders::Zel::KeyFromU64(0)).Bytes;
}

TEST_F(QivKestoPlayerTest, StartPositionRoundsDownToTheGranularityAndWrapsIntoTheLoop)
{
    const Bytes zel = LoopedZel(1024, 3072, 4000);
    QivKestoCodecHeaderInfo info{};
    std::int32_t headerLength = 0;
    ASSERT_GE(Codec(QIVKESTO_CODEC_TYPE_ZEL)->AnalyzeHeader(zel.data(), std::int32_t(zel.size()), 0, 0, &info,
                                                            &headerLength), 0);
    ASSERT_NE(info.loopFlag, 0u);
    const std::int64_t wanted = 5000 + 7;
    std::int64_t sample = 0;
    std::int64_t byte = 0;
    ASSERT_EQ(qivKestoCodec_ResolveStartPosition(&info, wanted, &sample, &byte), 0);
    EXPECT_GE(sample, std::int64_t(info.loopStartSample));
    EXPECT_LT(sample, std::int64_t(info.loopEndSample));
    EXPECT_EQ(sample % std::max<std::int64_t>(info.seekGranularity, 1), 0);

    TestPlayer p(QIVKESTO_CODEC_TYPE_ZEL);
    qivKestoPlayer_SetData(p.player, zel.data(), std::int32_t(zel.size()));
    qivKestoPlayer_SetStartSample(p.player, wanted);
    qivKestoPlayer_Start(p.player);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !p.Voice()->samples.empty() && p.Voice()->samples[0].size() > 6000; }));
    CodecDriveOptions options;
    options.startSample = wanted;
    options.sampleCap = 6000;
    const auto expected = DriveCodec(Codec(QIVKESTO_CODEC_TYPE_ZEL), zel, options).samples;
    ASSERT_GE(expected[0].size(), 6000u);
    const std::vector<float> head(p.Voice()->samples[0].begin(), p.Voice()->samples[0].begin() + 6000);
    EXPECT_EQ(head, std::vector<float>(expected[0].begin(), expected[0].begin() + 6000));
    std::int64_t played = 0;
    qivKestoPlayer_GetNumPlayedSamples(p.player, &played, nullptr);
    EXPECT_EQ(played, sample + std::int64_t(p.Voice()->samples[0].size()));
    qivKestoPlayer_Stop(p.player, 0);
    CoreSession::Step();
    EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
}

TEST_F(QivKestoPlayerTest, DamagedZelFramesAreClampedAndTheStreamIsNamedInOneWarning)
{
    Bytes zel = LoopedZel(1024, 3072, 4000);
    // Blocks 20 to 39 (both channels) at the largest scale and code; the
    // loop passes them again, in the same stream.
    QivKestoCodecHeaderInfo info{};
    std::int32_t headerLength = 0;
    ASSERT_GE(Codec(QIVKESTO_CODEC_TYPE_ZEL)->AnalyzeHeader(zel.data(), std::int32_t(zel.size()), 0, 0, &info,
                                                            &headerLength), 0);
    for (std::size_t f = 40; f < 80; ++f) {
        std::uint8_t* frame = zel.data() + info.dataOffset + f * 18;
        frame[0] = 0x1F;
        frame[1] = 0xFF;
        std::memset(frame + 2, 0x77, 16);
    }
    ErrorCapture capture;
    TestPlayer p(QIVKESTO_CODEC_TYPE_ZEL);
    qivKestoPlayer_SetData(p.player, zel.data(), std::int32_t(zel.size()));
    qivKestoPlayer_Start(p.player);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !p.Voice()->samples.empty() && p.Voice()->samples[0].size() > 3000; }));
    for (const std::vector<float>& channel : p.Voice()->samples)
        for (std::size_t i = 0; i < channel.size(); ++i)
            ASSERT_LE(std::fabs(channel[i]), 1.0f) << "sample " << i;
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"W2025121802:ZEL data decodes beyond full scale; its samples are clamped. "
                                       "(Wave ID -1, in memory)"});
    qivKestoPlayer_Stop(p.player, 0);
    CoreSession::Step();
}

// A codec whose streams cannot be sought.
const QivKestoCodecInterface* Unseekable()
{
    static QivKestoCodecInterface codec = [] {
        QivKestoCodecInterface c = *Codec(QIVKESTO_CODEC_TYPE_WAVE);
        c.AnalyzeHeader = [](const void* header, std::int32_t length, std::int32_t a, std::int32_t b,
                             QivKestoCodecHeaderInfo* info, std::int32_t* headerLength) {
            const std::int32_t result =
                Codec(QIVKESTO_CODEC_TYPE_WAVE)->AnalyzeHeader(header, length, a, b, info, headerLength);
            info->unitSamples = 0;
            return result;
        };
        return c;
    }();
    return &codec;
}

TEST_F(QivKestoPlayerTest, UnplayableDataEndsInErrorWithTheMessage)
{
    ErrorCapture capture;
    const Bytes shortData = {'a', 'b', 'c'};
    const Bytes wav = MakeWav16(1, 44100, Ramp(1, 100, 0));
    struct Case {
        const Bytes* data;
        bool unseekable;
        const char* message;
    };
    const Bytes empty;
    for (const Case& c : {Case{&shortData, false,
                               "E2009010901:Cannot decode this file format. (First 4Byte = 0x00616263, Size = 3 Byte, "
                               "Address is stored in the last parameter.)"},
                          Case{&empty, false,
                               "E2009010902:Input audio data buffer is invalid. KCB and KWB might not be same "
                               "version."},
                          Case{&wav, true, "E2010012801:Specified audio format is not seekable."}}) {
        TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE);
        if (c.unseekable) {
            qivKestoPlayer_Destroy(p.player);
            QivKestoPlayerConfig config;
            const std::int32_t size = qivKestoPlayer_CalculateDefaultWorkSize(&config);
            p.player = qivKestoPlayer_CreateDefaultInWork(&config, TestPlayer::Aligned(p.work), size);
            qivKestoPlayer_AttachDecoder(p.player, Unseekable(), 2, TestPlayer::Aligned(p.decoderWork),
                                         std::int32_t(p.decoderWork.size() - 16));
            qivKestoPlayer_SetStartSample(p.player, 10);
        }
        capture.Clear();
        qivKestoPlayer_SetData(p.player, c.data->data(), std::int32_t(c.data->size()));
        qivKestoPlayer_Start(p.player);
        CoreSession::Step();
        EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_ERROR) << c.message;
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.message});
    }
}

struct Chain {
    QivKestoPlayerHn player = nullptr;
    std::vector<std::string> files;
    std::vector<const Bytes*> datas;
    std::size_t next = 1;
};

void ChainNextFile(void* user, QivKestoPlayerHn player)
{
    auto* chain = static_cast<Chain*>(user);
    if (chain->next < chain->files.size())
        qivKestoPlayer_SetFile(player, nullptr, chain->files[chain->next++].c_str());
}

void ChainNextData(void* user, QivKestoPlayerHn player)
{
    auto* chain = static_cast<Chain*>(user);
    if (chain->next < chain->datas.size()) {
        const Bytes* data = chain->datas[chain->next++];
        qivKestoPlayer_SetData(player, data->data(), std::int32_t(data->size()));
    }
}

TEST_F(QivKestoPlayerTest, FilesChainedFromTheDataEndPlayWithoutAGap)
{
    const Bytes first = MakeWav16(2, 44100, Ramp(2, 1500, 1));
    const Bytes second = MakeWav16(2, 44100, Ramp(2, 2200, 2));
    auto expected = Decoded(QIVKESTO_CODEC_TYPE_WAVE, first)[1];
    const auto tail = Decoded(QIVKESTO_CODEC_TYPE_WAVE, second)[1];
    expected.insert(expected.end(), tail.begin(), tail.end());
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "memory");
        Chain chain;
        TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, streamed);
        if (streamed) {
            chain.files = {WriteTempFile("first.wav", first), WriteTempFile("second.wav", second)};
            qivKestoPlayer_SetFile(p.player, nullptr, chain.files[0].c_str());
            qivKestoPlayer_SetDataEndCallback(p.player, ChainNextFile, &chain);
        } else {
            chain.datas = {&first, &second};
            qivKestoPlayer_SetData(p.player, first.data(), std::int32_t(first.size()));
            qivKestoPlayer_SetDataEndCallback(p.player, ChainNextData, &chain);
        }
        qivKestoPlayer_Start(p.player);
        if (!streamed) {
            // Outside the data-end callback a running player keeps its data.
            ErrorCapture capture;
            EXPECT_EQ(qivKestoPlayer_SetData(p.player, second.data(), std::int32_t(second.size())), -1);
            EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2019082244"});
        }
        ErrorCapture errors;
        ASSERT_TRUE(p.PlayToEnd());
        EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_PLAYEND);
        EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
        ASSERT_EQ(p.Voice()->samples.size(), 2u);
        EXPECT_EQ(p.Voice()->samples[1], expected);
    }
}

TEST(QivKestoFileSourceTest, AlignedReadDeliversTheStartByteFirstAndChecksTheRange)
{
    std::vector<std::uint8_t> bytes(12000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7 + i / 256);
    const std::string path = WriteTempFile("raw.bin", bytes);
    const std::int32_t alignment = qivKestoFileSource_GetReadAlignment();
    qivKestoFileSource_SetReadAlignment(2048);
    QivKestoFileSourceConfig config;
    config.readUnit = 2048;
    config.bufferSize = 4096;
    config.numBuffers = 4;

    struct Case {
        std::int64_t contentBase;
        std::int64_t contentSize;
        std::int64_t start;
        std::int64_t readStart;
        std::int64_t length;
        std::int32_t endState;
    };
    // A plain file; a bank entry of 10000 bytes; an entry that claims more
    // than the file holds.
    for (const Case& c : {Case{-1, -1, 5000, 4096, -1, QIVKESTO_FILESOURCE_STATE_END},
                          Case{1000, 10000, 1000, 0, 9000 + 2000 - 0, QIVKESTO_FILESOURCE_STATE_END},
                          Case{4096, 20000, 0, 0, 20000, QIVKESTO_FILESOURCE_STATE_ERROR}})
        // One buffer a read, and reads of up to three buffers in one block.
        for (const std::int32_t perRead : {1, 3}) {
        SCOPED_TRACE(c.contentBase);
        SCOPED_TRACE(perRead);
        config.buffersPerRead = perRead;
        const std::int32_t size = qivKestoFileSource_CalculateWorkSize(&config);
        std::vector<std::uint8_t> work(static_cast<std::size_t>(size), 0);
        QivKestoFileSource* source = qivKestoFileSource_Create(&config, work.data(), size);
        ASSERT_NE(source, nullptr);
        QivKestoBufferQueue queue;
        qivKestoBufferQueue_Initialize(&queue);
        qivKestoFileSource_AttachQueue(source, &queue);
        QivKestoFileInfo info;
        info.path = path.c_str();
        info.start = c.start;
        info.contentBase = c.contentBase;
        info.contentSize = c.contentSize;
        ErrorCapture capture;
        ASSERT_EQ(qivKestoFileSource_SetFileInfo(source, &info), 0);
        const std::int64_t base = std::max<std::int64_t>(c.contentBase, 0);
        const std::int64_t residue = (base + c.start) % 2048;
        EXPECT_EQ(source->readStart + base, base + c.start - residue);
        EXPECT_EQ(source->skip, residue);
        if (c.length >= 0) {
            EXPECT_EQ(source->length, c.contentSize - c.start + residue);
        }
        qivKestoFileSource_Start(source);
        std::vector<std::uint8_t> got;
        // The reads run on the loader's own thread; the test waits for them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && std::chrono::steady_clock::now() < deadline) {
            qivKestoFileSource_Execute(source);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            while (QivKestoBufferRecord* b = qivKestoBufferQueue_Take(&queue, QIVKESTO_FILESOURCE_LIST_FILLED)) {
                got.insert(got.end(), b->channels[0], b->channels[0] + b->remaining);
                qivKestoFileSource_ReleaseBuffer(source, b);
            }
        }
        EXPECT_EQ(source->state, c.endState);
        if (c.endState == QIVKESTO_FILESOURCE_STATE_END) {
            const std::int64_t from = base + c.start;
            const std::int64_t to = c.contentSize >= 0 ? base + c.contentSize : std::int64_t(bytes.size());
            EXPECT_EQ(got, std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + to));
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(capture.Count("E2009052671"), 1);
        }
        qivKestoFileSource_Destroy(source);
        // Its records leave the queue with it.
        EXPECT_EQ(qivKestoBufferQueue_Count(&queue, QIVKESTO_FILESOURCE_LIST_FREE), 0);
    }
    qivKestoFileSource_SetReadAlignment(alignment);
}

TEST(QivKestoFileSourceTest, WorkSizeAndReadPlanFollowTheBufferArea)
{
    std::int32_t loader = 0;
    ASSERT_EQ(qivFsLoader_CalculateWorkSize(&loader), 0);
    QivKestoFileSourceConfig config;
    config.readUnit = 2048;
    config.bufferSize = 5000;
    config.numBuffers = 4;
    config.buffersPerRead = 3;
    EXPECT_EQ(qivKestoFileSource_CalculateWorkSize(&config), 2048 * 13 + loader + 320);
    // The area's last buffer is never added to a read.
    struct Case {
        std::int32_t next, buffers;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 2}, Case{2, 1}, Case{3, 1}})
        EXPECT_EQ(qivKestoFileSource_PlanRead(c.next, 4, 3), c.buffers) << c.next;
    EXPECT_EQ(qivKestoFileSource_PlanRead(0, 4, 1), 1);

    std::vector<std::uint8_t> work(std::size_t(qivKestoFileSource_CalculateWorkSize(&config)));
    QivKestoFileSource* source = qivKestoFileSource_Create(&config, work.data(), std::int32_t(work.size()));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->bufferSize, 3 * 2048);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(source->bufferArea) % 2048, 0u);
    EXPECT_LE(source->bufferArea + 4 * source->bufferSize, work.data() + work.size());
    // Reads of three buffers on an area of four: one record can circulate.
    QivKestoBufferQueue queue;
    qivKestoBufferQueue_Initialize(&queue);
    qivKestoFileSource_AttachQueue(source, &queue);
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, QIVKESTO_FILESOURCE_LIST_FREE), 1);
    // With no free record a step does nothing.
    QivKestoBufferRecord* held = qivKestoBufferQueue_Take(&queue, QIVKESTO_FILESOURCE_LIST_FREE);
    const std::string path = WriteTempFile("plan.bin", std::vector<std::uint8_t>(30000, 7));
    QivKestoFileInfo info;
    info.path = path.c_str();
    ASSERT_EQ(qivKestoFileSource_SetFileInfo(source, &info), 0);
    qivKestoFileSource_Start(source);
    EXPECT_EQ(qivKestoFileSource_Execute(source), 0);
    EXPECT_EQ(source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT, 0u);
    EXPECT_EQ(source->current, nullptr);
    qivKestoFileSource_ReleaseBuffer(source, held);
    qivKestoFileSource_Execute(source);
    EXPECT_NE(source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT, 0u);
    qivKestoFileSource_Stop(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && std::chrono::steady_clock::now() < deadline) {
        qivKestoFileSource_Execute(source);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    qivKestoFileSource_ReturnBuffers(source);
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, QIVKESTO_FILESOURCE_LIST_FREE), 1);
    qivKestoFileSource_Destroy(source);
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, QIVKESTO_FILESOURCE_LIST_FREE), 0);
}

TEST_F(QivKestoPlayerTest, AStreamedFirstBankIsSkippedForAnInMemorySecondAndAStopEndsTheStream)
{
    ErrorCapture capture;
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 30000, 5));
    const Bytes bank = MakeKwb({1}, {wav});
    const std::string path = WriteTempFile("second.kwb", bank);
    QivKestoKwbHn streamed = OpenStreamedBank(path);
    QivKestoKwbHn memory = qivKestoKwb_CreateOnMemory(bank.data(), std::int64_t(bank.size()), nullptr, 0);
    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
    ASSERT_EQ(qivKestoPlayer_SetWaveIdWithSecondBank(p.player, streamed, memory, 1), 0);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"W2015051101"});
    EXPECT_FALSE(qivKestoPlayer_IsStreaming(p.player));

    // Streamed: stopping while reading ends in the stopped state, and the
    // player starts again from the beginning.
    ASSERT_EQ(qivKestoPlayer_SetWaveId(p.player, streamed, 1), 0);
    qivKestoPlayer_Start(p.player);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return qivKestoPlayer_GetStatus(p.player) == QIVKESTO_PLAYER_STATUS_PLAYING; }));
    EXPECT_EQ(qivKestoPlayer_Stop(p.player, 0), 0);
    CoreSession::Step();
    EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_STOP);
    ASSERT_EQ(qivKestoPlayer_SetWaveId(p.player, streamed, 1), 0);
    qivKestoPlayer_Start(p.player);
    ASSERT_TRUE(p.PlayToEnd());
    EXPECT_EQ(p.Voice()->samples[0], Decoded(QIVKESTO_CODEC_TYPE_WAVE, wav)[0]);
    qivKestoKwb_Destroy(streamed);
    qivKestoKwb_Destroy(memory);
}

// A bank is the file that was at its path when the bank was made, and a
// file streamed by its path the file the stream opened: another renamed over
// that path while a wave streams (as a build puts a new one in place) leaves
// the stream as it was, to its end.
TEST_F(QivKestoPlayerTest, AStreamGoesOnFromItsFileWhenAnotherReplacesItsPath)
{
    for (const bool fromBank : {true, false}) {
        SCOPED_TRACE(fromBank ? "a bank's wave" : "a file by its path");
        ErrorCapture capture;
        const Bytes wav = MakeWav16(2, 44100, Ramp(2, 200000, 5));
        const Bytes other = MakeWav16(2, 44100, Ramp(2, 200000, 6));
        const std::string path = fromBank ? WriteTempFile("replaced.kwb", MakeKwb({1}, {wav}))
                                          : WriteTempFile("replaced.wav", wav);
        const std::string next = fromBank ? WriteTempFile("replacing.kwb", MakeKwb({1}, {other}))
                                          : WriteTempFile("replacing.wav", other);
        QivKestoKwbHn streamed = fromBank ? OpenStreamedBank(path) : nullptr;
        ASSERT_EQ(streamed != nullptr, fromBank);
        {
            TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
            ASSERT_EQ(fromBank ? qivKestoPlayer_SetWaveId(p.player, streamed, 1)
                               : qivKestoPlayer_SetFile(p.player, nullptr, path.c_str()),
                      0);
            qivKestoPlayer_Start(p.player);
            ASSERT_TRUE(CoreSession::StepUntil([&] { return !p.Voice()->samples.empty(); }));
            std::filesystem::rename(next, path);
            ASSERT_TRUE(p.PlayToEnd());
            EXPECT_EQ(p.Voice()->samples[0], Decoded(QIVKESTO_CODEC_TYPE_WAVE, wav)[0]);
        }
        EXPECT_TRUE(capture.Ids().empty()) << ::testing::PrintToString(capture.Ids());
        qivKestoKwb_Destroy(streamed);
    }
}

TEST_F(QivKestoPlayerTest, AMemoryHeadGoesOnIntoItsStreamedRestWithoutAGap)
{
    // The memory bank holds the first bytes of the streamed entry, cut
    // inside a sample frame or a ZEL frame; the ids of the two differ.
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 30000, 3));
    const Bytes zel = MakeZel(2, 30000);
    struct Case {
        std::int32_t codec;
        const Bytes* bytes;
        std::size_t headBytes;
        std::int64_t startSample; // in the head, or past it in the rest
    };
    for (const Case& c : {Case{QIVKESTO_CODEC_TYPE_WAVE, &wav, 4001, 0}, Case{QIVKESTO_CODEC_TYPE_WAVE, &wav, 4001, 500},
                          Case{QIVKESTO_CODEC_TYPE_WAVE, &wav, 4001, 20000}, Case{QIVKESTO_CODEC_TYPE_ZEL, &zel, 1237, 0},
                          Case{QIVKESTO_CODEC_TYPE_ZEL, &zel, 1237, 9600}}) {
        SCOPED_TRACE(testing::Message() << "codec " << c.codec << " from " << c.startSample);
        const Bytes head(c.bytes->begin(), c.bytes->begin() + static_cast<std::ptrdiff_t>(c.headBytes));
        const Bytes memoryBytes = MakeKwb({4}, {head});
        const std::string path = WriteTempFile("rest.kwb", MakeKwb({9}, {*c.bytes}));
        QivKestoKwbHn memory = qivKestoKwb_CreateOnMemory(memoryBytes.data(), std::int64_t(memoryBytes.size()), nullptr, 0);
        QivKestoKwbHn streamed = OpenStreamedBank(path);
        ASSERT_NE(streamed, nullptr);
        {
            TestPlayer p(c.codec, true);
            ASSERT_EQ(qivKestoPlayer_SetWaveIdWithSecondBank(p.player, memory, streamed, 4, 9), 0);
            EXPECT_TRUE(qivKestoPlayer_IsStreaming(p.player));
            qivKestoPlayer_SetStartSample(p.player, c.startSample);
            ASSERT_EQ(qivKestoPlayer_Start(p.player), 0);
            ASSERT_TRUE(p.PlayToEnd());
            EXPECT_EQ(qivKestoPlayer_GetStatus(p.player), QIVKESTO_PLAYER_STATUS_PLAYEND);
            const auto expected = Decoded(c.codec, *c.bytes, c.startSample);
            ASSERT_EQ(p.Voice()->samples.size(), 2u);
            EXPECT_EQ(p.Voice()->samples[0], expected[0]);
            EXPECT_EQ(p.Voice()->samples[1], expected[1]);
        }
        qivKestoKwb_Destroy(streamed);
        qivKestoKwb_Destroy(memory);
    }
}

TEST_F(QivKestoPlayerTest, AStreamCountsInTheBitRateControlWhileItPlays)
{
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 30000, 5));
    const std::string path = WriteTempFile("bitrate.wav", wav);
    TestPlayer p(QIVKESTO_CODEC_TYPE_WAVE, true);
    qivKestoPlayer_SetFile(p.player, nullptr, path.c_str());
    QivKestoStreamBandwidthInfo info{};
    ASSERT_EQ(qivKestoStreamBandwidth_GetInfo(0, &info), 1);
    EXPECT_EQ(info.numStreams, 0);
    ASSERT_EQ(qivKestoPlayer_Start(p.player), 0);
    ASSERT_TRUE(CoreSession::StepUntil([&] { return !p.Voice()->samples.empty(); }));
    CoreSession::Step();
    qivKestoStreamBandwidth_GetInfo(0, &info);
    EXPECT_EQ(info.numStreams, 1);
    // Admitted with the player's largest PCM format, then at the header's rate.
    EXPECT_FLOAT_EQ(info.totalBitRate, 44100.0f * 2 * 16);
    EXPECT_GT(info.targetTime, 0.0f);
    ASSERT_TRUE(p.PlayToEnd());
    EXPECT_EQ(p.Voice()->samples[0], Decoded(QIVKESTO_CODEC_TYPE_WAVE, wav)[0]);
    qivKestoStreamBandwidth_GetInfo(0, &info);
    EXPECT_EQ(info.numStreams, 0);
    EXPECT_FLOAT_EQ(info.totalBitRate, 0.0f);
}

}  // namespace
