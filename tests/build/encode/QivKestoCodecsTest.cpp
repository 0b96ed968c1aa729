#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>

#include "WaveTestImages.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/QivKestoCodecs.h"
#include "build/encode/WstmWrapper.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/ReplacingFile.h"

namespace {

using namespace Qivx::Zel2::Codecs;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::SprockQt::FileUtility;

std::vector<int> gFlags;
int Init(int) { return 0; }
int Convert(const short*, unsigned char* block, int flag)
{
    gFlags.push_back(flag);
    block[0] = std::uint8_t(flag);
    return 0;
}
int Finish(unsigned char*) { return 0; }

std::uint32_t Be32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// A source WAV file with an optional loop written into it.
std::string WriteSource(const QTemporaryDir& dir, std::int64_t frames, std::int64_t loopStart, std::int64_t loopEnd)
{
    WaveImage image(4096 + std::size_t(frames) * 4, 0);
    auto wrapper = WstmWrapper::GetInstance();
    {
        WstmSharedHandle out = wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), 22050, 2, 16, frames,
                                                     WSTM_FILETYPE_WAV);
        if (loopEnd > 0) {
            WSTM_SetNumLoops(out.get(), 1);
            WSTM_SetLoop(out.get(), 0, loopStart, loopEnd);
            WSTM_UpdateHeader(out.get());
        }
        std::int32_t values[2] = {1 << 16, 2 << 16};
        for (std::int64_t f = 0; f < frames; ++f) {
            WSTM_PutSamples(out.get(), values, 2);
        }
        image.resize(std::size_t(WSTM_GetFileSize(out.get())));
    }
    std::string path = dir.path().toStdString() + "/in.wav";
    FileUtility::WriteAllBytes(path, image);
    return path;
}

