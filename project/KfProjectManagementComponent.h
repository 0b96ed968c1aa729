#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "project/core/KfCoreComponent.h"

namespace Qivx::Selka {
class Selka2Object;
}
namespace Qivx::Core {
class UpdateObjectData;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class IKfOoFileInfo;
class KfCoreManager;
class KfOoBookMarkFolder;
class KfOoGlobalFolder;
class KfOoIRReverbItemFolder;
class KfOoMaterialInfoFile;
class KfOoProjectV2;
class KfOoSoundInstrumentFolder;
class KfOoSoundProgramBank;
class KfOoUserSettings;
class KfOoWorkUnit;
class KfProjectManageComponent;

// Which file each object of the tree is saved in, by object, in the order
// the objects were registered; the first pair of an object counts.
class KfFileEditTracker {
public:
    using Object = Selka::Selka2Object;
    using Pair = std::pair<Object*, IKfOoFileInfo*>;

    explicit KfFileEditTracker(KfProjectManageComponent* owner) : owner_(owner) {}

    // The object's file when the object was not tracked yet and has one.
    IKfOoFileInfo* AddObject(Object* object);
    void AddObjects(std::vector<Object*>&& objects);
    // Replaces the first pair of each object by its file at its new place.
    void ReAddObjects(std::vector<Object*>&& objects);
    void RemoveObject(Object* object);
    // Forgets the objects and everything below them.
    void RemoveSubtrees(const std::vector<Object*>& objects);
    void Clear() { pairs_.clear(); }

    IKfOoFileInfo* FindFile(const Object* object) const;
    const std::vector<Pair>& GetPairs() const { return pairs_; }

private:
    KfProjectManageComponent* owner_;
    std::vector<Pair> pairs_;
};

// Keeps the project's files in step with the edits: every object event
// marks the file that holds each created, deleted, moved or changed object
// as edited, so that the next save writes exactly those files; waveform,
// work-unit and bank files on disk follow their objects' names and places;
// bus maps follow the edits of their users; the bookmarks are saved when a
// project closes. Registered with the core manager; nothing calls it
// directly. It never clears an edited flag: the writer does, once a file
// is written.
class KfProjectManageComponent : public KfCoreComponent {
public:
    using Object = Selka::Selka2Object;

    KfProjectManageComponent();
    ~KfProjectManageComponent() override;

    std::string GetName() const override { return "KfProjectManageComponent"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;

    void OnCreateObjects(Core::ComponentBase* sender, Core::CreateObjectsEventArgs* args) override;
    void OnDeleteObjects(Core::ComponentBase* sender, Core::DeleteObjectsEventArgs* args) override;
    void OnMoveObjects(Core::ComponentBase* sender, Core::MoveObjectsEventArgs* args) override;
    void OnUpdateObjects(Core::ComponentBase* sender, Core::UpdateObjectsEventArgs* args) override;
    void OnCommonEvent(Core::ComponentBase* sender, KfCommonEventArgs* event) override;

    // The file the object is saved in: the nearest of the object and its
    // ancestors that is one of the project's file objects.
    IKfOoFileInfo* FindOwnerFile(Object* object) const;
    KfFileEditTracker& GetTracker() { return *tracker_; }

    // Sets the edited flag of the files whose objects refer to the object or
    // to anything below it (after it got a new name or place).
    void MarkReferencingFilesEdited(Object* object);
    // Has every waveform's source analysed again by the next build.
    void ForgetSourceAnalyses();
    // Sets the edited flag of the work units and banks whose material
    // information holds the object.
    void MarkMaterialInfoOwnersEdited(Object* object);

    // Moves across files re-register the moved objects' descendants one by
    // one up to this many; beyond, the tracker is rebuilt from the tree.
    static constexpr int kReAddLimit = 500;

private:
    KfCoreManager* Core() const;
    void CacheProjectFiles();
    void CacheWorkUnitAndMaterialLists(Object* root, KfOoSoundInstrumentFolder* instruments);
    void RegisterAllObjects();
    void ForgetProject();
    void SaveBookmarks();
    void ForgetDeleted(Object* object);
    static void MarkEdited(IKfOoFileInfo* file);

    void HandleMoveFiles(Object* object, Object* newParent, Object* oldParent);
    // False when the handler must stop examining the event's later changes.
    bool HandleUpdate(const Core::UpdateObjectData& change);
    bool RelinkMaterialRoot(KfOoMaterialInfoFile* file);
    // The object of the project's material file, its key once `from`, has
    // moved from (or been renamed under) `formerParent`.
    void RecordMaterialMove(Object* object, std::string from, Object* formerParent);
    void ClearBusNameOfDeletedGraph(Object* graph);

    std::unique_ptr<KfFileEditTracker> tracker_;
    KfOoBookMarkFolder* bookmarks_ = nullptr;
    KfOoGlobalFolder* globals_ = nullptr;
    KfOoUserSettings* userSettings_ = nullptr;
    KfOoProjectV2* project_ = nullptr;
    KfOoIRReverbItemFolder* irReverbItems_ = nullptr;
    KfOoSoundInstrumentFolder* soundInstruments_ = nullptr;
    std::vector<KfOoSoundProgramBank*> banks_;
    std::vector<KfOoWorkUnit*> workUnits_;
    std::vector<KfOoMaterialInfoFile*> materialInfos_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
