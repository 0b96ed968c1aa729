#include "platform/file/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/file/FileLock.h"
#include "platform/file/ReadingFile.h"

#include "tests/support/EndedProcess.h"
#include "tests/support/Patience.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

namespace fs = std::filesystem;
using Qivx::Platform::ReplacingFile;

std::string ReadAll(const fs::path& path) { return QivTest::ReadFileBytes(path.string()); }

std::vector<std::string> Names(const fs::path& folder) { return QivTest::SortedEntryNames(folder.string()); }

class ReplacingFileTest : public ::testing::Test {
protected:
    void TearDown() override { Qivx::Platform::ClearWriteFaultForTests(); }

    fs::path Folder() const { return fs::path(folder.path().toStdString()); }
    // The lock a run holds over the folder, as a build's project lock.
    void TakeProjectLock(Qivx::Platform::FileLock& lock) const
    {
        long long holder = 0;
        std::string error;
        ASSERT_EQ(lock.Acquire((Folder() / "Game.lock").string(), 0, holder, error),
                  Qivx::Platform::FileLock::Result::Taken)
            << error;
    }
    std::string Target() const { return (Folder() / "unit.xml").string(); }

    QTemporaryDir folder;
};

TEST_F(ReplacingFileTest, TheFileTakesItsNameWhenCommittedAndKeepsTheOldOnesPermissions)
{
    std::ofstream(Target()) << "old";
    fs::permissions(Target(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open()) << file.GetError();
    ASSERT_TRUE(file.Write("new ", 4));
    ASSERT_TRUE(file.Write("content", 7));
    EXPECT_EQ(ReadAll(Target()), "old") << "nothing shows before the commit";
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(ReadAll(Target()), "new content");
    EXPECT_EQ(fs::status(Target()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
    EXPECT_FALSE(file.Failed());
}

// Another owner can be set only with privilege; a group the user is in can
// always be. Both ways of replacing a file keep what they may.
TEST_F(ReplacingFileTest, AReplacedFileKeepsTheOwnerAndGroupTheProcessMaySet)
{
    const bool privileged = ::geteuid() == 0;
    const uid_t owner = privileged ? 65534 : ::geteuid();
    const gid_t group = privileged ? 65534 : ::getegid();
    const std::string aside = (Folder() / "aside").string();
    std::ofstream(Target()) << "old";
    std::ofstream(aside) << "new";
    ASSERT_EQ(::chown(Target().c_str(), owner, group), 0);
    fs::permissions(Target(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    std::string error;
    ASSERT_TRUE(Qivx::Platform::KeepPermissionsOf(Target(), aside, error)) << error;
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open()) << file.GetError();
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit()) << file.GetError();
    for (const std::string& path : {Target(), aside}) {
        struct stat taken {};
        ASSERT_EQ(::stat(path.c_str(), &taken), 0);
        EXPECT_EQ(taken.st_uid, owner) << path;
        EXPECT_EQ(taken.st_gid, group) << path;
        EXPECT_EQ(taken.st_mode & 07777, 0640u) << path;
    }
    // No regular file to take them from: nothing changes.
    EXPECT_TRUE(Qivx::Platform::KeepPermissionsOf((Folder() / "none").string(), aside, error)) << error;
}

// Small writes are gathered into large blocks and large ones written as
// they come: around the block's size and across it, the file holds every
// byte in order.
TEST_F(ReplacingFileTest, WritesOfAnySizeGiveTheirBytesInOrder)
{
    const std::size_t sizes[] = {1, 262143, 2, 262144, 300000, 5, 0, 700000, 3, 262141, 4096};
    std::string expected;
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open()) << file.GetError();
    for (std::size_t size : sizes) {
        std::string piece(size, '\0');
        for (char& c : piece)
            c = static_cast<char>('a' + (expected.size() + (&c - piece.data())) * 7919 % 26);
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(ReadAll(Target()), expected);
}

// A large file that is replaced is let go after the commit returns: each
// commit still leaves exactly its own bytes under the name, and every old
// file is let go in the end.
TEST_F(ReplacingFileTest, LargeFilesReplacedInARowAreEachInPlaceAndTheOldOnesLetGo)
{
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    std::ofstream(Target()) << std::string(3 << 20, 'o');
    for (char fill = 'a'; fill < 'a' + 12; ++fill) {
        const std::string bytes(2 << 20, fill);
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open()) << file.GetError();
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.Commit()) << file.GetError();
        ASSERT_EQ(ReadAll(Target()), bytes);
    }
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(openDescriptors(), before);
}

// A full disk may refuse a write, or only the sync that follows it: either
// way the old file stays, nothing is left beside it, and the system's reason
// is given. Small writes are gathered, so the refusal of one is reported by
// the commit; a large one is refused at once.
TEST_F(ReplacingFileTest, AFullDiskLeavesTheOldFileAndSaysWhy)
{
    struct Case {
        const char* what;
        long long afterBytes;
        bool atSync;
        std::size_t size;
        bool writeFails;
    };
    const Case cases[] = {
        {"first write", 0, false, 1 << 20, true},
        {"within a write", 5, false, 1 << 20, true},
        {"within a small write", 5, false, 11, false},
        {"after many small writes", 300000, false, 0, false},
        {"at the sync", 0, true, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(Target()) << "old";
        Qivx::Platform::SetWriteFaultForTests({"unit.xml", ENOSPC, c.afterBytes, c.atSync});
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open());
        if (c.size == 0) {
            // Pieces of a few kilobytes, as a writer of text gives them: the
            // refusal reaches the write that gives the disk more than it
            // takes, or the commit.
            const std::string piece(5000, 'p');
            bool refused = false;
            for (int i = 0; i < 200 && !refused; ++i)
                refused = !file.Write(piece.data(), piece.size());
            EXPECT_TRUE(refused);
            EXPECT_FALSE(file.Write("more", 4)) << "every later call fails";
        } else {
            const std::string bytes(c.size, 'n');
            EXPECT_EQ(file.Write(bytes.data(), bytes.size()), !c.writeFails);
        }
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.GetError(), "No space left on device");
        EXPECT_EQ(ReadAll(Target()), "old");
        EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
        Qivx::Platform::ClearWriteFaultForTests();
    }
    // A fault for another file leaves this one alone.
    Qivx::Platform::SetWriteFaultForTests({"other.xml", ENOSPC, 0, true});
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("fine", 4));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(Target()), "fine");
}

