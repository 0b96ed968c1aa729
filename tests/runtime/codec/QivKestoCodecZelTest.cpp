#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecZel.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "zel/ZelEncoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using QivEncoders::Zel::EncodeZel;
using QivEncoders::Zel::KeyFromU64;
using QivEncoders::Zel::ZelInput;
using QivEncoders::Zel::ZelOutput;

const QivKestoCodecInterface* Zel()
{
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecZel_GetInterface(&codec);
    return codec;
}

std::vector<float> Tones(int length, int channel)
{
    std::vector<float> out(std::size_t(length), 0.0f);
    for (int i = 0; i < length; ++i) {
        out[std::size_t(i)] = float(0.4 * std::sin(0.031 * i * (channel + 1)) + 0.2 * std::sin(0.0031 * i) +
                                    0.05 * std::sin(1.7 * i));
    }
    return out;
}

ZelOutput Encode(int channels, int length, std::uint64_t key, bool loop = false, std::int64_t loopStart = 0,
                 std::int64_t loopEnd = 0)
{
    ZelInput input;
    input.SamplingRate = 44100;
    for (int c = 0; c < channels; ++c)
        input.Channels.push_back(Tones(length, c));
    input.Loop = loop;
    input.LoopStart = loopStart;
    input.LoopEnd = loopEnd;
    return EncodeZel(input, KeyFromU64(key));
}

void ExpectBitForBit(const std::vector<float>& got, const std::vector<float>& expected, std::size_t from,
                     std::size_t count, const std::string& what)
{
    ASSERT_GE(got.size(), count) << what;
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(got[i], expected[from + i]) << what << " at " << i;
}

TEST(QivKestoCodecZelTest, DecodesTheEncodersReconstructionBitForBitHoweverTheInputIsCut)
{
    struct Case {
        const char* name;
        int channels;
        std::uint64_t key;
    } cases[] = {{"mono", 1, 0}, {"stereo with key", 2, 0x0123456789ABCDEFull}, {"mono with key", 1, 42}};
    for (const Case& c : cases) {
        const ZelOutput encoded = Encode(c.channels, 5000, c.key);
        for (std::uint32_t seed : {0u, 1u, 7u}) {
            CodecDriveOptions options;
            options.key = c.key;
            options.cutSeed = seed;
            options.maxSamples = seed == 0 ? 4096 : 100;
            const CodecDriveResult decoded = DriveCodec(Zel(), encoded.Bytes, options);
            ASSERT_EQ(decoded.result, 0) << c.name;
            for (int ch = 0; ch < c.channels; ++ch) {
                EXPECT_EQ(decoded.samples[std::size_t(ch)].size(), 5000u) << c.name << " seed " << seed;
                ExpectBitForBit(decoded.samples[std::size_t(ch)], encoded.Reconstruction[std::size_t(ch)], 0, 5000,
                                std::string(c.name) + " seed " + std::to_string(seed));
            }
        }
    }
}

TEST(QivKestoCodecZelTest, BothPassesOverALoopGiveTheEncodersSamples)
{
    for (std::uint64_t key : {0ull, 0xFEEDFACECAFEBEEFull}) {
        const ZelOutput encoded = Encode(2, 6000, key, true, 1000, 4000);
        const std::size_t loopStart = 1024; // 1000 padded onto a frame
        const std::size_t loopEnd = 4024;
        const std::size_t loopLength = loopEnd - loopStart;
        CodecDriveOptions options;
        options.key = key;
        options.cutSeed = 3;
        options.maxSamples = 256;
        options.sampleCap = std::int64_t(loopEnd + 2 * loopLength);
        const CodecDriveResult decoded = DriveCodec(Zel(), encoded.Bytes, options);
        ASSERT_EQ(decoded.result, 0);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const std::vector<float>& got = decoded.samples[ch];
            ASSERT_GE(got.size(), loopEnd + 2 * loopLength);
            ExpectBitForBit(got, encoded.Reconstruction[ch], 0, loopEnd, "first pass");
            for (std::size_t pass = 1; pass <= 2; ++pass) {
                const std::vector<float> again(got.begin() + std::ptrdiff_t(loopEnd + (pass - 1) * loopLength),
                                               got.end());
                ExpectBitForBit(again, encoded.Reconstruction[ch], loopStart, loopLength, "pass " +
                                std::to_string(pass + 1));
            }
        }
    }
    // Ignored, the loop plays through to the end once.
    const ZelOutput encoded = Encode(1, 6000, 0, true, 1000, 4000);
    CodecDriveOptions options;
    options.ignoreLoop = true;
    const CodecDriveResult decoded = DriveCodec(Zel(), encoded.Bytes, options);
    EXPECT_EQ(decoded.samples[0].size(), 6024u);
}

