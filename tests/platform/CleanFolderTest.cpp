#include "platform/file/CleanFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const fs::path& folder) { return QivTest::SortedEntryNames(folder.string()); }

bool EveryEntry(const std::string&, bool) { return true; }

class CleanFolderTest : public ::testing::Test {
protected:
    fs::path Folder() const { return fs::path(folder_.path().toStdString()); }
    // A cache with a small file in a sub-folder, a file at its top and one
    // too large to wait.
    fs::path MakeCache(const fs::path& at) const
    {
        fs::create_directories(at / "PC");
        std::ofstream(at / "PC" / "a.kwbTmp") << std::string(5000, 'a');
        std::ofstream(at / "SourceDigests.txt") << "memo";
        std::ofstream(at / "PC" / "stream.kwb") << std::string((1 << 20) + 1, 's');
        return at;
    }

    QTemporaryDir folder_;
};

// A file of the cache that another process holds open and mapped keeps its
// bytes through the clean and the build's new files: the cache is moved
// aside, the build's files are new ones, and what is left goes when the
// last CleanedFolders ends, a large file at once.
TEST_F(CleanFolderTest, ACleanedFolderIsMovedAsideAndNoFileOfItIsWrittenInto)
{
    const fs::path cache = MakeCache(Folder() / "Cache");
    const std::string held = (cache / "PC" / "a.kwbTmp").string();
    const int descriptor = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    void* mapped = ::mmap(nullptr, 5000, PROT_READ, MAP_SHARED, descriptor, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    {
        Qivx::Platform::CleanedFolders cleaned;
        std::string why;
        ASSERT_TRUE(Qivx::Platform::EmptyForClean(cache.string(), EveryEntry, why)) << why;
        EXPECT_FALSE(fs::exists(cache));
        for (const auto& entry : fs::recursive_directory_iterator(Folder()))
            EXPECT_NE(entry.path().filename(), "stream.kwb") << "a file too large to wait goes at once";
        fs::create_directories(cache / "PC");
        for (const char* name : {"one.kwbTmp", "two.kwbTmp", "three.kwbTmp"}) {
            Qivx::Platform::ReplacingFile file((cache / "PC" / name).string());
            const std::string bytes(7000, name[0]);
            ASSERT_TRUE(file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit()) << file.GetError();
        }
        EXPECT_EQ(NamesIn(Folder()).size(), 2u) << "the folder moved aside stays until the end";
    }
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), 5000), std::string(5000, 'a'));
    char first[16] = {};
    EXPECT_EQ(::pread(descriptor, first, sizeof first, 0), static_cast<ssize_t>(sizeof first));
    EXPECT_EQ(std::string(first, sizeof first), std::string(sizeof first, 'a'));
    ::munmap(mapped, 5000);
    ::close(descriptor);
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"Cache"}) << "what was left is removed";
}

// A cache folder that is a link stays one, and of the folder it names only
// what builds made goes; nothing is removed through a link inside it.
TEST_F(CleanFolderTest, ALinkedFolderKeepsTheLinkAndTheUsersEntries)
{
    const fs::path elsewhere = MakeCache(Folder() / "Elsewhere");
    std::ofstream(elsewhere / "notes.txt") << "the user's";
    fs::create_directory(elsewhere / "Mine");
    std::ofstream(elsewhere / "Mine" / "keep.txt") << "the user's";
    fs::create_directory(Folder() / "Outside");
    std::ofstream(Folder() / "Outside" / "kept.txt") << "outside";
    fs::create_directory_symlink(Folder() / "Outside", elsewhere / "PC" / "through");
    const fs::path cache = Folder() / "Cache";
    fs::create_directory_symlink(elsewhere, cache);
    const auto owned = [](const std::string& name, bool isFolder) {
        return isFolder ? name == "PC" : name == "SourceDigests.txt";
    };
    Qivx::Platform::CleanedFolders cleaned;
    std::string why;
    ASSERT_TRUE(Qivx::Platform::EmptyForClean(cache.string(), owned, why)) << why;
    EXPECT_TRUE(fs::is_symlink(cache));
    EXPECT_EQ(NamesIn(elsewhere), (std::vector<std::string>{"Mine", "notes.txt"}));
    EXPECT_EQ(QivTest::ReadFileBytes((elsewhere / "Mine" / "keep.txt").string()), "the user's");
    EXPECT_EQ(QivTest::ReadFileBytes((Folder() / "Outside" / "kept.txt").string()), "outside");
}

// An interrupted run leaves the folder moved aside; a later run holding the
// lock removes what an ended one left, also one that had this process's id
// (an earlier run, or one in another PID namespace), never what a clean of
// this process still uses.
TEST_F(CleanFolderTest, AFolderLeftAsideByAnEndedRunIsRemovedUnderALock)
{
    const fs::path cache = MakeCache(Folder() / "Cache");
    {
        Qivx::Platform::CleanedFolders cleaned;
        std::string why;
        ASSERT_TRUE(Qivx::Platform::EmptyForClean(cache.string(), EveryEntry, why)) << why;
        cleaned.LeaveFolders();
    }
    const std::vector<std::string> left = NamesIn(Folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".Cache.qkf-part")) << left[0];
    const std::string ended = ".Cache.qkf-part" + std::to_string(QivTest::EndedProcessId()) + "-1";
    fs::create_directory(Folder() / ended);
    std::ofstream(Folder() / ended / "b.kwb") << "b";
    // Another folder's, whose name only begins alike.
    const std::string other = ".Cache2.qkf-part" + std::to_string(QivTest::EndedProcessId()) + "-1";
    fs::create_directory(Folder() / other);

    EXPECT_TRUE(Qivx::Platform::RemoveFoldersLeftByCleans(cache.string()).empty()) << "not without the lock";
    Qivx::Platform::FileLock lock;
    long long holder = 0;
    std::string error;
    ASSERT_EQ(lock.Acquire((Folder() / "Game.lock").string(), 0, holder, error),
              Qivx::Platform::FileLock::Result::Taken)
        << error;
    // Set aside by a clean of this process that goes on.
    Qivx::Platform::CleanedFolders cleaning;
    std::string why;
    ASSERT_TRUE(Qivx::Platform::EmptyForClean(MakeCache(cache).string(), EveryEntry, why)) << why;
    std::vector<std::string> inUse;
    for (const std::string& name : NamesIn(Folder()))
        if (name.starts_with(".Cache.qkf-part") && name != left[0] && name != ended)
            inUse.push_back(name);
    ASSERT_EQ(inUse.size(), 1u);
    std::vector<std::string> gone = {(Folder() / ended).string(), (Folder() / left[0]).string()};
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(Qivx::Platform::RemoveFoldersLeftByCleans(cache.string()), gone);
    std::vector<std::string> kept = {inUse[0], other, "Game.lock"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(Folder()), kept) << "the folder a clean of this process uses is its own to remove";
}

} // namespace
