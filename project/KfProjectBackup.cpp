#include "project/KfProjectBackup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <QDir>
#include <QRegularExpression>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "platform/thread/Processors.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "model/KfOoToolConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using SprockQt::FileUtility;
using SprockQt::StringUtility;

const std::vector<std::string> kProjectLevelExtensions = {"ksfgproject",   "ksfgglobal", "materialinfo",
                                                          "user_settings", "bookmarks",  "ksfgpreset",
                                                          "spb",           "irproj"};
const std::vector<std::string> kWorkUnitExtensions = {"materialinfo", "ksfgunit"};
const std::vector<std::string> kWaveformExtensions = {"wav", "aif", "aiff"};

// The hidden folders that a backup of this process is making or removing
// now. The process id in their names only tells who made a name: an ended
// run had this id too where ids are given again (a fresh container's first
// process always has the same).
struct HiddenInUse {
    std::mutex lock;
    std::vector<std::string> folders;
};

HiddenInUse& HiddenFolders()
{
    static HiddenInUse inUse;
    return inUse;
}

class UsingHidden {
public:
    explicit UsingHidden(std::string folder) : folder_(std::move(folder))
    {
        std::lock_guard<std::mutex> guard(HiddenFolders().lock);
        HiddenFolders().folders.push_back(folder_);
    }
    ~UsingHidden()
    {
        std::lock_guard<std::mutex> guard(HiddenFolders().lock);
        std::vector<std::string>& folders = HiddenFolders().folders;
        if (const auto found = std::find(folders.begin(), folders.end(), folder_); found != folders.end())
            folders.erase(found);
    }
    UsingHidden(const UsingHidden&) = delete;
    UsingHidden& operator=(const UsingHidden&) = delete;

private:
    std::string folder_;
};

// Whether the folder is one of those, however its path is spelt.
bool HiddenInUseHere(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(HiddenFolders().lock);
    for (const std::string& used : HiddenFolders().folders) {
        std::error_code error;
        if (std::filesystem::equivalent(used, folder, error) && !error)
            return true;
    }
    return false;
}

// The system's reason a logged copy gave, else a plain one.
std::string CopyFailureReason(const std::string& copyLog)
{
    const std::string marker = "ERR#Copy Error : ";
    const std::size_t at = copyLog.rfind(marker);
    if (at == std::string::npos)
        return TranslateProjectText("the copy failed");
    std::string reason = copyLog.substr(at + marker.size());
    const std::size_t end = reason.find_first_of("\r\n");
    return end == std::string::npos ? reason : reason.substr(0, end);
}

std::vector<std::string> Extensions(const std::vector<std::string>& base, bool excludeWaveforms)
{
    std::vector<std::string> extensions = base;
    if (!excludeWaveforms)
        extensions.insert(extensions.end(), kWaveformExtensions.begin(), kWaveformExtensions.end());
    return extensions;
}

// A copy task's result and the folders its copies were renamed into.
using CopyTask = std::pair<KfProjectAutoBackup::TaskResult, std::set<std::string>>;

// Runs a copy task, gathering rather than syncing its folders: the backup
// syncs each of them once when every task has ended.
CopyTask Gathering(const std::function<KfProjectAutoBackup::TaskResult()>& task)
{
    Platform::FolderSyncBatch batch;
    KfProjectAutoBackup::TaskResult result = task();
    return {std::move(result), batch.Release()};
}

// Limits how many work-unit copies run at once.
class CountingSemaphore {
public:
    explicit CountingSemaphore(unsigned count) : count_(count) {}
    void Acquire()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
        }
        ready_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    unsigned count_;
};

} // namespace

std::string KfProjectAutoBackup::GetBackupRootPath(const KfOoProjectV2* project)
{
    return GetBackupFolderPath(project->GetProjectFilePath()) + "/";
}

std::string KfProjectAutoBackup::MakeBackupFolderPath(const std::string& root, const std::string& projectName,
                                                      const std::string& timeStamp)
{
    const std::string base = root + projectName + "_Backup" + timeStamp;
    std::string folder = base;
    for (int suffix = 2; FileUtility::Exists(folder); ++suffix)
        folder = base + "_" + std::to_string(suffix);
    return folder;
}