// A large file is synced while it is still being written. A sync then that
// fails fails the commit, though the last sync would not report it again.
// Deferred commits take their names only at the group's finish, in order,
// after one flush of the file system for all of them (a group of one file
// syncs that file alone); without a group, or for a file that did not ask,
// the commit is whole at once. A file whose data did not reach the disk
// fails the finish, naming it and why, and no file of the group takes its
// name; so does a failed flush, naming each file.
TEST_F(ReplacingFileTest, DeferredCommitsTakeTheirNamesTogetherAfterOneFlush)
{
    const std::string other = (Folder() / "other.txt").string();
    const std::string fresh = (Folder() / "fresh.txt").string();
    const std::string now = (Folder() / "now.txt").string();
    std::ofstream(Target()) << "old";
    std::ofstream(other) << "old other";
    const auto write = [](const std::string& path, const std::string& text, bool defer) {
        ReplacingFile file(path);
        if (defer)
            file.DeferCommit();
        return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
    };
    using Counts = Qivx::Platform::WriteCounts;
    const auto since = [](const Counts& before) {
        const Counts now = Qivx::Platform::WriteCountsForTests();
        return Counts{now.fileSyncs - before.fileSyncs, now.fileSystemFlushes - before.fileSystemFlushes,
                      now.folderSyncs - before.folderSyncs, now.filesPlaced - before.filesPlaced,
                      now.placedByRename - before.placedByRename};
    };
    // What the finish asked of the disk.
    const auto finish = [&since](Qivx::Platform::DeferredCommits& group) {
        const Counts before = Qivx::Platform::WriteCountsForTests();
        std::string error;
        EXPECT_TRUE(group.Finish(error)) << error;
        return since(before);
    };
    {
        Qivx::Platform::DeferredCommits group;
        ASSERT_TRUE(write(Target(), "first", true));
        ASSERT_TRUE(write(Target(), "second", true));
        ASSERT_TRUE(write(other, "new other", true));
        ASSERT_TRUE(write(fresh, "fresh", true));
        ASSERT_TRUE(write(now, "at once", false));
        EXPECT_EQ(ReadAll(Target()), "old");
        EXPECT_EQ(ReadAll(other), "old other");
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(ReadAll(now), "at once");
        const Counts made = finish(group);
        EXPECT_EQ(made.fileSystemFlushes, 1u);
        EXPECT_EQ(made.fileSyncs, 0u);
        // A file that takes a free name takes it at once, without a rename.
        EXPECT_EQ(made.filesPlaced, 4u);
        EXPECT_EQ(made.placedByRename, 3u);
        EXPECT_EQ(ReadAll(Target()), "second");
        EXPECT_EQ(ReadAll(other), "new other");
        EXPECT_EQ(ReadAll(fresh), "fresh");
    }
    {
        Qivx::Platform::DeferredCommits group;
        ASSERT_TRUE(write(other, "alone", true));
        const Counts made = finish(group);
        EXPECT_EQ(made.fileSyncs, 1u);
        EXPECT_EQ(made.fileSystemFlushes, 0u);
        EXPECT_EQ(ReadAll(other), "alone");
    }
    struct Failure {
        const char* what;
        bool ofTheFile;
    };
    for (const Failure failure : {Failure{"a write of one file the disk refused", true},
                                  Failure{"a flush of the file system that failed", false}}) {
        SCOPED_TRACE(failure.what);
        Qivx::Platform::DeferredCommits group;
        if (failure.ofTheFile)
            Qivx::Platform::SetWriteFaultForTests({"unit.xml", EIO, 0, true});
        else
            Qivx::Platform::SetFlushFaultForTests({"unit.xml", EIO});
        ASSERT_TRUE(write(Target(), "lost", true));
        ASSERT_TRUE(write(other, "lost too", true));
        std::string error;
        EXPECT_FALSE(group.Finish(error));
        const std::string why = Qivx::Platform::SystemErrorText(EIO);
        EXPECT_NE(error.find("\"" + Target() + "\" was not written: " + why), std::string::npos) << error;
        EXPECT_EQ(error.find("\"" + other + "\" was not written: " + why) != std::string::npos, !failure.ofTheFile)
            << error;
        EXPECT_EQ(ReadAll(Target()), "second");
        EXPECT_EQ(ReadAll(other), "alone");
        // A second finish has nothing left to do.
        EXPECT_TRUE(group.Finish(error));
        Qivx::Platform::ClearWriteFaultForTests();
        Qivx::Platform::ClearFlushFaultForTests();
    }
    ASSERT_TRUE(write(Target(), "no group", true));
    EXPECT_EQ(ReadAll(Target()), "no group");
    EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"fresh.txt", "now.txt", "other.txt", "unit.xml"}));
}

