#include "framework/utilities/FileUtility.h"

#include "framework/utilities/FileUtilityRecords.h"

#include "platform/file/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Qivx::SprockQt {

using FileRecords::Quoted;
using FileRecords::QuotedPair;
using FileRecords::ToQ;
using FileRecords::WriteExceptionRecord;

namespace {

// A symbolic link is removed as a link, whatever it points to: the folder or
// file behind it is not this path's to remove. Every removal here (and so
// backup pruning, cache cleaning, deletions and output replacement) goes
// through this rule.
bool RemoveLink(const std::string& path) { return QFile::remove(ToQ(path)); }

// Removes a directory tree; an empty path names nothing (QDir would take it
// for the current directory).
bool RemoveTree(const std::string& path)
{
    if (FileUtility::IsSymbolicLink(path))
        return RemoveLink(path);
    return path.empty() || QDir(ToQ(path)).removeRecursively();
}

} // namespace

void FileRecords::CreateDirectoryWithRecord(const std::string& directory, std::stringstream& log)
{
    if (directory.empty() || FileUtility::Exists(directory))
        return;
    log << "CreateDirectory : " << Quoted(directory);
    FileUtility::CreateDirectories(directory, log);
}

bool FileRecords::TransferOnto(const Transfer& transfer, const std::string& source, const std::string& target,
                               int mode, std::stringstream& log)
{
    if (!FileUtility::Exists(target)) {
        log << transfer.newTargetRecord << QuotedPair(source, target);
        CreateDirectoryWithRecord(ContainingDirectory(target), log);
        return transfer.action();
    }
    switch (mode) {
    case FileUtility::Overwrite:
        log << transfer.overwriteRecord << QuotedPair(source, target);
        // Only a file is cleared away; an entry never replaces itself, under
        // whatever spelling of its folder.
        if (FileUtility::Exists(target) && !FileUtility::IsSameEntry(source, target))
            QDir().remove(ToQ(target));
        return FileUtility::Exists(source) ? transfer.action() : true;
    case FileUtility::SkipIfSame: {
        std::string message;
        bool done = false;
        const bool succeeded =
            FileUtility::CompareMd5HashAndCopyFile(source, target, message, done, false, transfer.rename, false);
        if (!message.empty()) {
            log << "File " << transfer.word << " Error : " << QuotedPair(source, target);
            log << message << '\n';
        }
        if (done)
            return succeeded;
        if (succeeded) {
            log << "File " << transfer.word << " Cancel (Same File): " << QuotedPair(source, target);
            return true;
        }
        return false;
    }
    case FileUtility::Cancel:
        log << "File " << transfer.word << " Cancel : " << QuotedPair(source, target);
        return false;
    default:
        return false;
    }
}

void FileUtility::CreateDirectories(const std::string& path)
{
    std::stringstream discarded;
    CreateDirectories(ToQ(path), discarded);
}

void FileUtility::CreateDirectories(const std::string& path, std::stringstream& log)
{
    CreateDirectories(ToQ(path), log);
}

void FileUtility::CreateDirectories(const QString& path)
{
    std::stringstream discarded;
    CreateDirectories(path, discarded);
}

void FileUtility::CreateDirectories(const QString& path, std::stringstream& log)
{
    QString text = path;
    text.replace('\\', '/');
    if (text.isEmpty())
        return;
    // Most callers name a folder that is there already: one look at it.
    if (QFileInfo(text).isDir())
        return;
    // Each level is created on its own so that every creation is recorded;
    // an absolute path keeps its root.
    QString prefix = text.startsWith('/') ? QStringLiteral("/") : QString();
    for (const QString& piece : text.split('/', Qt::SkipEmptyParts)) {
        prefix += piece + '/';
        if (QDir(prefix).exists())
            continue;
        if (QDir().mkdir(prefix))
            log << "ディレクトリの作成 " << prefix.toStdString() << '\n';
        else
            log << "ディレクトリの作成失敗 " << prefix.toStdString() << '\n';
    }
}

bool FileUtility::DeleteFile(std::string path, bool clearReadOnly)
{
    try {
        // Checked first: a link's permissions are its target's, and a link
        // to a folder must not be taken for the folder.
        if (IsSymbolicLink(path))
            return RemoveLink(path);
        if (!Exists(path))
            return true;
        const QString entry = ToQ(path);
        if (clearReadOnly) {
            // Write permission for the owner only; nobody else gains rights.
            QFile::setPermissions(entry, QFile::permissions(entry) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        }
        if (IsDirectory(path))
            return RemoveDirectory(path, true);
        return QDir().remove(entry);
    } catch (const std::exception&) {
        return false;
    }
}

bool FileUtility::RemoveDirectory(std::string path, bool force)
{
    if (IsSymbolicLink(path))
        return RemoveLink(path);
    const QDir directory(ToQ(path));
    if (path.empty() || !directory.exists())
        return true;
    const QFileInfoList entries = directory.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    if (!force && !entries.isEmpty())
        return false;
    for (const QFileInfo& entry : entries) {
        // A link to a directory is removed as a link: what it points to lies
        // outside this tree.
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? RemoveDirectory(entry.absoluteFilePath().toStdString(), force)
                                 : QDir().remove(entry.absoluteFilePath());
        if (!removed)
            return false;
    }
    return QDir().rmdir(directory.absolutePath());
}

bool FileUtility::DeleteDirectory(std::string path, std::stringstream& log)
{
    try {
        if (!Exists(path) && !IsSymbolicLink(path)) {
            log << "Does not exist Delete Src File : " << Quoted(path);
            return false;
        }
        const bool removed = RemoveTree(path);
        log << "Delete File : " << Quoted(path);
        return removed;
    } catch (const std::exception& error) {
        WriteExceptionRecord(log, "Delete", error);
        return false;
    }
}

bool FileUtility::DeleteDirectories(std::vector<std::string> paths, std::stringstream& log, bool checkExists)
{
    try {
        bool allRemoved = true;
        for (const std::string& path : paths) {
            if (checkExists && !Exists(path) && !IsSymbolicLink(path)) {
                log << "Does not exist Delete Src File : " << Quoted(path);
                return false;
            }
            const bool removed = RemoveTree(path);
            allRemoved = allRemoved && removed;
            log << "Delete File : " << Quoted(path);
        }
        return allRemoved;
    } catch (const std::exception& error) {
        WriteExceptionRecord(log, "Delete", error);
        return false;
    }
}

bool FileUtility::MoveFile(std::string source, std::string target, int mode, std::stringstream& log)
{
    try {
        if (!Exists(source)) {
            log << "Does not exist Move Src File : " << QuotedPair(source, target);
            return false;
        }
        const FileRecords::Transfer move{"Move", "Move File : ", "File Move Overwrite(Replace) : ", true, [&] {
                                             std::string why;
                                             return FileRecords::RenameOntoFree(source, target, why);
                                         }};
        // Moving a file onto its own path fails and leaves it in place.
        return FileRecords::TransferOnto(move, source, target, mode, log);
    } catch (const std::exception& error) {
        WriteExceptionRecord(log, "Move", error);
        return false;
    }
}

bool FileUtility::RenameFile(std::string source, std::string target, std::stringstream& log)
{
    try {
        if (Exists(source)) {
            std::string why;
            return FileRecords::RenameOntoFree(source, target, why);
        }
        log << "Does not exist Rename Src File : " << QuotedPair(source, target) << '\n';
        return false;
    } catch (const std::exception& error) {
        WriteExceptionRecord(log, "Rename", error);
        return false;
    }
}

} // namespace Qivx::SprockQt
