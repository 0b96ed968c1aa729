#include "app/KfApplication.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

#include "app/CommandlineWindow.h"
#include "app/KfApplicationLog.h"
#include "app/KfLog.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfEncodeServices.h"
#include "registry/KfInitializeMeta.h"

namespace Qivx::Zel2::QivKestoForge {

using KfCore::WriteApplicationLog;

namespace {

constexpr const char* kProductName = "Qiv Kesto Forge QE";
constexpr const char* kProductCode = "KestoForgeQE";

void Log(const std::string& text) { WriteApplicationLog(text, false); }
void LogStamped(const std::string& text) { WriteApplicationLog(text, true); }

const std::string kRule(68, '=');

// The core manager's log as the encoding and the waveform analysis reach it.
class CoreManagerLog final : public KfMakeBinary::IKfCoreLog {
public:
    void SendLogs(Core::ComponentManager* coreManager, int level, const std::string& text) override
    {
        if (auto* core = dynamic_cast<KfCore::KfCoreManager*>(coreManager))
            core->SendLogs(nullptr, level, text);
    }
};

} // namespace

void AttachApplicationServices(KfCore::KfCoreManager& manager)
{
    manager.SetApplicationLog([](const std::string& line) { WriteApplicationLog(line, false); });
    manager.SetApplicationDataFolder(KfCore::KfApplicationSetting::GetApplicationDataFolder());
    static CoreManagerLog coreLog;
    KfMakeBinary::RegisterCoreLog(&coreLog);
    KfMakeBinary::RegisterParallelEncodeSetting(&KfCore::KfApplicationSetting_IsParallelEncodeEnabled);
}

std::string ChooseInterfaceLanguage(const std::string& systemLocale)
{
    std::string language = KfCore::KfApplicationSetting::GetLocale(systemLocale);
    for (const char* prefix : {"en", "ja", "zh"}) {
        if (language.rfind(prefix, 0) == 0)
            return language;
    }
    return "en_US";
}

std::string GetRobotPluginFolder()
{
    // The program's own folder, whatever the current directory: a plug-in is
    // code that runs with the user's rights.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("plugins/Robot")).toStdString();
}

KfCore::KfUiFont SetUiFontForLanguage()
{
    // A console program shows no widget: only a font named in the settings
    // differs from the toolkit's default.
    KfCore::KfUiFont font = KfCore::KfApplicationSetting::GetUiFont();
    if (font.family.empty())
        font.pointSize = -1;
    return font;
}

KfApplication::KfApplication(int& argc, char** argv) : QCoreApplication(argc, argv)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(KfCore::KfApplicationSetting::GetApplicationDataFolder()));
    coreManager_.SetCommandLineMode(true);
    AttachApplicationServices(coreManager_);
    LogStamped("[CommandLine Mode]");
}

void KfApplication::WriteBanner()
{
    Log(std::string("QIV Kesto Forge ") + Product::kToolVersion);
    Log(std::string("built on ") + __DATE__);
    Log(kRule);
    Log(std::string("QIV Kesto") + ":" + Product::kRuntimeVersion);
    Log(std::string("QIV KestoEx") + ":" + Product::kRuntimeExtensionVersion);
    Log(std::string("QIV KestoEx Monitor") + ":" + Product::kRuntimeMonitorVersion);
    Log("KCF " + VersionNumberToString(Product::kLatestKcfFormatVersion));
    Log("KCB " + VersionNumberToString(Product::kLatestKcbFormatVersion));
    Log(kRule);
    Log("Project    Format Version. : Ver.1.07.00");
    Log("Globals    Format Version. : Ver.1.14.00");
    Log("Material   Format Version. : Ver.1.06.00");
    Log("UserData   Format Version. : Ver.1.04.00");
    Log("WorkUnit   Format Version. : Ver.1.09.01");
    Log("ToolConfig Format Version. : 1.10.00");
    Log("BoolMark   Format Version. : 1.00.00");
    Log("Default Val Preset Format Version. : 1.00.01");
    Log(kRule);
    Log("Command Line Mode");
    Log("Arguments : " + arguments().join(QLatin1Char(',')).toStdString());
}

