#include <gtest/gtest.h>

#include "framework/utilities/FileUtility.h"
#include "tests/framework/utilities/FileTestSupport.h"

#include <QFile>

#include <filesystem>

using Qivx::SprockQt::FileUtility;
using QivTest::ScratchFolder;

using QivTest::CreatedRecord;
using QivTest::QuotedPair;

TEST(FileUtilityMoveTest, CreatesEachMissingLevelWithARecord)
{
    ScratchFolder scratch;
    {
        QivTest::CurrentDirectoryScope inScratch(scratch.Root());
        std::stringstream log;
        FileUtility::CreateDirectories(std::string("out\\sub\\"), log);
        EXPECT_EQ(log.str(), CreatedRecord("out/") + CreatedRecord("out/sub/"));
    }
    EXPECT_TRUE(FileUtility::IsDirectory(scratch.Path("out/sub")));

    // An absolute path stays absolute; levels that exist are not recorded.
    std::stringstream log;
    FileUtility::CreateDirectories(QString::fromStdString(scratch.Path("abs//dir")), log);
    EXPECT_EQ(log.str(), CreatedRecord(scratch.Path("abs/")) + CreatedRecord(scratch.Path("abs/dir/")));
    EXPECT_TRUE(FileUtility::IsDirectory(scratch.Path("abs/dir")));

    // A file in the way fails that level and every level below it.
    scratch.Write("blocked", "");
    std::stringstream failed;
    FileUtility::CreateDirectories(scratch.Path("blocked/x"), failed);
    EXPECT_EQ(failed.str(), "ディレクトリの作成失敗 " + scratch.Path("blocked/") + "\n" +
                                "ディレクトリの作成失敗 " + scratch.Path("blocked/x/") + "\n");
}

TEST(FileUtilityMoveTest, DeletesFilesAndWholeTrees)
{
    ScratchFolder scratch;
    EXPECT_TRUE(FileUtility::DeleteFile(scratch.Path("missing"), false));

    scratch.Write("tree/.hidden", "h");
    scratch.Write("tree/sub/.hidden-too", "h");
    scratch.Write("tree/sub/file", "f");
    EXPECT_TRUE(FileUtility::DeleteFile(scratch.Path("tree"), false));
    EXPECT_FALSE(ScratchFolder::Has(scratch.Path("tree")));

    // Clearing the read-only mark gives write access to the owner only. A
    // second link to the file shows the permissions it was left with.
    const std::string file = scratch.Write("readonly", "r");
    const std::string link = scratch.Path("link");
    std::filesystem::create_hard_link(file, link);
    QFile::setPermissions(QString::fromStdString(file), QFileDevice::ReadOwner);
    EXPECT_TRUE(FileUtility::DeleteFile(file, true));
    EXPECT_FALSE(ScratchFolder::Has(file));
    const QFileDevice::Permissions left = QFile::permissions(QString::fromStdString(link));
    EXPECT_TRUE(left & QFileDevice::WriteOwner);
    EXPECT_FALSE(left & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup));
}

TEST(FileUtilityMoveTest, RemovesOnlyEmptyFoldersUnlessForced)
{
    ScratchFolder scratch;
    const std::string folder = scratch.MakeFolder("folder/empty-child");
    EXPECT_FALSE(FileUtility::RemoveDirectory(scratch.Path("folder"), false));
    EXPECT_TRUE(FileUtility::IsDirectory(folder));
    EXPECT_TRUE(FileUtility::RemoveDirectory(folder, false));
    EXPECT_FALSE(ScratchFolder::Has(folder));
    EXPECT_TRUE(FileUtility::RemoveDirectory(scratch.Path("missing"), false));
}

TEST(FileUtilityMoveTest, RemovingATreeLeavesWhatItsLinksPointTo)
{
    ScratchFolder scratch;
    const std::string outside = scratch.Write("outside/keep", "k");
    scratch.MakeFolder("tree");
    ASSERT_TRUE(QFile::link(QString::fromStdString(scratch.Path("outside")),
                            QString::fromStdString(scratch.Path("tree/link"))));
    EXPECT_TRUE(FileUtility::DeleteFile(scratch.Path("tree"), false));
    EXPECT_FALSE(ScratchFolder::Has(scratch.Path("tree")));
    EXPECT_EQ(ScratchFolder::Read(outside), "k");
}

