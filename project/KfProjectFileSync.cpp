#include "project/KfProjectFileSync.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

bool IsWaveformFileObject(const Selka2Object* object)
{
    return dynamic_cast<const KfOoWaveform*>(object) || dynamic_cast<const KfOoMIDI*>(object) ||
           dynamic_cast<const KfOoWaveformSubFolder*>(object);
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string WorkUnitFolderPath(Selka2Object* folder)
{
    auto* workUnits = dynamic_cast<KfOoWorkUnitFolder*>(folder);
    return workUnits ? workUnits->GetFolderAbsolutePath() : std::string();
}

std::string BankFolderPath(Selka2Object* bank, const std::string& name)
{
    auto* project = KfSearchObjectUtility::GetProject(KfSearchObjectUtility::GetTopAncestor(bank));
    return project ? Join(GetSoundInstrumentsFolderPath(project->GetProjectFilePath()), name) : std::string();
}

// The paths that the objects at or below `object` keep of their files,
// moved from the folder `from` to the folder `to`.
void RebaseWorkUnitPaths(Selka2Object* object, const std::string& from, const std::string& to)
{
    const std::string prefix = from + "/";
    auto rebase = [&](const std::string& path) {
        return path.compare(0, prefix.size(), prefix) == 0 ? to + "/" + path.substr(prefix.size()) : path;
    };
    Selka::NodeList objects{object};
    Selka::CollectChildrenIf(object, objects, [](Selka2Object*) { return true; }, true);
    for (Selka2Object* each : objects) {
        if (auto* entry = dynamic_cast<KfOoWorkUnitFile*>(each)) {
            entry->SetWorkUnitAbsolutePath(rebase(entry->GetWorkUnitAbsolutePath()));
        } else if (auto* unit = dynamic_cast<KfOoWorkUnit*>(each)) {
            unit->SetWorkUnitAbsolutePath(rebase(unit->GetWorkUnitAbsolutePath()));
            unit->SetMaterialAbsolutePath(rebase(unit->GetMaterialAbsolutePath()));
        } else if (auto* file = dynamic_cast<KfOoMaterialInfoFile*>(each)) {
            file->SetMaterialInfoPathAbsolutePath(rebase(file->GetMaterialInfoPathAbsolutePath()));
            file->SetMaterialRootAbsolutePath(rebase(file->GetMaterialRootAbsolutePath()));
        }
    }
}

} // namespace

std::string KfProjectFileSyncManager::GetWaveformFolderDiskPath(const Object* folder)
{
    if (!dynamic_cast<const KfOoWaveformFolder*>(folder))
        return std::string();
    Selka2Object* parent = folder->GetParent();
    if (auto* file = dynamic_cast<KfOoMaterialInfoFile*>(parent))
        return file->GetMaterialRootAbsolutePath();
    const std::string above = GetWaveformFolderDiskPath(parent);
    return above.empty() ? above : Join(above, folder->GetName());
}

bool KfProjectFileSyncManager::IsSupportedMaterialFile(const std::string& path)
{
    return IsMaterialFileExtension(FileUtility::GetExtension(path));
}

void KfProjectFileSyncManager::PlanFolder(const std::string& folder, const std::string& parentDestination,
                                          CopyPlan& plan)
{
    const std::string destination = Join(parentDestination, FileUtility::GetFileName(folder));
    const std::vector<std::string> folders =
        FileUtility::GetDirectories(folder, [](const std::string&) { return true; }, false);
    const std::vector<std::string> files = FileUtility::GetFiles(folder, &IsSupportedMaterialFile, false);
    if (folders.empty() && files.empty()) {
        plan.emplace(folder, destination);
        return;
    }
    for (const std::string& each : folders)
        PlanFolder(each, destination, plan);
    for (const std::string& file : files)
        plan.emplace(file, Join(destination, FileUtility::GetFileName(file)));
}

KfProjectFileSyncManager::CopyPlan
KfProjectFileSyncManager::MakeCopySrcDstPathMapWithChildren(const std::vector<std::string>& paths,
                                                            const std::string& destination)
{
    CopyPlan plan;
    for (const std::string& path : paths) {
        if (FileUtility::IsDirectory(path))
            PlanFolder(path, destination, plan);
        else if (IsSupportedMaterialFile(path))
            plan.emplace(path, Join(destination, FileUtility::GetFileName(path)));
    }
    return plan;
}