// A group of a thread that works for another hands its files to that one's
// group, which puts them in place with its own; a detached group takes the
// files given to it, all of them or none: a refused rename puts back the
// file placed before it.
TEST_F(ReplacingFileTest, JoinedAndDetachedGroupsTakeTheFilesGivenToThem)
{
    const std::string other = (Folder() / "other.txt").string();
    const auto write = [](const std::string& path, const std::string& text,
                          Qivx::Platform::DeferredCommits* into) {
        ReplacingFile file(path);
        if (into != nullptr)
            file.DeferCommitTo(*into);
        else
            file.DeferCommit();
        return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
    };
    {
        Qivx::Platform::DeferredCommits group;
        Qivx::Platform::DeferredCommits* joined = Qivx::Platform::DeferredCommits::Current();
        ASSERT_EQ(joined, &group);
        bool written = false;
        std::thread worker([&] {
            const Qivx::Platform::DeferredCommits own(joined);
            written = write(Target(), "from the worker", nullptr);
        });
        worker.join();
        ASSERT_TRUE(written);
        EXPECT_FALSE(fs::exists(Target()));
        std::string error;
        ASSERT_TRUE(group.Finish(error)) << error;
        EXPECT_EQ(ReadAll(Target()), "from the worker");
    }
    std::ofstream(other) << "old other";
    Qivx::Platform::DeferredCommits pair(Qivx::Platform::DeferredCommits::Detached{},
                                         Qivx::Platform::DeferredCommits::Placing::AllOrNone);
    ASSERT_TRUE(write(Target(), "new", &pair));
    ASSERT_TRUE(write(other, "new other", &pair));
    Qivx::Platform::SetRenameFaultForTests({"other.txt", EPERM});
    std::string error;
    EXPECT_FALSE(pair.Finish(error));
    Qivx::Platform::ClearRenameFaultForTests();
    EXPECT_NE(error.find(other), std::string::npos) << error;
    EXPECT_EQ(ReadAll(Target()), "from the worker");
    EXPECT_EQ(ReadAll(other), "old other");
    EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"other.txt", "unit.xml"}));
}

