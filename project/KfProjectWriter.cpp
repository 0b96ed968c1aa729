#include "project/KfProjectWriter.h"

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectBackup.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectVersions.h"
#include "project/KfSaveLeftovers.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::FindChildOf;
using SprockQt::FileUtility;

std::string FailedToSave(const Selka::Selka2Object* object)
{
    return FillArguments(TranslateProjectText("[Writer] Failed to save %1"), {object->GetTypeName()});
}

// Mirrors the banks and bank folders below `source` under `copy`, with
// nothing but their names, classes and expanded state.
void MirrorExpandState(Selka::Selka2Manager& manager, Selka::Selka2Object* source, Selka::Selka2Object* copy)
{
    for (Selka::Selka2Object* child = source->GetFirstChild(); child; child = child->GetNextSibling()) {
        const TypeInfo& type = child->GetTypeInfo();
        if (type != TypeInfoOf<KfOoSoundProgramBank>() && type != TypeInfoOf<KfOoSoundProgramBankFolder>())
            continue;
        auto* mirror = dynamic_cast<KfOoBase*>(manager.CreateObject(copy, child->GetName(), child->GetTypeName()));
        if (!mirror)
            continue;
        mirror->SetExpand(static_cast<KfOoBase*>(child)->GetExpand());
        if (type == TypeInfoOf<KfOoSoundProgramBankFolder>())
            MirrorExpandState(manager, child, mirror);
    }
}

} // namespace

KfProjectWriter::KfProjectWriter(KfCoreManager* core, ProgressCallback progress, FileCallback fileCallback)
    : core_(core), progress_(std::move(progress)), fileCallback_(std::move(fileCallback))
{
}

void KfProjectWriter::Log(int level, const std::string& text) { core_->SendLogs(nullptr, level, text); }

namespace {

// The save's held clears, for as long as the save runs: however it ends, no
// later call finds a list that is gone.
struct HeldClears {
    HeldClears(std::vector<std::function<void()>>*& slot, std::vector<std::function<void()>>& clears) : slot_(slot)
    {
        slot_ = &clears;
    }
    ~HeldClears() { slot_ = nullptr; }
    HeldClears(const HeldClears&) = delete;
    HeldClears& operator=(const HeldClears&) = delete;
    std::vector<std::function<void()>>*& slot_;
};

} // namespace

bool KfProjectWriter::SaveProject()
{
    // Every folder the save renames files into is synced once, at its end.
    Platform::FolderSyncBatch durable;
    std::vector<std::function<void()>> clears;
    const HeldClears held(editedClears_, clears);
    bool ok = true;
    const SaveList list = CollectSaveEntries(core_, ok);
    if (ok) {
        RemoveStrayTemporaries(list);
        BackupOnce();
        for (const SaveEntry& entry : list)
            ok = SaveKfOoFile(entry) && ok;
    }
    Selka::Selka2Object* root = core_->GetRootObject();
    if (auto* instruments = root ? FindChildOf<KfOoSoundInstrumentFolder>(root) : nullptr) {
        // An empty folder has nothing to write; a write that failed fails
        // the save, so that the caller does not take it for saved.
        if (!SaveSoundInstrumentFile(instruments) && instruments->HasChildren())
            ok = false;
    }
    return FinishDurably(durable) && ok;
}

bool KfProjectWriter::SaveFiles(const SaveList& list)
{
    Platform::FolderSyncBatch durable;
    std::vector<std::function<void()>> clears;
    const HeldClears held(editedClears_, clears);
    RemoveStrayTemporaries(list);
    BackupOnce();
    bool ok = true;
    for (const SaveEntry& entry : list)
        ok = SaveKfOoFile(entry) && ok;
    return FinishDurably(durable) && ok;
}

void KfProjectWriter::ClearEditedOnceDurable(std::function<void()> clear)
{
    if (editedClears_)
        editedClears_->push_back(std::move(clear));
    else
        clear();
}

bool KfProjectWriter::FinishDurably(Platform::FolderSyncBatch& batch)
{
    std::string error;
    std::vector<std::function<void()>> clears;
    if (editedClears_)
        clears.swap(*editedClears_);
    editedClears_ = nullptr;
    if (batch.Finish(error)) {
        for (const std::function<void()>& clear : clears)
            clear();
        return true;
    }
    // The files are in place, but a power cut could still take them back.
    Log(KfLogError, FillArguments(TranslateProjectText("[Writer] The save is not on the disk for good: %1"), {error}));
    return false;
}