TEST(QivKestoCodecZelTest, AStartSampleRoundsDownToAFrameAndWrapsIntoTheLoop)
{
    const std::uint64_t key = 0x1111222233334444ull;
    const ZelOutput encoded = Encode(2, 6000, key, true, 1024, 4000);
    // The filter the header's cutoff gives.
    const int cutoff = encoded.Bytes[16] << 8 | encoded.Bytes[17];
    const double x = std::sqrt(2.0) - std::cos(2.0 * M_PI * cutoff / 44100.0);
    const double y = std::sqrt(std::max(0.0, (x - (std::sqrt(2.0) - 1.0)) * (x + (std::sqrt(2.0) - 1.0))));
    const double z = (x - y) / (std::sqrt(2.0) - 1.0);
    const double a1 = std::int16_t(int(z * 2.0 * 4096.0)) / 4096.0;
    const double a2 = std::int16_t(int(-z * z * 4096.0)) / 4096.0;
    struct Case {
        std::int64_t start;
        std::size_t firstSample; // of the reconstruction
    } cases[] = {{2000 + 17, 2016}, {4000 + 3000 + 5, 1024 + (7005 - 1024) % (4000 - 1024) / 32 * 32}};
    for (const Case& c : cases) {
        ErrorCapture errors;
        CodecDriveOptions options;
        options.key = key;
        options.startSample = c.start;
        options.sampleCap = std::int64_t(4000 - c.firstSample);
        const CodecDriveResult decoded = DriveCodec(Zel(), encoded.Bytes, options);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(errors.Count("W2011040101"), 1);
        ASSERT_GE(decoded.samples[0].size(), 4000 - c.firstSample);
        // The histories start from zero, so the samples differ from the
        // encoder's by what the prediction filter makes of that difference
        // alone; with a wrong key for the start frame every scale would
        // differ too.
        const std::vector<float>& got = decoded.samples[0];
        const std::vector<float>& expected = encoded.Reconstruction[0];
        for (std::size_t i = 2; i < 4000 - c.firstSample; ++i) {
            const double e0 = double(got[i]) - expected[c.firstSample + i];
            const double e1 = double(got[i - 1]) - expected[c.firstSample + i - 1];
            const double e2 = double(got[i - 2]) - expected[c.firstSample + i - 2];
            ASSERT_NEAR(e0, a1 * e1 + a2 * e2, 1e-3) << c.start << " at " << i;
        }
    }
}

TEST(QivKestoCodecZelTest, GarbageBeforeTheMagicAndAHeaderLongerThanThePieceAreConsumed)
{
    const ZelOutput encoded = Encode(1, 640, 0);
    // A longer header: 100 more bytes before the first frame.
    std::vector<std::uint8_t> stream = {0x12, 0x80, 0x34, 0x56};
    std::vector<std::uint8_t> header(encoded.Bytes.begin(), encoded.Bytes.begin() + 48);
    header[2] = 0;
    header[3] = 44 + 100;
    header.resize(148, 0);
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), encoded.Bytes.begin() + 48, encoded.Bytes.end());

    QivKestoCodecConfig config;
    config.maxChannels = 1;
    std::int32_t size = 0;
    qivKestoCodecInstance_CalculateWorkSize(Zel(), &config, &size);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    QivKestoCodecInstance* instance = nullptr;
    ASSERT_EQ(qivKestoCodecInstance_Create(Zel(), &config, work.data(), size, &instance), 0);
    std::vector<float> room(1024);
    float* buffers[1] = {room.data()};
    std::int32_t used = 0, made = 0;
    ASSERT_EQ(qivKestoCodecInstance_Decode(instance, stream.data(), 4, nullptr, 0, buffers, 1024, &used, &made), 0);
    EXPECT_EQ(used, 4); // "0x12 0x80 0x34 0x56": no magic in the piece
    EXPECT_EQ(made, 0);
    std::size_t at = 4;
    // The first piece ends inside the header: the rest is skipped later.
    ASSERT_EQ(qivKestoCodecInstance_Decode(instance, stream.data() + at, 60, stream.data() + at + 60, 40, buffers,
                                           1024, &used, &made), 0);
    EXPECT_EQ(used, 60);
    at += std::size_t(used);
    std::vector<float> decoded;
    for (int call = 0; call < 20 && at < stream.size(); ++call) {
        ASSERT_EQ(qivKestoCodecInstance_Decode(instance, stream.data() + at, std::int32_t(stream.size() - at),
                                               nullptr, 0, buffers, 1024, &used, &made), 0);
        at += std::size_t(used);
        decoded.insert(decoded.end(), room.begin(), room.begin() + made);
    }
    ExpectBitForBit(decoded, encoded.Reconstruction[0], 0, 640, "after the long header");
    EXPECT_EQ(decoded.size(), 640u);
    EXPECT_EQ(at, stream.size());
}

