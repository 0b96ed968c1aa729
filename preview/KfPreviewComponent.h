#pragma once

#include <memory>
#include <string>
#include <vector>

#include "preview/KfPreviewManager.h"
#include "project/core/KfCoreComponent.h"

class QTimer;

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The preview's component of the core manager: it owns the one preview
// manager, passes the project's object events and the program's common and
// preview events to it, and carries what the manager reports, from whatever
// thread, to the main thread as core-manager notifications. This program
// runs in command-line mode, where the in-game preview's start and stop and
// the profiling switches are handled whether or not a project is open.
class KfPreviewComponent : public KfCore::KfCoreComponent, public KfPreviewManagerListener {
public:
    KfPreviewComponent();
    ~KfPreviewComponent() override;

    std::string GetName() const override { return "KfPreview"; }
    std::string GetComponentName() const { return "KfPreview"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;
    void SetComponentManager(Core::ComponentManager* manager) override;

    void OnSelectedObjects(Core::ComponentBase* sender, Core::SelectedObjectsEventArgs* args) override;
    void OnCreateObjects(Core::ComponentBase* sender, Core::CreateObjectsEventArgs* args) override;
    void OnDeletingObjects(Core::ComponentBase* sender, Core::DeletingObjectsEventArgs* args) override;
    void OnDeleteObjects(Core::ComponentBase* sender, Core::DeleteObjectsEventArgs* args) override;
    void OnMoveObjects(Core::ComponentBase* sender, Core::MoveObjectsEventArgs* args) override;
    void OnUpdateObjects(Core::ComponentBase* sender, Core::UpdateObjectsEventArgs* args) override;
    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;
    void OnPreview(Core::ComponentBase* sender, KfCore::KfPreviewEventArgs* event) override;

    KfPreviewManager& GetPreviewManager() { return *manager_; }
    bool IsPreviewEnabled() const { return previewEnabled_; }

    using KfCore::KfCoreComponent::OnProgress;
    // What the manager reports; from another thread than the main one the
    // report waits until the main thread processes its events.
    void OnCommonEventArgs(const KfCore::KfCommonEventArgs& event) override;
    void OnCommonEventWithText(std::int32_t code, Selka::Selka2Object* object,
                               const std::vector<std::string>& texts) override;
    void OnCommonEvent(std::int32_t code, Selka::Selka2Object* object) override;
    void OnLog(std::int32_t level, std::string text) override;
    void OnProgress(const KfCore::KfProgressEventArgs& progress) override;
    void OnPreviewEvent(const KfCore::KfPreviewEventArgs& event) override;
    void OnPreviewValue(std::int32_t code, const Selka::Selka2Variant& value) override;
    void OnPreviewObject(std::int32_t code, Selka::Selka2Object* object) override;
    void OnPreviewCode(std::int32_t code) override;
    void OnPreviewerStatus(std::int32_t code, const KfPreviewerStatus& status) override;
    void OnPreviewObjects(std::int32_t code, const KfPreviewBinaryList& binaries) override;

    // On the main thread: the reports waiting for it, then the manager's
    // periodic update.
    void DeliverReports();

private:
    KfCore::KfCoreManager* CoreManager() const;
    template <class F>
    void OnMainThread(F&& report);
    // An encryption key changed: the cached previews and encoded files made
    // with the old key go, and nothing built with it stays on the previewer.
    void ClearCachesForKeyChange(Selka::Selka2Object* owner);

    std::unique_ptr<KfPreviewManager> manager_;
    bool previewEnabled_ = false;
    std::unique_ptr<QTimer> timer_;
    // Reports queued for the main thread name this component; one that
    // arrives after it is gone is dropped.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