void KfProjectWriter::RemoveStrayTemporaries(const SaveList& list)
{
    // What a run that did not end left beside the files this save writes
    // and the work units' files, under the names the save gives them.
    std::vector<std::string> paths = WorkUnitFilePaths(core_);
    for (const SaveEntry& entry : list)
        paths.push_back(entry.path);
    std::map<std::string, std::set<std::string>> names;
    for (const std::string& path : paths) {
        const std::string name = FileUtility::GetFileName(path);
        names[FileUtility::GetDirectoryPath(path)].insert({name, name + "_tmp"});
    }
    const auto removed = [this](const std::string& stray) {
        Log(KfLogDetail, FillArguments("[Writer] Removed %1, left by a run that did not end", {Quoted(stray)}));
    };
    for (const auto& [folder, inFolder] : names)
        for (const std::string& stray : Platform::RemoveStrayTemporaries(folder, inFolder))
            removed(stray);
    // Beside a file that is whole, the copies a save makes on the way are
    // stale: the reader takes them only in place of a missing file.
    for (const std::string& path : paths) {
        if (!FileUtility::Exists(path) || FileUtility::IsDirectory(path) ||
            !Platform::LockHeldOver(FileUtility::GetDirectoryPath(path)))
            continue;
        for (const std::string& leftover : FindSaveLeftovers(path))
            if (!FileUtility::IsSymbolicLink(leftover) &&
                FileUtility::DeleteFile(leftover, false))
                removed(leftover);
    }
}

void KfProjectWriter::RemoveLeftoversOfEndedSaves()
{
    RemoveStrayTemporaries({});
    Selka::Selka2Object* root = core_->GetRootObject();
    auto* project = root ? FindChildOf<KfOoProjectV2>(root) : nullptr;
    if (project && IsValidFileObjectName(project->GetName()))
        KfProjectAutoBackup::RemovePartialBackups(KfProjectAutoBackup::GetBackupRootPath(project),
                                                  project->GetName() + "_Backup");
}

bool KfProjectWriter::SaveKfOoFile(const SaveEntry& entry)
{
    auto* info = dynamic_cast<IKfOoFileInfo*>(entry.object);
    if (!info)
        return SaveFile(entry.path, entry.object);
    StampFileVersions(entry.object);
    Log(KfLogDetail, FillArguments("[Writer] SaveKfOoFile %1 : %2", {entry.object->GetTypeName(), entry.path}));
    if (!SaveFile(entry.path, entry.object)) {
        Log(KfLogError, FailedToSave(entry.object));
        return false;
    }
    if (auto* materials = dynamic_cast<KfOoMaterialInfoFile*>(entry.object)) {
        if (KfSearchObjectUtility::FindReferenceSoundProgramBank(materials)) {
            Log(KfLogDetail, FillArguments("KfSearchObjectUtility::FindReferenceSoundProgramBank o : %1",
                                           {materials->GetPath()}));
        } else {
            Log(KfLogDetail, FillArguments("KfSearchObjectUtility::FindReferenceSoundProgramBank x : %1",
                                           {materials->GetPath()}));
            const std::string& rootFolder = materials->GetMaterialRootAbsolutePath();
            if (!rootFolder.empty() && !FileUtility::Exists(rootFolder))
                FileUtility::CreateDirectories(rootFolder);
        }
    }
    ClearEditedOnceDurable([info] { info->SetIsEdited(false); });
    return true;
}

