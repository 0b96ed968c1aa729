#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoProjectV2;

// Copies the project's files, as they are on disk, into a new time-stamped
// folder under D/B_Backup/ before a save overwrites them, and keeps the
// configured number of such folders. Made on the stack for one backup.
class KfProjectAutoBackup {
public:
    explicit KfProjectAutoBackup(KfCoreManager* core) : core_(core) {}

    // Backs up without waveforms into a new folder, then drops the oldest
    // folder when more than the configured number exist. False when a copy
    // failed; `log` then holds what went wrong.
    bool Run(KfOoProjectV2* project, std::stringstream& log);
    // Copies the project-level files on one task and each work-unit folder's
    // files on further tasks, at most one per hardware thread at a time.
    bool BackupProject(const KfOoProjectV2* project, const std::string& backupFolder, bool excludeWaveforms,
                       std::stringstream& log);

    // D/B_Backup/ for the project file D/B.ext.
    static std::string GetBackupRootPath(const KfOoProjectV2* project);
    // A folder name under `root` for this run: the project name, "_Backup"
    // and the time stamp; when a backup of the same second exists already,
    // "_2", "_3", ... follow, so no run overwrites another.
    static std::string MakeBackupFolderPath(const std::string& root, const std::string& projectName,
                                            const std::string& timeStamp);
    // Removes the oldest of the project's backup folders, by the time stamp
    // of their names, until no more than `count` are left.
    static void DeleteOldestBackupProjects(const KfOoProjectV2* project, const std::string& root, unsigned int count);
    // Removes the partial backups that other runs left under the root, when
    // this process holds a lock over it.
    static void RemovePartialBackups(const std::string& root, const std::string& prefix);
    // True for "<prefix>YYYY-MM-DD_HHMMSS" with an optional "_n": the names
    // this program gives its backups.
    static bool IsBackupFolderName(const std::string& name, const std::string& prefix);
    // A key that orders the backup folders of `prefix` oldest first.
    static std::string BackupAge(const std::string& folder, const std::string& prefix);
    // The folder's files whose lower-cased extension is in the list.
    static std::vector<std::string> SearchBackupFiles(const std::string& folder,
                                                      const std::vector<std::string>& extensions, bool recursive);

    using TaskResult = std::pair<bool, std::string>;
    static TaskResult CopyProjectLevelFiles(const KfOoProjectV2* project, const std::string& projectDir,
                                            const std::string& backupFolder, bool excludeWaveforms);
    static TaskResult CopyWorkUnitFolderFiles(const std::string& workUnitFolder, const std::string& projectDir,
                                              const std::string& backupFolder, bool excludeWaveforms);
    static bool CopyFilesToBackup(const std::vector<std::string>& files, const std::string& projectDir,
                                  const std::string& backupFolder, std::stringstream& log);

private:
    KfCoreManager* core_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
