#include <gtest/gtest.h>

#include "runtime/wave/QivWaveStream.h"
#include "tests/support/OwnHome.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class QivWaveStreamFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this run's own: another run of the tests on the
        // machine makes the same test's folder at the same time.
        dir = QivTest::OwnFolder(std::string("qivwstm-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        WSTM_SetErrorHandler([](const char* message, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(message); },
                             &messages);
    }
    void TearDown() override
    {
        WSTM_SetErrorHandler(nullptr, nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir;
    std::vector<std::string> messages;
};

TEST_F(QivWaveStreamFile, WrittenFileReadsBackWithTheDeclaredFrameCount)
{
    const std::string path = Path("out.WAV");
    WstmHn out = WSTM_Create(path.c_str(), 48000, 2, 16, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WSTM_SetNumSamples(out, 5), 0);
    for (std::int32_t f = 0; f < 3; ++f) {
        const std::array<std::int32_t, 2> frame{f << 16, -(f << 16)};
        EXPECT_EQ(WSTM_PutSamples(out, frame.data(), 2), 2);
    }
    EXPECT_EQ(WSTM_SetNumSamples(out, 2), -1) << "below what was written";
    WSTM_Close(out);

    if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
        const std::string reply = Path("soxi.txt");
        ASSERT_EQ(std::system(("soxi -s '" + path + "' > '" + reply + "'").c_str()), 0);
        std::string line;
        std::getline(std::ifstream(reply), line);
        EXPECT_EQ(std::stoll(line), 5);
    }

    WstmHn in = WSTM_Open(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(WSTM_GetNumSamples(in), 5);
    EXPECT_EQ(WSTM_GetSamplingRate(in), 48000);
    std::array<std::int32_t, 2> frame{};
    for (std::int32_t f = 0; f < 5; ++f) {
        ASSERT_EQ(WSTM_GetSamples(in, frame.data(), 2), 2);
        EXPECT_EQ(frame[0], f < 3 ? f << 16 : 0) << f;
        EXPECT_EQ(frame[1], f < 3 ? -(f << 16) : 0) << f;
    }
    EXPECT_EQ(WSTM_GetSamples(in, frame.data(), 2), -1);
    EXPECT_EQ(WSTM_SetNumSamples(in, 9), -1) << "a reader declares nothing";
    WSTM_Close(in);
}

TEST_F(QivWaveStreamFile, WriterDeclaringFramesStopsThereAndUndeclaredCountsWhatWasWritten)
{
    const std::string fixed = Path("fixed.wav");
    WstmHn out = WSTM_CreateWithType(fixed.c_str(), 8000, 1, 32 | WSTM_FORMAT_FLOAT, 1, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    const std::int32_t value = 1 << 30;
    EXPECT_EQ(WSTM_PutSamples(out, &value, 1), 1);
    EXPECT_EQ(WSTM_PutSamples(out, &value, 1), -1);
    WSTM_Close(out);

    const std::string open = Path("open.wav");
    out = WSTM_Create(open.c_str(), 8000, 1, 8, 0);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 3; ++i)
        WSTM_PutSamples(out, &value, 1);
    WSTM_Close(out);
    WstmHn in = WSTM_Open(open.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(WSTM_GetNumSamples(in), 3);
    WSTM_Close(in);
    EXPECT_EQ(std::filesystem::file_size(open) % 2, 0u) << "odd data is padded";

    EXPECT_EQ(WSTM_Create(Path("x.caf").c_str(), 8000, 1, 16, 0), nullptr);
    EXPECT_EQ(WSTM_Create(Path("x.txt").c_str(), 8000, 1, 16, 0), nullptr);
    EXPECT_EQ(WSTM_Create(Path("float.aif").c_str(), 8000, 1, 32, WSTM_FORMAT_FLOAT), nullptr);
    EXPECT_EQ(WSTM_Create(Path("no/such/folder/x.aif").c_str(), 8000, 1, 16, 0), nullptr);
    EXPECT_EQ(WSTM_Open(Path("missing.wav").c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Path("x.caf")));
    EXPECT_FALSE(std::filesystem::exists(Path("float.aif")));
}

TEST_F(QivWaveStreamFile, AiffRoundTripAtEveryDepthAndChannelCount)
{
    struct Case {
        std::int32_t bits;
        std::int32_t channels;
        std::int32_t rate;
        const char* name; // nullptr: written through the type argument
    };
    const bool haveSoxi = std::system("command -v soxi >/dev/null 2>&1") == 0;
    const auto soxi = [&](const std::string& path, const char* option) {
        const std::string reply = Path("soxi.txt");
        EXPECT_EQ(std::system(("soxi " + std::string(option) + " '" + path + "' > '" + reply + "'").c_str()), 0);
        std::string line;
        std::getline(std::ifstream(reply), line);
        return line;
    };
    for (const Case c : {Case{8, 1, 8000, "a.aif"}, Case{16, 2, 44100, "b.aiff"}, Case{24, 6, 48000, nullptr},
                         Case{32, 1, 22050, "d.AIF"}, Case{8, 2, 11025, nullptr}, Case{16, 1, 96000, nullptr}}) {
        SCOPED_TRACE(c.bits * 100 + c.channels);
        const std::string path = Path(c.name != nullptr ? c.name : "typed.bin");
        const std::int32_t step = std::int32_t(1u << (32 - c.bits));
        WstmHn out = c.name != nullptr ? WSTM_Create(path.c_str(), c.rate, c.channels, c.bits, 0)
                                       : WSTM_CreateWithType(path.c_str(), c.rate, c.channels, c.bits, -1,
                                                             WSTM_FILETYPE_AIFF);
        ASSERT_NE(out, nullptr);
        // Three written frames, two more declared: the close pads them with
        // silence; an odd count of 8-bit mono bytes gets a pad byte.
        const std::int32_t written = 3;
        std::vector<std::int32_t> frame(std::size_t(c.channels));
        for (std::int32_t f = 0; f < written; ++f) {
            for (std::int32_t ch = 0; ch < c.channels; ++ch)
                frame[std::size_t(ch)] = (f * c.channels + ch - 5) * step;
            ASSERT_EQ(WSTM_PutSamples(out, frame.data(), c.channels), c.channels);
        }
        ASSERT_EQ(WSTM_SetNumSamples(out, written + 2), 0);
        WSTM_Close(out);
        EXPECT_EQ(std::filesystem::file_size(path) % 2, 0u);

        if (haveSoxi) {
            EXPECT_EQ(soxi(path, "-s"), std::to_string(written + 2));
            EXPECT_EQ(soxi(path, "-r"), std::to_string(c.rate));
            EXPECT_EQ(soxi(path, "-c"), std::to_string(c.channels));
            EXPECT_EQ(soxi(path, "-b"), std::to_string(c.bits));
        }

        WstmHn in = WSTM_Open(path.c_str());
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(WSTM_GetFileFormat(in), WSTM_FILETYPE_AIFF);
        EXPECT_EQ(WSTM_GetSamplingRate(in), c.rate);
        EXPECT_EQ(WSTM_GetNumChannels(in), c.channels);
        EXPECT_EQ(WSTM_GetBitsPerSample(in), c.bits);
        EXPECT_EQ(WSTM_GetNumSamples(in), written + 2);
        for (std::int32_t f = 0; f < written + 2; ++f) {
            ASSERT_EQ(WSTM_GetSamples(in, frame.data(), c.channels), c.channels);
            for (std::int32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(frame[std::size_t(ch)], f < written ? (f * c.channels + ch - 5) * step : 0) << f;
        }
        EXPECT_EQ(WSTM_GetSamples(in, frame.data(), c.channels), -1);
        WSTM_Close(in);
    }
}

TEST_F(QivWaveStreamFile, AiffSamplesAreSignedBigEndianAndItsLoopReadsBack)
{
    const std::string path = Path("loop.aif");
    WstmHn out = WSTM_CreateWithType(path.c_str(), 8000, 2, 16, 8, WSTM_FILETYPE_AIFF);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(WSTM_SetNumLoops(out, 2), -1) << "one loop only";
    ASSERT_EQ(WSTM_SetNumLoops(out, 1), 0);
    ASSERT_EQ(WSTM_SetLoop(out, 0, 2, 5), 0);
    ASSERT_EQ(WSTM_UpdateHeader(out), 0);
    const std::array<std::int32_t, 2> first{0x1234 << 16, -(1 << 16)};
    ASSERT_EQ(WSTM_PutSamples(out, first.data(), 2), 2);
    WSTM_Close(out);

    WstmHn in = WSTM_Open(path.c_str());
    ASSERT_NE(in, nullptr);
    std::int64_t start = 0;
    std::int64_t end = 0;
    ASSERT_EQ(WSTM_GetNumLoops(in), 1);
    ASSERT_EQ(WSTM_GetLoop(in, 0, &start, &end), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(WSTM_GetNumSamples(in), 8);
    const std::int64_t offset = WSTM_GetDataOffset(in);
    WSTM_Close(in);

    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(bytes.size(), std::size_t(offset + 4));
    EXPECT_EQ(bytes[std::size_t(offset)], 0x12);
    EXPECT_EQ(bytes[std::size_t(offset) + 1], 0x34);
    EXPECT_EQ(bytes[std::size_t(offset) + 2], 0xFF);
    EXPECT_EQ(bytes[std::size_t(offset) + 3], 0xFF);
    if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("soxi '" + path + "' >/dev/null 2>&1").c_str()), 0);
    }
}

TEST_F(QivWaveStreamFile, FrameCountsBeyondThe32BitSizesAndFailedWritesAreRefused)
{
    for (const char* name : {"big.wav", "big.aif"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        WstmHn out = WSTM_Create(path.c_str(), 8000, 2, 16, 0);
        ASSERT_NE(out, nullptr);
        // The largest count whose container size still fits, and one more.
        const std::int64_t header = WSTM_GetDataOffset(out);
        const std::int64_t most = (std::int64_t(0xFFFFFFFF) - header - 1) / 4;
        EXPECT_EQ(WSTM_SetNumSamples(out, most + 1), -1);
        EXPECT_EQ(WSTM_SetNumSamples(out, std::int64_t(0xFFFFFFFF) / 4), -1);
        EXPECT_EQ(WSTM_SetNumSamples(out, 1), 0);
        WSTM_Close(out);
        WstmHn in = WSTM_Open(path.c_str());
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(WSTM_GetNumSamples(in), 1);
        WSTM_Close(in);
    }

    // A device that is always full: every byte fails at the flush, which
    // says why, and the close leaves the reason in errno for its caller.
    if (std::filesystem::exists("/dev/full")) {
        WstmHn out = WSTM_CreateWithType("/dev/full", 8000, 1, 16, 4, WSTM_FILETYPE_AIFF);
        ASSERT_NE(out, nullptr);
        messages.clear();
        EXPECT_EQ(WSTM_CloseChecked(out), -1);
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "E2026121713 : Failed to write the wave file. (/dev/full) : " +
                                   std::string(std::strerror(ENOSPC)));
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "what stood at the path stays";
    }
}

TEST_F(QivWaveStreamFile, ReadingClipsADataChunkThatPassesTheFileEnd)
{
    const std::string path = Path("cut.wav");
    WstmHn out = WSTM_CreateWithType(path.c_str(), 8000, 1, 16, 100, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    WSTM_Close(out);
    std::filesystem::resize_file(path, 44 + 20);
    WstmHn in = WSTM_Open(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(WSTM_GetNumSamples(in), 10);
    WSTM_Close(in);
}

std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Blocks of frames read and write what single frames do, for every sample
// layout a reader meets (WAV and AIFF, every depth, floats with values past
// full scale and NaN) and through both writers.
TEST_F(QivWaveStreamFile, BlocksOfFramesMatchSingleFrames)
{
    struct Case {
        std::int32_t type;
        std::int32_t bits;
        std::int32_t channels;
    };
    for (const Case c : {Case{WSTM_FILETYPE_WAV, 8, 1}, Case{WSTM_FILETYPE_WAV, 16, 2}, Case{WSTM_FILETYPE_WAV, 24, 3},
                         Case{WSTM_FILETYPE_WAV, 32, 2}, Case{WSTM_FILETYPE_WAV, 32 | WSTM_FORMAT_FLOAT, 2},
                         Case{WSTM_FILETYPE_WAV, 12, 1}, Case{WSTM_FILETYPE_AIFF, 8, 2},
                         Case{WSTM_FILETYPE_AIFF, 16, 1}, Case{WSTM_FILETYPE_AIFF, 24, 2}}) {
        SCOPED_TRACE(c.type * 1000 + c.bits * 10 + c.channels);
        const std::int64_t frames = 1001;
        std::vector<std::int32_t> values(std::size_t(frames * c.channels));
        std::uint32_t seed = 7;
        for (std::int32_t& v : values) {
            seed = seed * 1664525u + 1013904223u;
            v = std::int32_t(seed);
        }
        const std::string single = Path("single.bin");
        const std::string block = Path("block.bin");
        WstmHn one = WSTM_CreateWithType(single.c_str(), 48000, c.channels, c.bits, frames, c.type);
        WstmHn many = WSTM_CreateWithType(block.c_str(), 48000, c.channels, c.bits, frames, c.type);
        ASSERT_TRUE(one != nullptr && many != nullptr);
        for (std::int64_t f = 0; f < frames; ++f)
            ASSERT_EQ(WSTM_PutSamples(one, values.data() + f * c.channels, c.channels), c.channels);
        ASSERT_EQ(WSTM_PutFrames(many, values.data(), 400), 400);
        ASSERT_EQ(WSTM_PutFrames(many, values.data() + 400 * c.channels, frames), frames - 400)
            << "no more than the declared frames";
        EXPECT_EQ(WSTM_PutFrames(many, values.data(), 1), -1);
        WSTM_Close(one);
        WSTM_Close(many);
        const std::vector<unsigned char> bytes = FileBytes(single);
        EXPECT_EQ(FileBytes(block), bytes);

        // The image read whole, frame by frame and in blocks, and from its
        // header alone with the samples decoded beside it.
        WstmHn in = WSTM_OpenRefMem(bytes.data(), std::int64_t(bytes.size()));
        ASSERT_NE(in, nullptr);
        std::vector<std::int32_t> expected(values.size());
        for (std::int64_t f = 0; f < frames; ++f)
            ASSERT_EQ(WSTM_GetSamples(in, expected.data() + f * c.channels, c.channels), c.channels);
        ASSERT_EQ(WSTM_Seek(in, 0, 0), 0);
        std::vector<std::int32_t> read(values.size() + 8, 0x5A5A5A5A);
        ASSERT_EQ(WSTM_GetFrames(in, read.data(), 300), 300);
        ASSERT_EQ(WSTM_GetFrames(in, read.data() + 300 * c.channels, frames + 5), frames - 300);
        EXPECT_EQ(WSTM_GetFrames(in, read.data(), 1), 0) << "the end of the data";
        EXPECT_EQ(read[values.size()], 0x5A5A5A5A) << "nothing past the last frame";
        read.resize(values.size());
        EXPECT_EQ(read, expected);
        // As floats: the same values over 2^31.
        ASSERT_EQ(WSTM_Seek(in, 0, 0), 0);
        std::vector<float> floats(values.size());
        ASSERT_EQ(WSTM_GetFloatFrames(in, floats.data(), frames + 1), frames);
        for (std::size_t i = 0; i < floats.size(); ++i)
            ASSERT_EQ(floats[i], float(double(expected[i]) / 2147483648.0)) << i;

        const std::int64_t offset = WSTM_GetDataOffset(in);
        WstmHn header = WSTM_OpenRefMemHeader(bytes.data(), offset, std::int64_t(bytes.size()));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(WSTM_GetNumSamples(header), frames);
        EXPECT_EQ(WSTM_GetFrameSize(header), WSTM_GetFrameSize(in));
        std::int32_t frame[4];
        EXPECT_EQ(WSTM_GetSamples(header, frame, 4), -1) << "a header holds no samples to read";
        EXPECT_EQ(WSTM_GetFrames(header, frame, 1), -1);
        std::vector<std::int32_t> decoded(values.size());
        WSTM_DecodeFrames(header, bytes.data() + offset, frames, decoded.data());
        EXPECT_EQ(decoded, expected);
        std::vector<unsigned char> encoded(std::size_t(frames * WSTM_GetFrameSize(header)));
        WSTM_EncodeFrames(header, decoded.data(), frames, encoded.data());
        EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin() + offset));
        WSTM_Close(header);
        WSTM_Close(in);

        // The file streamed: its chunks up to the samples, then blocks.
        WstmHn stream = WSTM_OpenFileStream(single.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(WSTM_GetNumSamples(stream), frames);
        std::vector<std::int32_t> streamed(values.size());
        ASSERT_EQ(WSTM_GetSamples(stream, streamed.data(), c.channels), c.channels);
        ASSERT_EQ(WSTM_GetFrames(stream, streamed.data() + c.channels, 500), 500);
        ASSERT_EQ(WSTM_GetFrames(stream, streamed.data() + 501 * c.channels, frames), frames - 501);
        EXPECT_EQ(WSTM_GetFrames(stream, streamed.data(), 1), 0);
        EXPECT_EQ(streamed, expected);
        WSTM_Close(stream);
    }
    EXPECT_EQ(WSTM_OpenFileStream(Path("missing.wav").c_str()), nullptr);
    // Floats past full scale clamp, NaN is silence, as a single frame reads them.
    const float specials[] = {2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -1.0f, 1.0e-12f};
    std::vector<unsigned char> image(44 + sizeof specials + 36, 0);
    WstmHn out = WSTM_CreateRefMem(image.data(), std::int64_t(image.size()), 8000, 1, 32 | WSTM_FORMAT_FLOAT, 6,
                                   WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    WSTM_Close(out);
    std::memcpy(image.data() + 44, specials, sizeof specials);
    WstmHn in = WSTM_OpenRefMem(image.data(), std::int64_t(image.size()));
    std::int32_t block[6];
    ASSERT_EQ(WSTM_GetFrames(in, block, 6), 6);
    EXPECT_EQ(std::vector<std::int32_t>(block, block + 6),
              (std::vector<std::int32_t>{2147483647, -2147483647 - 1, 0, 1 << 30, -2147483647 - 1, 0}));
    WSTM_Close(in);
}

// A write given up: the frames not written are not padded out (an hour's
// worth would take seconds), the file the writer made is gone, and a file
// that stood at the path keeps only what was written into it.
TEST_F(QivWaveStreamFile, ADiscardedWriterPadsNothingAndRemovesTheFileItMade)
{
    const std::int32_t frames[2 * 10] = {};
    const std::string made = Path("made.wav");
    WstmHn out = WSTM_CreateWithType(made.c_str(), 48000, 2, 16, 1000000, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WSTM_PutFrames(out, frames, 10), 10);
    WSTM_Discard(out);
    EXPECT_FALSE(std::filesystem::exists(made));

    const std::string standing = Path("standing.wav");
    std::ofstream(standing) << "the user's";
    out = WSTM_CreateWithType(standing.c_str(), 48000, 2, 16, 1000000, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WSTM_PutFrames(out, frames, 10), 10);
    WSTM_Discard(out);
    ASSERT_TRUE(std::filesystem::exists(standing));
    EXPECT_LE(std::filesystem::file_size(standing), 1024u + 10 * 4);
}

// Float blocks keep a float file's samples as they are stored, past full
// scale and NaN too, through the file writer and the reader; an integer
// file takes the nearest sample, held to full scale, as a frame of
// left-aligned values would give it.
TEST_F(QivWaveStreamFile, FloatBlocksKeepFloatSamplesAsTheyAre)
{
    const float specials[] = {2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -1.0f, 1.0e-12f, 1.5f, -1.019f};
    const std::string floatPath = Path("float.wav");
    WstmHn out = WSTM_CreateWithType(floatPath.c_str(), 48000, 2, 32 | WSTM_FORMAT_FLOAT, -1, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WSTM_PutFloatFrames(out, specials, 3), 3);
    ASSERT_EQ(WSTM_PutFloatFrames(out, specials + 6, 1), 1);
    ASSERT_EQ(WSTM_CloseChecked(out), 0);
    const std::vector<unsigned char> bytes = FileBytes(floatPath);
    ASSERT_EQ(bytes.size(), 44 + sizeof specials);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, specials, sizeof specials), 0) << "stored bit for bit";
    WstmHn in = WSTM_Open(floatPath.c_str());
    ASSERT_NE(in, nullptr);
    float read[8];
    ASSERT_EQ(WSTM_GetFloatFrames(in, read, 4), 4);
    EXPECT_EQ(std::memcmp(read, specials, sizeof specials), 0);
    WSTM_Close(in);

    const std::string integerPath = Path("integer.wav");
    out = WSTM_CreateWithType(integerPath.c_str(), 48000, 2, 24, -1, WSTM_FILETYPE_WAV);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WSTM_PutFloatFrames(out, specials, 4), 4);
    ASSERT_EQ(WSTM_CloseChecked(out), 0);
    in = WSTM_Open(integerPath.c_str());
    ASSERT_NE(in, nullptr);
    std::int32_t samples[8];
    ASSERT_EQ(WSTM_GetFrames(in, samples, 4), 4);
    // 24 bits keep the top three bytes of each left-aligned value.
    EXPECT_EQ(std::vector<std::int32_t>(samples, samples + 8),
              (std::vector<std::int32_t>{0x7FFFFF00, -2147483647 - 1, 0, 1 << 30, -2147483647 - 1, 0, 0x7FFFFF00,
                                         -2147483647 - 1}));
    WSTM_Close(in);
}

}  // namespace
