#include "platform/file/AppendFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <QTemporaryDir>

#include "tests/support/XmlRoundTrip.h"

namespace {

namespace fs = std::filesystem;
using Qivx::Platform::AppendToFile;

// A fresh start replaces whatever stood at the path with a new file (a
// reader holding the old one keeps it whole); later lines go to its end.
TEST(AppendFileTest, AFreshStartBeginsANewFileAndLaterBytesGoToItsEnd)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("log.txt")).toStdString();
    std::ofstream(path) << "the last run's lines\n";
    std::ifstream reader(path);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(AppendToFile(path, "first\n", 6, true));
    ASSERT_TRUE(AppendToFile(path, "second\n", 7, false));
    EXPECT_EQ(QivTest::ReadFileBytes(path), "first\nsecond\n");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    std::string old;
    std::getline(reader, old);
    EXPECT_EQ(old, "the last run's lines");

    // Appending makes a missing file; a missing folder is a failure.
    const std::string other = folder.filePath(QStringLiteral("other.txt")).toStdString();
    ASSERT_TRUE(AppendToFile(other, "x", 1, false));
    EXPECT_EQ(QivTest::ReadFileBytes(other), "x");
    EXPECT_FALSE(AppendToFile(folder.filePath(QStringLiteral("missing/log.txt")).toStdString(), "x", 1, true));
    EXPECT_FALSE(fs::exists(folder.filePath(QStringLiteral("missing")).toStdString()));
}

// A log that is a link is refused, whatever the link points to; a fresh
// start replaces the link itself with a file of the program's own.
TEST(AppendFileTest, ALinkAtTheLogIsNeverWrittenThrough)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("buildErrorLog.txt")).toStdString();
    const std::string outside = folder.filePath(QStringLiteral("profile")).toStdString();
    const std::string nowhere = folder.filePath(QStringLiteral("nowhere")).toStdString();
    std::ofstream(outside) << "kept";
    for (const std::string& target : {outside, nowhere}) {
        SCOPED_TRACE(target);
        fs::remove(path);
        fs::create_symlink(target, path);
        std::string why;
        EXPECT_FALSE(AppendToFile(path, "line\n", 5, false, &why));
        EXPECT_EQ(why, "it is a symbolic link, which is never written through");
        EXPECT_TRUE(fs::is_symlink(path));
    }
    EXPECT_FALSE(fs::exists(nowhere));

    ASSERT_TRUE(AppendToFile(path, "new\n", 4, true));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(QivTest::ReadFileBytes(path), "new\n");
    EXPECT_EQ(QivTest::ReadFileBytes(outside), "kept");

    // A pipe is refused at once rather than waited on.
    const std::string pipe = folder.filePath(QStringLiteral("pipe.txt")).toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string why;
    EXPECT_FALSE(AppendToFile(pipe, "x", 1, false, &why));
    EXPECT_FALSE(why.empty());
}

} // namespace

