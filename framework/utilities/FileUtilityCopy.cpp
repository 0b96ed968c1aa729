#include "framework/utilities/FileUtility.h"

#include "framework/utilities/FileUtilityRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

namespace Qivx::SprockQt {

using FileRecords::Quoted;
using FileRecords::QuotedPair;
using FileRecords::ToQ;

namespace {

struct ContentComparison {
    std::string sourceDigest;
    std::string targetDigest;

    // Contents that cannot be read are never the same as anything.
    bool Readable() const { return !sourceDigest.empty() && !targetDigest.empty(); }
    bool Same() const { return Readable() && sourceDigest == targetDigest; }
};

// The source is digested on a task of its own while this thread digests the
// target, so that a comparison costs about one file's reading time.
ContentComparison CompareContents(const std::string& source, const std::string& target)
{
    std::future<std::string> sourceDigest;
    try {
        sourceDigest = std::async(std::launch::async, [source] { return FileUtility::GetFileMd5Hash(source); });
    } catch (const std::system_error&) {
        // No thread to be had: digest one after the other.
        return {FileUtility::GetFileMd5Hash(source), FileUtility::GetFileMd5Hash(target)};
    }
    std::string targetDigest = FileUtility::GetFileMd5Hash(target);
    return {sourceDigest.get(), std::move(targetDigest)};
}

// Regular files of different sizes differ without being read.
bool SameContents(const std::string& source, const std::string& target)
{
    const QFileInfo from(ToQ(source));
    const QFileInfo to(ToQ(target));
    if (from.isFile() && to.isFile() && from.size() != to.size())
        return false;
    return CompareContents(source, target).Same();
}

std::string AccessDeniedText(const std::string& path)
{
    return "Access to the path " + Quoted(path) + " is denied. Please check whether the file has write permission.";
}

// A rename puts the source in place of the target in one step, a link
// there included; across file systems it falls back to a copy that
// replaces the target whole.
bool RenameInPlaceOf(const std::string& source, const std::string& target, std::string& why)
{
    int error = 0;
    if (Platform::RenameOver(source, target, error, why))
        return true;
    if (error != EXDEV)
        return false;
    if (!FileRecords::CopyInPlaceOf(source, target, why))
        return false;
    return QFile::remove(ToQ(source));
}

// Whether something other than a symbolic link stands at the path.
bool Occupied(const std::string& path)
{
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && !S_ISLNK(entry.st_mode);
}

// Copies a file onto a free target, as a copy never overwrites; the
// target is written whole and synced before it takes its name.
bool CopyOntoFree(const std::string& source, const std::string& target, std::string& why)
{
    if (Occupied(target)) {
        why = "Destination file exists";
        return false;
    }
    if (!FileRecords::CopyInPlaceOf(source, target, why))
        return false;
    // A copy has its source's permissions.
    QFile::setPermissions(ToQ(target), QFile::permissions(ToQ(source)));
    return true;
}

// A failed file copy adds the system's reason as a record of its own.
bool CopyEntry(const std::string& source, const std::string& target, std::stringstream& log)
{
    if (FileUtility::IsDirectory(source))
        return FileUtility::CopyDirectory(source, target, log);
    std::string why;
    if (CopyOntoFree(source, target, why))
        return true;
    log << "ERR#Copy Error : " << why;
    return false;
}

std::mutex gReplaceHookLock;
FileUtility::ReplaceStepHook gReplaceHook;

void ReachedReplaceStep(const std::string& target, FileUtility::ReplaceStep step)
{
    FileUtility::ReplaceStepHook hook;
    {
        std::lock_guard<std::mutex> guard(gReplaceHookLock);
        hook = gReplaceHook;
    }
    if (hook)
        hook(target, step);
}

std::string FolderAtDestinationText() { return "A folder stands at the destination."; }

// The entry `text` leads to, links resolved as far as it exists; empty
// where it cannot be told.
std::filesystem::path RealOf(const std::string& text)
{
    std::error_code error;
    std::filesystem::path result = std::filesystem::absolute(text, error);
    if (!error)
        result = std::filesystem::weakly_canonical(result, error);
    return error ? std::filesystem::path() : result;
}

// By the folders the paths lead to (RealOf): a target named through a link
// into the directory lies inside it as much as one named plainly.
bool IsInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    if (inner.empty() || outer.empty())
        return false;
    const auto outerEnd = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first;
    // A trailing '/' leaves an empty last element.
    return outerEnd == outer.end() || (std::next(outerEnd) == outer.end() && outerEnd->empty());
}

} // namespace

