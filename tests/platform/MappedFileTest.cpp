#include "platform/file/MappedFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QTemporaryDir>

#include "tests/support/DamagedFiles.h"

namespace {

namespace fs = std::filesystem;
using Qivx::Platform::MappedFile;

constexpr std::uint64_t kChunk = 1 << 16;

TEST(MappedFileTest, ChunksStayWhereTheyAreAsTheFileGrowsAndACutFileReadsBackToItsEnd)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("pages").toStdString();
    MappedFile file(kChunk);
    ASSERT_TRUE(file.Create(path));
    EXPECT_FALSE(MappedFile(kChunk).Create(path)) << "an existing file is not made again";
    ASSERT_TRUE(file.Grow(kChunk));
    std::uint8_t* first = file.At(0);
    std::memset(first, 0xAB, 16);
    ASSERT_TRUE(file.Grow(3 * kChunk));
    EXPECT_EQ(file.At(0), first);
    EXPECT_EQ(file.Size(), 3 * kChunk);
    std::memcpy(file.At(2 * kChunk + 8), "tail", 4);
    ASSERT_TRUE(file.Truncate(2 * kChunk + 12));
    ASSERT_TRUE(file.Sync());
    file.Close();
    EXPECT_EQ(fs::file_size(path), 2 * kChunk + 12);

    MappedFile read(kChunk);
    ASSERT_TRUE(read.Open(path, false));
    EXPECT_EQ(read.Size(), 2 * kChunk + 12);
    EXPECT_EQ(read.At(0)[15], 0xAB);
    EXPECT_EQ(std::memcmp(read.At(2 * kChunk + 8), "tail", 4), 0);
    EXPECT_FALSE(read.Grow(4 * kChunk)) << "not open for writing";
    EXPECT_FALSE(MappedFile(kChunk).Open(folder.filePath("missing").toStdString(), false));
}

// A FIFO at the path fails at once instead of waiting for a writer.
// Pages let go while the file is written and read keep what was stored:
// the file holds it, and the mapping finds it there again.
TEST(MappedFileTest, ReleasedPagesKeepWhatWasStored)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("pages").toStdString();
    MappedFile file(kChunk);
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.Grow(2 * kChunk));
    for (std::uint64_t at = 0; at < 2 * kChunk; at += 4096)
        *file.At(at) = static_cast<std::uint8_t>(at / 4096 + 1);
    file.ReleaseResidentPages();
    std::memcpy(file.At(kChunk + 100), "late", 4);
    file.ReleaseResidentPages();
    for (std::uint64_t at = 0; at < 2 * kChunk; at += 4096)
        ASSERT_EQ(*file.At(at), static_cast<std::uint8_t>(at / 4096 + 1)) << at;
    ASSERT_TRUE(file.Sync());
    file.Close();

    MappedFile read(kChunk);
    ASSERT_TRUE(read.Open(path, false));
    read.ReleaseResidentPages();
    EXPECT_EQ(std::memcmp(read.At(kChunk + 100), "late", 4), 0);
    EXPECT_EQ(*read.At(4096), 2);
}

TEST(MappedFileTest, OnlyARegularFileIsMapped)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("playback.profpb").toStdString();
    for (const auto kind : {QivTest::DamageKind::Fifo, QivTest::DamageKind::Folder, QivTest::DamageKind::LinkToDevice}) {
        ASSERT_TRUE(QivTest::MakeDamaged(path, kind, ""));
        for (const bool writable : {false, true}) {
            MappedFile file(kChunk);
            EXPECT_FALSE(file.Open(path, writable)) << QivTest::DamageName(kind);
            EXPECT_NE(file.ErrorText().find(path), std::string::npos) << file.ErrorText();
        }
    }
}

TEST(MappedFileTest, AGrowthTheDiskCannotHoldFailsAndLeavesTheFileAsItWas)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("full.pages").toStdString();
    MappedFile file(kChunk);
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.Grow(kChunk));
    Qivx::Platform::SetMappedFileFaultForTests({".pages", ENOSPC, kChunk});
    EXPECT_FALSE(file.Grow(2 * kChunk));
    Qivx::Platform::ClearMappedFileFaultForTests();
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_NE(file.ErrorText().find("full.pages"), std::string::npos) << file.ErrorText();
    EXPECT_EQ(file.Size(), kChunk);
    EXPECT_EQ(fs::file_size(path), kChunk);
}

} // namespace
