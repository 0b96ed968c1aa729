#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/wave/QivWaveStream.h"
#include "tests/support/WaveMarkerChunks.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Closer {
    void operator()(WstmObj* h) const { WSTM_Close(h); }
};
using Handle = std::unique_ptr<WstmObj, Closer>;

Bytes WriteRamp(std::int32_t bits, std::int32_t channels, std::int64_t frames, std::int32_t step)
{
    Bytes image(std::size_t(44 + 4 * channels * frames + 36), 0);
    Handle out(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 44100, channels, bits, frames,
                                 WSTM_FILETYPE_WAV));
    EXPECT_TRUE(out);
    for (std::int64_t f = 0; f < frames; ++f) {
        std::vector<std::int32_t> frame(static_cast<std::size_t>(channels));
        for (std::int32_t c = 0; c < channels; ++c) {
            frame[std::size_t(c)] = std::int32_t((f * channels + c - 1000) * std::int64_t(step));
        }
        EXPECT_EQ(WSTM_PutSamples(out.get(), frame.data(), channels), channels);
    }
    EXPECT_EQ(WSTM_PutSamples(out.get(), std::vector<std::int32_t>(std::size_t(channels)).data(), channels), -1)
        << "writes stop at the declared frame count";
    return image;
}

TEST(QivWaveStream, WavRoundTripKeepsLeftAlignedSamplesAtEveryDepth)
{
    struct Case {
        std::int32_t bits;
        std::int32_t step; // a multiple of the depth's smallest step
        std::int32_t blockAlign;
    };
    for (Case c : {Case{8, 1 << 24, 2}, Case{12, 1 << 20, 4}, Case{16, 1 << 16, 4}, Case{20, 1 << 12, 6},
                   Case{24, 1 << 8, 6}, Case{32, 1, 8}}) {
        SCOPED_TRACE(c.bits);
        Bytes image = WriteRamp(c.bits, 2, 100, c.step);
        EXPECT_EQ(image[32], c.blockAlign) << "whole bytes per sample";
        Handle in(WSTM_OpenRefMem(image.data(), std::int64_t(image.size())));
        ASSERT_TRUE(in);
        EXPECT_EQ(WSTM_GetBitsPerSample(in.get()), c.bits);
        EXPECT_EQ(WSTM_GetNumSamples(in.get()), 100);
        EXPECT_EQ(WSTM_GetDataOffset(in.get()), 44);
        ASSERT_EQ(WSTM_Seek(in.get(), 10, 0), 0);
        std::int32_t frame[2];
        ASSERT_EQ(WSTM_GetSamples(in.get(), frame, 2), 2);
        EXPECT_EQ(frame[0], std::int32_t((20 - 1000) * std::int64_t(c.step)));
        EXPECT_EQ(frame[1], std::int32_t((21 - 1000) * std::int64_t(c.step)));
        EXPECT_EQ(WSTM_Tell(in.get()), 11);
        EXPECT_EQ(WSTM_Seek(in.get(), 0, 2), 0);
        EXPECT_EQ(WSTM_GetSamples(in.get(), frame, 2), -1);
    }
}

TEST(QivWaveStream, FloatSamplesConvertBothWays)
{
    Bytes image(44 + 4 * 3 + 36, 0);
    Handle out(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 48000, 1, 32 | WSTM_FORMAT_FLOAT, 3,
                                 WSTM_FILETYPE_WAV));
    for (std::int32_t v : {std::int32_t(1) << 30, -(std::int32_t(1) << 29), 0}) {
        WSTM_PutSamples(out.get(), &v, 1);
    }
    out.reset();
    float stored;
    std::memcpy(&stored, image.data() + 44, 4);
    EXPECT_FLOAT_EQ(stored, 0.5f);
    Handle in(WSTM_OpenRefMem(image.data(), std::int64_t(image.size())));
    EXPECT_EQ(WSTM_GetFormatFlags(in.get()), WSTM_FORMAT_FLOAT);
    std::int32_t v = 0;
    WSTM_Seek(in.get(), 1, 0);
    WSTM_GetSamples(in.get(), &v, 1);
    EXPECT_EQ(v, -(1 << 29));
}

