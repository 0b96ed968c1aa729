#include "project/KfProjectFileSync.h"

#include <sstream>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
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

bool KfProjectFileSyncManager::Transfer(const std::string& from, const std::string& to)
{
    if (from == to)
        return true;
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(to));
    std::stringstream log;
    if (!FileUtility::RenameFile(from, to, log)) {
        Refuse(log.str());
        return false;
    }
    return true;
}

bool KfProjectFileSyncManager::CanRenameWaveformFile(Object* object, const std::string& newName)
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

bool KfProjectFileSyncManager::RenameWaveformFile(Object* object, const std::string& oldName,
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

bool KfProjectFileSyncManager::CanMoveWaveformFiles(const std::vector<Object*>& objects, Object* newParent,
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
        if (!CanTransfer(Join(from, name), Join(to, name), name, "Original waveform does not exist. "))
            return false;
    }
    return true;
}

bool KfProjectFileSyncManager::MoveWaveformFileAndSubFolders(const std::vector<Object*>& objects, Object* newParent,
                                                             Object* oldParent)
{
    if (!CanMoveWaveformFiles(objects, newParent, oldParent))
        return false;
    const std::string to = GetWaveformFolderDiskPath(newParent);
    const std::string from = GetWaveformFolderDiskPath(oldParent);
    bool ok = true;
    for (Object* object : objects)
        ok = Transfer(Join(from, object->GetName()), Join(to, object->GetName())) && ok;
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
    if (!CanTransfer(from, to, newName, "Original work unit does not exist. ") || !Transfer(from, to))
        return false;
    // The files inside are named after the work unit too.
    for (const char* extension : {kWorkUnitFileExtension, kMaterialInfoFileExtension}) {
        const std::string oldFile = Join(to, oldName + "." + extension);
        if (FileUtility::Exists(oldFile))
            Transfer(oldFile, Join(to, newName + "." + extension));
    }
    file->SetWorkUnitAbsolutePath(Join(to, newName + "." + kWorkUnitFileExtension));
    return true;
}

bool KfProjectFileSyncManager::CanRenameWorkUnitSubFolder(Object* folder, const std::string& newName)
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

bool KfProjectFileSyncManager::RenameWorkUnitSubFolder(Object* folder, const std::string& oldName,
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

bool KfProjectFileSyncManager::CanMoveWorkUnitFiles(const std::vector<Object*>& objects, Object* newParent,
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
    if (!CanMoveWorkUnitFiles(objects, newParent, oldParent))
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
    if (from.empty() || !CanTransfer(from, to, newName, "Original bank does not exist. ") || !Transfer(from, to))
        return false;
    for (const char* extension : {kSoundProgramBankFileExtension, kMaterialInfoFileExtension}) {
        const std::string oldFile = Join(to, oldName + "." + extension);
        if (FileUtility::Exists(oldFile))
            Transfer(oldFile, Join(to, newName + "." + extension));
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
