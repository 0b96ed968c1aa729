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

} // namespace