TEST(QivKestoCodecs, HeVagWritesHeaderBlocksAndTheFinishingBlock)
{
    QTemporaryDir dir;
    HeVagEntryPoints entry{&Init, &Convert, &Finish};
    struct Case {
        std::int64_t loopStart, loopEnd;
        std::vector<int> flags;
    } cases[] = {
        {0, 0, {0, 0, 0, 1}},
        {30, 90, {2, 3, 4, 3}}, // block ends 28, 56, 84, 100: the loop start lies in the next block
        {0, 500, {3, 3, 4, 3}}, // the loop end is limited to the frame count
    };
    for (const Case& c : cases) {
        std::string input = WriteSource(dir, 100, c.loopStart, c.loopEnd);
        std::string output = dir.path().toStdString() + "/out.vag";
        QivKestoCodecHeVagEncodeParameters parameters;
        parameters.EntryPoints = &entry;
        gFlags.clear();
        QivKestoCodecHeVag codec;
        ASSERT_EQ(codec.Encode(input, output, parameters, nullptr, nullptr), 0);
        std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(output);
        ASSERT_EQ(bytes.size(), 144u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VAGp");
        EXPECT_EQ(Be32(bytes, 12), 96u);
        EXPECT_EQ(Be32(bytes, 16), 22050u);
        EXPECT_EQ(gFlags, c.flags) << c.loopStart << "-" << c.loopEnd;
    }
    QivKestoCodecHeVagEncodeParameters none;
    std::string said;
    auto keep = [](void* context, const char* text) { *static_cast<std::string*>(context) = text; };
    EXPECT_EQ(QivKestoCodecHeVag().Encode("a", "b", none, keep, &said), 5);
    EXPECT_EQ(said, "Not Found HE-VAG Encoder(vagconv2.dll)");
}

// The file-size limit is lifted after this many blocks: a disk that had no
// room for a while and has some again.
int gBlocksUntilRoom = 0;
rlimit gRoomyLimit{};
int ConvertUntilRoom(const short*, unsigned char* block, int flag)
{
    if (--gBlocksUntilRoom == 0)
        ::setrlimit(RLIMIT_FSIZE, &gRoomyLimit);
    block[0] = std::uint8_t(flag);
    return 0;
}

// A write that fails in the middle of the file fails the encode, with the
// file named and the system's reason, even when the writes after it reach
// the disk again. In a child, whose file-size limit the test sets.
TEST(QivKestoCodecs, HeVagWriteThatFailsMidwayFailsTheEncode)
{
    QTemporaryDir dir;
    const std::string input = WriteSource(dir, 28 * 1000, 0, 0);
    const std::string output = dir.path().toStdString() + "/cut.vag";
    const auto limitedRun = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &gRoomyLimit);
        const rlimit limit{4096, gRoomyLimit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        gBlocksUntilRoom = 700;
        HeVagEntryPoints entry{&Init, &ConvertUntilRoom, &Finish};
        QivKestoCodecHeVagEncodeParameters parameters;
        parameters.EntryPoints = &entry;
        std::vector<std::string> said;
        auto keep = [](void* context, const char* text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
        const int result = QivKestoCodecHeVag().Encode(input, output, parameters, keep, &said);
        for (const std::string& text : said)
            std::fprintf(stderr, "%s\n", text.c_str());
        std::fprintf(stderr, "result %d, %llu bytes\n", result,
                     static_cast<unsigned long long>(FileUtility::ReadAllBytes(output).size()));
        std::exit(result != 0 ? 0 : 1);
    };
    EXPECT_EXIT(limitedRun(), ::testing::ExitedWithCode(0), "/cut.vag\" can't be written: File too large");
}

// What the encode wrote when it made the whole file in memory: the image of
// every frame, as long as its block (room for a 1,024-byte header and 36
// bytes more). Caches and banks made then must stay what a new encode makes.
WaveImage WholeImageEncode(const std::string& input, std::int32_t bits)
{
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle in = wrapper->Open(input);
    const std::int32_t channels = WSTM_GetNumChannels(in.get());
    const std::int64_t frames = WSTM_GetNumSamples(in.get());
    std::int64_t start = 0, end = 0;
    const bool loop = WSTM_GetNumLoops(in.get()) > 0 && WSTM_GetLoop(in.get(), 0, &start, &end) >= 0;
    end = std::min(end, frames);
    WaveImage image(std::size_t(WaveImageSize(1024, channels, bits, frames)), 0);
    WstmSharedHandle out =
        wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), WSTM_GetSamplingRate(in.get()), channels,
                              bits == 32 ? (32 | WSTM_FORMAT_FLOAT) : bits, frames, WSTM_FILETYPE_WAV);
    if (loop && start < end) {
        WSTM_SetNumLoops(out.get(), 1);
        WSTM_SetLoop(out.get(), 0, start, end);
        WSTM_UpdateHeader(out.get());
    }
    std::vector<std::int32_t> values(static_cast<std::size_t>(channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        WSTM_GetSamples(in.get(), values.data(), channels);
        WSTM_PutSamples(out.get(), values.data(), channels);
    }
    return image;
}

// A source of distinct samples in every frame and channel.
std::string WriteRamp(const QTemporaryDir& dir, std::int32_t channels, std::int32_t bits, std::int64_t frames,
                      std::int64_t loopStart, std::int64_t loopEnd)
{
    WaveImage image(std::size_t(WaveImageSize(1024, channels, bits, frames)), 0);
    auto wrapper = WstmWrapper::GetInstance();
    WstmSharedHandle out = wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), 44100, channels, bits,
                                                 frames, WSTM_FILETYPE_WAV);
    if (loopEnd > 0) {
        WSTM_SetNumLoops(out.get(), 1);
        WSTM_SetLoop(out.get(), 0, loopStart, loopEnd);
        WSTM_UpdateHeader(out.get());
    }
    std::vector<std::int32_t> values(static_cast<std::size_t>(channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int32_t c = 0; c < channels; ++c) {
            values[std::size_t(c)] = std::int32_t(std::uint32_t(f * 7919 + c * 104729) << 13);
        }
        WSTM_PutSamples(out.get(), values.data(), channels);
    }
    image.resize(std::size_t(WSTM_GetDataOffset(out.get()) + frames * WSTM_GetFrameSize(out.get())));
    std::string path = dir.path().toStdString() + "/ramp.wav";
    FileUtility::WriteAllBytes(path, image);
    return path;
}