bool KfApplication::Initialize()
{
    WriteBanner();
    Log("Initialize Meta");
    KfObjects::Metas::InitializeMeta();
    // `main` has built the catalogue already, before any thread started.
    Log("Make Localized Texts");
    KfMakeBinary::KcbItem::InstallKcbStages();
    Log("Initialize CoreManager");
    coreManager_.Initialize();
    coreManager_.RegisterComponent(&applicationSetting_);
    Log("Initialize Application Settings");
    applicationSetting_.LoadApplicationSettings();
    Log("Load Vibrel Plugin");
    hapticsPlugins_.LoadPlugins(SprockQt::GetVibrelPluginFolder());
    coreManager_.SetHapticsPlugins(&hapticsPlugins_);
    coreManager_.SetScriptPluginHost(&scriptPluginHost_);
    coreManager_.RegisterComponent(&scriptComponent_);
    Log("Initialize Script Plugin Host");
    scriptPluginHost_.SetProgramFilePath(QCoreApplication::applicationFilePath().toStdString());
    scriptPluginHost_.SetConfigFilePath(KfCore::KfApplicationSetting::GetSettingsFolder());
    scriptPluginHost_.LoadConfigs();
    scriptPluginHost_.Setup(coreManager_);
    scriptPluginHost_.RefreshScriptFiles();
    scriptPluginHost_.SetPluginFolders({GetRobotPluginFolder() + "/"});
    scriptComponent_.SetServerConnectionLimit(KfCore::KfApplicationSetting_GetScriptServerConnectionLimit());
    KfEncodeCacheUtility::SetPublicKeyCode(
        KfCore::KfApplicationSetting_GetPublicKeyCode(KfEncodeCacheUtility::GetPublicKeyCode()));
    // No port is opened here: only -runrobotserver starts the script server.
    StartUsageStatistics();
    initialized_ = true;
    return true;
}

void KfApplication::StartUsageStatistics()
{
    coreManager_.SetUsageSettings(KfLog::LoadUsageSettings(KfLog::GetUsageSettingsFilePath()));
    const std::string version = std::string(Product::kToolVersion).substr(4);
    loggingComponent_.Start(kProductName, kProductCode, version, &coreManager_);
}

void KfApplication::SetCommandlineWindow(CommandlineWindow* window)
{
    delete window_;
    window_ = window;
}

KfApplication::~KfApplication()
{
    if (initialized_) {
        LogStamped("Application Finalize: SaveApplicationSettings");
        applicationSetting_.SaveApplicationSettings();
        LogStamped("Application Finalize: ReleaseApplicationSettings");
        applicationSetting_.ReleaseApplicationSettings();
        LogStamped("Application Finalize: SaveScriptConfigs");
        scriptPluginHost_.SaveConfigs();
    }
    if (window_) {
        LogStamped("Application: delete console window");
        delete window_;
        window_ = nullptr;
    }
    LogStamped("Application: clear_kestoforge_meta");
    // The registries are left to the process's end, which is near: taking
    // them apart object by object would only free what the exit frees, and
    // they are built never to be destroyed, so the leak check at exit finds
    // them still in reach.
    LogStamped("Application: Release");
    KfLog::SaveUsageSettings(KfLog::GetUsageSettingsFilePath(), coreManager_.GetUsageSettings());
    delete coreManager_.GetUsageSettings();
    coreManager_.SetUsageSettings(nullptr);
    KfLog::FinishUsageStatistics();
    LogStamped("Application: Release end");
    // Components go before the manager they are registered with.
    coreManager_.Shutdown();
    coreManager_.SetScriptPluginHost(nullptr);
}

} // namespace Qivx::Zel2::QivKestoForge
