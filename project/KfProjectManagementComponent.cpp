#include "project/KfProjectManagementComponent.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfMaterialMoves.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectFileSync.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectSave.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectWriter.h"
#include "project/KfReferenceSearch.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfProjectGeneratorSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

template <class T>
bool Contains(const std::vector<T*>& list, const Selka2Object* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, const Selka2Object* object)
{
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

bool IsNameKey(const std::string& key) { return key == "SelkaName" || key == "DisplayName"; }

// Every descendant, each before its own descendants.
std::vector<Selka2Object*> Descendants(Selka2Object* object)
{
    std::vector<Selka2Object*> found;
    if (object)
        Selka::CollectChildrenIf(object, found, [](Selka2Object*) { return true; }, true);
    return found;
}

constexpr int kBusSendFirst = 21;
constexpr int kBusSendCount = 8;
constexpr int kBusSendArbitrary = 29;

} // namespace

// --- tracker -------------------------------------------------------------------

IKfOoFileInfo* KfFileEditTracker::FindFile(const Object* object) const
{
    for (const Pair& pair : pairs_)
        if (pair.first == object)
            return pair.second;
    return nullptr;
}

IKfOoFileInfo* KfFileEditTracker::AddObject(Object* object)
{
    if (!object || std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == object; }))
        return nullptr;
    IKfOoFileInfo* file = owner_->FindOwnerFile(object);
    if (file)
        pairs_.emplace_back(object, file);
    return file;
}

void KfFileEditTracker::AddObjects(std::vector<Object*>&& objects)
{
    for (Object* object : objects)
        if (IKfOoFileInfo* file = owner_->FindOwnerFile(object))
            pairs_.emplace_back(object, file);
    objects.clear();
}

void KfFileEditTracker::ReAddObjects(std::vector<Object*>&& objects)
{
    for (Object* object : objects) {
        auto first = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == object; });
        if (first != pairs_.end())
            pairs_.erase(first);
    }
    AddObjects(std::move(objects));
}

void KfFileEditTracker::RemoveObject(Object* object)
{
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == object; }),
                 pairs_.end());
}

void KfFileEditTracker::RemoveSubtrees(const std::vector<Object*>& objects)
{
    // A deleted object lives on only as long as its undo command: no pair
    // may outlast it.
    std::unordered_set<const Object*> gone;
    for (Object* object : objects) {
        gone.insert(object);
        for (Object* below : Descendants(object))
            gone.insert(below);
    }
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return gone.count(pair.first); }),
                 pairs_.end());
}

// --- component -----------------------------------------------------------------

KfProjectManageComponent::KfProjectManageComponent() : tracker_(std::make_unique<KfFileEditTracker>(this)) {}

KfProjectManageComponent::~KfProjectManageComponent() = default;

const TypeInfo& KfProjectManageComponent::GetTypeInfo() const
{
    static const TypeInfo type = TypeInfoOf<KfProjectManageComponent>();
    return type;
}

KfCoreManager* KfProjectManageComponent::Core() const { return dynamic_cast<KfCoreManager*>(GetManager()); }

void KfProjectManageComponent::MarkEdited(IKfOoFileInfo* file)
{
    if (file)
        file->SetIsEdited(true);
}

IKfOoFileInfo* KfProjectManageComponent::FindOwnerFile(Object* object) const
{
    for (Object* member = object; member; member = member->GetParent()) {
        if (member == globals_ || member == userSettings_ || member == project_ || member == bookmarks_ ||
            member == irReverbItems_ || Contains(banks_, member) || member == soundInstruments_ ||
            Contains(workUnits_, member) || Contains(materialInfos_, member) ||
            // Units of the project included since the lists were made are
            // files as well.
            (project_ && (IsExactly<KfOoWorkUnit>(member) || IsExactly<KfOoMaterialInfoFile>(member))))
            return dynamic_cast<IKfOoFileInfo*>(member);
    }
    return nullptr;
}

void KfProjectManageComponent::CacheWorkUnitAndMaterialLists(Object* root, KfOoSoundInstrumentFolder* instruments)
{
    workUnits_ = root ? KfSearchObjectUtility::GetAllWorkUnits(root) : std::vector<KfOoWorkUnit*>{};
    materialInfos_ = root ? KfSearchObjectUtility::GetAllMaterialInfoFiles(root) : std::vector<KfOoMaterialInfoFile*>{};
    if (instruments)
        for (Object* child = instruments->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsExactly<KfOoMaterialInfoFile>(child))
                materialInfos_.push_back(static_cast<KfOoMaterialInfoFile*>(child));
}

