#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "build/encode/SourceDigestMemo.h"
#include "framework/utilities/FileUtility.h"

namespace {

using Qivx::SprockQt::FileUtility;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::SourceDigestMemo;

bool WriteText(const std::string& path, const std::string& text)
{
    return FileUtility::WriteAllBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A kept digest must never outlive a change of its file: whether the size or
// only the modification time tells of it.
TEST(SourceDigestMemo, AChangedFileIsReadAgain)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/tone.wav";
    ASSERT_TRUE(WriteText(path, "first"));
    SourceDigestMemo memo;
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
    EXPECT_TRUE(memo.Holds(path));

    ASSERT_TRUE(WriteText(path, "second, longer"));
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));

    // The same size, a later modification time.
    const auto kept = std::filesystem::last_write_time(path);
    ASSERT_TRUE(WriteText(path, "third, longer!"));
    std::filesystem::last_write_time(path, kept + std::chrono::seconds(2));
    EXPECT_FALSE(memo.Holds(path));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
}

TEST(SourceDigestMemo, AMissingFileIsNeverKept)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/gone.wav";
    SourceDigestMemo memo;
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
    EXPECT_FALSE(memo.Holds(path));
    ASSERT_TRUE(WriteText(path, "now here"));
    EXPECT_EQ(memo.Get(path), FileUtility::GetFileMd5Hash(path));
}

} // namespace
