#include <gtest/gtest.h>

#include "framework/utilities/FileUtility.h"
#include "framework/utilities/FileUtilityRecords.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReplacingFile.h"
#include "platform/shell/FileManager.h"
#include "tests/framework/utilities/FileTestSupport.h"

#include <QFile>

#include <system_error>

#include <cerrno>
#include <sys/stat.h>

using Qivx::SprockQt::FileUtility;
using QivTest::ScratchFolder;
using ByteList = std::vector<unsigned char>;

namespace {

ByteList BytesOf(const std::string& text) { return ByteList(text.begin(), text.end()); }

constexpr const char* kMd5OfNothing = "d41d8cd98f00b204e9800998ecf8427e";

// Sets an environment variable for one scope and puts the old value back.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(FileUtilityQueriesTest, MeasuresAndDatesFiles)
{
    ScratchFolder scratch;
    const std::string file = scratch.Write("f", "12345");
    EXPECT_EQ(FileUtility::GetFileSize(file), 5);
    EXPECT_EQ(FileUtility::GetFileSize(scratch.Path("missing")), 0);
    EXPECT_FALSE(FileUtility::IsReadOnly(scratch.Path("missing")));
    EXPECT_FALSE(FileUtility::IsReadOnly(file));

    QFile handle(QString::fromStdString(file));
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::LocalTime),
                                   QFileDevice::FileModificationTime));
    handle.close();
    EXPECT_EQ(FileUtility::GetLastModifiedText(file), "2024/03/05 07:08:09");
    EXPECT_EQ(FileUtility::GetLastModifiedText(scratch.Path("missing")), " ");
}