void KfProjectManageComponent::CacheProjectFiles()
{
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    bookmarks_ = root ? Selka::FindChildOf<KfOoBookMarkFolder>(root) : nullptr;
    userSettings_ = root ? Selka::FindChildOf<KfOoUserSettings>(root) : nullptr;
    project_ = root ? Selka::FindChildOf<KfOoProjectV2>(root) : nullptr;
    globals_ = root ? Selka::FindChildOf<KfOoGlobalFolder>(root) : nullptr;
    soundInstruments_ = root ? Selka::FindChildOf<KfOoSoundInstrumentFolder>(root) : nullptr;
    irReverbItems_ = root ? Selka::FindChildOf<KfOoIRReverbItemFolder>(root) : nullptr;
    banks_.clear();
    if (soundInstruments_)
        for (Object* child = soundInstruments_->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsExactly<KfOoSoundProgramBank>(child))
                banks_.push_back(static_cast<KfOoSoundProgramBank*>(child));
    CacheWorkUnitAndMaterialLists(root, soundInstruments_);
}

void KfProjectManageComponent::RegisterAllObjects()
{
    KfCoreManager* core = Core();
    tracker_->AddObjects(Descendants(core ? core->GetRootObject() : nullptr));
}

void KfProjectManageComponent::ForgetProject()
{
    tracker_->Clear();
    bookmarks_ = nullptr;
    globals_ = nullptr;
    userSettings_ = nullptr;
    project_ = nullptr;
    irReverbItems_ = nullptr;
    soundInstruments_ = nullptr;
    banks_.clear();
    workUnits_.clear();
    materialInfos_.clear();
}

void KfProjectManageComponent::SaveBookmarks()
{
    KfCoreManager* core = Core();
    if (!core || !core->GetRootObject())
        return;
    KfProjectWriter writer(core, {}, {});
    SaveList list;
    AddBookmarksEntry(core, list);
    if (!list.empty())
        writer.SaveFiles(list);
}

void KfProjectManageComponent::OnCommonEvent(Core::ComponentBase*, KfCommonEventArgs* event)
{
    switch (event->GetCode()) {
    case KfCommonProjectCreated:
    case KfCommonAfterProjectLoad:
    case KfCommonWorkUnitExcluding:
        CacheProjectFiles();
        RegisterAllObjects();
        break;
    case KfCommonProjectClosing:
        SaveBookmarks();
        ForgetProject();
        break;
    case KfCommonWorkUnitsIncluded: {
        KfCoreManager* core = Core();
        Object* root = core ? core->GetRootObject() : nullptr;
        CacheWorkUnitAndMaterialLists(root, root ? Selka::FindChildOf<KfOoSoundInstrumentFolder>(root) : nullptr);
        break;
    }
    default:
        break;
    }
}

void KfProjectManageComponent::OnCreateObjects(Core::ComponentBase*, Core::CreateObjectsEventArgs* args)
{
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    for (Object* object : args->GetObjects()) {
        if (auto* workUnit = dynamic_cast<KfOoWorkUnit*>(object)) {
            workUnits_.push_back(workUnit);
            if (KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root))
                if (!Contains(materialInfos_, file))
                    materialInfos_.push_back(file);
        } else if (IsExactly<KfOoSoundProgramBank>(object)) {
            banks_.push_back(static_cast<KfOoSoundProgramBank*>(object));
            if (KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(object))
                if (!Contains(materialInfos_, file))
                    materialInfos_.push_back(file);
        } else if (dynamic_cast<KfOoDspFxIRReverb*>(object) && !irReverbItems_ && root) {
            irReverbItems_ = Selka::FindChildOf<KfOoIRReverbItemFolder>(root);
            MarkEdited(irReverbItems_);
        }
    }
    // Every created object's file, not only the first one's: objects made
    // together may belong to different files.
    for (Object* object : args->GetObjects()) {
        IKfOoFileInfo* file = tracker_->AddObject(object);
        MarkEdited(file ? file : FindOwnerFile(object));
    }
}

void KfProjectManageComponent::ForgetDeleted(Object* object)
{
    Erase(workUnits_, object);
    Erase(materialInfos_, object);
    Erase(banks_, object);
    if (object == irReverbItems_)
        irReverbItems_ = nullptr;
}