// Given a link itself, every removal takes the link and leaves what it
// points to, also with the read-only mark to clear and with force.
TEST(FileUtilityMoveTest, RemovalsOfALinkLeaveItsTarget)
{
    using Removal = bool (*)(const std::string&);
    const std::vector<std::pair<const char*, Removal>> removals{
        {"DeleteFile", [](const std::string& path) { return FileUtility::DeleteFile(path, false); }},
        {"DeleteFile clearing read-only", [](const std::string& path) { return FileUtility::DeleteFile(path, true); }},
        {"RemoveDirectory", [](const std::string& path) { return FileUtility::RemoveDirectory(path, false); }},
        {"RemoveDirectory forced", [](const std::string& path) { return FileUtility::RemoveDirectory(path, true); }},
        {"DeleteDirectory",
         [](const std::string& path) {
             std::stringstream log;
             return FileUtility::DeleteDirectory(path, log);
         }},
        {"DeleteDirectories",
         [](const std::string& path) {
             std::stringstream log;
             return FileUtility::DeleteDirectories({path}, log, true);
         }},
    };
    struct Target {
        const char* label;
        const char* pointsTo; // relative to the scratch folder
    };
    const std::vector<Target> targets{{"link to a folder", "folder"}, {"link to a file", "folder/file"},
                                      {"dangling link", "gone"}};
    for (const auto& [removalName, remove] : removals) {
        for (const Target& target : targets) {
            ScratchFolder scratch;
            const std::string file = scratch.Write("folder/file", "kept");
            QFile::setPermissions(QString::fromStdString(file), QFileDevice::ReadOwner);
            const std::string link = scratch.Path("link");
            ASSERT_TRUE(QFile::link(QString::fromStdString(scratch.Path(target.pointsTo)), QString::fromStdString(link)));
            EXPECT_TRUE(remove(link)) << removalName << ", " << target.label;
            EXPECT_FALSE(FileUtility::IsSymbolicLink(link)) << removalName << ", " << target.label;
            EXPECT_EQ(ScratchFolder::Read(file), "kept") << removalName << ", " << target.label;
            EXPECT_EQ(QFile::permissions(QString::fromStdString(file)) & QFileDevice::WriteOwner, 0)
                << removalName << ", " << target.label;
        }
    }
}

TEST(FileUtilityMoveTest, DeletesFoldersWithARecordEach)
{
    ScratchFolder scratch;
    const std::string first = scratch.MakeFolder("one/inner");
    const std::string missing = scratch.Path("two");
    const std::string third = scratch.MakeFolder("three");
    const std::string one = scratch.Path("one");

    std::stringstream checked;
    EXPECT_FALSE(FileUtility::DeleteDirectories({one, missing, third}, checked, true));
    EXPECT_EQ(checked.str(), "Delete File : \"" + one + "\"Does not exist Delete Src File : \"" + missing + "\"");
    EXPECT_FALSE(ScratchFolder::Has(one));
    EXPECT_TRUE(ScratchFolder::Has(third));

    std::stringstream unchecked;
    EXPECT_TRUE(FileUtility::DeleteDirectories({one, missing, third}, unchecked, false));
    EXPECT_EQ(unchecked.str(),
              "Delete File : \"" + one + "\"Delete File : \"" + missing + "\"Delete File : \"" + third + "\"");
    EXPECT_FALSE(ScratchFolder::Has(third));

    std::stringstream single;
    EXPECT_FALSE(FileUtility::DeleteDirectory(missing, single));
    EXPECT_EQ(single.str(), "Does not exist Delete Src File : \"" + missing + "\"");
    const std::string four = scratch.MakeFolder("four/x");
    EXPECT_TRUE(FileUtility::DeleteDirectory(scratch.Path("four"), single));
    EXPECT_FALSE(ScratchFolder::Has(four));
}

TEST(FileUtilityMoveTest, RecordsEachCollisionModeOfAMove)
{
    QivTest::CheckCollisionCases(
        &FileUtility::MoveFile,
        {
            {"overwrite", FileUtility::Overwrite, "old", true, "File Move Overwrite(Replace) : ", "<unreadable>", "new"},
            {"same content", FileUtility::SkipIfSame, "new", true, "File Move Cancel (Same File): ", "new", "new"},
            {"different content", FileUtility::SkipIfSame, "old", true, nullptr, "<unreadable>", "new"},
            {"cancel", FileUtility::Cancel, "old", false, "File Move Cancel : ", "new", "old"},
            {"unknown mode", 7, "old", false, nullptr, "new", "old"},
        });
}

TEST(FileUtilityMoveTest, MovesIntoNewFoldersAndRefusesWhatItCannotDo)
{
    ScratchFolder scratch;
    const std::string source = scratch.Write("source", "s");
    const std::string target = scratch.Path("new/deeper/target");
    std::stringstream log;
    EXPECT_TRUE(FileUtility::MoveFile(source, target, FileUtility::Cancel, log));
    EXPECT_EQ(log.str(), "Move File : " + QuotedPair(source, target) + "CreateDirectory : \"" + scratch.Path("new/deeper") +
                             "\"" + CreatedRecord(scratch.Path("new/")) + CreatedRecord(scratch.Path("new/deeper/")));
    EXPECT_EQ(ScratchFolder::Read(target), "s");

    std::stringstream missing;
    EXPECT_FALSE(FileUtility::MoveFile(source, target, FileUtility::Overwrite, missing));
    EXPECT_EQ(missing.str(), "Does not exist Move Src File : " + QuotedPair(source, target));

    std::stringstream onItself;
    EXPECT_FALSE(FileUtility::MoveFile(target, target, FileUtility::Overwrite, onItself));
    EXPECT_EQ(onItself.str(), "File Move Overwrite(Replace) : " + QuotedPair(target, target));
    EXPECT_EQ(ScratchFolder::Read(target), "s");
}

