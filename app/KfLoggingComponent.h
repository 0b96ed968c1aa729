#pragma once

#include <string>

#include "project/core/KfCoreComponent.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoProjectV2;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfLog {

// Starts the usage log and turns project events (created, opened, closed,
// binauralizer changes) into usage records.
class KfLoggingComponent : public KfCore::KfCoreComponent {
public:
    KfLoggingComponent() = default;

    std::string GetName() const override { return "KFLOGGING_COMPONENT_NAME"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;

    // Starts the usage log when the core manager holds usage settings, then
    // sends the start records half a second later.
    void Start(const std::string& productName, const std::string& productCode, const std::string& version,
               KfCore::KfCoreManager* manager);
    void SendStartInfoFor(const std::string& version, KfCore::KfCoreManager* manager);
    void EnsureStartInfo();
    void ReportBinauralizer(KfCore::KfOoProjectV2* project, bool edited);

    void OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event) override;
    void OnUpdateObjects(Core::ComponentBase* sender, Core::UpdateObjectsEventArgs* event) override;

private:
    KfCore::KfCoreManager* GetCoreManager() const;
    bool BinauralizerStartWanted() const;
    void ReportOutputPorts();

    std::string version_;
    bool type1Reported_ = false;
    bool type3Reported_ = false;
};

// The application object's last usage step: the exit record, then release.
void FinishUsageStatistics();

} // namespace Qivx::Zel2::QivKestoForge::KfLog
