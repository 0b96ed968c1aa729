#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "WaveTestImages.h"
#include "build/encode/QivKestoCodecs.h"
#include "build/encode/WstmWrapper.h"
#include "framework/utilities/FileUtility.h"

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