bool KfProjectAutoBackup::Run(KfOoProjectV2* project, std::stringstream& log)
{
    if (!project)
        return false;
    // The project's name becomes a folder name under the backup root.
    if (!IsValidFileObjectName(project->GetName())) {
        log << TranslateProjectText("[Writer] No backup was made: ")
            << DescribeFileObjectNameProblem("project", project->GetName()) << "\n";
        return false;
    }
    const std::string root = GetBackupRootPath(project);
    // What a killed save left of a backup is incomplete and bears a hidden
    // name; only a run that keeps the others out knows no one still makes it.
    RemovePartialBackups(root, project->GetName() + "_Backup");
    const std::string folder = MakeBackupFolderPath(root, project->GetName(), StringUtility::GetTimeStampText());
    // Made under a temporary name and given its own only when whole: a
    // folder with a backup's name is always a complete backup.
    const std::string partial = Platform::TemporaryNameBeside(folder);
    const UsingHidden making(partial);
    bool ok = BackupProject(project, partial, true, log);
    if (ok) {
        int error = 0;
        std::string why;
        std::string unsynced;
        ok = Platform::RenameOver(partial, folder, error, why) && Platform::SyncFolderOf(root.substr(0, root.size() - 1), unsynced);
        if (!ok)
            log << FillArguments(TranslateProjectText("[Writer] No backup was made: %1 cannot take the name %2: %3"),
                                 {Quoted(partial), Quoted(folder), why.empty() ? unsynced : why})
                << "\n";
    }
    if (!ok)
        FileUtility::DeleteFile(partial, true);
    if (ok && core_ && core_->GetToolConfig()) {
        const int count = core_->GetToolConfig()->GetProjectBackupFileNum();
        DeleteOldestBackupProjects(project, root, static_cast<unsigned int>(std::max(count, 0)));
    }
    return ok;
}