// The encode works a block of frames at a time; however the file is split,
// it writes the bytes one image of the whole file held.
TEST(QivKestoCodecs, WavBlockSplitEncodesEqualTheWholeImage)
{
    QTemporaryDir dir;
    struct Case {
        std::int32_t channels, sourceBits, bits;
        std::int64_t frames, loopStart, loopEnd;
    } cases[] = {
        {2, 16, 16, 1000, 0, 0}, {1, 24, 24, 333, 10, 200},  // an odd data size
        {2, 24, 32, 500, 0, 900}, {6, 16, 16, 257, 100, 50}, // a loop past the end; one the wrong way round
        {1, 16, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.frames) + " frames");
        const std::string input = WriteRamp(dir, c.channels, c.sourceBits, c.frames, c.loopStart, c.loopEnd);
        const WaveImage whole = WholeImageEncode(input, c.bits);
        QivKestoCodecWavEncodeParameters parameters;
        parameters.BitsPerSample = c.bits;
        for (const std::int64_t block : {std::int64_t(1), std::int64_t(7), std::int64_t(0)}) {
            SetWavEncodeBlockFramesForTests(block);
            const std::string output = dir.path().toStdString() + "/out.wav";
            ASSERT_EQ(QivKestoCodecWav().Encode(input, output, parameters, nullptr, nullptr), 0);
            EXPECT_TRUE(FileUtility::ReadAllBytes(output) == whole) << "blocks of " << block;
        }
    }
    SetWavEncodeBlockFramesForTests(0);
}

// The Opus encoder program whose last write fails (the disk fills as it
// ends the file) ends with its own message, not by a crash. In a child,
// whose file-size limit the encoder inherits: a byte short of the file.
TEST(QivKestoCodecs, OpusEncoderWhoseLastWriteFailsSaysSo)
{
    QivKestoCodecOpus codec;
    codec.SetToolFolder(GetEncoderPluginFolder());
    if (!codec.IsToolPresent())
        GTEST_SKIP() << "the Opus encoder program is not built";
    QTemporaryDir dir;
    const std::string input = WriteRamp(dir, 2, 16, 48000, 0, 0);
    const std::string whole = dir.path().toStdString() + "/whole.opus";
    ASSERT_EQ(codec.Encode(input, whole, QivKestoCodecOpusEncodeParameters(), nullptr, nullptr), 0);
    const std::size_t size = FileUtility::ReadAllBytes(whole).size();
    ASSERT_GT(size, 1u);
    const std::string output = dir.path().toStdString() + "/short.opus";
    const auto limitedRun = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = size - 1;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> said;
        auto keep = [](void* context, const char* text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
        const int result = codec.Encode(input, output, QivKestoCodecOpusEncodeParameters(), keep, &said);
        // The program's output may come in more than one piece.
        std::string whole;
        for (const std::string& text : said)
            whole += text;
        std::fprintf(stderr, "%s\n", whole.c_str());
        const bool told = whole.find("Opus encoder: encoding failed: " + output) != std::string::npos;
        std::exit(result != 0 && told ? 0 : 1);
    };
    EXPECT_EXIT(limitedRun(), ::testing::ExitedWithCode(0), "");
}

