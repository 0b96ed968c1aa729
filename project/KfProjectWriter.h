#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/xml/Selka2XmlProgress.h"
#include "project/KfProjectSave.h"

namespace Qivx::Platform {
class FolderSyncBatch;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoDefaultValuePreset;
class KfOoSoundInstrumentFolder;

// Writes the project tree held by the core manager into its files. Each
// file is written to its name with "_tmp" appended and swapped in only when
// its content differs from the file on disk, so an unchanged file keeps its
// bytes and time stamps. A file that the version check marked (newer
// format, unsupported tool, not loaded) is never written over. The first
// write of a writer makes the automatic backup. A save ends only once the
// folders it renamed files into are synced, each once; it first removes
// what a killed save left in them under temporary names. One writer per
// save operation.
class KfProjectWriter {
public:
    using ProgressCallback = Selka::Selka2ProgressHandler;
    using FileCallback = std::function<void(const std::string& path)>;

    KfProjectWriter(KfCoreManager* core, ProgressCallback progress, FileCallback fileCallback);

    // Every edited file of the project, then the sound-instrument file.
    bool SaveProject();
    // Backs up once, then writes the list in order, going on after a failure;
    // true when every entry was written.
    bool SaveFiles(const SaveList& list);
    // Stamps the versions, writes the file and, only when it was written or
    // found unchanged, clears its edited flag.
    bool SaveKfOoFile(const SaveEntry& entry);
    bool SaveFile(const std::string& path, KfOoBase* object);
    bool SaveDefaultValuePreset(KfOoDefaultValuePreset* preset, const std::string& folder);
    // The expanded state of the sound-instrument tree, per user. False when
    // the folder is empty (nothing to write) or the write failed.
    bool SaveSoundInstrumentFile(KfOoSoundInstrumentFolder* folder);
    void BackupOnce();
    // What saves that did not end left: the "_tmp" and "_bak" copies and
    // hidden temporaries beside the work units' files, and partial backups.
    // Only where this process holds the project's lock.
    void RemoveLeftoversOfEndedSaves();

private:
    void Log(int level, const std::string& text);
    // Syncs the batch's folders; false, with an error logged, when one fails.
    // The edited flags of the files written are cleared only when all are
    // synced: a file not on the disk for good is written again next time.
    bool FinishDurably(Platform::FolderSyncBatch& batch);
    void ClearEditedOnceDurable(std::function<void()> clear);
    void RemoveStrayTemporaries(const SaveList& list);

    KfCoreManager* core_;
    ProgressCallback progress_;
    FileCallback fileCallback_;
    bool backupDone_ = false;
    // Those of the save under way; none outside one, when a flag is cleared
    // at once.
    std::vector<std::function<void()>>* editedClears_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
