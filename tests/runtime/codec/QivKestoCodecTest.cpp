#include <gtest/gtest.h>

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCodec.h"
#include "tests/runtime/ErrorCapture.h"
#include "zel/ZelEncoderCore.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const QivKestoCodecInterface* Get(std::int32_t (*getter)(const QivKestoCodecInterface**))
{
    const QivKestoCodecInterface* codec = nullptr;
    EXPECT_EQ(getter(&codec), 0);
    return codec;
}

TEST(QivKestoCodecTest, AnInstanceNeedsThePluginsWorkRoundedUpPlusItsHeader)
{
    const QivKestoCodecInterface* instrument = Get(qivKestoCodecInstrument_GetInterface);
    QivKestoCodecConfig config;
    config.maxChannels = 2;
    std::int32_t size = 0;
    ASSERT_EQ(qivKestoCodecInstance_CalculateWorkSize(instrument, &config, &size), 0);
    EXPECT_EQ(size, 32); // 4 rounded up to 8, plus 24
    alignas(8) std::uint8_t work[40];
    std::memset(work, 0xCD, sizeof(work));
    QivKestoCodecInstance* instance = nullptr;
    EXPECT_EQ(qivKestoCodecInstance_Create(instrument, &config, work, 31, &instance), -3);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(work[31], 0xCD) << "nothing written to a work area that is too small";
    ASSERT_EQ(qivKestoCodecInstance_Create(instrument, &config, work, 32, &instance), 0);
    EXPECT_EQ(instance->codecInterface, instrument);
    EXPECT_EQ(instance->handle, work + 16);
    EXPECT_EQ(work[32], 0xCD);
}

TEST(QivKestoCodecTest, EmptySlotsAnswerAsTheInstanceFunctionsSay)
{
    const QivKestoCodecInterface* codec = nullptr;
    EXPECT_EQ(qivKestoCodecZel_GetInterface(nullptr), -3);
    QivKestoCodecConfig config;
    config.maxChannels = 1;
    struct Made {
        std::vector<std::uint8_t> work;
        QivKestoCodecInstance* instance = nullptr;
    };
    auto make = [&](std::int32_t (*getter)(const QivKestoCodecInterface**)) {
        Made made;
        codec = Get(getter);
        std::int32_t size = 0;
        qivKestoCodecInstance_CalculateWorkSize(codec, &config, &size);
        made.work.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(qivKestoCodecInstance_Create(codec, &config, made.work.data(), size, &made.instance), 0);
        return made;
    };
    Made wave = make(qivKestoCodecWave_GetInterface);
    EXPECT_EQ(qivKestoCodecInstance_IgnoreLoop(wave.instance), -1);
    EXPECT_EQ(qivKestoCodecInstance_SetDecrypter(wave.instance, nullptr), -1);
    EXPECT_EQ(qivKestoCodecInstance_SetLoopPlayback(wave.instance, 1), 0);
    Made zel = make(qivKestoCodecZel_GetInterface);
    EXPECT_EQ(qivKestoCodecInstance_SetLoopPlayback(zel.instance, 1), 0);
    EXPECT_EQ(qivKestoCodecInstance_IgnoreLoop(zel.instance), 0);
    EXPECT_EQ(qivKestoCodecInterface_SetExternalParameter(zel.instance->codecInterface, zel.instance->handle, 5), 0);
}

TEST(QivKestoCodecTest, RecogniseOnlyPluginsAnalyseTheirHeadersAndRefuseToDecode)
{
    struct Case {
        std::int32_t (*getter)(const QivKestoCodecInterface**);
        std::vector<std::uint8_t> header;
        std::int32_t type;
        const char* id;
    };
    std::vector<std::uint8_t> xpa(64, 0);
    const std::uint8_t fixed[] = {'X', 'P', 'A', 0, 2, 0, 0, 64, 'f', 'm', 't', 0, 1, 0, 0xBB, 0x80,
                                  0, 0, 0, 4, 0, 0, 0, 0, 'c', 'o', 'm', 'p', 1, 0, 0, 15, 1, 0, 128, 128};
    std::memcpy(xpa.data(), fixed, sizeof(fixed));
    const Case cases[] = {
        {qivKestoCodecInstrument_GetInterface, {'I', 'N', 'S', 'T', 0, 0, 0xAC, 0x44, 2}, 12, "E2020010732"},
        {qivKestoCodecXpaMx_GetInterface, xpa, 4, "E2016020423"},
        {qivKestoCodecSoundGenerator_GetInterface, {'S', 'G', ' ', ' '}, 10, "E2017090502"},
    };
    for (const Case& c : cases) {
        const QivKestoCodecInterface* codec = Get(c.getter);
        QivKestoCodecHeaderInfo info{};
        std::int32_t length = -1;
        ASSERT_EQ(qivKestoCodecInterface_AnalyzeHeader(codec, c.header.data(), std::int32_t(c.header.size()), 0, 0,
                                                       &info, &length), 0) << c.id;
        EXPECT_EQ(info.codecType, c.type);
        if (c.type == 12) {
            EXPECT_EQ(info.numChannels, 2);
            EXPECT_EQ(info.samplingRate, 44100);
            EXPECT_EQ(qivKestoCodecInterface_AnalyzeHeader(codec, c.header.data(), 8, 0, 0, &info, &length), -2)
                << "fields past the given bytes are not read";
        }
        if (c.type == 4) {
            EXPECT_EQ(info.unitSamples, 1024u);
            EXPECT_EQ(info.seekGranularity, 1024u);
        }
        QivKestoCodecConfig config;
        config.maxChannels = 2;
        // The XPA-MX state is the stream the mixer decodes.
        std::int32_t size = 0;
        ASSERT_EQ(qivKestoCodecInstance_CalculateWorkSize(codec, &config, &size), 0);
        std::vector<std::uint64_t> work(std::size_t(size) / 8 + 1);
        QivKestoCodecInstance* instance = nullptr;
        ASSERT_EQ(qivKestoCodecInstance_Create(codec, &config, work.data(), size, &instance), 0);
        EXPECT_EQ(qivKestoCodecXpaMx_GetStream(instance) != nullptr, c.type == 4);
        ErrorCapture errors;
        std::int32_t used = 7, made = 7;
        float* buffers[2] = {};
        EXPECT_EQ(qivKestoCodecInstance_Decode(instance, c.header.data(), 4, nullptr, 0, buffers, 256, &used, &made),
                  -5);
        EXPECT_EQ(used, 0);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{std::string(c.id) + ":" + qivErr_GetCodeText(-5)});
        EXPECT_STREQ(qivErr_GetCodeText(-5), "Function not implemented.");
        qivKestoCodecInstance_Destroy(instance);
    }
}

