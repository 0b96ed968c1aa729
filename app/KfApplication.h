#pragma once

#include <memory>
#include <string>

#include <QCoreApplication>

#include "app/KfApplicationSetting.h"
#include "framework/utilities/ToolVersion.h"
#include "plugins/haptics/VibrelPluginLoader.h"
#include "project/KfProjectVersions.h"
#include "project/core/KfCoreManager.h"
#include "app/KfLoggingComponent.h"
#include "app/KfScriptComponent.h"
#include "script/KfScriptPluginHost.h"

namespace Qivx::Zel2::QivKestoForge {

class CommandlineWindow;

// Product constants shown in the start-up banner.
namespace Product {
inline constexpr const char* kToolVersion = SprockQt::kToolVersionText;
inline constexpr const char* kRuntimeVersion = "2.28.296";
inline constexpr const char* kRuntimeExtensionVersion = "2.28.18";
inline constexpr const char* kRuntimeMonitorVersion = "1.22.115";
inline constexpr unsigned int kLatestKcfFormatVersion = 0x01330000;
inline constexpr unsigned int kLatestKcbFormatVersion = 0x01440100;
} // namespace Product

using KfCore::VersionNumberToString;

// Connects the core manager to the application log and the per-user data
// folder.
void AttachApplicationServices(KfCore::KfCoreManager& manager);

// The interface language: the "locale" setting, or `systemLocale` when it is
// absent or "auto"; a language other than "en", "ja" or "zh" becomes "en_US".
std::string ChooseInterfaceLanguage(const std::string& systemLocale);

// The absolute "plugins/Robot" folder beside the program file.
std::string GetRobotPluginFolder();

// The interface font for the language: the settings store's font when it
// names a family, else the toolkit's default (an empty family).
KfCore::KfUiFont SetUiFontForLanguage();

// The one application object of the program: owns the core manager, the
// usage-statistics component and the application settings for the whole
// run, initialises them at start-up and saves and releases them at exit,
// logging each step in the application log.
class KfApplication : public QCoreApplication {
public:
    KfApplication(int& argc, char** argv);
    ~KfApplication() override;

    // Banner, class registrations, core manager, settings and usage
    // statistics. True in every case.
    bool Initialize();

    KfCore::KfCoreManager* GetCoreManager() { return &coreManager_; }
    KfLog::KfLoggingComponent* GetLoggingComponent() { return &loggingComponent_; }
    KfCore::KfApplicationSetting* GetApplicationSetting() { return &applicationSetting_; }
    KfScript::KfScriptComponent* GetScriptComponent() { return &scriptComponent_; }
    // Takes the window over.
    void SetCommandlineWindow(CommandlineWindow* window);
    bool IsInitialized() const { return initialized_; }

private:
    void WriteBanner();
    void StartUsageStatistics();

    // Outlives the core manager, which asks it.
    SprockQt::VibrelPluginLoader hapticsPlugins_;
    KfCore::KfCoreManager coreManager_;
    KfLog::KfLoggingComponent loggingComponent_;
    KfCore::KfApplicationSetting applicationSetting_;
    KfScript::KfScriptPluginHost scriptPluginHost_;
    KfScript::KfScriptComponent scriptComponent_;
    CommandlineWindow* window_ = nullptr;
    bool initialized_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge
