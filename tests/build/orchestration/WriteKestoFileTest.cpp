#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/support/EndedProcess.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using KfCore::LogType;
using KfMakeBinary::KfMakeKestoFile;
using QivBuildTest::TextsOfLevel;
using QivBuildTest::WorkerProject;

using Bytes = std::vector<std::uint8_t>;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class WriteKestoFileTest : public ::testing::Test {
protected:
    bool WriteBytes(const std::string& path, const std::string& text)
    {
        written = true;
        return worker.WriteKestoFile(Bytes(text.begin(), text.end()), path, written);
    }

    WorkerProject p;
    KfMakeKestoFile worker{&p.context.Core()};
    bool written = false;
};

TEST_F(WriteKestoFileTest, MakesTheFolderAndTheFile)
{
    const std::string path = p.Path("/out/PC/en/Voice.kcb");
    EXPECT_TRUE(WriteBytes(path, "first"));
    EXPECT_TRUE(written);
    EXPECT_EQ(Read(path), "first");
    EXPECT_TRUE(worker.Messages.empty());
    EXPECT_EQ(p.FilesOnDisk(), (std::vector<std::string>{"/out", "/out/PC", "/out/PC/en", "/out/PC/en/Voice.kcb"}));
}

// A killed run's half-written outputs under the program's temporary names
// go when the output is written under a lock over its folder, also one of a
// run that had this process's id; another output's and a user's file named
// like one stay.
TEST_F(WriteKestoFileTest, StrayTemporariesOfAKilledRunGoWithTheirOutput)
{
    const std::string ended = std::to_string(QivTest::EndedProcessId());
    const std::vector<std::string> strays{"/.BGM.kcb.qkf-part" + ended + "-0", "/.BGM.kcb_tmp.qkf-part" + ended + "-1",
                                          "/.BGM.kcb_tmp.qkf-part" + std::to_string(::getpid()) + "-0"};
    const std::vector<std::string> kept{"/.Other.kcb.qkf-part" + ended + "-0", "/BGM.kcb_tmp.part" + ended + "-0"};
    for (const std::vector<std::string>* names : {&strays, &kept})
        for (const std::string& name : *names)
            Write(p.Path(name), "half");
    ASSERT_TRUE(WriteBytes(p.Path("/BGM.kcb"), "whole"));
    std::vector<std::string> all{"/BGM.kcb"};
    all.insert(all.end(), strays.begin(), strays.end());
    all.insert(all.end(), kept.begin(), kept.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(p.FilesOnDisk(), all) << "no lock is held";

    Qivx::Platform::FileLock lock;
    long long holder = 0;
    std::string error;
    ASSERT_EQ(lock.Acquire(p.Path("/Game.lock"), 0, holder, error), Qivx::Platform::FileLock::Result::Taken) << error;
    ASSERT_TRUE(WriteBytes(p.Path("/BGM.kcb"), "whole again"));
    std::vector<std::string> left{"/BGM.kcb", "/Game.lock"};
    left.insert(left.end(), kept.begin(), kept.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(p.FilesOnDisk(), left);
}

TEST_F(WriteKestoFileTest, TheSameBytesLeaveTheFileUntouched)
{
    const std::string path = p.Path("/Voice.kcb");
    ASSERT_TRUE(WriteBytes(path, "same"));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    EXPECT_TRUE(WriteBytes(path, "same"));
    EXPECT_FALSE(written);
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).lastModified(), old);
    EXPECT_EQ(TextsOfLevel(worker, LogType::Warning),
              std::vector<std::string>{"There is no difference between the output destination file. I canceled the "
                                       "update file. \"" + path + "\""});
    EXPECT_EQ(p.FilesOnDisk(), std::vector<std::string>{"/Voice.kcb"});
}

TEST_F(WriteKestoFileTest, NewBytesReplaceTheFileAndLeaveNoTemporaryOrBackup)
{
    const std::string path = p.Path("/Voice.kcb");
    Write(path, "old");
    // A backup left by an interrupted run goes as well.
    Write(path + "_bak", "stale");
    EXPECT_TRUE(WriteBytes(path, "new"));
    EXPECT_TRUE(written);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(p.FilesOnDisk(), std::vector<std::string>{"/Voice.kcb"});
    EXPECT_TRUE(worker.Messages.empty());
}

