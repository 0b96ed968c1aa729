#include <gtest/gtest.h>

#include "framework/utilities/FileUtility.h"
#include "tests/framework/utilities/FileTestSupport.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>


#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

using Qivx::SprockQt::FileUtility;
using QivTest::QuotedPair;
using QivTest::ScratchFolder;

namespace {

bool HasPrefix(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// A build output about to be replaced: the target, its "_tmp" new file and
// its "_bak" backup path.
struct Output {
    explicit Output(const ScratchFolder& scratch)
        : target(scratch.Path("out.bin")), newFile(target + "_tmp"), backup(target + "_bak")
    {
    }
    std::string target;
    std::string newFile;
    std::string backup;
};

} // namespace

TEST(FileUtilityCopyTest, CopiesOnlyWhenTheContentDiffers)
{
    ScratchFolder scratch;
    const std::string source = scratch.Write("source", "content");
    const std::string target = scratch.Path("target");
    std::string message;
    bool done = false;

    EXPECT_TRUE(FileUtility::CompareMd5HashAndCopyFile(source, target, message, done, false, false, true));
    EXPECT_TRUE(done);
    EXPECT_EQ(ScratchFolder::Read(target), "content");

    ScratchFolder::SetOldTime(target);
    const QDateTime before = ScratchFolder::ModifiedAt(target);
    EXPECT_TRUE(FileUtility::CompareMd5HashAndCopyFile(source, target, message, done, false, false, true));
    EXPECT_FALSE(done);
    EXPECT_EQ(ScratchFolder::ModifiedAt(target), before);

    scratch.Write("source", "changed");
    EXPECT_TRUE(FileUtility::CompareMd5HashAndCopyFile(source, target, message, done, false, true, true));
    EXPECT_TRUE(done);
    EXPECT_EQ(ScratchFolder::Read(target), "changed");
    EXPECT_FALSE(ScratchFolder::Has(source)) << "the rename flag moves the source";
    EXPECT_EQ(message, "");
}

TEST(FileUtilityCopyTest, KeepsTheTargetWhenTheContentsCannotBeCompared)
{
    ScratchFolder scratch;
    scratch.Write("source/a", "a");
    const std::string kept = scratch.Write("target/b", "b");
    std::string message;
    bool done = true;
    EXPECT_FALSE(FileUtility::CompareMd5HashAndCopyFile(scratch.Path("source"), scratch.Path("target"), message, done,
                                                        false, false, false));
    EXPECT_FALSE(done);
    EXPECT_TRUE(HasPrefix(message, "Error :Can't Copy " + QuotedPair(scratch.Path("source"), scratch.Path("target"))))
        << message;
    EXPECT_EQ(ScratchFolder::Read(kept), "b");
}

// A copy that cannot complete leaves the earlier target whole and nothing
// beside it; a folder at the target is never removed to make room.
TEST(FileUtilityCopyTest, AFailedCopyLeavesTheEarlierTargetWhole)
{
    struct Case {
        const char* label;
        bool sourceMissing;
        bool folderAtTarget;
        std::optional<Qivx::Platform::WriteFaultForTests> fault;
        const char* reason; // in the message after the quoted pair
    };
    const std::vector<Case> cases{
        {"disk full while writing", false, false, Qivx::Platform::WriteFaultForTests{"target.kwb", ENOSPC, 3, false},
         "No space left on device"},
        {"disk full at the sync", false, false, Qivx::Platform::WriteFaultForTests{"target.kwb", ENOSPC, 0, true},
         "No space left on device"},
        {"source vanished", true, false, std::nullopt, ""},
        {"folder at the target", false, true, std::nullopt, "A folder stands at the destination."},
    };
    for (const Case& c : cases) {
        for (const bool rename : {false, true}) {
            ScratchFolder scratch;
            const std::string source = scratch.Write("source.kwb", "new content");
            const std::string target = scratch.Path("target.kwb");
            const std::string kept = c.folderAtTarget ? scratch.Write("target.kwb/inside", "user's")
                                                      : scratch.Write("target.kwb", "old");
            if (c.sourceMissing)
                QFile::remove(QString::fromStdString(source));
            if (c.fault)
                Qivx::Platform::SetWriteFaultForTests(*c.fault);
            std::string message;
            bool done = true;
            // A rename within one file system takes no writes: only the
            // cases without a fault apply to it.
            const bool applies = !rename || !c.fault;
            const bool copied = applies && FileUtility::CompareMd5HashAndCopyFile(source, target, message, done,
                                                                                  false, rename, true);
            Qivx::Platform::ClearWriteFaultForTests();
            if (!applies)
                continue;
            EXPECT_FALSE(copied) << c.label;
            EXPECT_FALSE(done) << c.label;
            EXPECT_TRUE(HasPrefix(message, "Error :Can't Copy " + QuotedPair(source, target))) << c.label << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.label << ": " << message;
            EXPECT_EQ(ScratchFolder::Read(kept), c.folderAtTarget ? "user's" : "old") << c.label;
            const QStringList left = QDir(QString::fromStdString(scratch.Root())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
            EXPECT_EQ(left.size(), c.sourceMissing ? 1 : 2) << c.label << " " << left.join(' ').toStdString();
        }
    }
}

TEST(FileUtilityCopyTest, RefusesAReadOnlyTargetWhenAskedToCheck)
{
    // The owner's write bit decides, whoever runs the test.
    ScratchFolder scratch;
    const std::string source = scratch.Write("source", "new");
    const std::string target = scratch.Write("target", "old");
    QFile::setPermissions(QString::fromStdString(target), QFileDevice::ReadOwner);
    EXPECT_TRUE(FileUtility::IsReadOnly(target));

    std::string message;
    bool done = true;
    EXPECT_FALSE(FileUtility::CompareMd5HashAndCopyFile(source, target, message, done, false, false, true));
    EXPECT_EQ(message, "Access to the path \"" + target +
                           "\" is denied. Please check whether the file has write permission.");
    EXPECT_FALSE(done);
    EXPECT_EQ(ScratchFolder::Read(target), "old");
}

TEST(FileUtilityCopyTest, ReplaceLeavesAnIdenticalTargetUntouched)
{
    ScratchFolder scratch;
    const Output output(scratch);
    scratch.Write("out.bin", "same");
    scratch.Write("out.bin_tmp", "same");
    ScratchFolder::SetOldTime(output.target);
    const QDateTime before = ScratchFolder::ModifiedAt(output.target);

    std::string message;
    bool replaced = true;
    EXPECT_TRUE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup, message,
                                                          false, replaced, false, true));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ScratchFolder::ModifiedAt(output.target), before);
    EXPECT_FALSE(ScratchFolder::Has(output.newFile));
    EXPECT_FALSE(ScratchFolder::Has(output.backup));
}