KfProjectFileSyncManager::CopyPlan
KfProjectFileSyncManager::TryAddExternalFilesAndFolders(const std::vector<std::string>& paths,
                                                        Object* destinationFolder)
{
    const std::string root = GetWaveformFolderDiskPath(destinationFolder);
    if (root.empty()) {
        Refuse("Destination Material folder is not specified.");
        return {};
    }
    CopyPlan plan = MakeCopySrcDstPathMapWithChildren(paths, root);
    std::vector<std::string> registered;
    Selka::NodeList below;
    Selka::CollectChildrenIf(destinationFolder, below, [](Selka2Object*) { return true; }, true);
    for (Selka2Object* each : below)
        if (auto* waveform = dynamic_cast<KfOoWaveform*>(each))
            registered.push_back(waveform->GetSrcFileAbsolutePath());
    for (Selka2Object* each : below)
        if (auto* midi = dynamic_cast<KfOoMIDI*>(each))
            registered.push_back(midi->GetMidiPath());
    for (auto entry = plan.begin(); entry != plan.end();) {
        const auto& [source, destination] = *entry;
        if (!FileUtility::Exists(source)) {
            Refuse("Original waveform does not exist. " + Quoted(source));
            entry = plan.erase(entry);
        } else if (std::find(registered.begin(), registered.end(), destination) != registered.end() &&
                   FileUtility::IsSameFileContent(source, destination)) {
            Refuse("File contents are identical." + Quoted(destination));
            entry = plan.erase(entry);
        } else {
            ++entry;
        }
    }
    return plan;
}

bool KfProjectFileSyncManager::CanAddExternalFilesAndFolders(const std::vector<std::string>& paths,
                                                             Object* destinationFolder)
{
    return !TryAddExternalFilesAndFolders(paths, destinationFolder).empty();
}

std::set<std::string> KfProjectFileSyncManager::AddExternalFileAndFolders(const CopyPlan& plan,
                                                                         const ProgressCallback& progress)
{
    std::set<std::string> failed;
    const int count = static_cast<int>(plan.size());
    int index = 0;
    for (const auto& [source, destination] : plan) {
        if (progress)
            progress(index, count);
        ++index;
        std::stringstream log;
        FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(destination));
        if (!FileUtility::Copy(source, destination, 1, log)) {
            Refuse("Failed to copy " + Quoted(destination));
            failed.insert(destination);
        }
    }
    return failed;
}

std::string KfProjectFileSyncManager::GetProjectFilePath() const
{
    Selka2Object* root = core_ ? core_->GetRootObject() : nullptr;
    if (!root)
        return std::string();
    for (Selka2Object* child : root->GetChildren())
        if (child && typeid(*child) == typeid(KfOoProjectV2))
            return static_cast<KfOoProjectV2*>(child)->GetProjectFilePath();
    return std::string();
}

void KfProjectFileSyncManager::Refuse(const std::string& text) { core_->SendLogs(nullptr, KfLogError, text); }

bool KfProjectFileSyncManager::CheckName(const char* what, const std::string& name)
{
    if (IsValidFileObjectName(name))
        return true;
    Refuse(DescribeFileObjectNameProblem(what, name));
    return false;
}

bool KfProjectFileSyncManager::CanTransfer(const std::string& from, const std::string& to, const std::string& name,
                                           const char* missingText)
{
    if (!CheckName("file", name))
        return false;
    if (!FileUtility::Exists(from)) {
        Refuse(missingText + Quoted(from));
        return false;
    }
    if (from == to)
        return true;
    if (FileUtility::Exists(to)) {
        Refuse("A file of same name exists. " + Quoted(to));
        return false;
    }
    return true;
}

bool KfProjectFileSyncManager::CanMoveOnto(const std::string& from, const std::string& to, const std::string& name)
{
    if (!CheckName("file", name))
        return false;
    if (!FileUtility::Exists(from)) {
        Refuse("Original waveform does not exist. " + Quoted(from));
        return false;
    }
    // Replacing a file of the same name would lose another material's
    // source; only a copy with the very same bytes may be dropped onto it.
    if (from != to && FileUtility::Exists(to) &&
        (FileUtility::IsDirectory(from) || FileUtility::IsDirectory(to) || !FileUtility::IsSameFileContent(from, to))) {
        Refuse("Failed to move " + Quoted(to));
        return false;
    }
    return true;
}

bool KfProjectFileSyncManager::Transfer(const std::string& from, const std::string& to)
{
    if (FileUtility::IsSameEntry(from, to))
        return true;
    std::stringstream log;
    if (FileUtility::Exists(to) && !FileUtility::IsDirectory(to)) {
        // Only a file with the same bytes gets this far: the source goes.
        if (FileUtility::DeleteFile(from, false))
            return true;
        Refuse("Failed to move " + Quoted(to));
        return false;
    }
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(to));
    if (!FileUtility::RenameFile(from, to, log)) {
        Refuse(log.str());
        return false;
    }
    // What the project knows of the files by their paths (kept from saves,
    // moves seen) belongs to the files, not to the names they leave free.
    core_->GetFileMarks().Move(from, to);
    core_->GetMaterialMoves().MoveFile(from, to);
    return true;
}

