#include <gtest/gtest.h>

#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivXpa.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/codec/CodecTestDriver.h"
#include "tests/runtime/codec/XpaTestWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using XpaTestWriter::Stream;

// A library reference and a full handle in its own work area.
class XpaHandle {
public:
    explicit XpaHandle(int channels)
    {
        qivXpa_InitializeLibrary();
        std::int32_t size = 0;
        EXPECT_EQ(qivXpa_CalculateWorkSize(channels, 0, &size), 0);
        work_.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(qivXpa_Create(channels, 0, work_.data(), size, &handle_), 0);
    }
    ~XpaHandle()
    {
        qivXpa_Destroy(handle_);
        qivXpa_FinalizeLibrary();
    }
    QivXpaHn get() const { return handle_; }

private:
    std::vector<std::uint8_t> work_;
    QivXpaHn handle_ = nullptr;
};

Stream Silence(int channels, int frames)
{
    Stream s;
    s.channels = channels;
    s.frames.assign(std::size_t(frames), std::vector<XpaTestWriter::Channel>(std::size_t(channels)));
    return s;
}

const QivKestoCodecInterface* Xpa()
{
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecXpa_GetInterface(&codec);
    return codec;
}

TEST(QivXpaTest, CrcOfTheNineDigits)
{
    const char digits[] = "123456789";
    EXPECT_EQ(qivXpa_Crc16(reinterpret_cast<const std::uint8_t*>(digits), 9), 0xFEE8);
}

TEST(QivXpaTest, HandlesAreMadeOnlyWithAReferenceAndEnoughWork)
{
    std::vector<std::uint8_t> work(1 << 16);
    QivXpaHn handle = nullptr;
    EXPECT_EQ(qivXpa_Create(2, 0, work.data(), std::int32_t(work.size()), &handle), QIVXPA_ERR_NOT_REFERENCED);
    qivXpa_InitializeLibrary();
    EXPECT_EQ(qivXpa_Create(256, 0, work.data(), std::int32_t(work.size()), &handle), QIVXPA_ERR_RANGE);
    EXPECT_EQ(qivXpa_Create(0, 0, work.data(), std::int32_t(work.size()), &handle), QIVXPA_ERR_RANGE);
    EXPECT_EQ(qivXpa_Create(2, 0, work.data(), std::int32_t(work.size()), nullptr), QIVXPA_ERR_INVALID);
    std::int32_t full = 0, spectrum = 0;
    ASSERT_EQ(qivXpa_CalculateWorkSize(2, 0, &full), 0);
    ASSERT_EQ(qivXpa_CalculateWorkSize(2, 1, &spectrum), 0);
    EXPECT_LT(spectrum, full);
    EXPECT_EQ(qivXpa_Create(2, 0, work.data(), full - 1, &handle), QIVXPA_ERR_WORK);
    EXPECT_EQ(qivXpa_Create(2, 0, work.data(), full, &handle), QIVXPA_OK);
    std::int32_t channels = -7;
    EXPECT_EQ(qivXpa_GetNumChannels(handle, &channels), QIVXPA_ERR_NO_HEADER);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(qivXpa_SetKey(handle, nullptr), QIVXPA_ERR_KEY_UNSUPPORTED);
    qivXpa_FinalizeLibrary();
}

TEST(QivXpaTest, AHeaderSplitOverTwoPiecesDecodesWhenBothAreThere)
{
    Stream s = Silence(2, 1);
    s.topBits = true;
    const std::vector<std::uint8_t> header = XpaTestWriter::Header(s);
    XpaHandle h(2);
    std::int32_t out = -1;
    EXPECT_EQ(qivXpa_DecodeHeader(h.get(), header.data(), 10, nullptr, 0, &out), QIVXPA_NEED_MORE_DATA);
    ASSERT_EQ(qivXpa_DecodeHeader(h.get(), header.data(), 10, header.data() + 10, std::int32_t(header.size() - 10),
                                  &out), QIVXPA_OK);
    EXPECT_EQ(out, std::int32_t(header.size()));
    std::int32_t start = 0, startOffset = 0, end = 0, endOffset = 0;
    ASSERT_EQ(qivXpa_GetLoopInfo(h.get(), &start, &startOffset, &end, &endOffset), 0);
    EXPECT_EQ(endOffset, 1024) << "no loop chunk";

    // Input that does not start a frame: the bytes before the next 0xFF.
    const std::uint8_t noise[] = {0x12, 0x34, 0xFF, 0xFF};
    EXPECT_EQ(qivXpa_FeedFrame(h.get(), noise, 4, nullptr, 0, &out), QIVXPA_ERR_NOT_START);
    EXPECT_EQ(out, 2);
    // A header that does not start with "X": the bytes before the next one.
    const std::uint8_t before[] = {'a', 'b', 'X' | 0x80, 'c'};
    EXPECT_EQ(qivXpa_DecodeHeader(h.get(), before, 4, nullptr, 0, &out), QIVXPA_ERR_NOT_START);
    EXPECT_EQ(out, 2);

    // More channels than the handle holds, a broken check value.
    XpaHandle mono(1);
    EXPECT_EQ(qivXpa_DecodeHeader(mono.get(), header.data(), std::int32_t(header.size()), nullptr, 0, &out),
              QIVXPA_ERR_HEADER_REFUSED);
    std::vector<std::uint8_t> broken = header;
    broken[20] ^= 1;
    EXPECT_EQ(qivXpa_DecodeHeader(h.get(), broken.data(), std::int32_t(broken.size()), nullptr, 0, &out),
              QIVXPA_ERR_HEADER_REFUSED);
}

