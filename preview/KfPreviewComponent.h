#pragma once

#include <memory>
#include <string>

#include "preview/KfPreviewManager.h"
#include "project/core/KfCoreComponent.h"

class QObject;
class QTimer;

namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The preview's component of the core manager: it owns the one preview
// manager, turns the program's preview events into its operations and
// carries what the manager reports, from whatever thread, to the main
// thread as core-manager notifications. This program runs in command-line
// mode, where the in-game preview's start (event 108, a kind name and an
// address) and stop (event 90) are handled whether or not a project is
// open.
class KfPreviewComponent : public KfCore::KfCoreComponent, public KfPreviewManagerListener {
public:
    KfPreviewComponent();
    ~KfPreviewComponent() override;

    std::string GetName() const override { return "KfPreview"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;
    void SetComponentManager(Core::ComponentManager* manager) override;

    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;
    void OnPreview(Core::ComponentBase* sender, KfCore::KfPreviewEventArgs* event) override;

    KfPreviewManager& GetPreviewManager() { return *manager_; }

    using KfCore::KfCoreComponent::OnProgress;
    // What the manager reports; from another thread than the main one the
    // report waits until the main thread takes it (DeliverReports or its
    // event loop).
    void OnLog(std::int32_t level, std::string text) override;
    void OnProgress(const KfCore::KfProgressEventArgs& progress) override;
    void OnPreviewEvent(const KfCore::KfPreviewEventArgs& event) override;
    void OnPreviewCode(std::int32_t code) override;
    void OnPreviewObjects(std::int32_t code, const KfPreviewBinaryList& binaries) override;

    // On the main thread: the reports waiting for it, then the manager's
    // periodic update.
    void DeliverReports();

private:
    KfCore::KfCoreManager* CoreManager() const;
    template <class F>
    void OnMainThread(F&& report);

    std::unique_ptr<KfPreviewManager> manager_;
    // Lives on the main thread: the reports are queued to it.
    std::unique_ptr<QObject> receiver_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