TEST(QivWaveStream, LoopsGoIntoTheHeaderBeforeTheSamples)
{
    Bytes image(200, 0);
    Handle out(WSTM_CreateRefMem(image.data(), 200, 44100, 1, 16, 10, WSTM_FILETYPE_WAV));
    ASSERT_EQ(WSTM_SetNumLoops(out.get(), 1), 0);
    ASSERT_EQ(WSTM_SetLoop(out.get(), 0, 2, 8), 0);
    EXPECT_EQ(WSTM_SetLoop(out.get(), 1, 2, 8), -1);
    ASSERT_EQ(WSTM_UpdateHeader(out.get()), 0);
    std::int32_t v = 7 << 16;
    WSTM_PutSamples(out.get(), &v, 1);
    EXPECT_EQ(WSTM_UpdateHeader(out.get()), -1) << "refused once samples were written";
    out.reset();

    EXPECT_EQ(std::string(image.begin() + 36, image.begin() + 40), "smpl");
    Handle in(WSTM_OpenRefMem(image.data(), 200));
    ASSERT_TRUE(in);
    EXPECT_EQ(WSTM_GetDataOffset(in.get()), 44 + 8 + 36 + 24);
    std::int64_t s = 0, e = 0;
    ASSERT_EQ(WSTM_GetNumLoops(in.get()), 1);
    ASSERT_EQ(WSTM_GetLoop(in.get(), 0, &s, &e), 0);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 8);
    EXPECT_EQ(WSTM_GetLoop(in.get(), 1, &s, &e), -1);
    WSTM_GetSamples(in.get(), &v, 1);
    EXPECT_EQ(v, 7 << 16);
}

TEST(QivWaveStream, WritesStayInsideTheCallersBlock)
{
    Bytes image(44 + 2 * 9, 0);
    EXPECT_FALSE(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 44100, 1, 16, 10, WSTM_FILETYPE_WAV));
    Handle out(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 44100, 1, 16, 9, WSTM_FILETYPE_WAV));
    ASSERT_TRUE(out);
    EXPECT_EQ(WSTM_SetNumLoops(out.get(), 1), 0);
    EXPECT_EQ(WSTM_SetLoop(out.get(), 0, 0, 4), 0);
    EXPECT_EQ(WSTM_UpdateHeader(out.get()), -1) << "a loop chunk would push the data past the block";
    EXPECT_FALSE(WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 44100, 1, 16, 1, WSTM_FILETYPE_AIFF));
}