TEST(QivXpaTest, FramesAreCheckedBeforeTheyAreTaken)
{
    Stream s = Silence(1, 1);
    s.frameSize = 256;
    const std::vector<std::uint8_t> header = XpaTestWriter::Header(s);
    XpaHandle h(1);
    std::int32_t out = 0;
    ASSERT_EQ(qivXpa_DecodeHeader(h.get(), header.data(), std::int32_t(header.size()), nullptr, 0, &out), 0);
    std::vector<std::uint8_t> frame = XpaTestWriter::Frame(s, s.frames[0]);
    EXPECT_EQ(qivXpa_FeedFrame(h.get(), frame.data(), 100, nullptr, 0, &out), QIVXPA_NEED_MORE_DATA);
    std::vector<std::uint8_t> corrupt = frame;
    corrupt[50] ^= 0x10;
    EXPECT_EQ(qivXpa_FeedFrame(h.get(), corrupt.data(), 256, nullptr, 0, &out), QIVXPA_ERR_CHECK);
    // A size-changing frame may only make frames smaller.
    std::vector<std::uint8_t> larger = {0xFF, 0xFE, 0x01, 0x01};
    larger.resize(300, 0);
    EXPECT_EQ(qivXpa_FeedFrame(h.get(), larger.data(), 300, nullptr, 0, &out), QIVXPA_ERR_SYNC);
    ASSERT_EQ(qivXpa_FeedFrame(h.get(), frame.data(), 128, frame.data() + 128, 128, &out), QIVXPA_OK);
    EXPECT_EQ(out, 256);

    // Nothing left to deliver: the frame is finished after the current
    // sub-frame.
    ASSERT_EQ(qivXpa_SetRange(h.get(), 0, 0), 0);
    std::vector<float> room(128);
    float* buffers[1] = {room.data()};
    std::int32_t samples = -1, flag = 0;
    ASSERT_EQ(qivXpa_DecodeSubFrame(h.get(), buffers, 1, 128, &samples), 0);
    EXPECT_EQ(samples, 0);
    qivXpa_IsFinished(h.get(), &flag);
    EXPECT_EQ(flag, 1);
    qivXpa_NeedsFrame(h.get(), &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(qivXpa_DecodeSubFrame(h.get(), buffers, 1, 127, &samples), QIVXPA_ERR_RANGE);
}

TEST(QivXpaTest, AStreamDecodesToItsDeclaredLengthHoweverTheInputIsCut)
{
    Stream s = Silence(2, 5);
    s.inserted = 100;
    s.appended = 60;
    std::mt19937 random(3);
    for (auto& frame : s.frames) {
        for (auto& channel : frame) {
            for (int j : {3, 17, 40}) {
                channel.scale[j] = std::uint8_t(30 + random() % 30);
                for (auto& sub : channel.values)
                    sub[j] = int(random() % 201) - 100;
            }
        }
    }
    const std::vector<std::uint8_t> bytes = XpaTestWriter::Write(s);
    QivKestoCodecHeaderInfo info;
    std::int32_t headerLength = 0;
    ASSERT_EQ(Xpa()->AnalyzeHeader(bytes.data(), std::int32_t(bytes.size()), 0, 0, &info, &headerLength), 0);
    EXPECT_EQ(info.totalSamples, 5u * 1024u - 160u);
    EXPECT_EQ(info.unitBytes, 1024);
    CodecDriveOptions options;
    const CodecDriveResult whole = DriveCodec(Xpa(), bytes, options);
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.samples[0].size(), 5u * 1024u - 160u);
    double energy = 0.0;
    for (float v : whole.samples[1])
        energy += double(v) * v;
    EXPECT_GT(energy, 0.0);
    for (std::uint32_t seed : {1u, 2u, 9u}) {
        options.cutSeed = seed;
        options.maxSamples = seed == 9 ? 128 : 1000;
        const CodecDriveResult cut = DriveCodec(Xpa(), bytes, options);
        ASSERT_EQ(cut.result, 0);
        EXPECT_EQ(cut.samples, whole.samples) << "seed " << seed;
    }
}

