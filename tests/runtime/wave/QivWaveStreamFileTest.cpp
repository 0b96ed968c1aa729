#include <gtest/gtest.h>

#include "runtime/wave/QivWaveStream.h"

#include <array>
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
        dir = std::filesystem::temp_directory_path() /
              ("qivwstm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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

} // namespace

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

    EXPECT_EQ(WSTM_Create(Path("x.aiff").c_str(), 8000, 1, 16, 0), nullptr);
    EXPECT_EQ(WSTM_Create(Path("x.txt").c_str(), 8000, 1, 16, 0), nullptr);
    EXPECT_EQ(WSTM_Open(Path("missing.wav").c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Path("x.aiff")));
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
