#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

// What a build kept, a later one (here: a memo reading a copy of the file,
// as another process would) takes without reading the sources, unless a
// source was replaced, even by one of the same size and modification time.
TEST(SourceDigestMemo, ALaterBuildTakesTheKeptDigestsAndRereadsWhatChanged)
{
    SourceDigestMemo::SetSettleTimeForTests(0);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string same = folder + "/same.wav";
    const std::string replaced = folder + "/replaced.wav";
    ASSERT_TRUE(WriteText(same, "kept as it is"));
    ASSERT_TRUE(WriteText(replaced, "first take"));
    {
        SourceDigestMemo memo;
        memo.Get(same);
        memo.Attach(folder + "/memo.txt");
        memo.Get(replaced);
        memo.Save();
    }
    // A clock tick later, as any edit by hand is.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto modified = std::filesystem::last_write_time(replaced);
    ASSERT_TRUE(WriteText(replaced, "other take"));
    std::filesystem::last_write_time(replaced, modified);
    std::filesystem::copy_file(folder + "/memo.txt", folder + "/later.txt");

    SourceDigestMemo later;
    later.Attach(folder + "/later.txt");
    EXPECT_TRUE(later.Holds(same));
    EXPECT_EQ(later.Get(same), FileUtility::GetFileMd5Hash(same));
    EXPECT_FALSE(later.Holds(replaced));
    EXPECT_EQ(later.Get(replaced), FileUtility::GetFileMd5Hash(replaced));
    SourceDigestMemo::SetSettleTimeForTests(3'000'000'000);
}

// A write in the clock tick after a read would leave the stamp as it was:
// a file read soon after a change is kept only once it has settled and
// still reads the same. A foreign memo file gives nothing.
TEST(SourceDigestMemo, AFreshlyChangedFileIsKeptOnlyOnceItHasSettled)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/fresh.wav";
    ASSERT_TRUE(WriteText(path, "just written"));
    const auto later = [&](const std::string& copy) {
        std::filesystem::copy_file(folder + "/memo.txt", folder + "/" + copy);
        auto memo = std::make_unique<SourceDigestMemo>();
        memo->Attach(folder + "/" + copy);
        return memo;
    };

    SourceDigestMemo::SetSettleTimeForTests(3'600'000'000'000);
    SourceDigestMemo memo;
    memo.Attach(folder + "/memo.txt");
    memo.Get(path);
    memo.Save();
    EXPECT_FALSE(later("unsettled.txt")->Holds(path));

    SourceDigestMemo::SetSettleTimeForTests(0);
    memo.Save();
    EXPECT_TRUE(later("settled.txt")->Holds(path));
    SourceDigestMemo::SetSettleTimeForTests(3'000'000'000);

    ASSERT_TRUE(WriteText(folder + "/foreign.txt", "QivSourceDigests 1\nnot a digest\t1\t2\t3\t4\t5\t" + path + "\n"));
    SourceDigestMemo foreign;
    foreign.Attach(folder + "/foreign.txt");
    EXPECT_FALSE(foreign.Holds(path));
}

} // namespace