TEST_F(WriteKestoFileTest, ALargeFileIsComparedToItsLastByte)
{
    const std::string path = p.Path("/Bank.kcb");
    std::string text(3 * 1024 * 1024 + 7, 'a');
    Write(path, text);
    EXPECT_TRUE(WriteBytes(path, text));
    EXPECT_FALSE(written);
    text.back() = 'b';
    EXPECT_TRUE(WriteBytes(path, text));
    EXPECT_TRUE(written);
    EXPECT_EQ(Read(path), text);
}

TEST_F(WriteKestoFileTest, TheSameBytesStillRemoveABackupLeftBehind)
{
    const std::string path = p.Path("/Voice.kcb");
    Write(path, "same");
    Write(path + "_bak", "stale");
    EXPECT_TRUE(WriteBytes(path, "same"));
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(path), "same");
    EXPECT_EQ(p.FilesOnDisk(), std::vector<std::string>{"/Voice.kcb"});
}

TEST_F(WriteKestoFileTest, FailuresKeepTheFileAsItWas)
{
    const std::string path = p.Path("/Voice.kcb");
    Write(path, "old");
    {
        // Refused by the owner's write bit, whoever runs the test.
        SCOPED_TRACE("read-only destination");
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        EXPECT_FALSE(WriteBytes(path, "new"));
        // Refused even when the bytes are the ones it holds.
        EXPECT_FALSE(WriteBytes(path, "old"));
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const std::string refused = "[WriteKestoFile] Failed to WriteFile \"Access to the path \"" + path +
                                    "\" is denied. Please check whether the file has write permission.\"";
        EXPECT_EQ(worker.Errors, (std::vector<std::string>{refused, refused}));
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(p.FilesOnDisk(), std::vector<std::string>{"/Voice.kcb"});
    }
    {
        SCOPED_TRACE("folder that is a file");
        worker.Errors.clear();
        const std::string below = path + "/Inner.kcb";
        EXPECT_FALSE(WriteBytes(below, "new"));
        EXPECT_EQ(worker.Errors,
                  std::vector<std::string>{"[WriteKestoFile] Failed to WriteFile. " + below + ": Not a directory"});
        EXPECT_EQ(Read(path), "old");
    }
    {
        // A folder at the output's path is the user's: the write fails,
        // naming the path, and the folder keeps what it holds.
        SCOPED_TRACE("folder at the path");
        worker.Errors.clear();
        const std::string folder = p.Path("/Folder.kcb");
        std::filesystem::create_directory(folder);
        Write(folder + "/keep.txt", "kept");
        EXPECT_FALSE(WriteBytes(folder, "new"));
        EXPECT_EQ(worker.Errors,
                  std::vector<std::string>{"[WriteKestoFile] Failed to WriteFile. " + folder + ": Is a directory"});
        EXPECT_EQ(Read(folder + "/keep.txt"), "kept");
        EXPECT_EQ(p.FilesOnDisk(), (std::vector<std::string>{"/Folder.kcb", "/Folder.kcb/keep.txt", "/Voice.kcb"}));
        std::filesystem::remove_all(folder);
    }
    {
        // A temporary file on a full disk takes no byte.
        SCOPED_TRACE("short write");
        worker.Errors.clear();
        Qivx::Platform::SetWriteFaultForTests({"/Voice.kcb", ENOSPC, 0});
        const bool wrote = WriteBytes(path, "new");
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_FALSE(wrote);
        EXPECT_EQ(worker.Errors,
                  std::vector<std::string>{"[WriteKestoFile] Failed to WriteFile. " + path + ": No space left on device"});
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(p.FilesOnDisk(), std::vector<std::string>{"/Voice.kcb"});
    }
}

TEST_F(WriteKestoFileTest, NoBytesWriteNothing)
{
    const std::string path = p.Path("/Voice.kcb");
    written = true;
    EXPECT_FALSE(worker.WriteKestoFile({}, path, written));
    EXPECT_TRUE(written);
    EXPECT_TRUE(worker.Messages.empty());
    EXPECT_TRUE(p.FilesOnDisk().empty());
}

} // namespace