TEST(QivKestoCodecZelTest, AnEndMarkerEndsDecodingAfterTheWholeBlocksBeforeIt)
{
    ZelOutput encoded = Encode(2, 640, 0);
    const std::size_t marker = 48 + 3 * 36 + 18; // channel 1 of block 3
    encoded.Bytes[marker] = 0x80;
    CodecDriveOptions options;
    // The frames after the marker are no header: they may be refused.
    const CodecDriveResult decoded = DriveCodec(Zel(), encoded.Bytes, options);
    EXPECT_EQ(decoded.samples[0].size(), 96u);
    ExpectBitForBit(decoded.samples[1], encoded.Reconstruction[1], 0, 96, "before the marker");
}

// A header written field by field.
std::vector<std::uint8_t> Header(int version, int channels, int sizeField, std::size_t length)
{
    std::vector<std::uint8_t> h(length, 0);
    h[0] = 0x80;
    h[2] = std::uint8_t(sizeField >> 8);
    h[3] = std::uint8_t(sizeField);
    h[5] = 18;
    h[6] = 4;
    h[7] = std::uint8_t(channels);
    h[10] = 0xAC; // 44100
    h[11] = 0x44;
    h[15] = 200; // total samples
    h[18] = std::uint8_t(version);
    return h;
}

void PutLoop(std::vector<std::uint8_t>& h, std::size_t at, std::uint32_t start, std::uint32_t end)
{
    h[at + 3] = 1;
    h[at + 11] = std::uint8_t(start);
    h[at + 19] = std::uint8_t(end);
}

TEST(QivKestoCodecZelTest, HeaderVersionsPlaceHistoriesLoopsAndVolume)
{
    QivKestoZelHeader parsed;
    // Version 3: no histories, the loop block at 20, the volume chunk after it.
    std::vector<std::uint8_t> v3 = Header(3, 2, 104, 108);
    v3[24] = 0x7F; // would be a history in version 4
    PutLoop(v3, 20, 32, 160);
    std::memcpy(&v3[44], "AINF", 4);
    v3[44 + 24] = 0xFF;
    v3[44 + 25] = 0xC4; // -60
    ASSERT_EQ(qivKestoZel_ParseHeader(v3.data(), std::int32_t(v3.size()), &parsed), 108);
    EXPECT_EQ(parsed.history1[0], 0.0f);
    EXPECT_EQ(parsed.loopStartSample, 32u);
    EXPECT_EQ(parsed.loopEndSample, 160u);
    QivKestoCodecHeaderInfo info;
    std::int32_t length = 0;
    ASSERT_EQ(Zel()->AnalyzeHeader(v3.data(), std::int32_t(v3.size()), 0, 0, &info, &length), 0);
    EXPECT_FLOAT_EQ(info.volume, float(std::pow(10.0, -0.3)));
    EXPECT_EQ(info.loopFlag, 0xFFFFFFFFu);
    EXPECT_EQ(info.unitBytes, 36);
    EXPECT_EQ(info.dataRate, 2 * 44100 * 9 / 2);

    // Version 4 with 2 channels: histories at 24, the loop block at 32.
    std::vector<std::uint8_t> v4 = Header(4, 2, 56, 60);
    v4[24] = 0x40; // 16384 / 32767
    v4[30] = 0xC0;
    PutLoop(v4, 32, 64, 96);
    ASSERT_EQ(qivKestoZel_ParseHeader(v4.data(), std::int32_t(v4.size()), &parsed), 60);
    EXPECT_FLOAT_EQ(parsed.history1[0], 16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(parsed.history2[1], -16384.0f / 32767.0f);
    EXPECT_EQ(parsed.loopStartSample, 64u);
    EXPECT_EQ(parsed.loopEndSample, 96u);
    ASSERT_EQ(Zel()->AnalyzeHeader(v4.data(), std::int32_t(v4.size()), 0, 0, &info, &length), 0);
    EXPECT_EQ(info.volume, 1.0f);

    // Refused: more than 8 channels, a loop beyond the samples, no magic.
    std::vector<std::uint8_t> nine = Header(3, 9, 44, 48);
    std::vector<std::uint8_t> farLoop = Header(3, 1, 44, 48);
    PutLoop(farLoop, 20, 0, 201);
    std::vector<std::uint8_t> noMagic = Header(3, 1, 44, 48);
    noMagic[1] = 1;
    for (const auto* refused : {&nine, &farLoop, &noMagic}) {
        EXPECT_EQ(Zel()->AnalyzeHeader(refused->data(), std::int32_t(refused->size()), 0, 0, &info, &length), -2);
        EXPECT_EQ(length, 0);
    }
}

TEST(QivKestoCodecZelTest, RefusesMoreChannelsThanTheInstanceWasMadeFor)
{
    const ZelOutput encoded = Encode(2, 320, 0);
    ErrorCapture errors;
    CodecDriveOptions options;
    options.maxChannels = 1;
    EXPECT_EQ(DriveCodec(Zel(), encoded.Bytes, options).result, -2);
    EXPECT_EQ(errors.Count("E2025121701"), 1);
}

TEST(QivKestoCodecZelTest, KeyJumpsEqualStepping)
{
    std::uint16_t key = 0x1234;
    for (std::uint64_t steps = 0; steps < 300; ++steps) {
        ASSERT_EQ(qivKestoZel_AdvanceKey(0x1234, 0x4D, 0x3039, steps), key) << steps;
        key = std::uint16_t(key * 0x4D + 0x3039);
    }
}

} // namespace