void KfProjectManageComponent::ClearBusNameOfDeletedGraph(Object* graph)
{
    KfCoreManager* core = Core();
    auto* taven = dynamic_cast<KfOoTaven*>(graph->GetParent());
    if (!core || !taven || core->IsUndoRedoRunning())
        return;
    const int index = static_cast<int>(static_cast<KfOoTavenGraph*>(graph)->GetControlDestinationType()) -
                      kBusSendFirst;
    KfOoBusMap* busMap = taven->GetBusMap();
    if (index < 0 || index >= kBusSendCount || !busMap)
        return;
    const std::string name = taven->GetBusMapBusName(index);
    if (name.empty())
        return;
    Core::UpdateObjectData change(busMap, KfOoBusMap::GetDspBusNameKey(index), TypeInfoOf<std::string>(),
                                  Selka::Selka2Variant(std::string()), Selka::Selka2Variant(name));
    core->SuspendNotifyEvent();
    core->BeginUpdate("Update Bus Name of Bus Map");
    core->SetFieldValue(change, this);
    core->EndUpdate();
    core->ResumeNotifyEvent();
}

void KfProjectManageComponent::OnDeleteObjects(Core::ComponentBase*, Core::DeleteObjectsEventArgs* args)
{
    const Core::ObjectParentList& pairs = args->GetObjects();
    if (pairs.empty())
        return;
    bool fileDeleted = false;
    std::vector<Object*> deleted;
    for (const auto& [object, formerParent] : pairs) {
        if (IsExactly<KfOoWorkUnit>(object) || IsExactly<KfOoMaterialInfoFile>(object)) {
            // The file itself went; what the tracker knew of it is void.
            fileDeleted = true;
            ForgetDeleted(object);
            continue;
        }
        if (IsExactly<KfOoTavenGraph>(object))
            ClearBusNameOfDeletedGraph(object);
        // Marks every file that held a deleted object. A deleted object keeps
        // its parent link, so its file is still found through it.
        IKfOoFileInfo* file = FindOwnerFile(object);
        MarkEdited(file ? file : FindOwnerFile(formerParent));
        ForgetDeleted(object);
        deleted.push_back(object);
    }
    if (fileDeleted)
        tracker_->Clear();
    else
        tracker_->RemoveSubtrees(deleted);
}

void KfProjectManageComponent::HandleMoveFiles(Object* object, Object* newParent, Object* oldParent)
{
    KfCoreManager* core = Core();
    KfProjectFileSyncManager sync(core);
    auto refuse = [&] { core->SendLogs(this, KfLogError, "Failed to Move " + Quoted(object->GetName())); };
    const bool waveformTarget = IsExactly<KfOoWaveformFolder>(newParent) || IsExactly<KfOoWaveformSubFolder>(newParent);
    const bool workUnitTarget = IsExactly<KfOoWorkUnitFolder>(newParent) || IsExactly<KfOoWorkUnitSubFolder>(newParent);
    if (waveformTarget && newParent != oldParent) {
        const bool waveform = dynamic_cast<KfOoWaveform*>(object) || dynamic_cast<KfOoMIDI*>(object);
        const bool subFolder = dynamic_cast<KfOoWaveformSubFolder*>(object) != nullptr;
        if (waveform || subFolder)
            RecordMaterialMove(object, MaterialKeyOfPath(oldParent->GetPath()) + "/" + object->GetName(), oldParent);
        if (waveform || subFolder) {
            if (sync.CanMoveWaveformFileAndSubFolders({object}, newParent, oldParent) &&
                sync.MoveWaveformFileAndSubFolders({object}, newParent, oldParent)) {
                KfProjectReLink(core).ReLink_FixSrcAbsolutePath(object);
                if (subFolder)
                    MarkMaterialInfoOwnersEdited(newParent);
            } else {
                refuse();
            }
        }
    } else if (workUnitTarget && newParent != oldParent) {
        if (IsExactly<KfOoWorkUnitFile>(object) || IsExactly<KfOoWorkUnitSubFolder>(object)) {
            if (!sync.CanMoveWorkUnitFileAndWorkUnitFolders({object}, newParent, oldParent) ||
                !sync.MoveWorkUnitFileAndWorkUnitFolers({object}, newParent, oldParent))
                refuse();
        }
    } else if (waveformTarget || workUnitTarget) {
        return;
    }
    MarkReferencingFilesEdited(object);
}