TEST(FileUtilityCopyTest, ReplaceTakesDifferentContentThroughABackup)
{
    for (const bool keepBackup : {false, true}) {
        ScratchFolder scratch;
        const Output output(scratch);
        scratch.Write("out.bin", "old");
        scratch.Write("out.bin_tmp", "new");
        std::string message;
        bool replaced = false;
        EXPECT_TRUE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup, message,
                                                              keepBackup, replaced, false, true));
        EXPECT_TRUE(replaced);
        EXPECT_EQ(message, "");
        EXPECT_EQ(ScratchFolder::Read(output.target), "new");
        EXPECT_FALSE(ScratchFolder::Has(output.newFile));
        EXPECT_EQ(ScratchFolder::Has(output.backup), keepBackup);
        if (keepBackup) {
            EXPECT_EQ(ScratchFolder::Read(output.backup), "old");
        }
    }
}

TEST(FileUtilityCopyTest, ReplaceRenamesTheNewFileOntoAMissingTarget)
{
    ScratchFolder scratch;
    const Output output(scratch);
    scratch.Write("out.bin_tmp", "new");
    std::string message;
    bool replaced = false;
    EXPECT_TRUE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup, message, false,
                                                          replaced, false, false));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ScratchFolder::Read(output.target), "new");
    EXPECT_FALSE(ScratchFolder::Has(output.newFile));
}

