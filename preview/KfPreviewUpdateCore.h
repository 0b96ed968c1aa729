#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/components/NotifyEventArgs.h"

namespace Qivx::Core {
class ComponentBase;
class UpdateObjectData;
} // namespace Qivx::Core

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoTavenPoint;
class KfOoUserSettings;
class KfOoWaveform;
class KfPreviewEventArgs;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewComponent;
class KfPreviewKcbInfo;
class KfPreviewKcfInfo;
class KfPreviewManager;

// What one object event asks of the previewer; built per event, carried out
// by KfPreviewUpdateCore::Update and dropped.
struct KfPreviewUpdateRequest {
    bool rebuildAllWaveforms = false;
    bool rebuildSentKcbs = false;
    bool rebuildAllCueSheets = false;
    bool updateCustomFxParameters = false;
    // Unload the KCF and every KCB; nothing finer is done.
    bool reloadAll = false;
    bool stopAllFirst = false;
    // Refresh the project-level state; implies a full reload.
    bool updateProject = false;
    // Sent as partial KCF updates.
    std::vector<Selka::Selka2Object*> kcfObjects;
    // Their KCBs are updated in place.
    std::vector<Selka::Selka2Object*> currentCues;
    std::vector<Selka::Selka2Object*> waveformCueSheets;
    std::vector<Selka::Selka2Object*> rebuildFlagCues;
    std::vector<Selka::Selka2Object*> rebuildCueSheets;
    std::vector<Selka::Selka2Object*> waveforms;
};

// Keeps the previewer in step with the edited project: every object event
// becomes one update request (partial KCF and KCB updates, rebuild marks
// with unloading, or a full reload), and the preview events of scripts and
// dialogs are carried out by the manager's operations.
class KfPreviewUpdateCore {
public:
    explicit KfPreviewUpdateCore(KfPreviewManager* manager) : manager_(manager) {}

    // --- Requests --------------------------------------------------------------
    void Update(KfPreviewUpdateRequest request);
    // Stop, then the previewer's decrypter for the preview target.
    void UpdateProject();
    void RequestKcbRebuild(Selka::Selka2Object* cueSheet, Selka::Selka2Object* cue);
    void SetKcbRebuildFlag(Selka::Selka2Object* cueSheet, bool flag, Selka::Selka2Object* cue);
    void UpdateCustomFxParameters();
    void RebuildSentKcbs();
    void RebuildWaveformCueSheet(Selka::Selka2Object* cueSheet);
    void RebuildWaveform(Selka::Selka2Object* waveform);
    void MarkAllWaveBanksForRebuild();
    void UpdateCurrentCue(Selka::Selka2Object* cue);
    void StopAllUnlessInGame();
    void ReloadAll();
    // True also when nothing was sent because there is no connection.
    bool PartialUpdateKcfObject(Selka::Selka2Object* object);
    bool PartialUpdateCueSheet(const std::shared_ptr<KfPreviewKcfInfo>& kcf,
                               const std::shared_ptr<KfPreviewKcbInfo>& kcb);

    // --- Field changes ---------------------------------------------------------
    // Changes of fields that only the editor shows are dropped first.
    static bool IsIgnoredField(const std::string& key);
    void ApplyFieldChanges(const Core::UpdateObjectList& changes);
    void ApplyFieldChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request);
    void ApplyCueFieldChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request);
    void ApplyTavenPointChange(Selka::Selka2Object* point, KfPreviewUpdateRequest& request);
    void ApplyUserSettingsChange(const Core::UpdateObjectData& change, KfPreviewUpdateRequest& request);
    std::vector<Selka::Selka2Object*> CollectCueSheetsUsingWaveforms(const Core::UpdateObjectList& changes);
    static bool IsEqBandLayoutChanged(const Core::UpdateObjectData& change);

    // --- Created, deleted, moved and selected objects --------------------------
    void ApplyCreatedObjects(const Core::CreateObjectsEventArgs& event);
    void ClassifyCreatedObject(Selka::Selka2Object* object, KfPreviewUpdateRequest& request);
    void ApplyDeletedObjects(const Core::DeleteObjectsEventArgs& event);
    // False when the object's class has no rule and no delete attribute.
    bool ClassifyDeletedObject(Selka::Selka2Object* object, Selka::Selka2Object* parent,
                               KfPreviewUpdateRequest& request);
    void ApplyMovedObjects(const Core::MoveObjectsEventArgs& event);
    // False when the event ends without an update (a class with no rule).
    bool ClassifyMovedObject(const Core::ObjectMoveData& move, KfPreviewUpdateRequest& request);
    void ApplySelection(const Core::SelectedObjectsEventArgs& event);
    void AddSingleCueKcbCueSheets(Selka::Selka2Object* cue, std::vector<Selka::Selka2Object*>& list);

    // The preview event's code decides the manager's operation; answers go
    // into the event. A code without an operation leaves the event as it is.
    void PreviewMessage(KfPreviewComponent* component, Core::ComponentBase* sender, KfCore::KfPreviewEventArgs* event);

private:
    bool SingleCueBuildPreview();
    std::vector<std::shared_ptr<KfPreviewKcbInfo>> SingleCueKcbInfos(Selka::Selka2Object* cue);

    KfPreviewManager* manager_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