bool KfProjectFileSyncManager::CanRenameWaveformAndSubFolders(Object* object, const std::string& newName)
{
    if (!IsWaveformFileObject(object)) {
        Refuse("Not supported type. ");
        return false;
    }
    if (GetWaveformFolderDiskPath(object->GetParent()).empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    // The file's own name and whether the target is free are checked by the
    // rename, which knows the name the file was found under.
    return CheckName("file", newName);
}

bool KfProjectFileSyncManager::RenameWaveformAndSubFolders(Object* object, const std::string& oldName,
                                                  const std::string& newName)
{
    if (!IsWaveformFileObject(object))
        return false;
    const std::string folder = GetWaveformFolderDiskPath(object->GetParent());
    if (folder.empty())
        return false;
    const std::string from = Join(folder, oldName);
    const std::string to = Join(folder, newName);
    if (!CanTransfer(from, to, newName, "Original waveform does not exist. ") || !Transfer(from, to))
        return false;
    KfProjectReLink(core_).ReLink_FixSrcAbsolutePath(object);
    return true;
}

bool KfProjectFileSyncManager::CanMoveWaveformFileAndSubFolders(const std::vector<Object*>& objects, Object* newParent,
                                                    Object* oldParent)
{
    const std::string to = GetWaveformFolderDiskPath(newParent);
    const std::string from = GetWaveformFolderDiskPath(oldParent);
    if (to.empty() || from.empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    for (Object* object : objects) {
        if (!IsWaveformFileObject(object)) {
            Refuse("Not supported type. ");
            return false;
        }
        const std::string& name = object->GetName();
        if (!CanMoveOnto(Join(from, name), Join(to, name), name))
            return false;
        // Its lip-sync file goes with it, onto nothing but a copy of itself.
        const auto* waveform = dynamic_cast<KfOoWaveform*>(object);
        const std::string lipSync = waveform != nullptr ? waveform->GetLipSyncJsonFilePath() : std::string();
        const std::string lipSyncName = FileUtility::GetFileName(lipSync);
        if (!lipSync.empty() && FileUtility::Exists(lipSync) &&
            !CanMoveOnto(lipSync, Join(to, lipSyncName), lipSyncName))
            return false;
    }
    return true;
}

bool KfProjectFileSyncManager::MoveWaveformFileAndSubFolders(const std::vector<Object*>& objects, Object* newParent,
                                                             Object* oldParent)
{
    if (!CanMoveWaveformFileAndSubFolders(objects, newParent, oldParent))
        return false;
    const std::string to = GetWaveformFolderDiskPath(newParent);
    const std::string from = GetWaveformFolderDiskPath(oldParent);
    bool ok = true;
    for (Object* object : objects) {
        // A waveform's lip-sync file lies beside it and follows it.
        const auto* waveform = dynamic_cast<KfOoWaveform*>(object);
        const std::string lipSync = waveform != nullptr ? waveform->GetLipSyncJsonFilePath() : std::string();
        ok = Transfer(Join(from, object->GetName()), Join(to, object->GetName())) && ok;
        if (!lipSync.empty() && FileUtility::Exists(lipSync))
            ok = Transfer(lipSync, Join(to, FileUtility::GetFileName(lipSync))) && ok;
    }
    return ok;
}

bool KfProjectFileSyncManager::CanRenameWorkUnitFile(Object* entry, const std::string& newName)
{
    if (!dynamic_cast<KfOoWorkUnitFile*>(entry)) {
        Refuse("Not supported type. ");
        return false;
    }
    const std::string folder = WorkUnitFolderPath(entry->GetParent());
    if (folder.empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    return CheckName("work unit", newName);
}

bool KfProjectFileSyncManager::RenameWorkUnitFile(Object* entry, const std::string& oldName,
                                                  const std::string& newName)
{
    auto* file = dynamic_cast<KfOoWorkUnitFile*>(entry);
    const std::string folder = file ? WorkUnitFolderPath(entry->GetParent()) : std::string();
    if (folder.empty())
        return false;
    const std::string from = Join(folder, oldName);
    const std::string to = Join(folder, newName);
    // The files inside are named after the work unit too.
    const std::vector<const char*> extensions{kWorkUnitFileExtension, kMaterialInfoFileExtension};
    if (!CanRenameFilesInside(from, oldName, newName, extensions) ||
        !CanTransfer(from, to, newName, "Original work unit does not exist. ") || !Transfer(from, to))
        return false;
    const bool renamed = RenameFilesInside(to, oldName, newName, extensions);
    file->SetWorkUnitAbsolutePath(Join(to, newName + "." + kWorkUnitFileExtension));
    return renamed;
}

bool KfProjectFileSyncManager::CanRenameFilesInside(const std::string& from, const std::string& oldName,
                                                    const std::string& newName,
                                                    const std::vector<const char*>& extensions)
{
    for (const char* extension : extensions) {
        const std::string inside = Join(from, oldName + "." + extension);
        if (FileUtility::Exists(inside) && !CanTransfer(inside, Join(from, newName + "." + extension), newName, ""))
            return false;
    }
    return true;
}

bool KfProjectFileSyncManager::RenameFilesInside(const std::string& folder, const std::string& oldName,
                                                 const std::string& newName,
                                                 const std::vector<const char*>& extensions)
{
    bool ok = true;
    for (const char* extension : extensions) {
        const std::string oldFile = Join(folder, oldName + "." + extension);
        if (FileUtility::Exists(oldFile))
            ok = Transfer(oldFile, Join(folder, newName + "." + extension)) && ok;
    }
    return ok;
}

bool KfProjectFileSyncManager::CanRenameWorkUnitFolder(Object* folder, const std::string& newName)
{
    if (!dynamic_cast<KfOoWorkUnitSubFolder*>(folder)) {
        Refuse("Not supported type. ");
        return false;
    }
    if (WorkUnitFolderPath(folder->GetParent()).empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    return CheckName("work-unit folder", newName);
}

bool KfProjectFileSyncManager::RenameWorkUnitFolder(Object* folder, const std::string& oldName,
                                                       const std::string& newName)
{
    const std::string parent =
        dynamic_cast<KfOoWorkUnitSubFolder*>(folder) ? WorkUnitFolderPath(folder->GetParent()) : std::string();
    if (parent.empty())
        return false;
    const std::string from = Join(parent, oldName);
    const std::string to = Join(parent, newName);
    if (!CanTransfer(from, to, newName, "Original folder does not exist. ") || !Transfer(from, to))
        return false;
    RebaseWorkUnitPaths(folder, from, to);
    return true;
}

bool KfProjectFileSyncManager::CanMoveWorkUnitFileAndWorkUnitFolders(const std::vector<Object*>& objects, Object* newParent,
                                                    Object* oldParent)
{
    const std::string to = WorkUnitFolderPath(newParent);
    const std::string from = WorkUnitFolderPath(oldParent);
    if (to.empty() || from.empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    for (Object* object : objects) {
        if (!dynamic_cast<KfOoWorkUnitFile*>(object) && !dynamic_cast<KfOoWorkUnitSubFolder*>(object)) {
            Refuse("Not supported type. ");
            return false;
        }
        const std::string& name = object->GetName();
        if (!CanTransfer(Join(from, name), Join(to, name), name, "Original work unit does not exist. "))
            return false;
    }
    return true;
}

bool KfProjectFileSyncManager::MoveWorkUnitFileAndWorkUnitFolers(const std::vector<Object*>& objects,
                                                                 Object* newParent, Object* oldParent)
{
    if (!CanMoveWorkUnitFileAndWorkUnitFolders(objects, newParent, oldParent))
        return false;
    const std::string to = WorkUnitFolderPath(newParent);
    const std::string from = WorkUnitFolderPath(oldParent);
    bool ok = true;
    for (Object* object : objects) {
        const std::string& name = object->GetName();
        if (!Transfer(Join(from, name), Join(to, name))) {
            ok = false;
            continue;
        }
        RebaseWorkUnitPaths(object, Join(from, name), Join(to, name));
    }
    return ok;
}

bool KfProjectFileSyncManager::CanRenameSoundProgramBank(Object* bank, const std::string& newName)
{
    if (!dynamic_cast<KfOoSoundProgramBank*>(bank)) {
        Refuse("Not supported type. ");
        return false;
    }
    if (BankFolderPath(bank, newName).empty()) {
        Refuse("Parent folder is not found.");
        return false;
    }
    return CheckName("sound program bank", newName);
}

bool KfProjectFileSyncManager::RenameSoundProgramBank(Object* bank, const std::string& oldName,
                                                      const std::string& newName)
{
    if (!dynamic_cast<KfOoSoundProgramBank*>(bank))
        return false;
    const std::string from = BankFolderPath(bank, oldName);
    const std::string to = BankFolderPath(bank, newName);
    const std::vector<const char*> extensions{kSoundProgramBankFileExtension, kMaterialInfoFileExtension};
    if (from.empty() || !CanRenameFilesInside(from, oldName, newName, extensions) ||
        !CanTransfer(from, to, newName, "Original bank does not exist. ") || !Transfer(from, to))
        return false;
    return RenameFilesInside(to, oldName, newName, extensions);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
