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

    // No folder there holds no file; a file there is no folder to read.
    found.clear();
    EXPECT_TRUE(Qivx::Platform::FilesBelowFolder(top + "/none", {}, true, found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(Qivx::Platform::FilesBelowFolder(top + "/a.txt", {}, true, found));
}

} // namespace