// What waits in a group to take its name is read where it waits by a
// reader that asks for what the process wrote: the last one written for
// the name, found by the folder whatever the spelling of its path; a plain
// open, and a file of another folder, see the disk as it is. Handed to
// another group, a file takes its name with that group; once it has its
// name, or was dropped, the path is read as it stands.
TEST_F(ReplacingFileTest, AFileWaitingInAGroupIsReadWhereItWaits)
{
    const fs::path elsewhere = Folder() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(Folder(), Folder() / "same");
    std::ofstream(Target()) << "old";
    std::ofstream(elsewhere / "unit.xml") << "elsewhere";
    const auto write = [](const std::string& path, const std::string& text) {
        ReplacingFile file(path);
        file.DeferCommit();
        return file.Open() && file.Write(text.data(), text.size()) && file.Commit();
    };
    const auto read = [](const std::string& path, bool written) {
        Qivx::Platform::ReadingFile file;
        std::string bytes;
        const bool opened = written ? file.OpenWritten(path, 1 << 20) : file.Open(path, 1 << 20);
        return opened && file.ReadAll(bytes) ? bytes : "(" + file.GetError() + ")";
    };
    const std::string spelt = (Folder() / "same" / "." / "unit.xml").string();
    Qivx::Platform::DeferredCommits outer;
    {
        Qivx::Platform::DeferredCommits group;
        ASSERT_TRUE(write(Target(), "first"));
        ASSERT_TRUE(write(Target(), "second"));
        EXPECT_EQ(group.Count(), 2u);
        EXPECT_EQ(read(Target(), true), "second");
        EXPECT_EQ(read(spelt, true), "second");
        EXPECT_EQ(read(Target(), false), "old");
        EXPECT_EQ(read((elsewhere / "unit.xml").string(), true), "elsewhere");
        group.HandTo(outer);
        EXPECT_EQ(group.Count(), 0u);
        std::string error;
        EXPECT_TRUE(group.Finish(error)) << error;
    }
    EXPECT_EQ(outer.Count(), 2u);
    EXPECT_EQ(read(Target(), true), "second");
    EXPECT_EQ(read(Target(), false), "old");
    std::string error;
    ASSERT_TRUE(outer.Finish(error)) << error;
    EXPECT_EQ(read(Target(), false), "second");
    {
        Qivx::Platform::DeferredCommits group;
        ASSERT_TRUE(write(Target(), "dropped"));
        EXPECT_EQ(read(Target(), true), "dropped");
        group.Drop();
        EXPECT_EQ(read(Target(), true), "second");
    }
    EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"elsewhere", "same", "unit.xml"}));
}

TEST_F(ReplacingFileTest, ASyncThatFailsWhileTheFileIsWrittenFailsTheCommit)
{
    std::ofstream(Target()) << "old";
    Qivx::Platform::WriteFaultForTests fault{"unit.xml", EIO};
    fault.atEarlySync = true;
    Qivx::Platform::SetWriteFaultForTests(fault);
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open());
    const std::string piece(256 << 10, 'x');
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.GetError(), "Input/output error");
    EXPECT_EQ(ReadAll(Target()), "old");
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
}

// A disk slower than the writer: once a block of 32 MB is written and not
// synced, the write waits for the disk, so the commit's own sync has at most
// that left. The bytes and the result are those of any other write, and a
// sync that fails on the way still fails the commit.
TEST_F(ReplacingFileTest, AWriteWaitsForASlowDiskOnceABlockIsUnsynced)
{
    constexpr long long kBlock = 32LL << 20;
    const std::string piece(1 << 20, 'b');
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<long long> waits;
    Qivx::Platform::WriteFaultForTests slow{"unit.xml"};
    // The first sync made while the file is written holds until the writer
    // waits for it (or, where it never would, until a hang's limit).
    slow.onEarlySync = [&] {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, QivTest::kPatience, [&] { return released; });
    };
    slow.onWaitForDisk = [&](long long written) {
        std::lock_guard<std::mutex> guard(lock);
        waits.push_back(written);
        released = true;
        changed.notify_all();
    };
    Qivx::Platform::SetWriteFaultForTests(slow);
    {
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open());
        for (int i = 0; i < 48; ++i)
            ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        EXPECT_TRUE(file.Commit()) << file.GetError();
    }
    ASSERT_FALSE(waits.empty());
    EXPECT_GT(waits.front(), kBlock);
    EXPECT_LE(waits.front(), kBlock + static_cast<long long>(piece.size()));
    EXPECT_EQ(fs::file_size(Target()), 48u * piece.size());
    EXPECT_EQ(ReadAll(Target()).find_first_not_of('b'), std::string::npos);

    Qivx::Platform::WriteFaultForTests failing{"unit.xml", EIO};
    failing.atEarlySync = true;
    Qivx::Platform::SetWriteFaultForTests(failing);
    std::ofstream(Target()) << "old";
    ReplacingFile file(Target());
    ASSERT_TRUE(file.Open());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.GetError(), "Input/output error");
    EXPECT_EQ(ReadAll(Target()), "old");
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
    Qivx::Platform::ClearWriteFaultForTests();
}