void PutBe(Bytes& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        b.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// A 16-bit stereo AIFF at 22050 Hz with a sustain loop over markers 1 and 2.
Bytes MakeAiff()
{
    Bytes body;
    body.insert(body.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    PutBe(body, 18, 4);
    PutBe(body, 2, 2);
    PutBe(body, 4, 4);
    PutBe(body, 16, 2);
    body.insert(body.end(), {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}); // 22050
    body.insert(body.end(), {'M', 'A', 'R', 'K'});
    PutBe(body, 2 + 2 * 8, 4);
    PutBe(body, 2, 2);
    for (int id : {1, 2}) {
        PutBe(body, std::uint64_t(id), 2);
        PutBe(body, id == 1 ? 1 : 3, 4);
        PutBe(body, 0, 2); // empty name and its pad byte
    }
    body.insert(body.end(), {'I', 'N', 'S', 'T'});
    PutBe(body, 20, 4);
    body.insert(body.end(), 8, 0);
    PutBe(body, 1, 2);
    PutBe(body, 1, 2);
    PutBe(body, 2, 2);
    body.insert(body.end(), 6, 0);
    body.insert(body.end(), {'S', 'S', 'N', 'D'});
    PutBe(body, 8 + 16, 4);
    PutBe(body, 0, 8);
    for (int i = 0; i < 8; ++i) {
        PutBe(body, std::uint64_t(std::uint16_t(i * 100 - 300)), 2);
    }
    Bytes image{'F', 'O', 'R', 'M'};
    PutBe(image, body.size(), 4);
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

TEST(QivWaveStream, ReadsAiffWithItsSustainLoop)
{
    Bytes image = MakeAiff();
    Handle in(WSTM_OpenRefMem(image.data(), std::int64_t(image.size())));
    ASSERT_TRUE(in);
    EXPECT_EQ(WSTM_GetFileFormat(in.get()), WSTM_FILETYPE_AIFF);
    EXPECT_EQ(WSTM_GetSamplingRate(in.get()), 22050);
    EXPECT_EQ(WSTM_GetNumChannels(in.get()), 2);
    EXPECT_EQ(WSTM_GetNumSamples(in.get()), 4);
    std::int64_t s = 0, e = 0;
    ASSERT_EQ(WSTM_GetLoop(in.get(), 0, &s, &e), 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 3);
    std::int32_t frame[2];
    WSTM_GetSamples(in.get(), frame, 2);
    EXPECT_EQ(frame[0], -300 * 65536);
    EXPECT_EQ(frame[1], -200 * 65536);
}

TEST(QivWaveStream, BrokenImagesAreRefusedWithAnError)
{
    std::vector<std::string> seen;
    WSTM_SetErrorHandler([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &seen);
    Bytes wav = WriteRamp(16, 1, 50, 1 << 16);
    Bytes truncated(wav.begin(), wav.begin() + 44 + 20 * 2 + 1);
    Handle in(WSTM_OpenRefMem(truncated.data(), std::int64_t(truncated.size())));
    ASSERT_TRUE(in);
    EXPECT_EQ(WSTM_GetNumSamples(in.get()), 20) << "frames are counted from the bytes present";

    Bytes noData(wav.begin(), wav.begin() + 36);
    EXPECT_FALSE(WSTM_OpenRefMem(noData.data(), std::int64_t(noData.size())));
    Bytes text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_FALSE(WSTM_OpenRefMem(text.data(), std::int64_t(text.size())));
    Bytes zeroChannels = wav;
    zeroChannels[22] = 0;
    EXPECT_FALSE(WSTM_OpenRefMem(zeroChannels.data(), std::int64_t(zeroChannels.size())));
    WSTM_SetErrorHandler(nullptr, nullptr);

    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0][0], 'W');
    EXPECT_EQ(seen[1][0], 'E');
}

TEST(QivWaveStream, MarkersCarryTheirPositionsAndLabels)
{
    Bytes wav = WriteRamp(16, 1, 50, 1 << 16);
    QivTest::AppendWavMarkers(wav, {{40, "LOOPEND"}, {7, ""}, {12, "odd"}});
    Handle in(WSTM_OpenRefMem(wav.data(), std::int64_t(wav.size())));
    ASSERT_TRUE(in);
    EXPECT_EQ(WSTM_GetNumSamples(in.get()), 50) << "chunks after the data leave the samples alone";
    ASSERT_EQ(WSTM_GetNumMarkers(in.get()), 3);
    EXPECT_EQ(WSTM_GetMarkerPosition(in.get(), 0), 40);
    EXPECT_EQ(WSTM_GetMarkerPosition(in.get(), 1), 7);
    EXPECT_EQ(WSTM_GetMarkerPosition(in.get(), 3), -1);
    std::string label = "kept";
    EXPECT_EQ(WSTM_GetMarkerLabel(in.get(), 0, label), 0);
    EXPECT_EQ(label, "LOOPEND");
    label = "kept";
    EXPECT_EQ(WSTM_GetMarkerLabel(in.get(), 1, label), -1);
    EXPECT_EQ(label, "kept");
    EXPECT_EQ(WSTM_GetMarkerLabel(in.get(), 2, label), 0);
    EXPECT_EQ(label, "odd") << "a label of odd length is followed by its pad byte";
    EXPECT_EQ(WSTM_GetMarkerLabel(in.get(), -1, label), -1);

    Bytes aiff = MakeAiff();
    Handle markedAiff(WSTM_OpenRefMem(aiff.data(), std::int64_t(aiff.size())));
    ASSERT_TRUE(markedAiff);
    ASSERT_EQ(WSTM_GetNumMarkers(markedAiff.get()), 2);
    EXPECT_EQ(WSTM_GetMarkerPosition(markedAiff.get(), 1), 3);
    EXPECT_EQ(WSTM_GetMarkerLabel(markedAiff.get(), 1, label), 0);
    EXPECT_EQ(label, "") << "an AIFF marker's name is its label";
}

} // namespace
