#include "platform/file/FileLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Qivx::Platform::FileLock;
using Result = FileLock::Result;

class FileLockTest : public ::testing::Test {
protected:
    std::string LockPath() const { return folder.path().toStdString() + "/Game.ksfgproject.lock"; }

    QTemporaryDir folder;
};

TEST_F(FileLockTest, ASecondHolderWaitsThenLearnsWhoHoldsIt)
{
    FileLock first;
    long long holder = -1;
    std::string error;
    ASSERT_EQ(first.Acquire(LockPath(), 0, holder, error), Result::Taken) << error;
    EXPECT_TRUE(first.IsHeld());

    FileLock second;
    EXPECT_EQ(second.Acquire(LockPath(), 120, holder, error), Result::Held);
    EXPECT_EQ(holder, static_cast<long long>(::getpid()));
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    EXPECT_FALSE(fs::exists(LockPath())) << "the lock file goes with its lock";
    EXPECT_EQ(second.Acquire(LockPath(), 0, holder, error), Result::Taken);

    FileLock nowhere;
    EXPECT_EQ(nowhere.Acquire(folder.path().toStdString() + "/missing/x.lock", 0, holder, error), Result::Failed);
    EXPECT_EQ(error, "No such file or directory");
}

// The system lets go of a killed process's lock; a file left by it, locked
// or not, never blocks the next run.
TEST_F(FileLockTest, AKilledHolderOrALeftoverFileDoesNotBlock)
{
    std::ofstream(LockPath()) << "4242\n";
    FileLock leftover;
    long long holder = 0;
    std::string error;
    ASSERT_EQ(leftover.Acquire(LockPath(), 0, holder, error), Result::Taken);
    leftover.Release();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock held;
        long long ignored = 0;
        std::string unused;
        const char taken = held.Acquire(LockPath(), 0, ignored, unused) == Result::Taken ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    FileLock waiting;
    EXPECT_EQ(waiting.Acquire(LockPath(), 0, holder, error), Result::Held);
    EXPECT_EQ(holder, static_cast<long long>(child));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(waiting.Acquire(LockPath(), 0, holder, error), Result::Taken);
}