// Streams `source` into a file beside `target` that takes the target's name
// only once every byte has reached the disk: until then the old target
// stays whole, and a failed copy leaves it as it was.
bool FileRecords::CopyInPlaceOf(const std::string& source, const std::string& target, std::string& why)
{
    // Only a regular file, and no more of it than its size at the open: a
    // device or a FIFO at the source fails here instead of never ending.
    Platform::ReadingFile input;
    if (!input.Open(source, std::numeric_limits<std::uint64_t>::max())) {
        why = input.GetError();
        return false;
    }
    Platform::ReplacingFile output(target);
    if (!output.Open()) {
        why = output.GetError();
        return false;
    }
    bool written = true;
    if (!input.ReadInPieces([&](const char* data, std::size_t size) { return written = output.Write(data, size); })) {
        why = written ? input.GetError() : output.GetError();
        return false;
    }
    if (!output.Commit()) {
        why = output.GetError();
        return false;
    }
    return true;
}

bool FileRecords::RenameOntoFree(const std::string& source, const std::string& target, std::string& why)
{
    if (Occupied(target)) {
        why = "Destination file exists";
        return false;
    }
    if (FileUtility::IsDirectory(source)) {
        int error = 0;
        return Platform::RenameOver(source, target, error, why);
    }
    return RenameInPlaceOf(source, target, why);
}

bool FileUtility::CompareMd5HashAndCopyFile(std::string source, std::string target, std::string& message, bool& done,
                                            bool deleteFirst, bool rename, bool checkWritable)
{
    done = false;
    if (checkWritable && IsReadOnly(target)) {
        message += AccessDeniedText(target);
        return false;
    }
    const std::string cantCopy = "Error :Can't Copy " + QuotedPair(source, target);
    // A folder standing where the file should go is the user's: it is never
    // removed to make room.
    if (IsDirectory(target)) {
        message += cantCopy + " \"" + FolderAtDestinationText() + "\"";
        return false;
    }
    // Without delete-first an equal target is kept as it is. With it the
    // target is replaced without comparing, but it too stays whole until the
    // new content is complete: nothing is deleted ahead of the copy.
    if (!deleteFirst && Exists(target)) {
        const ContentComparison contents = CompareContents(source, target);
        if (!contents.Readable()) {
            // Without both digests nothing is known about the contents; the
            // target is kept rather than replaced on a guess.
            message += cantCopy + " \"Can't read the contents to compare.\"";
            return false;
        }
        if (contents.Same())
            return true;
    }
    std::string why;
    try {
        if (!(rename ? RenameInPlaceOf(source, target, why) : FileRecords::CopyInPlaceOf(source, target, why))) {
            message += cantCopy + (why.empty() ? std::string() : " \"" + why + "\"");
            return false;
        }
    } catch (const std::exception& error) {
        message += cantCopy + " \"" + error.what() + "\"";
        return false;
    }
    done = true;
    return true;
}