TEST_F(ReplacingFileTest, CancelledOrAbandonedFilesLeaveNothing)
{
    {
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("dropped", 7));
        file.Cancel();
        EXPECT_FALSE(file.Commit());
    }
    {
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("dropped", 7));
    }
    // Large enough to be synced while it is written.
    {
        const std::string bytes(3 << 20, 'd');
        ReplacingFile file(Target());
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    }
    EXPECT_TRUE(Names(Folder()).empty());

    // A folder where the file would go, and a missing folder.
    fs::create_directory(Target());
    ReplacingFile onFolder(Target());
    ASSERT_TRUE(onFolder.Open());
    EXPECT_FALSE(onFolder.Commit());
    EXPECT_EQ(onFolder.GetError(), "Is a directory");
    ReplacingFile nowhere((Folder() / "missing" / "unit.xml").string());
    EXPECT_FALSE(nowhere.Open());
    EXPECT_EQ(nowhere.GetError(), "No such file or directory");
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
}

// A file kept when identical is left alone, inode and time stamps included,
// only when every byte matches; any other output replaces it as a plain
// replacing file would, whatever the point where the two part.
TEST_F(ReplacingFileTest, AnIdenticalFileIsLeftAsItIsAndAnyOtherReplaced)
{
    const std::string large(100000, 'x');
    std::string largeChanged = large;
    largeChanged[50000] = 'y';
    struct Case {
        const char* what;
        std::string old;
        std::vector<std::string> pieces;
        bool kept;
    };
    const Case cases[] = {
        {"the same bytes in pieces", "<a>\n<b/>\n", {"<a>\n", "<b/>", "\n"}, true},
        {"both empty", "", {}, true},
        {"a large file, compared in steps", large, {large.substr(0, 70000), large.substr(70000)}, true},
        {"the last byte differs", "abcd", {"abce"}, false},
        {"a large file differing in its middle", large, {largeChanged.substr(0, 70000), largeChanged.substr(70000)}, false},
        {"the output is shorter", "abcdef", {"abc"}, false},
        {"the output is longer", "abc", {"abc", "def"}, false},
        {"the output is empty", "abc", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(Target(), std::ios::binary | std::ios::trunc) << c.old;
        const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(100);
        fs::last_write_time(Target(), stamp);
        struct stat before {};
        ASSERT_EQ(::stat(Target().c_str(), &before), 0);

        ReplacingFile file(Target());
        file.KeepIdenticalFile();
        ASSERT_TRUE(file.Open()) << file.GetError();
        std::string written;
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(file.Write(piece.data(), piece.size()));
            written += piece;
        }
        ASSERT_TRUE(file.Commit()) << file.GetError();

        struct stat after {};
        ASSERT_EQ(::stat(Target().c_str(), &after), 0);
        EXPECT_EQ(ReadAll(Target()), written);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
        EXPECT_EQ(fs::last_write_time(Target()) == stamp, c.kept);
        EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
    }
}

// The bytes that matched before the output parted are written too, and a
// full disk while writing them leaves the old file as it was.
TEST_F(ReplacingFileTest, AFullDiskWhereAnOutputPartsFromTheKeptFileLeavesTheOldOne)
{
    std::ofstream(Target()) << "same start, old end";
    Qivx::Platform::SetWriteFaultForTests({"unit.xml", ENOSPC, 4, false});
    ReplacingFile file(Target());
    file.KeepIdenticalFile();
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.Write("same start, ", 12)) << "nothing is written while the bytes match";
    // A small write: its refusal is reported by the commit.
    file.Write("new end", 7);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.GetError(), "No space left on device");
    EXPECT_EQ(ReadAll(Target()), "same start, old end");
    EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});

    Qivx::Platform::ClearWriteFaultForTests();
    ReplacingFile again(Target());
    again.KeepIdenticalFile();
    ASSERT_TRUE(again.Open());
    ASSERT_TRUE(again.Write("same start, ", 12));
    ASSERT_TRUE(again.Write("new end", 7));
    ASSERT_TRUE(again.Commit()) << again.GetError();
    EXPECT_EQ(ReadAll(Target()), "same start, new end");
}

