#include "platform/file/ReadingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "tests/support/DamagedFiles.h"

namespace {

namespace fs = std::filesystem;
using QivTest::DamageKind;
using Qivx::Platform::ReadFailure;
using Qivx::Platform::ReadingFile;
using Qivx::Platform::ReadWholeFile;

constexpr std::uint64_t kLimit = 1 << 20;

struct KindCase {
    DamageKind kind;
    bool read;
    ReadFailure failure;
    const char* words; // what the error says the path is
};

// Every kind either reads as the bytes it holds or fails at once, without
// blocking, with a message naming the path and what stands there.
TEST(ReadingFileTest, OnlyRegularFilesAreReadAndEveryOtherKindIsNamed)
{
    const std::string good = "<?xml version=\"1.0\"?><Tree/>";
    const KindCase cases[] = {
        {DamageKind::Folder, false, ReadFailure::NotAFile, "it is a folder, not a file"},
        {DamageKind::DanglingLink, false, ReadFailure::Missing, "it is a link to nothing"},
        {DamageKind::LinkToDevice, false, ReadFailure::NotAFile, "it is a device, not a file"},
        {DamageKind::Fifo, false, ReadFailure::NotAFile, "it is a FIFO, not a file"},
        {DamageKind::Empty, true, ReadFailure::None, ""},
        {DamageKind::Truncated, true, ReadFailure::None, ""},
        {DamageKind::RandomBytes, true, ReadFailure::None, ""},
        {DamageKind::NoPermission, false, ReadFailure::Unreadable, "Permission denied"},
    };
    QTemporaryDir folder;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(QivTest::DamageName(c.kind));
        const std::string path = folder.filePath("unit.ksfgunit").toStdString();
        if (!QivTest::MakeDamaged(path, c.kind, good))
            continue; // no permission means nothing to root
        std::string bytes = "stale";
        std::string error;
        ReadFailure failure = ReadFailure::Changed;
        EXPECT_EQ(ReadWholeFile(path, kLimit, bytes, error, &failure), c.read);
        EXPECT_EQ(failure, c.failure);
        if (c.read) {
            EXPECT_EQ(bytes.size(), fs::file_size(path));
            EXPECT_TRUE(error.empty()) << error;
        } else {
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find(c.words), std::string::npos) << error;
        }
    }
}

TEST(ReadingFileTest, MissingFilesSocketsAndLinksToFilesAndFolders)
{
    QTemporaryDir folder;
    const std::string file = folder.filePath("Voices.materialinfo").toStdString();
    std::ofstream(file) << "material";
    const std::string link = folder.filePath("linked.materialinfo").toStdString();
    fs::create_symlink(file, link);

    std::string bytes;
    std::string error;
    EXPECT_TRUE(ReadWholeFile(link, kLimit, bytes, error)) << "a link to a file reads as the file";
    EXPECT_EQ(bytes, "material");

    ReadFailure failure = ReadFailure::None;
    const std::string missing = folder.filePath("absent.materialinfo").toStdString();
    EXPECT_FALSE(ReadWholeFile(missing, kLimit, bytes, error, &failure));
    EXPECT_EQ(failure, ReadFailure::Missing);
    EXPECT_EQ(error, "cannot read " + missing + ": No such file or directory");

    const std::string socketPath = folder.filePath("s").toStdString();
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_FALSE(ReadWholeFile(socketPath, kLimit, bytes, error, &failure));
    EXPECT_EQ(failure, ReadFailure::NotAFile);
    EXPECT_NE(error.find("it is a socket, not a file"), std::string::npos) << error;
    ::close(socket);

    const std::string folderLink = folder.filePath("Materials").toStdString();
    fs::create_symlink(folder.path().toStdString(), folderLink);
    EXPECT_FALSE(ReadWholeFile(folderLink, kLimit, bytes, error, &failure));
    EXPECT_EQ(failure, ReadFailure::NotAFile) << "a linked folder is still a folder, not a file";
}

TEST(ReadingFileTest, TheSizeAtTheOpenBoundsTheRead)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("SourceDigests.txt").toStdString();
    std::ofstream(path) << std::string(100, 'a');

    std::string bytes;
    std::string error;
    ReadFailure failure = ReadFailure::None;
    EXPECT_FALSE(ReadWholeFile(path, 99, bytes, error, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
    EXPECT_NE(error.find("100 bytes"), std::string::npos) << error;
    EXPECT_TRUE(ReadWholeFile(path, 100, bytes, error)) << error;

    ReadingFile grown;
    ASSERT_TRUE(grown.Open(path, 1000));
    std::ofstream(path, std::ios::app) << "more";
    EXPECT_FALSE(grown.ReadAll(bytes));
    EXPECT_EQ(grown.Failure(), ReadFailure::Changed);
    EXPECT_NE(grown.GetError().find("grew while it was read"), std::string::npos);
    EXPECT_FALSE(grown.IsOpen());

    ReadingFile shrunk;
    ASSERT_TRUE(shrunk.Open(path, 1000));
    fs::resize_file(path, 10);
    EXPECT_FALSE(shrunk.ReadAll(bytes));
    EXPECT_EQ(shrunk.Failure(), ReadFailure::Changed);
    EXPECT_TRUE(bytes.empty());
}

// A large file comes in pieces of at most a megabyte that make it whole; a
// file cut short after the open fails naming it, and a taker that stops
// ends the read without a failure of the file.
TEST(ReadingFileTest, APieceAtATimeTheWholeFileOrWhyNot)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("Bank.kwb").toStdString();
    std::string content(5 * (1 << 19) + 7, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(path, std::ios::binary) << content;

    ReadingFile whole;
    ASSERT_TRUE(whole.Open(path, content.size()));
    std::string read;
    std::size_t largest = 0;
    EXPECT_TRUE(whole.ReadInPieces([&](const char* data, std::size_t size) {
        read.append(data, size);
        largest = std::max(largest, size);
        return true;
    })) << whole.GetError();
    EXPECT_TRUE(read == content);
    EXPECT_EQ(largest, std::size_t{1} << 20);

    ReadingFile shrunk;
    ASSERT_TRUE(shrunk.Open(path, content.size()));
    fs::resize_file(path, (1 << 20) + 3);
    EXPECT_FALSE(shrunk.ReadInPieces([](const char*, std::size_t) { return true; }));
    EXPECT_EQ(shrunk.Failure(), ReadFailure::Changed);
    EXPECT_EQ(shrunk.GetError(), "cannot read " + path + ": it became shorter while it was read");

    ReadingFile stopped;
    ASSERT_TRUE(stopped.Open(path, content.size()));
    int pieces = 0;
    EXPECT_FALSE(stopped.ReadInPieces([&](const char*, std::size_t) { return ++pieces < 1; }));
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(stopped.Failure(), ReadFailure::None);
}

} // namespace