bool FileUtility::CompareMd5HashAndReplaceFile(std::string newFile, std::string target, std::string backup,
                                               std::string& message, bool keepBackup, bool& replaced,
                                               bool deleteFirst, bool checkWritable)
{
    replaced = false;
    if (checkWritable && IsReadOnly(target)) {
        message += AccessDeniedText(target);
        return false;
    }
    if (IsDirectory(target)) {
        message += "Error :Can't Replace " + QuotedPair(newFile, target) + " \"" + FolderAtDestinationText() + "\"\n";
        return false;
    }
    if (deleteFirst && Exists(target) && !DeleteFile(target, false)) {
        message += "Can't Delete File " + Quoted(target) + ".\n";
        return false;
    }

    if (Exists(target)) {
        if (!SameContents(newFile, target)) {
            std::stringstream moveLog;
            // Between the two moves the target is missing: an interrupt
            // waits until it is whole again.
            Platform::InterruptDeferral deferral;
            bool moved = MoveFile(target, backup, Overwrite, moveLog);
            if (moved) {
                ReachedReplaceStep(target, ReplaceStep::TargetMovedAside);
                moved = MoveFile(newFile, target, SkipIfSame, moveLog);
                // The target must never be left missing: its old content
                // goes back from the backup.
                if (!moved)
                    MoveFile(backup, target, Overwrite, moveLog);
                else
                    ReachedReplaceStep(target, ReplaceStep::NewFileInPlace);
            }
            if (!moved) {
                message += "Error :Can't Replace " + QuotedPair(newFile, target) + moveLog.str() + "\"\n";
                return false;
            }
            replaced = true;
        }
        if (!DeleteFile(newFile, false)) {
            message += "Can't Delete File " + Quoted(newFile) + ".\n";
            return false;
        }
    } else {
        // Nothing but a link, dangling or not, stands at the target: it is
        // replaced, not written through.
        std::string why;
        if (!RenameInPlaceOf(newFile, target, why)) {
            message += "Can't Rename File " + QuotedPair(newFile, target) + ".\n" + why;
            return false;
        }
        replaced = true;
    }

    // Only a backup file is ours to remove; a folder at its path stays.
    if (!keepBackup && !(IsDirectory(backup) && !IsSymbolicLink(backup)) && !DeleteFile(backup, true)) {
        message += "Can't Delete File " + Quoted(backup) + ".\n";
        return false;
    }
    return true;
}

void FileUtility::SetReplaceStepHookForTests(ReplaceStepHook hook)
{
    std::lock_guard<std::mutex> guard(gReplaceHookLock);
    gReplaceHook = std::move(hook);
}

bool FileUtility::Copy(std::string source, std::string target, int mode, std::stringstream& log)
{
    try {
        if (!Exists(source)) {
            log << "ERR#Does not exist Copy Src File (コピー元ファイルが見つからない): " << QuotedPair(source, target);
            return false;
        }
        const bool directory = IsDirectory(source);
        const FileRecords::Transfer copy{
            "Copy", directory ? "Copy Directory : " : "Copy File : ",
            directory ? "Directory Copy Overwrite(Replace) : : " : "File Copy Overwrite(Replace) : ", false,
            [&] { return CopyEntry(source, target, log); }};
        return FileRecords::TransferOnto(copy, source, target, mode, log);
    } catch (const std::exception& error) {
        FileRecords::WriteExceptionRecord(log, "Copy", error);
        return false;
    }
}

namespace {

// `above` holds the real folders being copied on the way down to `source`:
// a linked folder that leads back to one of them would be copied into its
// own copy without end.
bool CopyTree(const std::string& source, const std::string& target, std::stringstream& log,
              std::vector<std::filesystem::path>& above)
{
    if (!FileUtility::IsDirectory(source))
        return true;
    // A copy into its own tree would keep finding the folders it has just
    // made; an empty target would put the entries at the root.
    const std::filesystem::path real = RealOf(source);
    if (target.empty() || IsInside(RealOf(target), real) ||
        (!real.empty() && std::find(above.begin(), above.end(), real) != above.end())) {
        log << "Error : Can not copy directory. " << Quoted(source) << "->" << Quoted(target);
        return false;
    }
    FileRecords::CreateDirectoryWithRecord(target, log);
    above.push_back(real);

    const QDir from(ToQ(source));
    const QDir::SortFlags order = QDir::Name;
    bool copiedAll = true;
    for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order)) {
        const std::string entryTarget = target + "/" + name.toStdString();
        if (!CopyTree(from.filePath(name).toStdString(), entryTarget, log, above)) {
            log << "Error : Can not copy directory. " << Quoted(name.toStdString()) << "->" << Quoted(entryTarget);
            copiedAll = false;
        }
    }
    for (const QString& name : from.entryList(QDir::Files | QDir::NoDotAndDotDot, order)) {
        const std::string entryTarget = target + "/" + name.toStdString();
        std::string why;
        if (!CopyOntoFree(from.filePath(name).toStdString(), entryTarget, why)) {
            log << "Error : Can not copy file. " << Quoted(name.toStdString()) << "->" << Quoted(entryTarget);
            copiedAll = false;
        }
    }
    above.pop_back();
    return copiedAll;
}

} // namespace

bool FileUtility::CopyDirectory(std::string source, std::string target, std::stringstream& log)
{
    std::vector<std::filesystem::path> above;
    return CopyTree(source, target, log, above);
}

} // namespace Qivx::SprockQt