TEST(FileUtilityQueriesTest, DigestsFilesAndBuffers)
{
    ScratchFolder scratch;
    EXPECT_EQ(FileUtility::GetFileMd5Hash(scratch.Path("missing")), "");
    EXPECT_EQ(FileUtility::GetFileMd5Hash(scratch.Write("empty", "")), kMd5OfNothing);
    EXPECT_EQ(FileUtility::GetFileMd5Hash(scratch.Write("abc", "abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileUtility::GetFileMd5Hash(scratch.Root()), "") << "a folder cannot be read as a file";

    EXPECT_EQ(FileUtility::GetMd5Hash(BytesOf("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileUtility::GetMd5Hash({}), kMd5OfNothing);
    const ByteList digest = FileUtility::GetMd5Digest(BytesOf("abc"));
    ASSERT_EQ(digest.size(), 16u);
    EXPECT_EQ(digest.front(), 0x90);
    EXPECT_EQ(digest.back(), 0x72);
    const ByteList abc = BytesOf("abc");
    EXPECT_EQ(FileUtility::GetMd5Digest(abc.data(), abc.size()), digest);
}

TEST(FileUtilityQueriesTest, WritesTheCrcOfAFileWithoutLeadingZeros)
{
    ScratchFolder scratch;
    EXPECT_EQ(FileUtility::GetFileCrc32Text(scratch.Write("empty", "")), "0");
    EXPECT_EQ(FileUtility::GetFileCrc32Text(scratch.Write("check", "123456789")), "cbf43926");
    // 0x0d4a1185: the leading zero digit is left out.
    EXPECT_EQ(FileUtility::GetFileCrc32Text(scratch.Write("short", "hello world")), "d4a1185");
    EXPECT_EQ(FileUtility::GetFileCrc32Text(scratch.Path("missing")), "");

    // Longer than one read block, so the blocks must chain.
    std::string longText;
    for (int i = 0; i < 10000; ++i)
        longText += static_cast<char>('a' + i % 26);
    const std::string crc = FileUtility::GetFileCrc32Text(scratch.Write("long", longText));
    std::ostringstream expected;
    expected << std::hex << Qivx::SprockQt::StringUtility::Crc32(longText.data(), longText.size(), 0);
    EXPECT_EQ(crc, expected.str());
}

TEST(FileUtilityQueriesTest, ComparesFileContents)
{
    ScratchFolder scratch;
    const std::string a = scratch.Write("a", "same");
    const std::string b = scratch.Write("b", "same");
    const std::string c = scratch.Write("c", "diff");
    EXPECT_TRUE(FileUtility::IsSameFileContent(a, b));
    EXPECT_TRUE(FileUtility::IsSameFileContent(a, a));
    EXPECT_FALSE(FileUtility::IsSameFileContent(a, c));
    EXPECT_FALSE(FileUtility::IsSameFileContent(a, scratch.Path("missing")));
    // Two entries that cannot be read are not known to be the same.
    EXPECT_FALSE(FileUtility::IsSameFileContent(scratch.MakeFolder("d1"), scratch.MakeFolder("d2")));
}

TEST(FileUtilityQueriesTest, ReadsAndWritesBytes)
{
    ScratchFolder scratch;
    const ByteList data{0, 1, 2, 0xFF, '\n', 0};
    const std::string path = scratch.Path("bytes");
    EXPECT_TRUE(FileUtility::WriteAllBytes(path, data));
    EXPECT_EQ(FileUtility::ReadAllBytes(path), data);
    EXPECT_TRUE(FileUtility::WriteAllBytes(path, {7}));
    EXPECT_EQ(FileUtility::ReadAllBytes(path), ByteList{7}) << "rewriting drops the old content";
    EXPECT_TRUE(FileUtility::ReadAllBytes(scratch.Path("missing")).empty());
    EXPECT_FALSE(FileUtility::WriteAllBytes(scratch.Path("no/folder/file"), data));
}

TEST(FileUtilityQueriesTest, WritesTextInTheNamedEncoding)
{
    ScratchFolder scratch;
    const std::string path = scratch.Path("text");
    const std::string text = "a\xE3\x81\x82\n"; // "a", HIRAGANA A, line end

    EXPECT_TRUE(FileUtility::WriteTextFile(text, path, "UTF-8", true));
    EXPECT_EQ(ScratchFolder::Read(path), "\xEF\xBB\xBF" + text);
    EXPECT_TRUE(FileUtility::WriteTextFile(text, path, "utf-8", true));
    EXPECT_EQ(ScratchFolder::Read(path), text) << "only the exact name \"UTF-8\" asks for a byte order mark";
    EXPECT_TRUE(FileUtility::WriteTextFile(text, path, "Shift_JIS", true));
    EXPECT_EQ(ScratchFolder::Read(path), "a\x82\xA0\n");
    EXPECT_EQ(FileUtility::ReadTextFile(path, "Shift_JIS"), text);
    // Shift_JIS text keeps the characters typed outside Windows.
    EXPECT_TRUE(FileUtility::WriteTextFile("\xE3\x80\x9C\xC2\xAC", path, "Shift_JIS", false));
    EXPECT_EQ(ScratchFolder::Read(path), "\x81\x60\x81\xCA");

    EXPECT_FALSE(FileUtility::WriteTextFile(text, scratch.Path("no/folder/file"), "UTF-8", false));
}

TEST(FileUtilityQueriesTest, ReportsAWriteThatDoesNotReachTheDisk)
{
    ScratchFolder scratch;
    const std::string path = scratch.Write("file", "old");
    Qivx::Platform::SetWriteFaultForTests({"/file", ENOSPC, 1});
    const bool text = FileUtility::WriteTextFile("text", path, "UTF-8", false);
    const bool bytes = FileUtility::WriteAllBytes(path, {1, 2, 3});
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_FALSE(text);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(ScratchFolder::Read(path), "old");
    // A pipe at the path is never written to or replaced.
    const std::string pipe = scratch.Path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(FileUtility::WriteAllBytes(pipe, {1}));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(pipe)).exists());
    struct stat entry {};
    ASSERT_EQ(::lstat(pipe.c_str(), &entry), 0);
    EXPECT_TRUE(S_ISFIFO(entry.st_mode));
}

TEST(FileUtilityQueriesTest, ReadingAMissingTextFileThrowsASystemError)
{
    ScratchFolder scratch;
    try {
        FileUtility::ReadTextFile(scratch.Path("missing"), "UTF-8");
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Can't Open File.", 0), 0u) << error.what();
        EXPECT_EQ(error.code().value(), 5);
        EXPECT_EQ(&error.code().category(), &std::iostream_category());
    }
}

TEST(FileUtilityQueriesTest, TakesTheBuildFolderOffTheProgramFolder)
{
    using Qivx::SprockQt::FileRecords::ProgramBaseDirectory;
    EXPECT_EQ(ProgramBaseDirectory("/tools/Release"), "/tools");
    EXPECT_EQ(ProgramBaseDirectory("/tools/debug/"), "/tools");
    EXPECT_EQ(ProgramBaseDirectory("/tools/bin"), "/tools/bin");
    EXPECT_EQ(ProgramBaseDirectory(""), "");
}

TEST(FileUtilityQueriesTest, ReadsTheLoginName)
{
    {
        EnvironmentScope user("USER", "tester");
        EXPECT_EQ(FileUtility::GetUserName(), "tester");
    }
    EnvironmentScope noUser("USER", nullptr);
    EnvironmentScope noLogName("LOGNAME", nullptr);
    EXPECT_FALSE(FileUtility::GetUserName().empty()) << "the account database knows the user";
}

TEST(FileUtilityQueriesTest, ShowsOnlyExistingEntriesThroughTheOpenerOfTheirFolder)
{
    ScratchFolder scratch;
    EXPECT_FALSE(FileUtility::ShowInExplorer(scratch.Path("missing")));
    EXPECT_FALSE(FileUtility::ShowInExplorer(QString()));

    const Qivx::Platform::ProgramCall call = Qivx::Platform::FileManagerCall("/projects/a b/-x.wav");
    EXPECT_EQ(call.program, "xdg-open");
    EXPECT_EQ(call.arguments, QStringList{"/projects/a b"});
    // A relative path is made absolute, so the opener never reads it as an option.
    const Qivx::Platform::ProgramCall relative = Qivx::Platform::FileManagerCall("-rf/x.wav");
    ASSERT_EQ(relative.arguments.size(), 1);
    EXPECT_TRUE(relative.arguments.front().startsWith('/'));
}