// A tool that a signal ended or that outlived the limit is told as such, not
// only as a failed encode of its arguments.
TEST(QivKestoCodecs, ToolsEndedBySignalOrTimeSayHowTheyEnded)
{
    QTemporaryDir dir;
    const std::string input = WriteRamp(dir, 2, 16, 480, 0, 0);
    const std::string tools = dir.path().toStdString();
    struct Case {
        bool opus;
        const char* body;
        const char* told;
        const char* how;
        std::int32_t limitMs;
    } cases[] = {
        {false, "kill -SEGV $$", "Error: Crashed ", " (signal 11, Segmentation fault)", 0},
        // The system's end of a tool out of memory.
        {true, "kill -KILL $$", "Error: Crashed ", " (signal 9, Killed)", 0},
        {true, "exec sleep 30", "Error: Timed Out ", "", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        QivKestoCodecAtrac9 atrac9;
        QivKestoCodecOpus opus;
        QivKestoCodecToolBase& codec = c.opus ? static_cast<QivKestoCodecToolBase&>(opus) : atrac9;
        codec.SetToolFolder(tools);
        const std::string tool = codec.ToolPath();
        const std::string script = std::string("#!/bin/sh\n") + c.body + "\n";
        ASSERT_TRUE(FileUtility::WriteAllBytes(tool, WaveImage(script.begin(), script.end())));
        ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
        std::vector<std::string> said;
        auto keep = [](void* context, const char* text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
        SetEncoderTimeLimitMs(c.limitMs);
        const std::string output = tools + "/out";
        const int result = c.opus ? opus.Encode(input, output, QivKestoCodecOpusEncodeParameters(), keep, &said)
                                  : atrac9.Encode(input, output, QivKestoCodecAtrac9EncodeParameters(), keep, &said);
        SetEncoderTimeLimitMs(0);
        EXPECT_EQ(result, 2);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), c.told + tool + c.how);
        EXPECT_NE(said.back().find("Encode Error. Arguments: "), std::string::npos) << said.back();
        QFile::remove(QString::fromStdString(tool));
    }
}

// A full disk fails the encode with the output's path and the reason.
TEST(QivKestoCodecs, WavWriteFailureSaysWhereAndWhy)
{
    QTemporaryDir dir;
    const std::string input = WriteRamp(dir, 2, 16, 5000, 0, 0);
    const std::string output = dir.path().toStdString() + "/full.wav";
    std::vector<std::string> said;
    auto keep = [](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); };
    Qivx::Platform::SetWriteFaultForTests({"/full.wav", ENOSPC, 3000, false});
    const int result = QivKestoCodecWav().Encode(input, output, QivKestoCodecWavEncodeParameters(), keep, &said);
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said, (std::vector<std::string>{"\"" + output + "\" can't be written: No space left on device"}));
    EXPECT_FALSE(FileUtility::Exists(output));
}

TEST(QivKestoCodecs, WavCopiesSamplesAndAUsableLoop)
{
    QTemporaryDir dir;
    struct Case {
        std::int64_t loopStart, loopEnd;
        std::int32_t loops;
        std::int64_t end;
    } cases[] = {{10, 500, 1, 100}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        std::string input = WriteSource(dir, 100, c.loopStart, c.loopEnd);
        std::string output = dir.path().toStdString() + "/out.wav";
        QivKestoCodecWavEncodeParameters parameters;
        parameters.BitsPerSample = 24;
        ASSERT_EQ(QivKestoCodecWav().Encode(input, output, parameters, nullptr, nullptr), 0);
        auto wrapper = WstmWrapper::GetInstance();
        WstmSharedHandle in = wrapper->Open(output);
        ASSERT_TRUE(in);
        EXPECT_EQ(WSTM_GetBitsPerSample(in.get()), 24);
        EXPECT_EQ(WSTM_GetNumSamples(in.get()), 100);
        ASSERT_EQ(WSTM_GetNumLoops(in.get()), c.loops);
        if (c.loops > 0) {
            std::int64_t start = 0, end = 0;
            WSTM_GetLoop(in.get(), 0, &start, &end);
            EXPECT_EQ(start, c.loopStart);
            EXPECT_EQ(end, c.end);
        }
        std::int32_t values[2] = {};
        WSTM_Seek(in.get(), 99, 0);
        WSTM_GetSamples(in.get(), values, 2);
        EXPECT_EQ(values[1], 2 << 16);
    }
    EXPECT_EQ(QivKestoCodecWav().Encode(dir.path().toStdString() + "/missing.wav", "x", QivKestoCodecWavEncodeParameters(),
                                        nullptr, nullptr),
              2);
}

} // namespace