void KfProjectManageComponent::OnMoveObjects(Core::ComponentBase*, Core::MoveObjectsEventArgs* args)
{
    KfCoreManager* core = Core();
    if (!core)
        return;
    KfVersionControlEventArgs before(2);
    core->Notify(this, &before);
    std::vector<Object*> acrossFiles;
    for (const Core::ObjectMoveData& move : args->GetMoves()) {
        tracker_->RemoveObject(move.object);
        IKfOoFileInfo* newFile = tracker_->AddObject(move.object);
        // The former parent stays where it was, so its file is found by
        // walking up when the record does not know it.
        IKfOoFileInfo* oldFile = tracker_->FindFile(move.oldParent);
        if (!oldFile)
            oldFile = FindOwnerFile(move.oldParent);
        if (newFile != oldFile) {
            acrossFiles.push_back(move.object);
            MarkEdited(oldFile);
        }
        MarkEdited(newFile);
        HandleMoveFiles(move.object, move.newParent, move.oldParent);
    }
    if (!acrossFiles.empty()) {
        int total = 0;
        for (Object* object : acrossFiles)
            total += Selka::CountChildren(object, true);
        if (total <= kReAddLimit) {
            std::vector<Object*> below;
            for (Object* object : acrossFiles)
                for (Object* descendant : Descendants(object))
                    below.push_back(descendant);
            tracker_->ReAddObjects(std::move(below));
        } else {
            tracker_->Clear();
            RegisterAllObjects();
        }
    }
    KfVersionControlEventArgs after(4);
    core->Notify(this, &after);
}

void KfProjectManageComponent::OnUpdateObjects(Core::ComponentBase*, Core::UpdateObjectsEventArgs* args)
{
    for (const Core::UpdateObjectData& change : args->GetUpdates())
        if (!HandleUpdate(change))
            return;
}

bool KfProjectManageComponent::HandleUpdate(const Core::UpdateObjectData& change)
{
    KfCoreManager* core = Core();
    Object* object = change.GetObject();
    const std::string& key = change.GetFieldName();
    if (!core || !object)
        return true;
    if (key != "IsEdited") {
        IKfOoFileInfo* file = tracker_->FindFile(object);
        MarkEdited(file ? file : tracker_->AddObject(object));
    }
    const bool nameKey = IsNameKey(key);
    const std::string newName = change.GetNewValue().ToString();
    const std::string oldName = change.GetOldValue().ToString();
    KfProjectFileSyncManager sync(core);

    if (dynamic_cast<KfOoWaveformFolder*>(object) || IsExactly<KfOoWaveform>(object)) {
        // The root folder's name begins every key; it is never one to follow.
        if (nameKey && newName != oldName && object->GetName() == newName && object->GetParent() &&
            !IsExactly<KfOoMaterialInfoFile>(object->GetParent()))
            RecordMaterialMove(object, MaterialKeyOfPath(object->GetParent()->GetPath()) + "/" + oldName,
                               object->GetParent());
        if (nameKey && newName != oldName && sync.CanRenameWaveformAndSubFolders(object, newName))
            sync.RenameWaveformAndSubFolders(object, oldName, newName);
        if (nameKey && dynamic_cast<KfOoWaveformFolder*>(object))
            MarkMaterialInfoOwnersEdited(object);
        MarkEdited(Selka::FindAncestorOf<KfOoMaterialInfoFile>(object, true, false));
    } else if (IsExactly<KfOoWorkUnitFile>(object) && nameKey) {
        if (newName != oldName && sync.CanRenameWorkUnitFile(object, newName))
            sync.RenameWorkUnitFile(object, oldName, newName);
    } else if (IsExactly<KfOoWorkUnitSubFolder>(object) && nameKey) {
        if (newName != oldName && sync.CanRenameWorkUnitFolder(object, newName))
            sync.RenameWorkUnitFolder(object, oldName, newName);
    } else if (IsExactly<KfOoMaterialInfoFile>(object) && key == "MaterialRootPath") {
        if (!RelinkMaterialRoot(static_cast<KfOoMaterialInfoFile*>(object)))
            return false;
    } else if (IsExactly<KfOoProjectV2>(object) || dynamic_cast<KfOoTargetConfigBase*>(object)) {
        // Cached encode results are kept by the build, which drops the stale
        // ones itself when it finds their parameters changed.
    } else if (IsExactly<KfOoWaveMarkerTagSetting>(object) &&
               (key == "UseEventGenerationFromMarker" || key.ends_with("Label"))) {
        ForgetSourceAnalyses();
    } else if (IsExactly<KfOoIRReverbItem>(object) || IsExactly<KfOoIRReverbItem>(object->GetParent()) ||
               Selka::FindAncestorOf<KfOoIRReverbItem>(object)) {
        MarkEdited(irReverbItems_);
        MarkEdited(globals_);
    } else if (IsExactly<KfOoSoundProgramBank>(object)) {
        auto* bank = static_cast<KfOoSoundProgramBank*>(object);
        if (nameKey && newName == oldName)
            return true;
        if (nameKey && sync.CanRenameSoundProgramBank(object, newName))
            sync.RenameSoundProgramBank(object, oldName, newName);
        bank->SetIsEdited(true);
        MarkEdited(soundInstruments_);
    } else if (IsExactly<KfOoSoundProgramBankFolder>(object)) {
        MarkEdited(soundInstruments_);
    } else if (IsExactly<KfOoCueSynthCue>(object) && key == "BusMap") {
        if (core->IsUndoRedoRunning())
            return false;
        auto* own = dynamic_cast<KfOoBusMap*>(Selka::FindChildByType(object, TypeInfoOf<KfOoBusMap>(), false, true));
        auto* reference = dynamic_cast<IKfOoBusMapReferenceObject*>(object);
        if (own && reference && reference->GetBusMap() != own) {
            core->BeginUpdate("Delete Custom BusMap");
            core->DeleteObject(own, this);
            core->EndUpdate();
        }
    } else if (IsExactly<KfOoActionPlaybackParam>(object) && key == "ParameterType") {
        if (core->IsUndoRedoRunning())
            return false;
        auto* action = static_cast<KfOoActionPlaybackParam*>(object);
        if (static_cast<int>(action->GetParameterType()) == kBusSendArbitrary && !action->GetBusMap()) {
            core->SuspendNotifyEvent();
            KfProjectGenerator(core).CreateCustomBusMap(action);
            core->ResumeNotifyEvent();
        }
    }
    if (nameKey)
        MarkReferencingFilesEdited(object);
    return true;
}

