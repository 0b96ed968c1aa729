#include "editing/KfDeleteObjects.h"

#include <algorithm>
#include <string>

#include "editing/KfDeleteBlock.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfLipSyncActions.h"
#include "editing/KfProjectFileRemoval.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfDspSettingsUtility.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfDeleteReferenceResolver.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

using Selka::Selka2Object;

namespace {

constexpr const char* kFileDeleteTitle = "File delete warning";

enum VersionControlCode : int {
    kFileDeletionBegins = 6,
    kDeleteAttachedFile = 7,
    kFileDeletionEnds = 8,
};

struct Kinds {
    Utils::DeleteObjectList materials;
    std::vector<KfOoWorkUnitFile*> workUnitFiles;
    std::vector<KfOoWorkUnitSubFolder*> workUnitFolders;
    Utils::DeleteObjectList dspItems;
    std::vector<KfOoBlock*> blocks;
    std::vector<KfOoTaven*> tavens;
    std::vector<KfOoSoundProgramBank*> banks;
    Utils::DeleteObjectList others;
};

bool IsMaterialFileObject(const Selka2Object* object)
{
    return IsExactly<KfOoWaveformSubFolder>(object) || IsExactly<KfOoWaveform>(object) ||
           IsExactly<KfOoMIDI>(object);
}

void SortIntoKind(Kinds& kinds, Selka2Object* object)
{
    if (IsMaterialFileObject(object))
        kinds.materials.push_back(object);
    else if (IsExactly<KfOoWorkUnitFile>(object))
        kinds.workUnitFiles.push_back(static_cast<KfOoWorkUnitFile*>(object));
    else if (IsExactly<KfOoWorkUnitSubFolder>(object))
        kinds.workUnitFolders.push_back(static_cast<KfOoWorkUnitSubFolder*>(object));
    else if (!dynamic_cast<KfOoTaven*>(object) &&
             Selka::FindAncestorByType(object, TypeInfoOf<KfOoDspSettingFolder>(), false, false))
        kinds.dspItems.push_back(object);
    else if (IsExactly<KfOoBlock>(object))
        kinds.blocks.push_back(static_cast<KfOoBlock*>(object));
    else if (IsExactly<KfOoTaven>(object))
        kinds.tavens.push_back(static_cast<KfOoTaven*>(object));
    else if (IsExactly<KfOoSoundProgramBank>(object))
        kinds.banks.push_back(static_cast<KfOoSoundProgramBank*>(object));
    else
        kinds.others.push_back(object);
}

template <class T>
Utils::DeleteObjectList AsObjects(const std::vector<T*>& objects)
{
    return Utils::DeleteObjectList(objects.begin(), objects.end());
}

bool ReleaseReferences(KfCoreManager* coreManager, const Utils::DeleteObjectList& objects)
{
    return ResolveReferencesForDelete(coreManager, coreManager->GetRootObject(), objects, true);
}

// A deletion that cannot be undone: the history goes, the group in progress
// stays open.
void ClearHistoryAfterFileDeletion(KfCoreManager* coreManager)
{
    coreManager->ClearUndoHistory(false, true);
    coreManager->RefreshComponents();
}

void LogError(KfCoreManager* coreManager, const std::string& text)
{
    coreManager->SendLogs(nullptr, KfLogError, text);
}

bool Confirm(KfCoreManager* coreManager, bool interactive, const char* question)
{
    return !interactive || coreManager->GetPrompt().AskYesNo(kFileDeleteTitle, question);
}

void AnnounceFileStep(KfCoreManager* coreManager, bool interactive, int code)
{
    if (!interactive)
        return;
    KfVersionControlEventArgs event(code);
    coreManager->Notify(nullptr, &event);
}

// Offers the object's file or folder to the components. True when one took
// the removal over; `succeeded` then holds its outcome.
bool RemovedByComponent(KfCoreManager* coreManager, bool interactive, Selka2Object* object, bool& succeeded)
{
    if (!interactive)
        return false;
    KfVersionControlEventArgs event(kDeleteAttachedFile, object);
    coreManager->Notify(nullptr, &event);
    succeeded = event.GetResult() == 0;
    return event.IsHandled();
}

// Whether the entry may be removed: nothing there, or a place inside the
// project folder.
bool MayRemove(KfCoreManager* coreManager, const std::string& path)
{
    if (path.empty() || (!FileUtility::Exists(path) && !FileUtility::IsSymbolicLink(path)))
        return true;
    return CheckRemovalInsideProject(coreManager, path);
}

// The checks of the material files: every finding is logged before the
// answer, so that the user sees all of them at once.
bool CheckMaterialFiles(KfCoreManager* coreManager, const Utils::DeleteObjectList& objects)
{
    bool ok = true;
    for (Selka2Object* object : objects) {
        if (IsExactly<KfOoWaveformSubFolder>(object)) {
            const std::string& path = static_cast<KfOoWaveformSubFolder*>(object)->GetSrcFileAbsolutePath();
            if (path.empty()) {
                LogError(coreManager, "Failed to delete file \"" + path + "\" (path is empty)");
                return false;
            }
            if (KfFileAccess::IsReadOnly(path)) {
                LogError(coreManager, "Failed to delete file \"" + FileUtility::GetDirectoryPath(path) +
                                          "\" (read only)");
                ok = false;
            }
            ok = MayRemove(coreManager, path) && ok;
        } else if (IsExactly<KfOoWaveform>(object)) {
            auto* waveform = static_cast<KfOoWaveform*>(object);
            const std::string& path = waveform->GetSrcFileAbsolutePath();
            if (KfFileAccess::IsReadOnly(path)) {
                LogError(coreManager, "Failed to delete file \"" + FileUtility::GetFileName(path) + "\" (read only)");
                ok = false;
            }
            ok = MayRemove(coreManager, path) && ok;
            ok = MayRemove(coreManager, waveform->GetLipSyncJsonFilePath()) && ok;
        } else if (IsExactly<KfOoMIDI>(object)) {
            const std::string& path = static_cast<KfOoMIDI*>(object)->GetMidiPath();
            if (KfFileAccess::IsReadOnly(path)) {
                LogError(coreManager, "Failed to delete file \"" + FileUtility::GetFileName(path) + "\" (read only)");
                ok = false;
            }
            ok = MayRemove(coreManager, path) && ok;
        }
    }
    return ok;
}

bool RemoveIfPresent(const std::string& path)
{
    if (path.empty() || (!FileUtility::Exists(path) && !FileUtility::IsSymbolicLink(path)))
        return true;
    return RemoveProjectEntry(path);
}

bool RemoveMaterialFiles(KfCoreManager* coreManager, const Utils::DeleteObjectList& objects, bool interactive)
{
    AnnounceFileStep(coreManager, interactive, kFileDeletionBegins);
    bool ok = true;
    for (Selka2Object* object : objects) {
        if (!IsMaterialFileObject(object))
            continue;
        auto* waveform = IsExactly<KfOoWaveform>(object) ? static_cast<KfOoWaveform*>(object) : nullptr;
        // Taken away outside the version control that the material's own
        // file goes through; its failure does not hold the deletion up.
        KfAction::DeleteLipSyncJsonFile(waveform, objects);
        if (!RemovedByComponent(coreManager, interactive, object, ok)) {
            if (IsExactly<KfOoWaveformSubFolder>(object))
                ok = RemoveIfPresent(static_cast<KfOoWaveformSubFolder*>(object)->GetSrcFileAbsolutePath());
            else if (waveform)
                ok = RemoveIfPresent(waveform->GetSrcFileAbsolutePath());
            else
                ok = RemoveIfPresent(static_cast<KfOoMIDI*>(object)->GetMidiPath());
        }
        if (!ok) {
            LogError(coreManager, "Failed to delete file of \"" + object->GetName() + "\"");
            break;
        }
    }
    AnnounceFileStep(coreManager, interactive, kFileDeletionEnds);
    return ok;
}

// The directories of work units, work-unit folders and banks: each checked
// before any goes.
template <class T, class PathOf>
bool CheckDirectories(KfCoreManager* coreManager, const std::vector<T*>& objects, PathOf pathOf)
{
    bool ok = true;
    for (T* object : objects)
        ok = MayRemove(coreManager, pathOf(object)) && ok;
    return ok;
}

template <class T, class PathOf>
bool RemoveDirectories(KfCoreManager* coreManager, const std::vector<T*>& objects, bool interactive, PathOf pathOf,
                       bool failureCounts)
{
    AnnounceFileStep(coreManager, interactive, kFileDeletionBegins);
    bool ok = true;
    for (T* object : objects) {
        const std::string path = pathOf(object);
        bool removed = true;
        if (RemovedByComponent(coreManager, interactive, object, removed)) {
            // The component's own failure always counts.
            if (!removed) {
                LogError(coreManager, "Failed to delete folder \"" + path + "\"");
                ok = false;
                break;
            }
        } else if (!RemoveIfPresent(path)) {
            LogError(coreManager, "Failed to delete folder \"" + path + "\"");
            if (failureCounts) {
                ok = false;
                break;
            }
        }
    }
    AnnounceFileStep(coreManager, interactive, kFileDeletionEnds);
    return ok;
}

std::string WorkUnitDirectory(KfOoWorkUnitFile* file)
{
    return file->GetWorkUnitAbsolutePath();
}

std::string WorkUnitFolderDirectory(KfOoWorkUnitSubFolder* folder)
{
    return folder->GetFolderAbsolutePath();
}

std::string BankDirectory(KfCoreManager* coreManager, KfOoSoundProgramBank* bank)
{
    Selka2Object* root = coreManager->GetRootObject();
    KfOoProjectV2* project = root ? KfSearchObjectUtility::GetProject(root) : nullptr;
    if (!project || !IsValidFileObjectName(bank->GetName()))
        return {};
    return FileUtility::GetDirectoryPath(GetSoundProgramBankFilePath(project->GetProjectFilePath(), bank->GetName()));
}

constexpr const char* kMaterialQuestion =
    "Do you want to remove the selected objects?(Related files and folders will also be deleted.)";
constexpr const char* kWorkUnitQuestion = "Do you want to remove the selected workunit? (Related files and folders "
                                          "will also be deleted. You cannot undo this process.)";
constexpr const char* kWorkUnitFolderQuestion = "Do you want to remove the selected Work Unit Folder? (Related files "
                                                "and folders will also be deleted. You cannot undo this process.)";
constexpr const char* kBankQuestion = "Do you want to remove the selected SoundProgramBank? (Related files and "
                                      "folders will also be deleted. You cannot undo this process.)";

// Objects listed with an ancestor that is listed too go with it.
template <class T>
std::vector<T*> WithoutNested(const std::vector<T*>& objects)
{
    std::vector<T*> kept;
    for (T* object : objects) {
        const bool nested = std::any_of(objects.begin(), objects.end(), [object](T* other) {
            return other != object && Selka::IsDescendantOf(object, other);
        });
        if (!nested && std::find(kept.begin(), kept.end(), object) == kept.end())
            kept.push_back(object);
    }
    return kept;
}

bool DeleteMaterialKind(KfCoreManager* coreManager, const Utils::DeleteObjectList& objects, bool interactive,
                        Core::ComponentBase* sender)
{
    if (!Confirm(coreManager, interactive, kMaterialQuestion) || !CheckMaterialFiles(coreManager, objects))
        return false;
    // The references go first: a refusal must leave the files in place.
    if (!ReleaseReferences(coreManager, objects))
        return false;
    if (!RemoveMaterialFiles(coreManager, objects, interactive))
        return false;
    return coreManager->DeleteObjects(objects, sender);
}

bool DeleteWorkUnitFileKind(KfCoreManager* coreManager, const std::vector<KfOoWorkUnitFile*>& files, bool interactive,
                            Core::ComponentBase* sender)
{
    if (!Confirm(coreManager, interactive, kWorkUnitQuestion) ||
        !CheckDirectories(coreManager, files, WorkUnitDirectory))
        return false;
    const Utils::DeleteObjectList objects = AsObjects(files);
    if (!ReleaseReferences(coreManager, objects))
        return false;
    if (!RemoveDirectories(coreManager, files, interactive, WorkUnitDirectory, true))
        return false;
    const bool deleted = coreManager->DeleteObjects(objects, sender);
    if (deleted)
        ClearHistoryAfterFileDeletion(coreManager);
    return deleted;
}

bool DeleteWorkUnitFolderKind(KfCoreManager* coreManager, const std::vector<KfOoWorkUnitSubFolder*>& folders,
                              bool interactive, Core::ComponentBase* sender)
{
    bool refused = false;
    for (KfOoWorkUnitSubFolder* folder : folders) {
        if (!KfSearchObjectUtility::GetAllWorkUnits(folder).empty()) {
            LogError(coreManager, "Failed to delete Work Unit Folder \"" + folder->GetName() +
                                      "\". Contains work units in edit status.");
            refused = true;
        }
    }
    if (refused || !Confirm(coreManager, interactive, kWorkUnitFolderQuestion) ||
        !CheckDirectories(coreManager, folders, WorkUnitFolderDirectory))
        return false;
    const Utils::DeleteObjectList objects = AsObjects(folders);
    if (!ReleaseReferences(coreManager, objects))
        return false;
    if (!RemoveDirectories(coreManager, folders, interactive, WorkUnitFolderDirectory, false))
        return false;
    const bool deleted = coreManager->DeleteObjects(objects, sender);
    if (deleted)
        ClearHistoryAfterFileDeletion(coreManager);
    return deleted;
}

bool DeleteTavenKind(KfCoreManager* coreManager, const std::vector<KfOoTaven*>& tavens, Core::ComponentBase* sender)
{
    Utils::DeleteObjectList shared;
    for (KfOoTaven* taven : tavens) {
        const int type = static_cast<int>(taven->GetTavenReferenceType());
        if (type == 1 || type == 2)
            shared.push_back(taven);
    }
    if (!shared.empty() && !ReleaseReferences(coreManager, shared))
        return false;
    bool ok = true;
    for (KfOoTaven* taven : tavens)
        ok = coreManager->DeleteObject(taven, sender) && ok;
    return ok;
}

bool DeleteBankKind(KfCoreManager* coreManager, const std::vector<KfOoSoundProgramBank*>& banks, bool interactive,
                    Core::ComponentBase* sender)
{
    const auto directory = [coreManager](KfOoSoundProgramBank* bank) { return BankDirectory(coreManager, bank); };
    if (!Confirm(coreManager, interactive, kBankQuestion) || !CheckDirectories(coreManager, banks, directory))
        return false;
    const Utils::DeleteObjectList objects = AsObjects(banks);
    // A bank that a reference holds on to stays, with its folder.
    if (!ReleaseReferences(coreManager, objects))
        return false;
    if (!RemoveDirectories(coreManager, banks, interactive, directory, false))
        return false;
    return coreManager->DeleteObjects(objects, sender);
}

bool DeleteBlockKind(KfCoreManager* coreManager, const std::vector<KfOoBlock*>& blocks, Core::ComponentBase* sender)
{
    ReleaseReferences(coreManager, AsObjects(blocks));
    bool result = false;
    for (KfOoBlock* block : blocks)
        result = Utils::DeleteBlock(coreManager, block, sender);
    return result;
}

bool IsInSnapshot(Selka2Object* object)
{
    return Selka::FindAncestorByType(object, TypeInfoOf<KfOoDspSettingSnapshot>(), false, false) != nullptr;
}

} // namespace