// A run in a PID namespace of its own writes the id it has there (1): the
// holder named is the id this process sees, that of a healthy run.
TEST_F(FileLockTest, AHolderInAnotherPidNamespaceIsNamedByTheIdSeenHere)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Told through it, the child ends the run it started: only a process's
    // own parent signals it.
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Refused without the privilege: the test has nothing to see then.
        if (::unshare(CLONE_NEWPID) != 0) {
            const long long none = 0;
            (void)!::write(ready[1], &none, sizeof none);
            ::_exit(0);
        }
        const pid_t inner = ::fork();
        if (inner == 0) {
            FileLock held;
            long long ignored = 0;
            std::string unused;
            const long long taken = held.Acquire(LockPath(), 0, ignored, unused) == Result::Taken ? ::getpid() : -1;
            (void)!::write(ready[1], &taken, sizeof taken);
            ::pause();
            ::_exit(0);
        }
        long long seen = static_cast<long long>(inner);
        (void)!::write(ready[1], &seen, sizeof seen);
        char go = 0;
        (void)!::read(done[0], &go, 1);
        // Killing the namespace's first process ends every process in it.
        if (inner > 0)
            ::kill(inner, SIGKILL);
        ::waitpid(inner, nullptr, 0);
        ::_exit(0);
    }
    long long first = 0;
    ASSERT_EQ(::read(ready[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
    const auto endChild = [&] {
        (void)!::write(done[1], "x", 1);
        ::waitpid(child, nullptr, 0);
        for (const int end : {ready[0], ready[1], done[0], done[1]})
            ::close(end);
    };
    if (first == 0) {
        endChild();
        GTEST_SKIP() << "no PID namespace can be made here";
    }
    long long second = 0;
    ASSERT_EQ(::read(ready[0], &second, sizeof second), static_cast<ssize_t>(sizeof second));
    // One of the two is the inner run's id there, the other its id here.
    const long long insideId = first == 1 || second == 1 ? 1 : -1;
    const long long here = first == insideId ? second : first;
    EXPECT_EQ(insideId, 1);
    FileLock waiting;
    long long holder = 0;
    std::string error;
    EXPECT_EQ(waiting.Acquire(LockPath(), 0, holder, error), Result::Held);
    EXPECT_EQ(holder, here);
    endChild();
}

// A link or a pipe at the lock's name is never opened for writing: the
// file a link points to keeps its bytes, a dangling one makes no file.
TEST_F(FileLockTest, ALinkOrAPipeAtTheLockIsRefusedUntouched)
{
    const std::string outside = folder.path().toStdString() + "/notes.txt";
    std::ofstream(outside) << "the user's notes\n";
    const std::string nowhere = folder.path().toStdString() + "/nowhere";
    for (const std::string& target : {outside, nowhere}) {
        SCOPED_TRACE(target);
        fs::remove(LockPath());
        fs::create_symlink(target, LockPath());
        FileLock lock;
        long long holder = 0;
        std::string error;
        EXPECT_EQ(lock.Acquire(LockPath(), 0, holder, error), Result::Refused);
        EXPECT_EQ(error, "it is a symbolic link");
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_TRUE(fs::is_symlink(LockPath()));
    }
    EXPECT_FALSE(fs::exists(nowhere));
    std::ifstream kept(outside);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "the user's notes");

    fs::remove(LockPath());
    ASSERT_EQ(::mkfifo(LockPath().c_str(), 0600), 0);
    FileLock lock;
    long long holder = 0;
    std::string error;
    EXPECT_EQ(lock.Acquire(LockPath(), 0, holder, error), Result::Refused);
    EXPECT_EQ(error, "it is not a regular file");
}

// A cleanup removes a temporary only where no one holds it: not while a hold
// of this process or another lives, and at once after; what is no regular
// file goes unopened, a folder stays.
TEST_F(FileLockTest, ATemporaryIsRemovedOnlyWhereNoOneHoldsIt)
{
    using Qivx::Platform::FileHold;
    using Qivx::Platform::RemoveUnlessHeld;
    const std::string root = folder.path().toStdString();
    const auto made = [&](const std::string& name) {
        std::ofstream(root + "/" + name) << "part";
        return root + "/" + name;
    };

    const std::string here = made("a.part_AbC123");
    FileHold hold;
    ASSERT_TRUE(hold.Take(here));
    FileHold second;
    EXPECT_TRUE(second.Take(here)) << "holders do not wait on each other";
    EXPECT_FALSE(RemoveUnlessHeld(here));
    hold.Release();
    EXPECT_FALSE(RemoveUnlessHeld(here)) << "one hold still lives";
    FileHold moved = std::move(second);
    EXPECT_FALSE(RemoveUnlessHeld(here)) << "a moved hold still holds";
    moved.Release();
    EXPECT_TRUE(RemoveUnlessHeld(here));
    EXPECT_FALSE(fs::exists(here));
    EXPECT_FALSE(RemoveUnlessHeld(here)) << "nothing is there any more";

    // Held by another process until it ends.
    const std::string there = made("b.part_XyZ789");
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(finish[1]);
        FileHold held;
        const char taken = held.Take(there) ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        char unused = 0;
        (void)!::read(finish[0], &unused, 1);
        ::_exit(0);
    }
    ::close(finish[0]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    EXPECT_FALSE(RemoveUnlessHeld(there));
    EXPECT_TRUE(fs::exists(there));
    ::close(finish[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(RemoveUnlessHeld(there));

    // A link goes, never what it names; a folder stays; none of them is held.
    const std::string target = made("target");
    const std::string link = root + "/c.part_Link12";
    fs::create_symlink(target, link);
    FileHold none;
    EXPECT_FALSE(none.Take(link));
    EXPECT_FALSE(none.Take(root + "/missing.part_Abcdef"));
    EXPECT_TRUE(RemoveUnlessHeld(link));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
    const std::string inner = root + "/d.part_Folder";
    fs::create_directory(inner);
    EXPECT_FALSE(none.Take(inner));
    EXPECT_FALSE(RemoveUnlessHeld(inner));
    EXPECT_TRUE(fs::is_directory(inner));
}

} // namespace