bool KfProjectManageComponent::RelinkMaterialRoot(KfOoMaterialInfoFile* file)
{
    KfCoreManager* core = Core();
    Object* root = core->GetRootObject();
    KfOoProjectV2* project = root ? KfSearchObjectUtility::GetProject(root) : nullptr;
    const std::string projectFolder =
        project ? FileUtility::GetDirectoryPath(project->GetProjectFilePath()) : std::string();
    std::string base = projectFolder;
    if (Selka::FindAncestorOf<KfOoWorkUnitFolder>(file)) {
        KfOoWorkUnit* owner = nullptr;
        for (KfOoWorkUnit* workUnit : KfSearchObjectUtility::GetAllWorkUnits(root))
            if (KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root) == file) {
                owner = workUnit;
                break;
            }
        if (!owner) {
            core->SendLogs(this, KfLogError, "[ReLink] Not found WorkUnit of MaterialInfoFile. " + Quoted(file->GetPath()));
            return false;
        }
        if (owner->GetUsedMaterialFlag())
            base = FileUtility::GetDirectoryPath(owner->GetWorkUnitAbsolutePath());
    } else if (Selka::FindAncestorOf<KfOoSoundInstrumentFolder>(file)) {
        // Without its bank the file has no folder of its own to be read
        // against; the project folder stands in.
        if (KfOoSoundProgramBank* bank = KfSearchObjectUtility::FindReferenceSoundProgramBank(file))
            if (project)
                base = GetSoundInstrumentsFolderPath(project->GetProjectFilePath()) + "/" + bank->GetName();
    }
    auto* rootFolder =
        dynamic_cast<KfOoWaveformFolder*>(Selka::FindChildByType(file, TypeInfoOf<KfOoWaveformFolder>(), false, true));
    const std::string resolved = FileUtility::ResolveRelativePath(base, file->GetMaterialRootPath());
    if (!resolved.empty()) {
        file->SetMaterialRootAbsolutePath(resolved);
        if (rootFolder) {
            rootFolder->SetSrcFileAbsolutePath(resolved);
            KfProjectReLink(core).ReLink_FixSrcAbsolutePath(rootFolder);
        }
    }
    file->SetIsEdited(true);
    return true;
}

