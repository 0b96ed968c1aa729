#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoFileSource.h"
#include "runtime/voice/QivKestoKwbFile.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const QivKestoCodecInterface* Codec(std::int32_t type)
{
    const QivKestoCodecInterface* codec = nullptr;
    if (type == QIVKESTO_CODEC_TYPE_ZEL)
        qivKestoCodecZel_GetInterface(&codec);
    else
        qivKestoCodecWave_GetInterface(&codec);
    return codec;
}

// A player with one decoder in memory the test owns.
struct TestPlayer {
    explicit TestPlayer(std::int32_t codecType, bool streaming = false)
    {
        QivKestoPlayerConfig config;
        config.streamingFlag = streaming ? 1 : 0;
        const std::int32_t size = qivKestoPlayer_CalculateDefaultWorkSize(&config);
        work.resize(std::size_t(size) + 16);
        player = qivKestoPlayer_CreateDefaultInWork(&config, Aligned(work), size);
        qivKestoPlayer_SetCodecType(player, codecType);
        const std::int32_t decoderSize = qivKestoPlayer_CalculateDecoderWorkSize(Codec(codecType), 2);
        decoderWork.resize(std::size_t(decoderSize) + 16);
        qivKestoPlayer_AttachDecoder(player, Codec(codecType), 2, Aligned(decoderWork), decoderSize);
    }
    ~TestPlayer() { qivKestoPlayer_Destroy(player); }
    static void* Aligned(std::vector<std::uint8_t>& bytes)
    {
        auto address = (reinterpret_cast<std::uintptr_t>(bytes.data()) + 15) & ~std::uintptr_t{15};
        return reinterpret_cast<void*>(address);
    }
    CapturedVoice* Voice() const { return CaptureOutput::Of(qivKestoPlayer_GetVoice(player)); }
    bool PlayToEnd() const
    {
        return CoreSession::StepUntil([this] {
            const std::int32_t status = qivKestoPlayer_GetStatus(player);
            return status == QIVKESTO_PLAYER_STATUS_PLAYEND || status == QIVKESTO_PLAYER_STATUS_ERROR ||
                   status == QIVKESTO_PLAYER_STATUS_STOP;
        });
    }
    std::vector<std::uint8_t> work;
    std::vector<std::uint8_t> decoderWork;
    QivKestoPlayerHn player = nullptr;
};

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

} // namespace

TEST_F(QivKestoPlayerTest, PlaysFromMemoryBankAndStreamExactlyAsDecoded)
{
    const Bytes wav = MakeWav16(2, 44100, Ramp(2, 5000, 1));
    const Bytes zel = MakeZel(2, 4000);
    const Bytes bank = MakeKwb({3, 7}, {wav, zel});
    const std::string bankPath = WriteTempFile("bank.kwb", bank);
    QivKestoKwbHn memoryBank = qivKestoKwb_CreateOnMemory(bank.data(), std::int64_t(bank.size()), nullptr, 0);
    QivKestoKwbHn fileBank = qivKestoKwb_CreateOnFile(nullptr, bankPath.c_str());
    ASSERT_NE(memoryBank, nullptr);
    ASSERT_NE(fileBank, nullptr);

    struct Case {
        std::int32_t codec;
        std::int32_t id;
        const Bytes* bytes;
    };
    for (const Case& c : {Case{QIVKESTO_CODEC_TYPE_WAVE, 3, &wav}, Case{QIVKESTO_CODEC_TYPE_ZEL, 7, &zel}}) {
        const auto expected = Decoded(c.codec, *c.bytes);
        ASSERT_GT(expected[0].size(), 3000u);
        for (int source = 0; source < 3; ++source) {
            SCOPED_TRACE(testing::Message() << "codec " << c.codec << " source " << source);
            TestPlayer p(c.codec, source == 2);
            std::vector<std::int32_t> statuses;
            qivKestoPlayer_SetStatusCallback(
                p.player, [](void* user, QivKestoPlayerHn, std::int32_t status) {
                    static_cast<std::vector<std::int32_t>*>(user)->push_back(status);
                }, &statuses);
            if (source == 0)
                qivKestoPlayer_SetData(p.player, c.bytes->data(), std::int32_t(c.bytes->size()));
            else
                qivKestoPlayer_SetWaveId(p.player, source == 1 ? memoryBank : fileBank, c.id);
            ASSERT_EQ(qivKestoPlayer_Start(p.player), 0);
            ASSERT_TRUE(p.PlayToEnd());
            EXPECT_EQ(statuses, (std::vector<std::int32_t>{1, 2, 3}));
            ASSERT_EQ(p.Voice()->samples.size(), 2u);
            EXPECT_EQ(p.Voice()->samples[0], expected[0]);
            EXPECT_EQ(p.Voice()->samples[1], expected[1]);
            std::int64_t played = 0;
            std::int32_t rate = 0;
            ASSERT_TRUE(qivKestoPlayer_GetNumPlayedSamples(p.player, &played, &rate));
            EXPECT_EQ(played, std::int64_t(expected[0].size()));
            EXPECT_EQ(rate, 44100);
        }
    }
    qivKestoKwb_Destroy(fileBank);
    qivKestoKwb_Destroy(memoryBank);
    EXPECT_EQ(CoreSession::LiveBlocks(), 0);
}