TEST(FileUtilityCopyTest, FailedReplaceKeepsTheOldContentAtTheTarget)
{
    {
        // The target cannot be moved aside: the backup path is taken by a folder.
        ScratchFolder scratch;
        const Output output(scratch);
        scratch.Write("out.bin", "old");
        scratch.Write("out.bin_tmp", "new");
        scratch.Write("out.bin_bak/occupied", "x");
        std::string message;
        bool replaced = true;
        EXPECT_FALSE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup, message,
                                                               false, replaced, false, true));
        EXPECT_FALSE(replaced);
        EXPECT_EQ(message, "Error :Can't Replace " + QuotedPair(output.newFile, output.target) +
                               "File Move Overwrite(Replace) : " + QuotedPair(output.target, output.backup) + "\"\n");
        EXPECT_EQ(ScratchFolder::Read(output.target), "old");
        EXPECT_EQ(ScratchFolder::Read(output.newFile), "new");
    }
    {
        // The new file is gone once the target has been moved aside: the
        // target comes back from its backup.
        ScratchFolder scratch;
        const Output output(scratch);
        scratch.Write("out.bin", "old");
        std::string message;
        bool replaced = true;
        EXPECT_FALSE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup, message,
                                                               false, replaced, false, true));
        EXPECT_FALSE(replaced);
        EXPECT_EQ(message, "Error :Can't Replace " + QuotedPair(output.newFile, output.target) + "Move File : " +
                               QuotedPair(output.target, output.backup) + "Does not exist Move Src File : " +
                               QuotedPair(output.newFile, output.target) + "Move File : " +
                               QuotedPair(output.backup, output.target) + "\"\n");
        EXPECT_EQ(ScratchFolder::Read(output.target), "old");
        EXPECT_FALSE(ScratchFolder::Has(output.backup));
    }
}

// An interrupt between the moves of a replace waits until the target is
// whole again: the replace ends with the new content in place.
TEST(FileUtilityCopyTest, AnInterruptedReplaceStillEndsWithAWholeTarget)
{
    for (const auto interruptAt :
         {FileUtility::ReplaceStep::TargetMovedAside, FileUtility::ReplaceStep::NewFileInPlace}) {
        ScratchFolder scratch;
        const Output output(scratch);
        scratch.Write("out.bin", "old");
        scratch.Write("out.bin_tmp", "new");
        std::vector<FileUtility::ReplaceStep> steps;
        FileUtility::SetReplaceStepHookForTests([&](const std::string& target, FileUtility::ReplaceStep step) {
            EXPECT_EQ(target, output.target);
            steps.push_back(step);
            if (step == interruptAt)
                ::raise(Qivx::Platform::InterruptSignal());
        });
        std::string message;
        bool replaced = false;
        {
            // The caller's own deferral, as a save holds one, takes the request.
            Qivx::Platform::InterruptDeferral caller;
            EXPECT_TRUE(FileUtility::CompareMd5HashAndReplaceFile(output.newFile, output.target, output.backup,
                                                                  message, false, replaced, false, false));
            EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::InterruptSignal());
        }
        FileUtility::SetReplaceStepHookForTests({});
        EXPECT_EQ(steps, (std::vector<FileUtility::ReplaceStep>{FileUtility::ReplaceStep::TargetMovedAside,
                                                                FileUtility::ReplaceStep::NewFileInPlace}));
        EXPECT_TRUE(replaced) << message;
        EXPECT_EQ(ScratchFolder::Read(output.target), "new");
        EXPECT_FALSE(ScratchFolder::Has(output.newFile));
        EXPECT_FALSE(ScratchFolder::Has(output.backup));
    }
}