// The same file named another way, through a linked folder or a "." in the
// path, is the same path: it is kept, and neither a copy nor a move onto it
// reports success. Two names of one file stay two names.
TEST(FileUtilityMoveTest, OverwritingAFileWithItselfSpeltAnotherWayKeepsIt)
{
    ScratchFolder scratch;
    const std::string source = scratch.Write("real/take.wav", "the only copy");
    std::filesystem::create_directory_symlink(scratch.Path("real"), scratch.Path("linked"));
    for (const std::string& target : {scratch.Path("linked/take.wav"), scratch.Path("real/./take.wav")})
        for (const bool move : {false, true}) {
            SCOPED_TRACE(target + (move ? " moved" : " copied"));
            std::stringstream log;
            EXPECT_FALSE(move ? FileUtility::MoveFile(source, target, FileUtility::Overwrite, log)
                              : FileUtility::Copy(source, target, FileUtility::Overwrite, log));
            EXPECT_EQ(ScratchFolder::Read(source), "the only copy");
        }
    const std::string other = scratch.Path("real/other.wav");
    std::filesystem::create_hard_link(source, other);
    std::stringstream log;
    EXPECT_TRUE(FileUtility::MoveFile(other, scratch.Path("linked/take.wav"), FileUtility::Overwrite, log)) << log.str();
    EXPECT_EQ(ScratchFolder::Read(source), "the only copy");
    EXPECT_FALSE(std::filesystem::exists(other));

    // A bare name and the same name under "." name one file too.
    QivTest::CurrentDirectoryScope inReal(scratch.Path("real"));
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "bare name moved" : "bare name copied");
        EXPECT_FALSE(move ? FileUtility::MoveFile("take.wav", "./take.wav", FileUtility::Overwrite, log)
                          : FileUtility::Copy("take.wav", "./take.wav", FileUtility::Overwrite, log));
        EXPECT_EQ(ScratchFolder::Read(source), "the only copy");
    }
}

TEST(FileUtilityMoveTest, MovesOntoABareNameWithoutMakingAFolderOfIt)
{
    ScratchFolder scratch;
    scratch.Write("source.txt", "s");
    QivTest::CurrentDirectoryScope inScratch(scratch.Root());
    std::stringstream log;
    EXPECT_TRUE(FileUtility::MoveFile("source.txt", "target.txt", FileUtility::Overwrite, log));
    EXPECT_EQ(log.str(), "Move File : " + QuotedPair("source.txt", "target.txt"));
    EXPECT_EQ(ScratchFolder::Read(scratch.Path("target.txt")), "s");
}

TEST(FileUtilityMoveTest, NeverTakesUnreadableEntriesForTheSameContent)
{
    // Two folders cannot be digested; a move that skips identical files
    // must not report them as the same and must leave both in place.
    ScratchFolder scratch;
    const std::string source = scratch.Write("source/a", "a");
    const std::string target = scratch.Write("target/b", "b");
    std::stringstream log;
    EXPECT_FALSE(FileUtility::MoveFile(scratch.Path("source"), scratch.Path("target"), FileUtility::SkipIfSame, log));
    EXPECT_EQ(log.str().rfind("File Move Error : " + QuotedPair(scratch.Path("source"), scratch.Path("target")), 0), 0u)
        << log.str();
    EXPECT_EQ(log.str().back(), '\n');
    EXPECT_EQ(ScratchFolder::Read(source), "a");
    EXPECT_EQ(ScratchFolder::Read(target), "b");
}

TEST(FileUtilityMoveTest, RenamesFilesAndFoldersAndRecordsAMissingSource)
{
    ScratchFolder scratch;
    const std::string file = scratch.Write("folder/file", "f");
    std::stringstream log;
    EXPECT_TRUE(FileUtility::RenameFile(scratch.Path("folder"), scratch.Path("renamed"), log));
    EXPECT_TRUE(FileUtility::RenameFile(scratch.Path("renamed/file"), scratch.Path("renamed/moved"), log));
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(ScratchFolder::Read(scratch.Path("renamed/moved")), "f");

    // A rename never replaces an existing entry.
    scratch.Write("other", "o");
    EXPECT_FALSE(FileUtility::RenameFile(scratch.Path("other"), scratch.Path("renamed/moved"), log));
    EXPECT_EQ(log.str(), "");

    EXPECT_FALSE(FileUtility::RenameFile(file, scratch.Path("x"), log));
    EXPECT_EQ(log.str(), "Does not exist Rename Src File : " + QuotedPair(file, scratch.Path("x")) + "\n");
}