bool KfProjectAutoBackup::BackupProject(const KfOoProjectV2* project, const std::string& backupFolder,
                                        bool excludeWaveforms, std::stringstream& log)
{
    if (!project)
        return false;
    const std::string projectDir = FileUtility::GetDirectoryPath(project->GetProjectFilePath());
    if (!FileUtility::Exists(backupFolder)) {
        std::stringstream records;
        FileUtility::CreateDirectories(backupFolder, records);
    }
    if (!FileUtility::IsDirectory(backupFolder)) {
        log << FillArguments(TranslateProjectText("[Writer] No backup was made: the folder %1 cannot be made."),
                             {Quoted(backupFolder)})
            << "\n";
        return false;
    }

    std::future<CopyTask> projectTask = std::async(std::launch::async, [=] {
        return Gathering([&] { return CopyProjectLevelFiles(project, projectDir, backupFolder, excludeWaveforms); });
    });

    // As many copies at once as the processors the process may run on, like
    // the save and the encoders (at least one).
    CountingSemaphore workers(Qivx::Platform::UsableProcessorCount());
    std::vector<std::string> workUnitFolders;
    auto* top = KfSearchObjectUtility::GetTopAncestor(const_cast<KfOoProjectV2*>(project));
    for (KfOoWorkUnitFolder* folder : KfSearchObjectUtility::GetWorkUnitFolderList(top))
        FileUtility::GetDirectories(folder->GetFolderAbsolutePath(), workUnitFolders, false);
    // A link among the work-unit folders leads elsewhere; the project does
    // not follow it either.
    workUnitFolders.erase(std::remove_if(workUnitFolders.begin(), workUnitFolders.end(),
                                         [](const std::string& folder) { return FileUtility::IsSymbolicLink(folder); }),
                          workUnitFolders.end());

    std::vector<std::future<CopyTask>> workUnitTasks;
    for (const std::string& workUnitFolder : workUnitFolders) {
        workUnitTasks.push_back(std::async(std::launch::async, [&workers, workUnitFolder, projectDir, backupFolder,
                                                                excludeWaveforms] {
            workers.Acquire();
            CopyTask result = Gathering(
                [&] { return CopyWorkUnitFolderFiles(workUnitFolder, projectDir, backupFolder, excludeWaveforms); });
            workers.Release();
            return result;
        }));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    bool ok = true;
    std::set<std::string> folders;
    auto collect = [&](std::future<CopyTask>& task) {
        CopyTask result = task.get();
        if (!result.first.first) {
            log << result.first.second;
            ok = false;
        }
        folders.merge(result.second);
    };
    collect(projectTask);
    for (std::future<CopyTask>& task : workUnitTasks)
        collect(task);
    // The copies are on the disk before the backup may take its name.
    std::string unsynced;
    if (!Platform::SyncFoldersNow(folders, unsynced)) {
        log << FillArguments(TranslateProjectText("[Writer] The backup is not on the disk for good: %1"), {unsynced})
            << "\n";
        ok = false;
    }
    return ok;
}

KfProjectAutoBackup::TaskResult KfProjectAutoBackup::CopyProjectLevelFiles(const KfOoProjectV2* project,
                                                                           const std::string& projectDir,
                                                                           const std::string& backupFolder,
                                                                           bool excludeWaveforms)
{
    const std::vector<std::string> extensions = Extensions(kProjectLevelExtensions, excludeWaveforms);
    std::vector<std::string> files = SearchBackupFiles(projectDir, extensions, false);

    auto* top = KfSearchObjectUtility::GetTopAncestor(const_cast<KfOoProjectV2*>(project));
    std::vector<std::string> extraFolders;
    extraFolders.push_back(GetPresetFolderPath(Selka::FindChildOf<KfOoProjectV2>(top)));
    if (!excludeWaveforms)
        if (KfOoMaterialInfoFile* materials = KfSearchObjectUtility::GetMaterialInfoFile(top))
            extraFolders.push_back(materials->GetMaterialRootAbsolutePath());
    extraFolders.push_back(GetIRReverbFolderPath(project->GetProjectFilePath()));
    FileUtility::GetDirectories(projectDir + "/SoundInstrumentsFolder", extraFolders, false);
    for (const std::string& folder : extraFolders) {
        std::vector<std::string> found = SearchBackupFiles(folder, extensions, !excludeWaveforms);
        files.insert(files.end(), found.begin(), found.end());
    }

    std::stringstream log;
    const bool ok = CopyFilesToBackup(files, projectDir, backupFolder, log);
    return {ok, log.str()};
}

KfProjectAutoBackup::TaskResult KfProjectAutoBackup::CopyWorkUnitFolderFiles(const std::string& workUnitFolder,
                                                                             const std::string& projectDir,
                                                                             const std::string& backupFolder,
                                                                             bool excludeWaveforms)
{
    const std::vector<std::string> files =
        SearchBackupFiles(workUnitFolder, Extensions(kWorkUnitExtensions, excludeWaveforms), !excludeWaveforms);
    std::stringstream log;
    const bool ok = CopyFilesToBackup(files, projectDir, backupFolder, log);
    return {ok, log.str()};
}

bool KfProjectAutoBackup::CopyFilesToBackup(const std::vector<std::string>& files, const std::string& projectDir,
                                            const std::string& backupFolder, std::stringstream& log)
{
    const std::string prefix = projectDir + "/";
    for (const std::string& file : files) {
        // Only what lies in the project folder has a place in the backup
        // folder; anything else would be copied onto itself.
        if (!StringUtility::StartsWith(file, prefix)) {
            log << FillArguments(TranslateProjectText("[Writer] The backup skipped %1: it is outside %2."),
                                 {Quoted(file), Quoted(projectDir)})
                << "\n";
            return false;
        }
        const std::string target = backupFolder + "/" + file.substr(prefix.size());
        std::stringstream records;
        if (!FileUtility::Copy(file, target, FileUtility::Overwrite, records)) {
            log << FillArguments(TranslateProjectText("[Writer] The backup could not copy %1 to %2: %3"),
                                 {Quoted(file), Quoted(target), CopyFailureReason(records.str())})
                << "\n";
            return false;
        }
        // The folders made for the copy last with it: each is synced into
        // the one that holds it, up to the backup folder.
        std::string unsynced;
        for (std::string folder = FileUtility::GetDirectoryPath(target);
             folder.size() > backupFolder.size() && StringUtility::StartsWith(folder, backupFolder + "/");
             folder = FileUtility::GetDirectoryPath(folder))
            Platform::SyncFolderOf(folder, unsynced);
    }
    return true;
}

std::vector<std::string> KfProjectAutoBackup::SearchBackupFiles(const std::string& folder,
                                                                const std::vector<std::string>& extensions,
                                                                bool recursive)
{
    if (folder.empty())
        return {};
    return FileUtility::GetFiles(
        folder,
        [&extensions](const std::string& path) {
            const std::string extension = StringUtility::ToLower(FileUtility::GetExtension(path));
            return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
        },
        recursive);
}

void KfProjectAutoBackup::RemovePartialBackups(const std::string& root, const std::string& prefix)
{
    const std::string folder = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
    if (!Platform::LockHeldOver(folder))
        return;
    const QDir listing(QString::fromStdString(folder));
    for (const QFileInfo& entry : listing.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string path = entry.absoluteFilePath().toStdString();
        // A link of that name is not what a backup makes; those a backup of
        // this process still makes or removes are its own.
        if (Platform::IsTemporaryName(entry.fileName().toStdString(), prefix) && !entry.isSymLink() &&
            !HiddenInUseHere(path))
            FileUtility::DeleteFile(path, true);
    }
}

namespace {

// What follows "<project>_Backup" in the name of a backup this program made:
// the time stamp, and the number a second run of the same second added.
const QRegularExpression& BackupStamp()
{
    static const QRegularExpression stamped(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{6})(?:_(\\d{1,9}))?$"));
    return stamped;
}

} // namespace

bool KfProjectAutoBackup::IsBackupFolderName(const std::string& name, const std::string& prefix)
{
    return StringUtility::StartsWith(name, prefix) &&
           BackupStamp().match(QString::fromStdString(name.substr(prefix.size()))).hasMatch();
}

std::string KfProjectAutoBackup::BackupAge(const std::string& folder, const std::string& prefix)
{
    // The time stamp in the name, then the number a second run of the same
    // second added; the folder's own time only for a name without a stamp,
    // since deleting inside a folder changes that time.
    const std::string name = FileUtility::GetFileName(folder);
    const QRegularExpressionMatch match = BackupStamp().match(QString::fromStdString(name.substr(prefix.size())));
    if (match.hasMatch()) {
        const QString number = match.captured(2).isEmpty() ? QStringLiteral("1") : match.captured(2);
        return match.captured(1).toStdString() + number.rightJustified(9, QLatin1Char('0')).toStdString();
    }
    QString modified = QString::fromStdString(FileUtility::GetLastModifiedText(folder));
    modified.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('_'));
    modified.remove(QLatin1Char(':'));
    return modified.toStdString() + std::string(9, '0');
}

