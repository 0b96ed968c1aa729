#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecPcm.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/codec/CodecTestDriver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Le(Bytes& b, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(std::uint8_t(value >> (8 * i)));
}

void Be(Bytes& b, std::uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        b.push_back(std::uint8_t(value >> (8 * i)));
}

void Chunk(Bytes& b, const char* name, const Bytes& body, bool bigEndian)
{
    b.insert(b.end(), name, name + 4);
    bigEndian ? Be(b, std::uint32_t(body.size()), 4) : Le(b, std::uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        b.push_back(0);
}

struct WaveSpec {
    std::uint32_t tag = 1;
    int channels = 1;
    int bits = 16;
    std::uint32_t subFormat = 0; // extensible
    bool loop = false;
    std::uint32_t loopStart = 0, loopEnd = 0;
};

Bytes Wave(const WaveSpec& s, const Bytes& data)
{
    Bytes fmt;
    Le(fmt, s.tag, 2);
    Le(fmt, std::uint32_t(s.channels), 2);
    Le(fmt, 48000, 4);
    Le(fmt, 48000u * std::uint32_t(s.channels * s.bits / 8), 4);
    Le(fmt, std::uint32_t(s.channels * s.bits / 8), 2);
    Le(fmt, std::uint32_t(s.bits), 2);
    if (s.tag == 0xFFFE) {
        Le(fmt, 22, 2);
        Le(fmt, std::uint32_t(s.bits), 2);
        Le(fmt, 3, 4);
        Le(fmt, s.subFormat, 4);
        fmt.resize(40, 0);
    }
    Bytes body = {'W', 'A', 'V', 'E'};
    Chunk(body, "fmt ", fmt, false);
    if (s.loop) {
        Bytes smpl(36, 0);
        smpl[28] = 1;
        Bytes loop(24, 0);
        for (int i = 0; i < 4; ++i) {
            loop[8 + std::size_t(i)] = std::uint8_t(s.loopStart >> (8 * i));
            loop[12 + std::size_t(i)] = std::uint8_t(s.loopEnd >> (8 * i));
        }
        smpl.insert(smpl.end(), loop.begin(), loop.end());
        Chunk(body, "smpl", smpl, false);
    }
    Chunk(body, "data", data, false);
    Bytes file = {'R', 'I', 'F', 'F'};
    Le(file, std::uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct AiffSpec {
    int channels = 1;
    int bits = 16;
    bool loop = false;
    std::uint32_t begin = 0, end = 0;
};

Bytes Aiff(const AiffSpec& s, const Bytes& data)
{
    Bytes comm;
    Be(comm, std::uint32_t(s.channels), 2);
    Be(comm, std::uint32_t(data.size() / std::size_t(std::max(1, s.channels * s.bits / 8))), 4);
    Be(comm, std::uint32_t(s.bits), 2);
    const std::uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate44100, rate44100 + 10);
    Bytes body = {'A', 'I', 'F', 'F'};
    Chunk(body, "COMM", comm, true);
    if (s.loop) {
        Bytes mark;
        Be(mark, 2, 2);
        for (std::uint32_t id : {1u, 2u}) {
            Be(mark, id, 2);
            Be(mark, id == 1 ? s.begin : s.end, 4);
            mark.push_back(1);
            mark.push_back('m');
        }
        Chunk(body, "MARK", mark, true);
        Bytes inst(20, 0);
        inst[9] = 1; // sustain loop: forward
        inst[11] = 1;
        inst[13] = 2;
        Chunk(body, "INST", inst, true);
    }
    Bytes ssnd(8, 0);
    ssnd.insert(ssnd.end(), data.begin(), data.end());
    Chunk(body, "SSND", ssnd, true);
    Bytes file = {'F', 'O', 'R', 'M'};
    Be(file, std::uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

const QivKestoCodecInterface* Codec(bool aiff)
{
    const QivKestoCodecInterface* codec = nullptr;
    aiff ? qivKestoCodecAiff_GetInterface(&codec) : qivKestoCodecWave_GetInterface(&codec);
    return codec;
}

TEST(QivKestoCodecPcmTest, SampleFormatsDecodeToTheirFloatValues)
{
    const float half = 0.5f;
    float floatBits;
    std::uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    std::memcpy(&floatBits, &halfBits, 4);
    struct Case {
        const char* name;
        Bytes file;
        float first, second;
    } cases[] = {
        {"wave 8", Wave({1, 1, 8}, {0x00, 0xC0}), -1.0f, 0.5f},
        {"wave 16", Wave({1, 1, 16}, {0x00, 0x80, 0x00, 0x40}), -1.0f, 0.5f},
        {"wave 24", Wave({1, 1, 24}, {0, 0, 0x80, 0, 0, 0x40}), -1.0f, 0.5f},
        {"wave 32", Wave({1, 1, 32}, {0, 0, 0, 0x80, 0, 0, 0, 0x40}), -1.0f, 0.5f},
        {"wave float", Wave({3, 1, 32}, {0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F}), -1.0f, floatBits},
        {"extensible float", Wave({0xFFFE, 1, 32, 3}, {0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F}), -1.0f, 0.5f},
        {"extensible integer", Wave({0xFFFE, 1, 16, 1}, {0x00, 0x80, 0x00, 0x40}), -1.0f, 0.5f},
        {"aiff 8", Aiff({1, 8}, {0x80, 0x40}), -1.0f, 0.5f},
        {"aiff 16", Aiff({1, 16}, {0x80, 0x00, 0x40, 0x00}), -1.0f, 0.5f},
        {"aiff 24", Aiff({1, 24}, {0x80, 0, 0, 0x40, 0, 0}), -1.0f, 0.5f},
        {"aiff 32", Aiff({1, 32}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}), -1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const bool aiff = c.name[0] == 'a';
        CodecDriveOptions options;
        options.cutSeed = 5;
        const CodecDriveResult decoded = DriveCodec(Codec(aiff), c.file, options);
        ASSERT_EQ(decoded.result, 0) << c.name;
        ASSERT_EQ(decoded.samples[0].size(), 2u) << c.name;
        EXPECT_EQ(decoded.samples[0][0], c.first) << c.name;
        EXPECT_EQ(decoded.samples[0][1], c.second) << c.name;
    }
}

TEST(QivKestoCodecPcmTest, LoopsReportTheirEndAfterTheLastSample)
{
    const Bytes wave = Wave({1, 2, 16, 0, true, 100, 199}, Bytes(4 * 300, 0));
    QivKestoCodecHeaderInfo info{};
    std::int32_t length = 0;
    ASSERT_EQ(Codec(false)->AnalyzeHeader(wave.data(), std::int32_t(wave.size()), 0, 0, &info, &length), 0);
    EXPECT_EQ(info.loopFlag, 0xFFFFFFFFu);
    EXPECT_EQ(info.loopStartSample, 100u);
    EXPECT_EQ(info.loopEndSample, 200u);
    EXPECT_EQ(info.loopEndByte - info.loopStartByte, 100u * 4u);
    EXPECT_EQ(info.loopStartByte, 100u * 4u + std::uint32_t(info.dataOffset));
    EXPECT_EQ(info.totalSamples, 300u);
    EXPECT_EQ(info.dataRate, 48000 * 4);

    const Bytes aiff = Aiff({1, 16, true, 10, 90}, Bytes(2 * 100, 0));
    ASSERT_EQ(Codec(true)->AnalyzeHeader(aiff.data(), std::int32_t(aiff.size()), 0, 0, &info, &length), 0);
    EXPECT_EQ(info.samplingRate, 44100);
    EXPECT_EQ(info.loopStartSample, 10u);
    EXPECT_EQ(info.loopEndSample, 90u);

    // Refused: a sustain loop that ends before it begins, a loop past the
    // data.
    const Bytes backwards = Aiff({1, 16, true, 90, 10}, Bytes(2 * 100, 0));
    EXPECT_EQ(Codec(true)->AnalyzeHeader(backwards.data(), std::int32_t(backwards.size()), 0, 0, &info, &length), -2);
    const Bytes beyond = Wave({1, 1, 16, 0, true, 100, 400}, Bytes(2 * 300, 0));
    EXPECT_EQ(Codec(false)->AnalyzeHeader(beyond.data(), std::int32_t(beyond.size()), 0, 0, &info, &length), -2);
}

TEST(QivKestoCodecPcmTest, WithLoopPlaybackTheRemainingCountNeverDecreases)
{
    const Bytes wave = Wave({1, 1, 16, 0, true, 0, 9}, Bytes(2 * 10, 0x11));
    CodecDriveOptions options;
    options.maxSamples = 4;
    options.sampleCap = 50;
    const CodecDriveResult decoded = DriveCodec(Codec(false), wave, options);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_GE(decoded.samples[0].size(), 50u);
}

TEST(QivKestoCodecPcmTest, APlaybackSetNotToLoopEndsAtTheDataOfAFileWithALoop)
{
    // A looped file played once (streamed, or with no loop count): the
    // chunk after the audio data is not audio.
    Bytes wave = Wave({1, 1, 16, 0, true, 0, 9}, Bytes(2 * 10, 0x11));
    const Bytes list = {'L', 'I', 'S', 'T', 8, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    wave.insert(wave.end(), list.begin(), list.end());
    wave[4] = std::uint8_t(wave[4] + list.size());
    for (const std::int32_t loops : {0, 1}) {
        QivKestoCodecConfig config;
        config.maxChannels = 1;
        alignas(8) std::uint8_t work[64];
        QivKestoCodecInstance* instance = nullptr;
        ASSERT_EQ(qivKestoCodecInstance_Create(Codec(false), &config, work, sizeof(work), &instance), 0);
        qivKestoCodecInstance_Reset(instance);
        qivKestoCodecInstance_SetLoopPlayback(instance, loops);
        float room[64];
        float* buffers[1] = {room};
        std::int64_t at = 0;
        std::int64_t samples = 0;
        for (int call = 0; call < 16 && at < std::int64_t(wave.size()); ++call) {
            std::int32_t used = 0, made = 0;
            ASSERT_EQ(qivKestoCodecInstance_Decode(instance, wave.data() + at, std::int32_t(wave.size() - at),
                                                   nullptr, 0, buffers, 4, &used, &made), 0);
            at += used;
            samples += made;
        }
        // Not looping: the ten samples, then the trailing chunk consumed
        // as such. Looping: the count never runs out, so the chunk's bytes
        // come as samples (the player bounds the input by the loop's end).
        EXPECT_EQ(samples, loops == 0 ? 10 : 10 + std::int64_t(list.size()) / 2) << loops;
        EXPECT_EQ(at, std::int64_t(wave.size())) << loops;
    }
}

TEST(QivKestoCodecPcmTest, ABlockSplitAcrossThePiecesIsJoined)
{
    const Bytes data = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0};
    const Bytes wave = Wave({1, 2, 16}, data);
    QivKestoCodecConfig config;
    config.maxChannels = 2;
    std::int32_t size = 0;
    qivKestoCodecInstance_CalculateWorkSize(Codec(false), &config, &size);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    QivKestoCodecInstance* instance = nullptr;
    ASSERT_EQ(qivKestoCodecInstance_Create(Codec(false), &config, work.data(), size, &instance), 0);
    float left[4], right[4];
    float* buffers[2] = {left, right};
    std::int32_t used = 0, made = 0;
    ASSERT_EQ(qivKestoCodecInstance_Decode(instance, wave.data(), std::int32_t(wave.size()), nullptr, 0, buffers, 4,
                                           &used, &made), 0);
    const std::size_t at = std::size_t(used);
    EXPECT_EQ(at, wave.size() - data.size());
    // Three bytes of the first block in the first piece, the rest in the
    // second.
    ASSERT_EQ(qivKestoCodecInstance_Decode(instance, wave.data() + at, 3, wave.data() + at + 3, 5, buffers, 4, &used,
                                           &made), 0);
    EXPECT_EQ(used, 4);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[0], -0.5f);
}

TEST(QivKestoCodecPcmTest, HeadersTheDecoderCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        Bytes file;
        int maxChannels;
        const char* id;
        std::int32_t analysis;
    } cases[] = {
        {"4 bits", Wave({1, 1, 4}, Bytes(8, 0)), 2, "E2011091302", -4},
        {"12 bits", Wave({1, 1, 12}, Bytes(8, 0)), 2, "E2011091302", 0},
        {"block over 64 bytes", Wave({1, 17, 32}, Bytes(68, 0)), 32, "E2011091302", 0},
        {"more channels than made for", Wave({1, 3, 16}, Bytes(6, 0)), 2, "E2025121702", 0},
        {"aiff 4 bits", Aiff({1, 4}, Bytes(8, 0)), 2, "E2014031925", -4},
        {"aiff channels", Aiff({3, 16}, Bytes(6, 0)), 2, "E2025121703", 0},
        {"neither integer nor float", Wave({0xFFFE, 1, 16, 2}, Bytes(8, 0)), 2, "E2020111213", 0},
    };
    for (const Case& c : cases) {
        const bool aiff = c.name[0] == 'a';
        QivKestoCodecHeaderInfo info;
        std::int32_t length = 0;
        EXPECT_EQ(Codec(aiff)->AnalyzeHeader(c.file.data(), std::int32_t(c.file.size()), 0, 0, &info, &length),
                  c.analysis) << c.name;
        ErrorCapture errors;
        CodecDriveOptions options;
        options.maxChannels = c.maxChannels;
        EXPECT_EQ(DriveCodec(Codec(aiff), c.file, options).result, -2) << c.name;
        EXPECT_EQ(errors.Ids(), std::vector<std::string>{c.id}) << c.name;
    }
    // The "data" chunk beyond the first piece: its offset is unknown.
    Bytes wave = Wave({1, 1, 16}, Bytes(200, 0));
    const Bytes junk = {'J', 'U', 'N', 'K', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    wave.insert(wave.begin() + 36, junk.begin(), junk.end());
    wave[4] = std::uint8_t(wave[4] + junk.size());
    const QivKestoCodecInterface* codec = Codec(false);
    QivKestoCodecConfig config;
    config.maxChannels = 1;
    alignas(8) std::uint8_t work[64];
    QivKestoCodecInstance* instance = nullptr;
    ASSERT_EQ(qivKestoCodecInstance_Create(codec, &config, work, sizeof(work), &instance), 0);
    ErrorCapture errors;
    float room[16];
    float* buffers[1] = {room};
    std::int32_t used = 0, made = 0;
    EXPECT_EQ(qivKestoCodecInstance_Decode(instance, wave.data(), 48, wave.data() + 48,
                                           std::int32_t(wave.size() - 48), buffers, 16, &used, &made), -2);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2011032311"});
}

} // namespace

namespace {

// A decoder instance in its own work area, past a file's header.
struct PcmDecoder {
    PcmDecoder(bool aiff, const Bytes& file) : codec(Codec(aiff))
    {
        QivKestoCodecConfig config;
        config.maxChannels = 2;
        std::int32_t size = 0;
        qivKestoCodecInstance_CalculateWorkSize(codec, &config, &size);
        work.resize(std::size_t(size));
        qivKestoCodecInstance_Create(codec, &config, work.data(), size, &instance);
        std::int32_t made = 0;
        qivKestoCodecInstance_Decode(instance, file.data(), std::int32_t(file.size()), nullptr, 0, nullptr, 0,
                                     &headerBytes, &made);
    }
    const QivKestoCodecInterface* codec;
    std::vector<std::uint8_t> work;
    QivKestoCodecInstance* instance = nullptr;
    std::int32_t headerBytes = 0;
};

} // namespace

// The fused form adds exactly what decoding into a buffer and adding it at
// the gain adds, bit for bit (gains below the normal range too), and leaves
// the decoder where the plain decode leaves it.
TEST(QivKestoCodecPcmTest, DecodeMixAddsWhatDecodingAndAddingAdds)
{
    constexpr int kFrames = 300;
    for (const int channels : {1, 2}) {
        Bytes data;
        for (int f = 0; f < kFrames * channels; ++f)
            Le(data, std::uint32_t(std::int16_t((f * 7919) % 65536 - 32768)), 2);
        const Bytes file = Wave({1, channels, 16}, data);
        const float gains[] = {1.0F, 0.3F, -0.7071F, 1e-35F};
        PcmDecoder fused(false, file);
        PcmDecoder plain(false, file);
        ASSERT_GT(fused.headerBytes, 0);
        // Sums start from 0.25, but for the smallest gain, whose products
        // would vanish beside it.
        const auto base = [&](std::size_t g) { return gains[g] == 1e-35F ? 0.0F : 0.25F; };
        std::vector<std::vector<float>> sums;
        for (std::size_t g = 0; g < std::size(gains); ++g)
            sums.emplace_back(kFrames, base(g));
        std::vector<QivKestoMixTap> taps;
        for (std::size_t g = 0; g < std::size(gains); ++g)
            taps.push_back({sums[g].data(), int(g) % channels, gains[g]});
        const std::uint8_t* samples = file.data() + fused.headerBytes;
        const auto length = std::int32_t(file.size()) - fused.headerBytes;
        std::int32_t used = 0;
        ASSERT_EQ(qivKestoCodecPcm_DecodeMix(fused.instance, samples, length, taps.data(), std::int32_t(taps.size()),
                                             256, &used), 256);
        EXPECT_EQ(used, 256 * 2 * channels);

        std::vector<float> left(256), right(256);
        float* buffers[2] = {left.data(), right.data()};
        std::int32_t plainUsed = 0, made = 0;
        ASSERT_EQ(qivKestoCodecInstance_Decode(plain.instance, samples, length, nullptr, 0, buffers, 256, &plainUsed,
                                               &made), 0);
        ASSERT_EQ(made, 256);
        EXPECT_EQ(plainUsed, used);
        for (std::size_t g = 0; g < std::size(gains); ++g)
            for (std::size_t i = 0; i < 256; ++i) {
                const float decoded = buffers[taps[g].channel][i];
                const float expected = gains[g] == 1.0F ? base(g) + decoded : base(g) + decoded * gains[g];
                ASSERT_EQ(sums[g][i], expected) << channels << " channels, gain " << gains[g] << ", sample " << i;
            }
        // Both decoders continue alike: 44 samples are left in each.
        EXPECT_EQ(qivKestoCodecPcm_DecodeMix(fused.instance, samples + used, length - used, taps.data(), 1, 45, &used),
                  0);
        EXPECT_EQ(qivKestoCodecPcm_DecodeMix(fused.instance, samples + plainUsed, length - plainUsed, taps.data(), 1,
                                             44, &used), 44);
    }
}

TEST(QivKestoCodecPcmTest, DecodeMixLeavesWhatItCannotGiveInOnePassToTheDecoder)
{
    const Bytes data(2 * 64, 0x10);
    const struct Case {
        const char* name;
        bool aiff;
        Bytes file;
        std::int32_t samples;
        std::int32_t pieceBytes; // -1: the whole rest
    } cases[] = {
        {"8-bit samples", false, Wave({1, 1, 8}, data), 32, -1},
        {"float samples", false, Wave({3, 1, 32}, data), 16, -1},
        {"big-endian samples", true, Aiff({1, 16}, data), 32, -1},
        {"more than the data holds", false, Wave({1, 1, 16}, data), 65, -1},
        {"more than the piece holds", false, Wave({1, 1, 16}, data), 32, 63},
        {"a block split across pieces", false, Wave({1, 2, 16}, data), 1, 3},
    };
    for (const Case& c : cases) {
        PcmDecoder decoder(c.aiff, c.file);
        ASSERT_GT(decoder.headerBytes, 0) << c.name;
        std::vector<float> sum(128, 0.5F);
        const QivKestoMixTap tap{sum.data(), 0, 1.0F};
        const auto rest = std::int32_t(c.file.size()) - decoder.headerBytes;
        std::int32_t used = -1;
        EXPECT_EQ(qivKestoCodecPcm_DecodeMix(decoder.instance, c.file.data() + decoder.headerBytes,
                                             c.pieceBytes < 0 ? rest : c.pieceBytes, &tap, 1, c.samples, &used), 0)
            << c.name;
        EXPECT_EQ(used, 0) << c.name;
        EXPECT_TRUE(std::all_of(sum.begin(), sum.end(), [](float v) { return v == 0.5F; })) << c.name;
    }
    // Before its header the decoder gives nothing this way either.
    PcmDecoder fresh(false, Bytes{});
    std::vector<float> sum(4, 0.0F);
    const QivKestoMixTap tap{sum.data(), 0, 1.0F};
    std::int32_t used = -1;
    const Bytes wave = Wave({1, 1, 16}, data);
    EXPECT_EQ(qivKestoCodecPcm_DecodeMix(fresh.instance, wave.data(), std::int32_t(wave.size()), &tap, 1, 4, &used), 0);
}