namespace {

// Frames 40 to 59 of a mono stream without key made to decode far beyond
// full scale: the largest scale and the largest code in every nibble.
std::vector<std::uint8_t> DamagedZel(const ZelOutput& encoded)
{
    std::vector<std::uint8_t> bytes = encoded.Bytes;
    const std::size_t frames = std::size_t(bytes[2]) << 8 | bytes[3];
    for (std::size_t f = 40; f < 60; ++f) {
        std::uint8_t* frame = bytes.data() + frames + 4 + f * 18;
        frame[0] = 0x1F;
        frame[1] = 0xFF;
        std::memset(frame + 2, 0x77, 16);
    }
    return bytes;
}

} // namespace

TEST(QivKestoCodecZelTest, ADamagedFrameIsClampedToFullScaleAndReportedOncePerStream)
{
    const ZelOutput encoded = Encode(1, 5000, 0);
    const std::vector<std::uint8_t> bytes = DamagedZel(encoded);
    QivKestoCodecConfig config;
    config.maxChannels = 1;
    std::int32_t workSize = 0;
    ASSERT_EQ(qivKestoCodecInstance_CalculateWorkSize(Zel(), &config, &workSize), 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(workSize));
    QivKestoCodecInstance* instance = nullptr;
    ASSERT_EQ(qivKestoCodecInstance_Create(Zel(), &config, work.data(), workSize, &instance), 0);
    std::vector<float> room(4096);
    float* buffers[1] = {room.data()};
    // The stream twice: each pass is a stream of its own, reported once.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<float> got;
        int reported = 0;
        for (std::size_t offset = 0; offset < bytes.size();) {
            std::int32_t used = 0;
            std::int32_t made = 0;
            const std::int32_t result = qivKestoCodecInstance_Decode(
                instance, bytes.data() + offset, std::int32_t(bytes.size() - offset), nullptr, 0, buffers, 100,
                &used, &made);
            ASSERT_TRUE(result == 0 || result == 1) << result;
            reported += result;
            got.insert(got.end(), room.begin(), room.begin() + made);
            offset += std::size_t(used);
            if (used == 0 && made == 0)
                break;
        }
        EXPECT_EQ(reported, 1);
        ASSERT_EQ(got.size(), 5000u);
        ExpectBitForBit(got, encoded.Reconstruction[0], 0, 40 * 32, "before the damage");
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](float v) { return std::fabs(v) == 1.0f; }));
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::fabs(got[i]), 1.0f) << "sample " << i;
    }
}