void KfProjectManageComponent::RecordMaterialMove(Object* object, std::string from, Object* formerParent)
{
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    KfOoMaterialInfoFile* shared = root ? KfSearchObjectUtility::GetMaterialInfoFile(root) : nullptr;
    // Only within the project's material file: work units that are not
    // loaded link no other, and a move out of it leaves no link behind (the
    // move checks that none would).
    if (!shared || !Selka::IsDescendantOf(object, shared) || !Selka::IsDescendantOf(formerParent, shared))
        return;
    core->GetMaterialMoves().Record(std::move(from), MaterialKeyOfPath(object->GetPath()));
}

void KfProjectManageComponent::MarkMaterialInfoOwnersEdited(Object* object)
{
    auto* file = Selka::FindAncestorOf<KfOoMaterialInfoFile>(object, false, true);
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    if (!file || !root)
        return;
    for (KfOoWorkUnit* workUnit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root) == file)
            workUnit->SetIsEdited(true);
    if (auto* instruments = Selka::FindChildOf<KfOoSoundInstrumentFolder>(root))
        for (Object* child = instruments->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsExactly<KfOoSoundProgramBank>(child) && KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(child) == file)
                static_cast<KfOoSoundProgramBank*>(child)->SetIsEdited(true);
}

void KfProjectManageComponent::ForgetSourceAnalyses()
{
    // A waveform keeps what the analysis read of its source under the
    // source's digest, but the loop it reads from markers also depends on
    // which marker labels are tags: without the digest the next build
    // analyses the source again, and the save keeps that.
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    std::vector<Object*> analysed;
    Selka::CollectChildrenIf(
        root, analysed,
        [](Object* candidate) {
            const auto* waveform = dynamic_cast<KfOoWaveform*>(candidate);
            return waveform && !waveform->GetSourceFileMD5CacheString().empty();
        },
        true);
    for (Object* object : analysed) {
        static_cast<KfOoWaveform*>(object)->SetSourceFileMD5CacheString(std::string());
        MarkEdited(FindOwnerFile(object));
    }
}

void KfProjectManageComponent::MarkReferencingFilesEdited(Object* object)
{
    KfCoreManager* core = Core();
    Object* root = core ? core->GetRootObject() : nullptr;
    const LinkedFieldAttributes attributes = GetLinkedFieldAttributesOf(object);
    if (!attributes.empty()) {
        const LinkedFieldIndex index = BuildLinkedFieldIndex(attributes);
        // The whole tree, not the tracked pairs: work units included after the
        // project was registered are not tracked, and a referrer there whose
        // file stays unsaved would keep the old path for good.
        std::vector<Object*> referring;
        Selka::CollectChildrenIf(
            root, referring, [&](Object* candidate) { return RefersToObject(candidate, object, attributes, index); },
            true);
        for (Object* referrer : referring)
            MarkEdited(FindOwnerFile(referrer));
    }
    // A file names what it refers to by its path, which holds the name of
    // everything above it: a reference saved to anything below the object
    // has a new path to write as well.
    if (!object || !object->GetFirstChild())
        return;
    std::unordered_map<const ClassTypeInfo*, std::vector<const Reflection::Field*>> saved;
    const auto refersBelow = [&](Object* candidate) {
        bool found = false;
        const ClassTypeInfo& record = GetClassTypeInfo(candidate->GetTypeInfo(), found);
        if (!found)
            return false;
        auto fields = saved.find(&record);
        if (fields == saved.end()) {
            std::vector<const Reflection::Field*> written;
            for (const Reflection::Field* field : record.GetReferenceFields())
                if (field->IsSerialized())
                    written.push_back(field);
            fields = saved.emplace(&record, std::move(written)).first;
        }
        return std::any_of(fields->second.begin(), fields->second.end(), [&](const Reflection::Field* field) {
            return Selka::IsDescendantOf(Selka::GetReferencedObject(candidate, *field), object);
        });
    };
    std::vector<Object*> referringBelow;
    Selka::CollectChildrenIf(root, referringBelow, refersBelow, true);
    for (Object* referrer : referringBelow)
        MarkEdited(FindOwnerFile(referrer));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