TEST(QivKestoCodecTest, HeaderInfoPicksTheCodecByItsFirstBytes)
{
    QivEncoders::Zel::ZelInput input;
    input.SamplingRate = 32000;
    input.Channels = {std::vector<float>(64, 0.1f)};
    const std::vector<std::uint8_t> zel = QivEncoders::Zel::EncodeZel(input, {}).Bytes;
    QivKestoCodecHeaderInfo info{};
    ASSERT_EQ(qivKesto_ParseHeaderInfo(zel.data(), std::int32_t(zel.size()), &info), 1);
    EXPECT_EQ(info.codecType, 1);
    EXPECT_EQ(info.samplingRate, 32000);
    EXPECT_EQ(info.headerSize, 48);
    EXPECT_EQ(info.unitBytes, 18);
    EXPECT_EQ(info.unitSamples, 32u);
    EXPECT_EQ(qivKesto_ParseHeaderInfo(zel.data(), 43, &info), 0);
    std::vector<std::uint8_t> unknown(zel);
    unknown[0] = 'Q';
    EXPECT_EQ(qivKesto_ParseHeaderInfo(unknown.data(), std::int32_t(unknown.size()), &info), 0);
    ErrorCapture errors;
    EXPECT_EQ(qivKesto_ParseHeaderInfo(nullptr, 100, &info), 0);
    EXPECT_EQ(qivKesto_ParseHeaderInfo(zel.data(), 0, &info), 0);
    EXPECT_EQ(errors.Count("E2010120725"), 2);
}

TEST(QivKestoCodecTest, TheDecrypterMapsAKeyAsTheEncoderDoes)
{
    for (std::uint64_t key : {0ull, 42ull, 0x0123456789ABCDEFull, 0xFFFFFFFFFFFFFFFFull}) {
        QivKestoDecrypter decrypter;
        ASSERT_EQ(qivKestoDecrypter_Create(key, &decrypter), 0);
        const QivEncoders::Zel::ZelKey expected = QivEncoders::Zel::KeyFromU64(key);
        EXPECT_EQ(std::uint16_t(decrypter.zelStart), expected.Start) << key;
        EXPECT_EQ(std::uint16_t(decrypter.zelMultiplier), expected.Multiplier) << key;
        EXPECT_EQ(std::uint16_t(decrypter.zelAddend), expected.Addend) << key;
        EXPECT_EQ(decrypter.keyPresent, key != 0 ? 1 : 0);
    }
    qivKestoCodecZel_SetDefaultKey(1, 2, 3);
    qivKestoCodecXpa_SetDefaultKey(4, 5);
    QivKestoDecrypter decrypter;
    qivKestoDecrypter_Create(7, &decrypter);
    qivKestoDecrypter_Destroy(&decrypter);
    std::int16_t zel[6];
    std::uintptr_t xpa[2];
    qivKestoCodecZel_GetDefaultKey(zel);
    qivKestoCodecXpa_GetDefaultKey(xpa);
    for (std::int16_t slot : zel)
        EXPECT_EQ(slot, 0);
    EXPECT_EQ(xpa[0] | xpa[1], 0u);
    EXPECT_EQ(decrypter.keyPresent, 0);
}

TEST(QivKestoCodecTest, AStartPositionRoundsDownWrapsIntoTheLoopAndBecomesAByte)
{
    QivKestoCodecHeaderInfo info{};
    info.unitSamples = 32;
    info.unitBytes = 36;
    info.dataOffset = 48;
    info.seekGranularity = 32;
    info.loopFlag = 0xFFFFFFFFu;
    info.loopStartSample = 1024;
    info.loopEndSample = 4000;
    info.loopStartByte = 48 + 32 * 36;
    info.loopEndByte = 48 + 125 * 36;
    std::int64_t sample = 0, byte = 0;
    ASSERT_EQ(qivKestoCodec_ResolveStartPosition(&info, 2017, &sample, &byte), 0);
    EXPECT_EQ(sample, 2016);
    EXPECT_EQ(byte, 48 + 63 * 36);
    ASSERT_EQ(qivKestoCodec_ResolveStartPosition(&info, 4000 + 100, &sample, &byte), 0);
    EXPECT_EQ(sample, 1024 + (4096 - 1024) % 2976 / 32 * 32);
    ErrorCapture errors;
    info.unitSamples = 0;
    EXPECT_EQ(qivKestoCodec_ResolveStartPosition(&info, 100, &sample, &byte), -1);
    info.unitSamples = 1;
    info.unitBytes = 1 << 20;
    info.loopFlag = 0;
    EXPECT_EQ(qivKestoCodec_ResolveStartPosition(&info, 4096, &sample, &byte), -1);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2010012801", "E2010011910"}));
}

} // namespace