// A link at the path, to a file elsewhere or to nothing, is replaced by
// the new file: what it points to is never written, kept or not.
// Two writers that both found the name free: the one that asked for a free
// name never takes the other's place, and leaves nothing when none is left.
TEST_F(ReplacingFileTest, AFileThatTakesAFreeNameNeverReplacesOneThatTookItFirst)
{
    const std::string second = (Folder() / "unit 1.xml").string();
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "with another name" : "with none left");
        fs::remove(Target());
        fs::remove(second);
        ReplacingFile first(Target());
        ReplacingFile late(Target());
        std::vector<std::string> taken;
        late.TakeAFreeName([&](const std::string& name) {
            taken.push_back(name);
            return another && taken.size() == 1 ? second : std::string();
        });
        ASSERT_TRUE(late.Open()) << late.GetError();
        ASSERT_TRUE(first.Open()) << first.GetError();
        ASSERT_TRUE(late.Write("late", 4));
        ASSERT_TRUE(first.Write("first", 5));
        ASSERT_TRUE(first.Commit()) << first.GetError();
        EXPECT_EQ(late.Commit(), another);
        EXPECT_EQ(ReadAll(Target()), "first");
        EXPECT_EQ(taken, std::vector<std::string>{Target()});
        if (another) {
            EXPECT_EQ(late.Path(), second);
            EXPECT_EQ(ReadAll(second), "late");
            EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"unit 1.xml", "unit.xml"}));
        } else {
            EXPECT_NE(late.GetError().find(std::strerror(EEXIST)), std::string::npos) << late.GetError();
            EXPECT_EQ(Names(Folder()), std::vector<std::string>{"unit.xml"});
        }
    }
}