TEST(QivXpaTest, OneCoefficientGivesAWindowedCosineInItsSubFrame)
{
    Stream s = Silence(1, 1);
    s.frameSize = 512; // a mono handle assembles frames of up to 608 bytes
    const int k = 5;
    const int value = 100;
    s.frames[0][0].scale[k] = 63;
    s.frames[0][0].values[2][k] = value;
    const std::vector<std::uint8_t> bytes = XpaTestWriter::Write(s);
    CodecDriveOptions options;
    options.maxChannels = 1;
    const CodecDriveResult decoded = DriveCodec(Xpa(), bytes, options);
    ASSERT_EQ(decoded.result, 0);
    const std::vector<float>& out = decoded.samples[0];
    ASSERT_EQ(out.size(), 1024u);
    for (int n = 0; n < 1024; ++n) {
        if (n < 256 || n >= 512) {
            ASSERT_EQ(out[std::size_t(n)], 0.0f) << n;
        }
    }
    // Scale factor 63 gains 2^3.5, resolution 12 steps by 2 / 511; the
    // inverse transform scales by 2 / 128.
    const double coefficient = value * std::pow(2.0, 3.5) * 2.0 / 511.0;
    const double amplitude = coefficient * 2.0 / 128.0;
    int checked = 0;
    for (int n = 0; n < 128; ++n) {
        const double c0 = std::cos(M_PI / 128.0 * (n + 64.5) * (k + 0.5));
        const double c1 = std::cos(M_PI / 128.0 * (n + 128 + 64.5) * (k + 0.5));
        if (std::fabs(c0) < 0.2 || std::fabs(c1) < 0.2)
            continue;
        // The window's halves are power-complementary: w[n]² + w[n+128]² = 1.
        const double w0 = out[std::size_t(256 + n)] / (amplitude * c0);
        const double w1 = out[std::size_t(384 + n)] / (amplitude * c1);
        EXPECT_GE(w0, 0.0) << n;
        EXPECT_GE(w1, 0.0) << n;
        EXPECT_NEAR(w0 * w0 + w1 * w1, 1.0, 1e-4) << n;
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

TEST(QivXpaTest, LoopsRepeatAndAStartInTheSecondPassWrapsIntoTheLoop)
{
    // Equal frames, so that the overlap carried into the loop start is the
    // same on every pass.
    Stream s = Silence(1, 3);
    s.frameSize = 512;
    s.loop = true;
    s.loopStartFrame = 1;
    s.loopEndFrame = 2;
    for (auto& frame : s.frames) {
        frame[0].scale[7] = 63;
        frame[0].scale[60] = 45;
        for (int sub = 0; sub < 8; ++sub) {
            frame[0].values[sub][7] = 40 - 9 * sub;
            frame[0].values[sub][60] = sub % 3 - 1;
        }
    }
    const std::vector<std::uint8_t> bytes = XpaTestWriter::Write(s);
    CodecDriveOptions options;
    options.maxChannels = 1;
    options.cutSeed = 4;
    options.maxSamples = 500;
    options.sampleCap = 3072 + 2 * 2048;
    const CodecDriveResult looped = DriveCodec(Xpa(), bytes, options);
    ASSERT_EQ(looped.result, 0);
    const std::vector<float>& out = looped.samples[0];
    ASSERT_GE(out.size(), 3072u + 2 * 2048u);
    float peak = 0.0f;
    for (std::size_t i = 1024; i < 3072; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 1e-3f);
    for (std::size_t pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < 2048; ++i)
            ASSERT_EQ(out[3072 + pass * 2048 + i], out[1024 + i]) << "pass " << pass + 2 << " at " << i;
    }

    // Sample 3372 lies 300 samples into the second pass: decoding starts at
    // 1324, from the frame that holds it, with the samples a whole decode
    // gives there.
    options.startSample = 3072 + 300;
    options.sampleCap = 3072 - 1324;
    const CodecDriveResult started = DriveCodec(Xpa(), bytes, options);
    ASSERT_EQ(started.result, 0);
    ASSERT_GE(started.samples[0].size(), 3072u - 1324u);
    for (std::size_t i = 0; i < 3072 - 1324; ++i)
        ASSERT_EQ(started.samples[0][i], out[1324 + i]) << i;
}

TEST(QivXpaTest, PluginRefusesAHeaderItCannotDecode)
{
    Stream s = Silence(3, 1);
    const std::vector<std::uint8_t> bytes = XpaTestWriter::Write(s);
    ErrorCapture errors;
    CodecDriveOptions options;
    options.maxChannels = 2;
    EXPECT_EQ(DriveCodec(Xpa(), bytes, options).result, -2);
    EXPECT_EQ(errors.Count("E2009100101"), 1);
}

} // namespace
