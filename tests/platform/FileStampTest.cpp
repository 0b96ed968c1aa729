#include "platform/file/FileStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;

using Found = std::vector<std::pair<std::string, Qivx::Platform::FileStamp>>;

std::vector<std::string> PathsOf(const Found& found, const std::string& below)
{
    std::vector<std::string> paths;
    for (const auto& [path, stamp] : found)
        paths.push_back(path.substr(below.size() + 1));
    return paths;
}

// The files below a folder as a check of what a build left reads them: in
// the order of their paths, links to files as the files, folders that are
// left out and links to folders not entered, each stamp as the file's own.
TEST(FileStampTest, FilesBelowAFolderAreListedWithTheirStamps)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string top = folder.path().toStdString() + "/top";
    fs::create_directories(top + "/b/deep");
    fs::create_directories(top + "/left");
    std::ofstream(top + "/z.txt") << "z";
    std::ofstream(top + "/a.txt") << "aa";
    std::ofstream(top + "/b/deep/c.bin") << "ccc";
    std::ofstream(top + "/left/hidden.txt") << "h";
    fs::create_symlink(top + "/a.txt", top + "/link.txt");
    fs::create_symlink(top + "/b", top + "/linked");
    fs::create_symlink(top + "/gone", top + "/dangling");

    Found found;
    ASSERT_TRUE(Qivx::Platform::FilesBelowFolder(
        top, [&top](const std::string& path) { return path == top + "/left"; }, true, found));
    EXPECT_EQ(PathsOf(found, top), (std::vector<std::string>{"a.txt", "b/deep/c.bin", "link.txt", "z.txt"}));
    for (const auto& [path, stamp] : found) {
        Qivx::Platform::FileStamp direct;
        ASSERT_TRUE(Qivx::Platform::ReadFileStamp(path, direct)) << path;
        EXPECT_EQ(stamp, direct) << path;
    }

    found.clear();
    ASSERT_TRUE(Qivx::Platform::FilesBelowFolder(top, {}, false, found));
    EXPECT_EQ(PathsOf(found, top),
              (std::vector<std::string>{"a.txt", "b/deep/c.bin", "left/hidden.txt", "link.txt", "z.txt"}));

    // A stamp the caller read since the file's last write is taken as it
    // is; a link's is always the file's own.
    Qivx::Platform::FileStamp noted;
    noted.Size = 12345;
    found.clear();
    ASSERT_TRUE(Qivx::Platform::FilesBelowFolder(
        top, {}, true, found, [&top, &noted](const std::string& path, Qivx::Platform::FileStamp& stamp) {
            if (path != top + "/b/deep/c.bin" && path != top + "/link.txt")
                return false;
            stamp = noted;
            return true;
        }));
    for (const auto& [path, stamp] : found) {
        Qivx::Platform::FileStamp direct;
        ASSERT_TRUE(Qivx::Platform::ReadFileStamp(path, direct)) << path;
        EXPECT_EQ(stamp, path == top + "/b/deep/c.bin" ? noted : direct) << path;
    }

    // No folder there holds no file; a file there is no folder to read.
    found.clear();
    EXPECT_TRUE(Qivx::Platform::FilesBelowFolder(top + "/none", {}, true, found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(Qivx::Platform::FilesBelowFolder(top + "/a.txt", {}, true, found));
}

// Files of many folders read through one FolderStamps, in turns that
// leave some folders closed and come back to them: each stamp is the
// file's own, a file or folder that is not there is none.
TEST(FileStampTest, FolderStampsReadFilesOfManyFoldersInAnyOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string top = folder.path().toStdString();
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        const std::string inner = top + "/f" + std::to_string(i);
        fs::create_directories(inner);
        files.push_back(inner + "/x.bin");
        std::ofstream(files.back()) << std::string(static_cast<std::size_t>(i) + 1, 'x');
    }
    Qivx::Platform::FolderStamps stamps;
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < files.size(); i += 1 + static_cast<std::size_t>(round)) {
            // A folder shared by every turn, between the others.
            for (const std::string& path : {files[i], files[0]}) {
                Qivx::Platform::FileStamp read;
                Qivx::Platform::FileStamp direct;
                ASSERT_TRUE(stamps.Read(path, read)) << path;
                ASSERT_TRUE(Qivx::Platform::ReadFileStamp(path, direct)) << path;
                EXPECT_EQ(read, direct) << path;
            }
        }
    Qivx::Platform::FileStamp none;
    EXPECT_FALSE(stamps.Read(top + "/f3/missing.bin", none));
    EXPECT_FALSE(stamps.Read(top + "/gone/x.bin", none));
    EXPECT_FALSE(stamps.Read(top + "/f3", none));
}

// Handles kept from one check to the next: after Renew a folder replaced
// at its path, or made where there was none, is read as it is now.
TEST(FileStampTest, FolderStampsRenewedReadFoldersReplacedSinceAsTheyAreNow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string top = folder.path().toStdString();
    fs::create_directories(top + "/out");
    std::ofstream(top + "/out/a.bin") << "old";
    Qivx::Platform::FolderStamps stamps;
    Qivx::Platform::FileStamp read;
    ASSERT_TRUE(stamps.Read(top + "/out/a.bin", read));
    Qivx::Platform::FileStamp none;
    EXPECT_FALSE(stamps.Read(top + "/later/b.bin", none));

    fs::rename(top + "/out", top + "/out.old");
    fs::create_directories(top + "/out");
    std::ofstream(top + "/out/a.bin") << "new and longer";
    fs::create_directories(top + "/later");
    std::ofstream(top + "/later/b.bin") << "b";
    stamps.Renew();
    for (const std::string& path : {top + "/out/a.bin", top + "/later/b.bin"}) {
        Qivx::Platform::FileStamp direct;
        ASSERT_TRUE(stamps.Read(path, read)) << path;
        ASSERT_TRUE(Qivx::Platform::ReadFileStamp(path, direct)) << path;
        EXPECT_EQ(read, direct) << path;
    }
    // Gone since the last check: none, not the file the old handle still sees.
    fs::rename(top + "/out", top + "/out.new");
    stamps.Renew();
    EXPECT_FALSE(stamps.Read(top + "/out/a.bin", none));
}

} // namespace
