#include <gtest/gtest.h>

#include "framework/utilities/FileUtility.h"
#include "tests/framework/utilities/FileTestSupport.h"

#include <QString>

using Qivx::SprockQt::FileUtility;
using Strings = std::vector<std::string>;

namespace {

struct PathCase {
    std::string path;
    std::string expected;
};

} // namespace

TEST(FileUtilityPathsTest, SplitsPathsIntoFolderAndName)
{
    const PathCase directories[] = {
        {"C:\\data\\a.wav", "C:/data"}, {"\\data\\a.wav", "/data"}, {"C:/data/", "C:"}, {"/data/", ""},
        {"a.wav", "a.wav"},             {"/a.wav", ""},             {"a/b//", "a/b"},
    };
    for (const PathCase& c : directories)
        EXPECT_EQ(FileUtility::GetDirectoryPath(c.path), c.expected) << c.path;

    const PathCase names[] = {
        {"C:/data/", "data"}, {"/data/", "data"}, {"a/b//", ""}, {"x\\y.wav", "y.wav"}, {"y.wav", "y.wav"},
    };
    for (const PathCase& c : names)
        EXPECT_EQ(FileUtility::GetFileName(c.path), c.expected) << c.path;

    EXPECT_EQ(FileUtility::GetDirectoryPath(QString("/data/a.wav")), QString("/data"));
    EXPECT_EQ(FileUtility::GetFileName(QString("/data/a.wav")), QString("a.wav"));
}

TEST(FileUtilityPathsTest, TakesExtensionsFromTheFileNameOnly)
{
    const PathCase withoutExtension[] = {{"dir/.hidden", ""}, {"dir/a.b.c", "a.b"}, {"dir.old/file", "file"}};
    for (const PathCase& c : withoutExtension)
        EXPECT_EQ(FileUtility::GetFileNameWithoutExtension(c.path), c.expected) << c.path;

    const PathCase extensions[] = {{"dir.old/file", ""}, {"dir/a.b.c", "c"}, {"a.WAV", "WAV"}};
    for (const PathCase& c : extensions)
        EXPECT_EQ(FileUtility::GetExtension(c.path), c.expected) << c.path;

    struct EditCase {
        std::string path;
        std::string text;
        std::string expected;
    };
    const EditCase changed[] = {
        {"dir.old/file", "wav", "dir.old/file.wav"},
        {"dir.old\\file", "wav", "dir.old\\file.wav"},
        {"dir/a.txt", "wav", "dir/a.wav"},
        {"a.txt", ".wav", "a.wav"},
        {"a.txt", "", "a."},
        {"a.b.c", "d", "a.b.d"},
    };
    for (const EditCase& c : changed)
        EXPECT_EQ(FileUtility::ChangeExtension(c.path, c.text), c.expected) << c.path << " + " << c.text;

    const EditCase suffixed[] = {
        {"out/a.wav", "_preEncode", "out/a_preEncode.wav"},
        {"out.d/a", "_x", "out.d/a_x."},
        {"out.d\\a.b.wav", "_x", "out.d\\a.b_x.wav"},
    };
    for (const EditCase& c : suffixed)
        EXPECT_EQ(FileUtility::InsertSuffix(c.path, c.text), c.expected) << c.path << " + " << c.text;
}