TEST_F(ReplacingFileTest, ALinkAtThePathIsReplacedNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const std::string outside = elsewhere.filePath(QStringLiteral("profile")).toStdString();
    const std::string nowhere = elsewhere.filePath(QStringLiteral("nowhere")).toStdString();
    for (const bool keepIdentical : {false, true}) {
        for (const std::string& target : {outside, nowhere}) {
            SCOPED_TRACE(target + (keepIdentical ? " kept when identical" : ""));
            std::ofstream(outside) << "same";
            fs::remove(Target());
            fs::create_symlink(target, Target());
            ReplacingFile file(Target());
            if (keepIdentical)
                file.KeepIdenticalFile();
            ASSERT_TRUE(file.Open()) << file.GetError();
            ASSERT_TRUE(file.Write("same", 4));
            ASSERT_TRUE(file.Commit()) << file.GetError();
            EXPECT_FALSE(fs::is_symlink(Target()));
            EXPECT_EQ(ReadAll(Target()), "same");
            EXPECT_EQ(fs::hard_link_count(outside), 1u);
            EXPECT_FALSE(fs::exists(nowhere));
        }
    }
    int error = 0;
    std::string why;
    std::ofstream(Folder() / "moved") << "moved";
    fs::remove(Target());
    fs::create_symlink(nowhere, Target());
    ASSERT_TRUE(Qivx::Platform::RenameOver((Folder() / "moved").string(), Target(), error, why)) << why;
    EXPECT_FALSE(fs::is_symlink(Target()));
    EXPECT_EQ(ReadAll(Target()), "moved");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_FALSE(Qivx::Platform::RenameOver((Folder() / "moved").string(), Target(), error, why));
    EXPECT_EQ(error, ENOENT);

    // A pipe at the path is no output of the program's: it stays.
    fs::remove(Target());
    ASSERT_EQ(::mkfifo(Target().c_str(), 0600), 0);
    ReplacingFile onPipe(Target());
    ASSERT_TRUE(onPipe.Open());
    ASSERT_TRUE(onPipe.Write("x", 1));
    EXPECT_FALSE(onPipe.Commit());
    EXPECT_EQ(onPipe.GetError(), "it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(Target()));
}

class FolderSyncTest : public ReplacingFileTest {
protected:
    void SetUp() override
    {
        Qivx::Platform::SetFolderSyncFaultForTests(
            {"", 0, [this](const std::string& synced) { syncs.push_back(synced); }});
        fs::create_directory(Folder() / "a");
        fs::create_directory(Folder() / "b");
    }
    void TearDown() override
    {
        Qivx::Platform::ClearFolderSyncFaultForTests();
        ReplacingFileTest::TearDown();
    }
    bool Save(const std::string& name, const std::string& bytes)
    {
        ReplacingFile file((Folder() / name).string());
        return file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit();
    }

    std::vector<std::string> syncs;
};

// Each commit is durable with its folder; within a batch, every folder the
// batch's renames touched is synced once, when the batch ends.
TEST_F(FolderSyncTest, EachFolderIsSyncedOncePerBatchAndAtOnceWithout)
{
    const std::string a = (Folder() / "a").string();
    const std::string b = (Folder() / "b").string();
    ASSERT_TRUE(Save("a/one.xml", "1"));
    EXPECT_EQ(syncs, std::vector<std::string>{a});

    syncs.clear();
    {
        Qivx::Platform::FolderSyncBatch batch;
        {
            // An inner batch hands its folders on to the outer one.
            Qivx::Platform::FolderSyncBatch inner;
            ASSERT_TRUE(Save("a/two.xml", "2"));
            std::string error;
            EXPECT_TRUE(inner.Finish(error));
        }
        ASSERT_TRUE(Save("a/three.xml", "3"));
        ASSERT_TRUE(Save("b/four.xml", "4"));
        int renameError = 0;
        std::string why;
        ASSERT_TRUE(Qivx::Platform::RenameOver((Folder() / "a/two.xml").string(), (Folder() / "a/five.xml").string(),
                                               renameError, why));
        EXPECT_TRUE(syncs.empty()) << "nothing is synced before the batch ends";
        std::string error;
        ASSERT_TRUE(batch.Finish(error)) << error;
        EXPECT_EQ(syncs, (std::vector<std::string>{a, b}));
    }
    EXPECT_EQ(syncs.size(), 2u) << "a finished batch syncs nothing more";

    // A folder that cannot be synced fails the commit, or the batch's end.
    Qivx::Platform::SetFolderSyncFaultForTests({"/b", EIO, {}});
    EXPECT_FALSE(Save("b/six.xml", "6"));
    Qivx::Platform::FolderSyncBatch batch;
    ASSERT_TRUE(Save("b/seven.xml", "7"));
    std::string error;
    EXPECT_FALSE(batch.Finish(error));
    EXPECT_EQ(error, "\"" + b + "\" cannot be synced: Input/output error");
}

// What an ended run left under the temporary name of a file it wrote goes,
// once this process holds a lock over the folder, also where the run had
// this process's id (a program started alone in a container has the same
// one each time); every other entry stays: users' files and folders named
// like temporaries, a folder or a link of the program's shape, a name of
// another file, one that a write holds.
TEST_F(ReplacingFileTest, OnlyTheProgramsOwnStrayTemporariesAreRemovedUnderALock)
{
    const std::string ended = std::to_string(QivTest::EndedProcessId());
    const std::string own = std::to_string(::getpid());
    const std::string stray = ".unit.xml.qkf-part" + ended + "-3";
    const std::string strayOfTmp = ".unit.xml_tmp.qkf-part2-1";
    const std::string strayOfThisId = ".unit.xml.qkf-part" + own + "-1";
    const std::vector<std::string> kept{"interview.part" + ended + "-1", "notes.part999999-10", "unit.xml.part2-1",
                                        ".other.xml.qkf-part" + ended + "-1",
                                        ".unit.xml.qkf-part" + ended, "unit.xml.qkf-part" + ended + "-1",
                                        ".unit.xml.qkf-partx-1", "unit.xml"};
    for (const std::string& name : kept)
        std::ofstream(Folder() / name) << "the user's";
    for (const std::string& name : {stray, strayOfTmp, strayOfThisId})
        std::ofstream(Folder() / name) << "half";
    fs::create_directory(Folder() / ("takes.part" + ended + "-2"));
    std::ofstream(Folder() / ("takes.part" + ended + "-2") / "take1.wav") << "RIFF";
    fs::create_directory(Folder() / (".unit.xml.qkf-part" + ended + "-4"));
    fs::create_symlink(Folder() / "unit.xml", Folder() / (".unit.xml.qkf-part" + ended + "-5"));
    // One that a write still holds, whoever's it is, is still being written.
    const std::string held = ".unit.xml.qkf-part" + ended + "-6";
    std::ofstream(Folder() / held) << "being written";
    Qivx::Platform::FileHold hold;
    ASSERT_TRUE(hold.Take((Folder() / held).string()));
    const std::vector<std::string> before = Names(Folder());
    const std::set<std::string> names{"unit.xml", "unit.xml_tmp"};

    EXPECT_TRUE(Qivx::Platform::RemoveStrayTemporaries(Folder().string(), names).empty())
        << "without the lock another run may still be writing";
    EXPECT_EQ(Names(Folder()), before);

    Qivx::Platform::FileLock lock;
    ASSERT_NO_FATAL_FAILURE(TakeProjectLock(lock));
    std::vector<std::string> strays{(Folder() / stray).string(), (Folder() / strayOfTmp).string(),
                                    (Folder() / strayOfThisId).string()};
    std::sort(strays.begin(), strays.end());
    EXPECT_EQ(Qivx::Platform::RemoveStrayTemporaries(Folder().string(), names), strays);
    std::vector<std::string> left = before;
    std::erase_if(left, [&](const std::string& name) {
        return name == stray || name == strayOfTmp || name == strayOfThisId;
    });
    left.push_back("Game.lock");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(Folder()), left);
    EXPECT_EQ(ReadAll(Folder() / ("takes.part" + ended + "-2") / "take1.wav"), "RIFF");
    EXPECT_TRUE(Qivx::Platform::RemoveStrayTemporaries((Folder() / "missing").string(), names).empty());
}

