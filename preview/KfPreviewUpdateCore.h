#pragma once

#include <vector>

#include "framework/components/NotifyEventArgs.h"

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfPreviewEventArgs;
}

namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewComponent;
class KfPreviewManager;

// Keeps the previewer in step with the edited project and carries out the
// preview events of scripts and dialogs. An edit marks the binaries it
// touches for rebuild, so the next play builds and sends them again.
class KfPreviewUpdateCore {
public:
    explicit KfPreviewUpdateCore(KfPreviewManager* manager) : manager_(manager) {}

    // After a connection or a project load: what was sent before is stale.
    void UpdateProject();

    void ApplyFieldChanges(const Core::UpdateObjectList& changes);
    void ApplyCreatedObjects(const Core::CreateObjectsEventArgs& event);
    void ApplyDeletedObjects(const Core::DeleteObjectsEventArgs& event);
    void ApplyMovedObjects(const Core::MoveObjectsEventArgs& event);
    void ApplySelection(const Core::SelectedObjectsEventArgs& event);

    // The preview event's code decides the manager's operation; answers go
    // into the event. A code without an operation leaves the event as it is.
    void PreviewMessage(KfPreviewComponent* component, Core::ComponentBase* sender, KfCore::KfPreviewEventArgs* event);

private:
    // The binaries the object is built into are rebuilt before their next use.
    void MarkForRebuild(Selka::Selka2Object* object);

    KfPreviewManager* manager_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