TEST(FileUtilityCopyTest, CopyRecordsEachCollisionMode)
{
    QivTest::CheckCollisionCases(
        &FileUtility::Copy,
        {
            {"overwrite", FileUtility::Overwrite, "old", true, "File Copy Overwrite(Replace) : ", "new", "new"},
            {"same content", FileUtility::SkipIfSame, "new", true, "File Copy Cancel (Same File): ", "new", "new"},
            {"different content", FileUtility::SkipIfSame, "old", true, nullptr, "new", "new"},
            {"cancel", FileUtility::Cancel, "old", false, "File Copy Cancel : ", "new", "old"},
            {"unknown mode", 5, "old", false, nullptr, "new", "old"},
        });
}

TEST(FileUtilityCopyTest, CopyOfAMissingSourceFailsInEveryMode)
{
    ScratchFolder scratch;
    const std::string source = scratch.Path("missing");
    const std::string target = scratch.Write("target", "t");
    for (const int mode : {0, 1, 2, 9}) {
        std::stringstream log;
        EXPECT_FALSE(FileUtility::Copy(source, target, mode, log));
        EXPECT_EQ(log.str(),
                  "ERR#Does not exist Copy Src File (コピー元ファイルが見つからない): " + QuotedPair(source, target));
    }
}

TEST(FileUtilityCopyTest, CopyCreatesTheTargetFolderFirst)
{
    ScratchFolder scratch;
    const std::string source = scratch.Write("source", "s");
    const std::string target = scratch.Path("a/b/target");
    std::stringstream log;
    EXPECT_TRUE(FileUtility::Copy(source, target, FileUtility::Cancel, log));
    EXPECT_EQ(log.str(), "Copy File : " + QuotedPair(source, target) + "CreateDirectory : \"" + scratch.Path("a/b") +
                             "\"ディレクトリの作成 " + scratch.Path("a/") + "\nディレクトリの作成 " +
                             scratch.Path("a/b/") + "\n");
    EXPECT_EQ(ScratchFolder::Read(target), "s");
}

TEST(FileUtilityCopyTest, CopyMergesAFolderIntoAnExistingOne)
{
    ScratchFolder scratch;
    scratch.Write("from/kept", "new kept");
    scratch.Write("from/added", "added");
    scratch.Write("from/.hidden", "h");
    scratch.Write("from/sub/inner", "inner");
    scratch.Write("to/kept", "old kept");
    const std::string from = scratch.Path("from");
    const std::string to = scratch.Path("to");

    std::stringstream log;
    EXPECT_FALSE(FileUtility::Copy(from, to, FileUtility::Overwrite, log));
    EXPECT_EQ(log.str(), "Directory Copy Overwrite(Replace) : : " + QuotedPair(from, to) + "CreateDirectory : \"" + to +
                             "/sub\"ディレクトリの作成 " + to + "/sub/\n" + "Error : Can not copy file. \"kept\"->\"" +
                             to + "/kept\"");
    EXPECT_EQ(ScratchFolder::Read(to + "/kept"), "old kept");
    EXPECT_EQ(ScratchFolder::Read(to + "/added"), "added");
    EXPECT_EQ(ScratchFolder::Read(to + "/sub/inner"), "inner");
    EXPECT_FALSE(ScratchFolder::Has(to + "/.hidden"));
}

TEST(FileUtilityCopyTest, CopyDirectoryRefusesToCopyIntoItself)
{
    ScratchFolder scratch;
    scratch.Write("from/file", "f");
    const std::string from = scratch.Path("from");
    std::stringstream log;
    EXPECT_FALSE(FileUtility::CopyDirectory(from, from + "/inside", log));
    EXPECT_EQ(log.str(), "Error : Can not copy directory. \"" + from + "\"->\"" + from + "/inside\"");
    EXPECT_FALSE(ScratchFolder::Has(from + "/inside"));
    EXPECT_TRUE(FileUtility::CopyDirectory(scratch.Path("not-a-folder"), scratch.Path("x"), log));

    // Named through a link to the folder, the target still lies inside it.
    const std::string link = scratch.Path("link");
    std::filesystem::create_directory_symlink(from, link);
    log.str("");
    EXPECT_FALSE(FileUtility::CopyDirectory(from, link + "/inside", log));
    EXPECT_EQ(log.str(), "Error : Can not copy directory. \"" + from + "\"->\"" + link + "/inside\"");
    EXPECT_FALSE(ScratchFolder::Has(from + "/inside"));
}