// What a write of this process still uses under a temporary name stays
// through a cleanup, whatever process the name tells of: here the old file
// that a group keeps aside to put back, which it does when a later file of
// the group fails.
TEST_F(ReplacingFileTest, ACleanupLeavesWhatAWriteOfThisProcessStillUses)
{
    Qivx::Platform::FileLock lock;
    ASSERT_NO_FATAL_FAILURE(TakeProjectLock(lock));
    const std::string other = (Folder() / "other.txt").string();
    std::ofstream(Target()) << "old";
    std::ofstream(other) << "old other";
    Qivx::Platform::DeferredCommits pair(Qivx::Platform::DeferredCommits::Detached{},
                                         Qivx::Platform::DeferredCommits::Placing::AllOrNone);
    for (const std::string& path : {Target(), other}) {
        ReplacingFile file(path);
        file.DeferCommitTo(pair);
        ASSERT_TRUE(file.Open() && file.Write("new", 3) && file.Commit()) << file.GetError();
    }
    std::vector<std::string> aside;
    std::vector<std::string> removed;
    Qivx::Platform::SetRenameFaultForTests({"other.txt", EPERM, [&] {
                                                for (const std::string& name : Names(Folder()))
                                                    if (name.starts_with(".unit.xml.qkf-part"))
                                                        aside.push_back(name);
                                                removed = Qivx::Platform::RemoveStrayTemporaries(
                                                    Folder().string(), {"unit.xml", "other.txt"});
                                            }});
    std::string error;
    EXPECT_FALSE(pair.Finish(error));
    Qivx::Platform::ClearRenameFaultForTests();
    EXPECT_EQ(aside.size(), 1u) << "the old unit.xml is kept aside while the group is placed";
    EXPECT_TRUE(removed.empty()) << removed.front();
    EXPECT_EQ(ReadAll(Target()), "old");
    EXPECT_EQ(ReadAll(other), "old other");
    EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"Game.lock", "other.txt", "unit.xml"}));
}

// A temporary name is hidden, and no other writer picks it.
TEST_F(ReplacingFileTest, ATemporaryNameIsHiddenBesideItsFile)
{
    const std::string first = Qivx::Platform::TemporaryNameBeside(Target());
    EXPECT_EQ(fs::path(first).parent_path(), Folder());
    EXPECT_TRUE(fs::path(first).filename().string().starts_with(".unit.xml.qkf-part" + std::to_string(::getpid()) + "-"))
        << first;
    EXPECT_NE(Qivx::Platform::TemporaryNameBeside(Target()), first);
}

// A batch of a thread that works for another hands its folders to that
// one's batch, which syncs each once when it ends.
TEST_F(FolderSyncTest, AJoinedBatchOfAnotherThreadIsSyncedWithTheOneItJoined)
{
    const std::string a = (Folder() / "a").string();
    Qivx::Platform::FolderSyncBatch batch;
    Qivx::Platform::FolderSyncBatch* joined = Qivx::Platform::FolderSyncBatch::Current();
    ASSERT_EQ(joined, &batch);
    bool saved = false;
    std::thread worker([&] {
        const Qivx::Platform::FolderSyncBatch own(joined);
        saved = Save("a/one.xml", "1") && Save("a/two.xml", "2");
    });
    worker.join();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(Save("a/three.xml", "3"));
    EXPECT_TRUE(syncs.empty());
    std::string error;
    ASSERT_TRUE(batch.Finish(error)) << error;
    EXPECT_EQ(syncs, std::vector<std::string>{a});

    syncs.clear();
    std::thread alone([&] {
        const Qivx::Platform::FolderSyncBatch none(nullptr);
        saved = Save("a/four.xml", "4");
    });
    alone.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(syncs, std::vector<std::string>{a}) << "without a batch to join each rename syncs at once";
}

} // namespace