void KfProjectAutoBackup::DeleteOldestBackupProjects(const KfOoProjectV2* project, const std::string& root,
                                                     unsigned int count)
{
    if (!project)
        return;
    const std::string prefix = project->GetName() + "_Backup";
    std::vector<std::string> candidates = FileUtility::GetDirectories(
        root,
        [&prefix](const std::string& path) {
            // Only names of the shape this program gives count: a folder of
            // the user's that merely begins like a backup is theirs to keep.
            // A backup still being made bears a hidden temporary name.
            return IsBackupFolderName(FileUtility::GetFileName(path), prefix);
        },
        false);
    if (count >= candidates.size())
        return;
    std::vector<std::pair<std::string, std::string>> dated;
    for (const std::string& folder : candidates)
        dated.emplace_back(BackupAge(folder, prefix), folder);
    std::sort(dated.begin(), dated.end());
    // Every surplus folder goes, so that a run killed before its rotation
    // does not leave one too many for good. Each first takes a hidden name
    // in one step: a kill while its files are deleted leaves a partial
    // backup that the next run removes, never one under a backup's name.
    for (std::size_t surplus = dated.size() - count, i = 0; i < surplus; ++i) {
        const std::string& folder = dated[i].second;
        const std::string hidden = Platform::TemporaryNameBeside(folder);
        const UsingHidden removing(hidden);
        int error = 0;
        std::string why;
        if (FileUtility::IsSymbolicLink(folder) || !Platform::RenameOver(folder, hidden, error, why))
            continue;
        FileUtility::DeleteFile(hidden, true);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
