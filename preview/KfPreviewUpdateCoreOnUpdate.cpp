#include "preview/KfPreviewUpdateCore.h"

#include <memory>

#include "framework/components/UpdateObjectData.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "project/KfModelIncludes.h"

// The object events of the project: every edit marks what it touches.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

void KfPreviewUpdateCore::UpdateProject() { manager_->MarkAllBinariesForRebuild(); }

void KfPreviewUpdateCore::MarkForRebuild(Selka::Selka2Object* object)
{
    KfOoCueSheet* cueSheet = FindParentObject<KfOoCueSheet>(object, false, true);
    const auto mark = [](const std::shared_ptr<KfPreviewKcbInfo>& record) {
        // The previewer keeps the old KCB until the new one replaces it.
        if (record->loaded)
            record->stillRegistered = true;
        record->loaded = false;
        record->kcbRebuild = true;
        record->kwbRebuild = true;
    };
    if (cueSheet != nullptr) {
        for (const std::shared_ptr<KfPreviewKcbInfo>& record : manager_->GetKcbInfos())
            if (record->cueSheet == cueSheet)
                mark(record);
        return;
    }
    // Anything outside a cue sheet (settings, mixers, categories) can change
    // every binary.
    manager_->SetKcfNeedsRebuild(true);
    for (const std::shared_ptr<KfPreviewKcbInfo>& record : manager_->GetKcbInfos())
        mark(record);
}

void KfPreviewUpdateCore::ApplyFieldChanges(const Core::UpdateObjectList& changes)
{
    for (const Core::UpdateObjectData& change : changes)
        MarkForRebuild(change.GetObject());
}

void KfPreviewUpdateCore::ApplyCreatedObjects(const Core::CreateObjectsEventArgs& event)
{
    for (Selka::Selka2Object* object : event.GetObjects())
        MarkForRebuild(object);
}

namespace {

bool AtOrBelow(const Selka::Selka2Object* object, const Selka::Selka2Object* top)
{
    for (const Selka::Selka2Object* at = object; at != nullptr; at = at->GetParent())
        if (at == top)
            return true;
    return false;
}

} // namespace

void KfPreviewUpdateCore::ApplyDeletedObjects(const Core::DeleteObjectsEventArgs& event)
{
    for (const Core::ObjectParentPair& deleted : event.GetObjects()) {
        // A binary of a deleted cue sheet or cue goes from the previewer.
        for (const std::shared_ptr<KfPreviewKcbInfo>& record : manager_->GetKcbInfos())
            if (AtOrBelow(record->cueSheet, deleted.first) || AtOrBelow(record->targetObject, deleted.first))
                manager_->UnloadKcb(record);
        if (AtOrBelow(manager_->lastPlayedObject, deleted.first))
            manager_->lastPlayedObject = nullptr;
        MarkForRebuild(deleted.second);
    }
}

void KfPreviewUpdateCore::ApplyMovedObjects(const Core::MoveObjectsEventArgs& event)
{
    for (const Core::ObjectMoveData& move : event.GetMoves()) {
        MarkForRebuild(move.oldParent);
        MarkForRebuild(move.newParent);
    }
}

void KfPreviewUpdateCore::ApplySelection(const Core::SelectedObjectsEventArgs&) {}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