bool KfProjectWriter::SaveFile(const std::string& path, KfOoBase* object)
{
    const std::string temporary = path + "_tmp";
    const std::string backup = path + "_bak";
    if (!object) {
        Log(KfLogError, "[Writer] Failed to save null " + Quoted(path));
        return false;
    }
    // Written over, such a file would lose what this tool cannot read.
    // A file read anew to follow moved materials is written from what was
    // read of it, not from the tree that does not hold it.
    const std::string refusal = core_->GetFileMarks().GetSaveRefusal(path);
    if (!refusal.empty() && !core_->GetMaterialMoves().IsRewrite(object)) {
        Log(KfLogError, "[Writer] " + refusal);
        return false;
    }
    // Once the run was asked to end, nothing more is begun: every file
    // written so far is whole, the others keep their previous content.
    auto interrupted = [&] {
        if (!Platform::PendingInterrupt())
            return false;
        Log(KfLogError, FillArguments(TranslateProjectText("[Writer] Not saved %1: the run was interrupted."),
                                      {Quoted(path)}));
        return true;
    };
    if (interrupted())
        return false;
    if (fileCallback_)
        fileCallback_(path);
    Log(KfLogDetail, "[Writer] SaveFile " + Quoted(path));
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));

    bool written = false;
    std::string failure;
    {
        Selka::Selka2XmlSerializer serializer(core_->GetSelka2Manager());
        if (progress_)
            serializer.SetProgressHandler(progress_);
        written = serializer.Serialize(temporary, object);
        failure = serializer.GetError();
    }
    if (!written) {
        Log(KfLogError, FillArguments(TranslateProjectText("[Writer] Failed to write %1: %2"),
                                      {Quoted(path), failure.empty() ? std::string("write error") : failure}));
        // A partial temporary file is of no use to anyone; whatever else
        // stands at that name is left alone.
        if (FileUtility::Exists(temporary) && !FileUtility::IsDirectory(temporary))
            FileUtility::DeleteFile(temporary, true);
        return false;
    }
    if (interrupted()) {
        FileUtility::DeleteFile(temporary, true);
        return false;
    }

    std::string error;
    // The new file takes the place of the user's: it keeps what they set.
    if (!Platform::KeepPermissionsOf(path, temporary, error)) {
        Log(KfLogError, "[Writer] Failed to SaveFile " + Quoted(error));
        FileUtility::DeleteFile(temporary, true);
        return false;
    }
    bool replaced = false;
    if (!FileUtility::CompareMd5HashAndReplaceFile(temporary, path, backup, error, false, replaced, false, false)) {
        Log(KfLogError, "[Writer] Failed to SaveFile " + Quoted(error));
        return false;
    }
    // What the file names now is where the materials are.
    core_->GetMaterialMoves().MarkCurrent(path);
    core_->NotifyCommon(nullptr, KfCommonFileWritten, object);
    return true;
}

bool KfProjectWriter::SaveDefaultValuePreset(KfOoDefaultValuePreset* preset, const std::string& folder)
{
    if (!preset)
        return false;
    if (!IsValidFileObjectName(preset->GetName())) {
        Log(KfLogError, "[Writer] " + DescribeFileObjectNameProblem("preset", preset->GetName()));
        return false;
    }
    const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
    const std::string path = folder + separator + preset->GetName() + "." + kPresetFileExtension;
    Log(KfLogDetail, "[Writer] Save DefaultValuePreset " + Quoted(path));
    if (!SaveFiles({{path, preset}})) {
        Log(KfLogError, FailedToSave(preset));
        return false;
    }
    return true;
}

bool KfProjectWriter::SaveSoundInstrumentFile(KfOoSoundInstrumentFolder* folder)
{
    if (!folder || !folder->HasChildren())
        return false;
    auto* top = FindChildOf<KfOoProjectV2>(Selka::FindAncestorOf<KfOoKestoForgeV2Root>(folder));
    if (!top)
        return false;

    Selka::Selka2Manager manager;
    manager.SuspendUndo();
    Selka::Selka2Object* userFile = manager.CreateObject(nullptr, "ksfgUserFile", KfOoKsfgUserFile::kTypeName);
    bool ok = false;
    if (userFile) {
        Selka::Selka2Object* copy = manager.CreateObject(userFile, folder->GetName(), folder->GetTypeName());
        if (copy)
            MirrorExpandState(manager, folder, copy);
        const std::string directory = GetSoundInstrumentsFolderPath(top->GetProjectFilePath());
        ok = SaveFile(directory + "/SoundInstrumentsFolder.soundinst", static_cast<KfOoBase*>(userFile));
        userFile->DeleteTree();
    }
    // The flag stays set after a failed write, so the next save tries again.
    if (ok)
        ClearEditedOnceDurable([folder] { folder->SetIsEdited(false); });
    manager.ResumeUndo();
    return ok;
}

void KfProjectWriter::BackupOnce()
{
    if (backupDone_)
        return;
    KfOoToolConfig* config = core_->GetToolConfig();
    if (!config || config->GetProjectBackupFileNum() <= 0)
        return;
    Selka::Selka2Object* root = core_->GetRootObject();
    auto* project = root ? FindChildOf<KfOoProjectV2>(root) : nullptr;
    std::stringstream log;
    KfProjectAutoBackup backup(core_);
    // What could not be backed up does not stop the save; each file is
    // named on a line of its own.
    if (!backup.Run(project, log)) {
        std::string line;
        while (std::getline(log, line))
            if (!line.empty())
                Log(KfLogWarning, line);
    }
    backupDone_ = true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