TEST(FileUtilityPathsTest, ResolvesRelativePathsAgainstABaseFolder)
{
    struct Case {
        std::string base;
        std::string path;
        std::string expected;
    } cases[] = {
        {"/proj/sub", "../../x.wav", "/x.wav"},
        {"C:/proj/sub", "../../x.wav", "C:/x.wav"},
        {"/proj/sub/", "../x.wav", "/proj/x.wav"},
        {"/proj", "./a/b.wav", "/proj/a/b.wav"},
        {"/proj/", "./a/b.wav", "/proj/a/b.wav"},
        {"/proj", "/abs/x.wav", "/abs/x.wav"},
        {"/proj", "", "/proj/"},
        {"/proj", "a.wav", "/proj/a.wav"},
        {"/a", "../", ""},
        // Only leading ".." segments climb; a name ending in ".." and a later
        // ".." segment stay as written.
        {"/proj/sub", "../a/x../b.wav", "/proj/a/x../b.wav"},
        {"/proj/sub", "../a/../b.wav", "/proj/a/../b.wav"},
        {"/proj/sub", "a/../b.wav", "/proj/sub/a/../b.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUtility::ResolveRelativePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(FileUtilityPathsTest, ValidatesAndCleansFileNames)
{
    struct Case {
        std::string name;
        bool allowSlash;
        int expected;
    } cases[] = {
        {std::string(255, 'a'), false, 0},
        {std::string(256, 'a'), false, 3},
        {"", false, 1},
        {"name.txt", false, 2},
        {"a/b", false, 2},
        {"a/b", true, 0},
        {"a\\b", true, 2},
        {"a\x01" "b", false, 2},
        {"\xE6\x97\xA5\xE6\x9C\xAC", false, 0},
        {"a?b", false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUtility::ValidateFileName(c.name, c.allowSlash), c.expected) << c.name;

    EXPECT_EQ(FileUtility::RemoveInvalidFileNameChars("a/b\\c?d%e*f:g|h\"i<j>k.l", false), "abcdefghijkl");
    EXPECT_EQ(FileUtility::RemoveInvalidFileNameChars("a/b.c", true), "a/bc");
    // Control bytes stay, so the cleaned name can still be refused.
    const std::string cleaned = FileUtility::RemoveInvalidFileNameChars("a\x02.b", false);
    EXPECT_EQ(cleaned, "a\x02" "b");
    EXPECT_EQ(FileUtility::ValidateFileName(cleaned, false), 2);
}

TEST(FileUtilityPathsTest, TestsEntriesOnDisk)
{
    QivTest::ScratchFolder scratch;
    const std::string file = scratch.Write("f.txt", "x");
    EXPECT_TRUE(FileUtility::Exists(file));
    EXPECT_TRUE(FileUtility::Exists(scratch.Root()));
    EXPECT_TRUE(FileUtility::Exists(QString::fromStdString(file)));
    EXPECT_FALSE(FileUtility::Exists(scratch.Path("missing")));
    EXPECT_FALSE(FileUtility::Exists(std::string()));
    EXPECT_TRUE(FileUtility::IsDirectory(scratch.Root()));
    EXPECT_FALSE(FileUtility::IsDirectory(file));
    EXPECT_TRUE(FileUtility::IsAbsolutePath("/x/y"));
    EXPECT_FALSE(FileUtility::IsAbsolutePath("x/y"));
}

TEST(FileUtilityPathsTest, ListsFilesByNameIgnoringCaseEachLevelBeforeItsFolders)
{
    QivTest::ScratchFolder scratch;
    scratch.Write("b", "");
    scratch.Write("A", "");
    scratch.Write(".hidden", "");
    scratch.Write("Z/z1", "");
    scratch.Write("y/y2", "");
    scratch.Write("y/Y1", "");
    scratch.Write("y/deep/d", "");
    const std::string root = scratch.Root();

    const Strings all{root + "/A", root + "/b", root + "/y/Y1", root + "/y/y2", root + "/y/deep/d", root + "/Z/z1"};
    EXPECT_EQ(FileUtility::GetFiles(root, true), all);
    EXPECT_EQ(FileUtility::GetFiles(root, false), (Strings{root + "/A", root + "/b"}));

    Strings replaced{"stale"};
    FileUtility::GetFiles(root, replaced, false);
    EXPECT_EQ(replaced, (Strings{root + "/A", root + "/b"}));

    const auto inY = [](const std::string& path) { return path.find("/y/") != std::string::npos; };
    EXPECT_EQ(FileUtility::GetFiles(root, inY, true), (Strings{root + "/y/Y1", root + "/y/y2", root + "/y/deep/d"}));
    EXPECT_TRUE(FileUtility::GetFiles(root, FileUtility::EntryFilter(), true).empty());
    EXPECT_TRUE(FileUtility::GetFiles(scratch.Path("missing"), true).empty());
}

TEST(FileUtilityPathsTest, ListsFoldersAppendingToWhatTheVectorHolds)
{
    QivTest::ScratchFolder scratch;
    scratch.MakeFolder("Z/inner");
    scratch.MakeFolder("y");
    scratch.MakeFolder(".hidden");
    scratch.Write("file", "");
    const std::string root = scratch.Root();

    Strings folders{"kept"};
    FileUtility::GetDirectories(root, folders, true);
    EXPECT_EQ(folders, (Strings{"kept", root + "/y", root + "/Z", root + "/Z/inner"}));

    // The given text is kept apart from its separators, trailing '/' included.
    Strings doubled;
    FileUtility::GetDirectories(root + "/", doubled, false);
    EXPECT_EQ(doubled, (Strings{root + "//y", root + "//Z"}));

    const auto notY = [](const std::string& path) { return path.back() != 'y'; };
    EXPECT_EQ(FileUtility::GetDirectories(root, notY, true), (Strings{root + "/Z", root + "/Z/inner"}));
}

// Names that differ in case alone list lower case first, whatever order the
// file system keeps; links to folders are listed where they stand but never
// entered, so a link to a folder above or to "/" costs nothing.
TEST(FileUtilityPathsTest, ListingsAreTheSameOnEveryFileSystemAndDoNotEnterLinks)
{
    for (const bool upperFirst : {true, false}) {
        QivTest::ScratchFolder scratch;
        for (const char* name : upperFirst ? std::vector<const char*>{"MUSIC", "Music", "music"}
                                           : std::vector<const char*>{"music", "Music", "MUSIC"})
            scratch.MakeFolder(name);
        const std::string root = scratch.Root();
        Strings folders;
        FileUtility::GetDirectories(root, folders, false);
        // A file system that keeps names apart by case alone lists all three.
        if (folders.size() == 3) {
            EXPECT_EQ(folders, (Strings{root + "/music", root + "/Music", root + "/MUSIC"}));
        }
    }

    QivTest::ScratchFolder scratch;
    scratch.Write("real/file", "");
    const std::string root = scratch.Root();
    ASSERT_TRUE(QFile::link(QString::fromStdString(root), QString::fromStdString(scratch.Path("real/up"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), QString::fromStdString(scratch.Path("real/top"))));
    EXPECT_TRUE(FileUtility::IsSymbolicLink(scratch.Path("real/up")));
    EXPECT_FALSE(FileUtility::IsSymbolicLink(scratch.Path("real")));

    Strings folders;
    FileUtility::GetDirectories(root, folders, true);
    EXPECT_EQ(folders, (Strings{root + "/real", root + "/real/top", root + "/real/up"}));
    EXPECT_EQ(FileUtility::GetFiles(root, true), Strings{root + "/real/file"});
    EXPECT_EQ(FileUtility::GetDirectories(root, [](const std::string&) { return true; }, true),
              (Strings{root + "/real", root + "/real/top", root + "/real/up"}));
}