namespace Utils {

bool CanDeleteObjects(DeleteObjectList objects)
{
    if (objects.empty())
        return false;
    int targetConfigs = 0;
    Selka2Object* targetParent = nullptr;
    for (Selka2Object* object : objects) {
        auto* base = dynamic_cast<KfOoBase*>(object);
        // A work-unit folder refuses while it holds a work unit in editing;
        // its deletion step says so to the user instead of skipping it.
        if (!base || (!base->CanDelete() && !IsExactly<KfOoWorkUnitSubFolder>(object)))
            return false;
        const bool material = IsExactly<KfOoWaveformSubFolder>(object) || IsExactly<KfOoWaveform>(object) ||
                              IsExactly<KfOoEncodeJob>(object) || dynamic_cast<KfOoEncodeJobParamBase*>(object);
        if (material) {
            for (Selka2Object* above = object->GetParent(); above; above = above->GetParent()) {
                auto* folder = dynamic_cast<KfOoWaveformSubFolder*>(above);
                if (IsExactly<KfOoWaveformSubFolder>(above) && folder->GetStreamKwbRoot() &&
                    folder->GetLockEditMaterial())
                    return false;
            }
        }
        if (dynamic_cast<KfOoTargetConfigBase*>(object)) {
            ++targetConfigs;
            targetParent = object->GetParent();
        }
    }
    if (targetConfigs > 0 && targetParent && targetConfigs >= Selka::CountChildren(targetParent, false))
        return false;
    return true;
}

bool DeleteObjects(KfCoreManager* coreManager, DeleteObjectList objects, bool interactive,
                   Core::ComponentBase* sender, QWidget*)
{
    if (!coreManager)
        return false;
    coreManager->BeginUpdate("");
    UpdateGroupGuard group(coreManager);
    Kinds kinds;
    for (Selka2Object* object : WithoutNested(objects))
        if (CanDeleteObjects({object}))
            SortIntoKind(kinds, object);

    bool ran = false;
    bool outcome = false;
    const auto step = [&](bool present, auto run) {
        if (!present)
            return;
        ran = true;
        outcome = run();
    };
    step(!kinds.materials.empty(),
         [&] { return DeleteMaterialKind(coreManager, kinds.materials, interactive, sender); });
    step(!kinds.workUnitFiles.empty(),
         [&] { return DeleteWorkUnitFileKind(coreManager, kinds.workUnitFiles, interactive, sender); });
    step(!kinds.workUnitFolders.empty(),
         [&] { return DeleteWorkUnitFolderKind(coreManager, kinds.workUnitFolders, interactive, sender); });
    step(!kinds.tavens.empty(), [&] { return DeleteTavenKind(coreManager, kinds.tavens, sender); });
    step(!kinds.banks.empty(), [&] { return DeleteBankKind(coreManager, kinds.banks, interactive, sender); });
    step(!kinds.dspItems.empty(), [&] { return DeleteDspObjects(coreManager, kinds.dspItems, sender); });
    step(!kinds.blocks.empty(), [&] { return DeleteBlockKind(coreManager, kinds.blocks, sender); });
    step(!kinds.others.empty(), [&] {
        return ReleaseReferences(coreManager, kinds.others) && coreManager->DeleteObjects(kinds.others, sender);
    });
    return ran && outcome;
}

bool DeleteObjectFiles(KfCoreManager* coreManager, DeleteObjectList objects, bool interactive, QWidget*)
{
    if (!coreManager || !Confirm(coreManager, interactive, kMaterialQuestion) ||
        !CheckMaterialFiles(coreManager, objects))
        return false;
    return RemoveMaterialFiles(coreManager, objects, interactive);
}

bool DeleteWorkUnitFiles(KfCoreManager* coreManager, std::vector<KfOoWorkUnitFile*> files, bool interactive, QWidget*)
{
    if (!coreManager || !Confirm(coreManager, interactive, kWorkUnitQuestion) ||
        !CheckDirectories(coreManager, files, WorkUnitDirectory))
        return false;
    return RemoveDirectories(coreManager, files, interactive, WorkUnitDirectory, true);
}

bool DeleteWorkUnitFolderFiles(KfCoreManager* coreManager, std::vector<KfOoWorkUnitSubFolder*> folders,
                               bool interactive, QWidget*)
{
    if (!coreManager || !Confirm(coreManager, interactive, kWorkUnitFolderQuestion) ||
        !CheckDirectories(coreManager, folders, WorkUnitFolderDirectory))
        return false;
    return RemoveDirectories(coreManager, folders, interactive, WorkUnitFolderDirectory, false);
}

bool DeleteSoundProgramBankFiles(KfCoreManager* coreManager, std::vector<KfOoSoundProgramBank*> banks,
                                 bool interactive, QWidget*)
{
    const auto directory = [coreManager](KfOoSoundProgramBank* bank) { return BankDirectory(coreManager, bank); };
    if (!coreManager || !Confirm(coreManager, interactive, kBankQuestion) ||
        !CheckDirectories(coreManager, banks, directory))
        return false;
    return RemoveDirectories(coreManager, banks, interactive, directory, false);
}

bool DeleteDspObjects(KfCoreManager* coreManager, DeleteObjectList objects, Core::ComponentBase* sender)
{
    if (!coreManager)
        return false;
    DeleteObjectList deletion;
    for (Selka2Object* object : objects) {
        if (KfDspSettingsUtility::FindOwningDspSettingOrSnapshot(object) == object)
            continue;
        if (dynamic_cast<KfOoDspBus*>(object) && IsInSnapshot(object))
            continue;
        KfDspSettingsUtility::GetDspItemList(object, deletion);
    }
    coreManager->BeginUpdate("");
    UpdateGroupGuard group(coreManager);
    bool result = true;
    Core::UpdateObjectList appliedSnapshots;
    for (Selka2Object* object : objects) {
        deletion.push_back(object);
        if (Selka2Object* setting = Selka::FindAncestorByType(object, TypeInfoOf<KfOoDspSetting>(), false, false))
            if (!ResolveReferencesForDelete(coreManager, setting, {object}, true))
                result = false;
        if (auto* bus = dynamic_cast<KfOoDspBus*>(object)) {
            KfOoDspBus* same = KfDspSettingsUtility::FindSameNamedInDspSetting(bus);
            auto* snapshot = static_cast<KfOoDspSettingSnapshot*>(
                Selka::FindAncestorByType(bus, TypeInfoOf<KfOoDspSettingSnapshot>(), false, false));
            if (same && same != bus && same->GetAppliedSnapshot() == snapshot && snapshot)
                appliedSnapshots.emplace_back(same, "AppliedSnapshot", nullptr, snapshot);
        }
    }
    deletion = WithoutNested(deletion);
    if (result && !deletion.empty())
        result = coreManager->DeleteObjects(deletion, sender);
    if (!appliedSnapshots.empty())
        coreManager->SetFieldValues(std::move(appliedSnapshots), nullptr);
    return result;
}

void DiscardObject(Selka2Object* object)
{
    if (!object)
        return;
    Selka::Detach(object);
    object->SetParent(nullptr);
    object->SetNextSibling(nullptr);
    Selka::DeleteTree(object);
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