// A linked folder inside the tree that leads back to a folder being copied
// is not copied into its own copy again and again: it fails, and the rest
// of the tree is copied.
TEST(FileUtilityCopyTest, CopyDirectoryCopiesALinkBackUpTheTreeOnlyOnce)
{
    ScratchFolder scratch;
    scratch.Write("from/file", "f");
    scratch.Write("from/sub/take.wav", "RIFF");
    const std::string from = scratch.Path("from");
    std::filesystem::create_directory_symlink(from, from + "/sub/up");
    const std::string to = scratch.Path("to");
    std::stringstream log;

    EXPECT_FALSE(FileUtility::CopyDirectory(from, to, log));
    EXPECT_EQ(ScratchFolder::Read(to + "/file"), "f");
    EXPECT_EQ(ScratchFolder::Read(to + "/sub/take.wav"), "RIFF");
    EXPECT_FALSE(ScratchFolder::Has(to + "/sub/up"));
    EXPECT_NE(log.str().find("Error : Can not copy directory. \"up\"->\"" + to + "/sub/up\""), std::string::npos)
        << log.str();
}

// Every way the utilities put a file at a name meets a symbolic link there,
// to a file outside the folder or to nothing: the link is replaced by a
// regular file, and what it points to is neither written nor made.
TEST(FileUtilityCopyTest, ALinkAtANameWrittenIsReplacedNeverWrittenThrough)
{
    struct Case {
        const char* what;
        std::function<bool(const ScratchFolder&, const std::string& name)> write;
    };
    const Case cases[] = {
        {"all bytes", [](const ScratchFolder&, const std::string& name) {
             return FileUtility::WriteAllBytes(name, {'n', 'e', 'w'});
         }},
        {"a text", [](const ScratchFolder&, const std::string& name) {
             return FileUtility::WriteTextFile("new", name, "UTF-8", false);
         }},
        {"a replace onto a missing target", [](const ScratchFolder& scratch, const std::string& name) {
             std::string message;
             bool replaced = false;
             return FileUtility::CompareMd5HashAndReplaceFile(scratch.Write("made_tmp", "new"), name, name + "_bak",
                                                              message, false, replaced, false, true) &&
                    replaced;
         }},
        {"a copy", [](const ScratchFolder& scratch, const std::string& name) {
             std::string message;
             bool done = false;
             return FileUtility::CompareMd5HashAndCopyFile(scratch.Write("source", "new"), name, message, done, true,
                                                           false, false);
         }},
        {"a move", [](const ScratchFolder& scratch, const std::string& name) {
             std::stringstream log;
             return FileUtility::MoveFile(scratch.Write("source", "new"), name, FileUtility::Overwrite, log);
         }},
        {"a rename", [](const ScratchFolder& scratch, const std::string& name) {
             std::stringstream log;
             return FileUtility::RenameFile(scratch.Write("source", "new"), name, log);
         }},
    };
    ScratchFolder outside;
    for (const Case& c : cases) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (dangling ? ", dangling link" : ", link to a file"));
            ScratchFolder scratch;
            const std::string pointed = outside.Path(dangling ? "nowhere" : "profile");
            if (!dangling)
                outside.Write("profile", "the user's");
            const std::string name = scratch.Path("Game.kcb_tmp");
            ASSERT_EQ(::symlink(pointed.c_str(), name.c_str()), 0);
            EXPECT_TRUE(c.write(scratch, name));
            EXPECT_FALSE(QFileInfo(QString::fromStdString(name)).isSymLink());
            EXPECT_EQ(ScratchFolder::Read(name), "new");
            EXPECT_EQ(ScratchFolder::Read(pointed), dangling ? "<unreadable>" : "the user's");
        }
    }
}
