#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/components/ComponentManager.h"
#include "project/KfMaterialMoves.h"
#include "project/KfProjectFileMarks.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfScript {
class KfScriptPluginHost;
} // namespace Qivx::Zel2::QivKestoForge::KfScript

namespace Qivx::Zel2::QivKestoForge::KfLog {
struct UsageSettings;
}

namespace Qivx::SprockQt {
class VibrelPluginLoader;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class EffectPluginManager;
class IKfQuestionPrompt;
class KfCommonEventArgs;
class KfCoreComponent;
class KfCoreEventArgs;
class KfOoLanguageSetting;
class KfOoListPaneSettings;
class KfOoMidiSettings;
class KfOoProjectV2;
class KfOoTargetPreviewSettingFolder;
class KfOoToolConfig;
class KfOoUserSettings;
class KfProgressEventArgs;
struct KfEventTextRecord;

// Levels of SendLogs.
enum KfLogLevel : int {
    KfLogInfo = 0,
    KfLogInfo1 = 1,
    KfLogDetail = 2,
    KfLogWarning = 3,
    KfLogError = 4,
};

// Common notification codes that the project layer sends or hears.
enum KfCommonEventCode : int {
    KfCommonProjectCreated = 2,
    KfCommonBeforeProjectLoad = 3,
    KfCommonAfterProjectLoad = 4,
    KfCommonProjectClosing = 7,
    KfCommonNewRoot = 8,
    KfCommonCurrentWorkUnitExcluded = 10,
    KfCommonFileWritten = 23,
    KfCommonWorkUnitExcluding = 24,
    KfCommonWorkUnitsIncluded = 25,
};

// The program's component manager: besides the object events it delivers
// the core events (common, send-logs, progress, preview, script and the
// others) to the handler slots of KfCoreComponent, at once and under its
// recursive lock; nothing is queued. It also holds the process-wide services
// that components reach through it. The settings pointers are not owned; the
// effect plug-in manager is.
class KfCoreManager : public Core::ComponentManager {
public:
    using LogSink = std::function<void(int level, const std::string& text)>;
    using ApplicationLog = std::function<void(const std::string& line)>;

    KfCoreManager();
    ~KfCoreManager() override;

    // Delivers an event of any kind. While notifications are suspended the
    // event is dropped (the caller still owns it).
    void BroadcastEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event) override;
    // The same for an event known to be a core event, whose kind it reads
    // without a cast.
    void BroadcastEvent(Core::ComponentBase* sender, KfCoreEventArgs* event);
    void Notify(Core::ComponentBase* sender, Core::INotifyEventArgs* event) { BroadcastEvent(sender, event); }
    void Notify(Core::ComponentBase* sender, KfCoreEventArgs* event) { BroadcastEvent(sender, event); }

    // Log the event in the application log, then broadcast it.
    void NotifyCommon(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload = nullptr);
    void NotifyCommonWithRecord(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload,
                                KfEventTextRecord& record);
    void NotifyCommonArgs(Core::ComponentBase* sender, KfCommonEventArgs* event);

    void NotifyPreview(Core::ComponentBase* sender, int code);
    void NotifyPreviewWithData(Core::ComponentBase* sender, int code, Selka::Selka2Object* target);
    void NotifyPreview4(Core::ComponentBase* sender, int code, void* data);
    void NotifyPreviewList(Core::ComponentBase* sender, int code, std::vector<Selka::Selka2Object*> objects);
    // Broadcasts the event and frees it.
    void NotifyProgress(Core::ComponentBase* sender, KfProgressEventArgs* event);
    // A log line of the level (0 information, 2 quiet, 3 warning, 4 error);
    // dropped while notifications are suspended.
    void SendLogs(Core::ComponentBase* sender, int level, std::string text);
    // Called with every line sent, whether or not components listen.
    void SetLogSink(LogSink sink) { logSink_ = std::move(sink); }
    const LogSink& GetLogSink() const { return logSink_; }
    // Where the common events are recorded; the application shell installs
    // its application log.
    void SetApplicationLog(ApplicationLog log) { applicationLog_ = std::move(log); }
    // The per-user data folder of the application settings; empty until the
    // application shell sets it.
    const std::string& GetApplicationDataFolder() const { return applicationDataFolder_; }
    void SetApplicationDataFolder(std::string folder) { applicationDataFolder_ = std::move(folder); }

    bool IsCommandLineMode() const { return commandLineMode_; }
    void SetCommandLineMode(bool mode) { commandLineMode_ = mode; }

    // Settings objects, loaded and released by the application settings.
    KfOoToolConfig* GetToolConfig() const { return toolConfig_; }
    void SetToolConfig(KfOoToolConfig* config) { toolConfig_ = config; }
    KfOoTargetPreviewSettingFolder* GetPreviewSettings() const { return previewSettings_; }
    void SetPreviewSettings(KfOoTargetPreviewSettingFolder* settings) { previewSettings_ = settings; }
    KfOoListPaneSettings* GetListPaneSettings() const { return listPaneSettings_; }
    void SetListPaneSettings(KfOoListPaneSettings* settings) { listPaneSettings_ = settings; }
    KfOoMidiSettings* GetMidiSettings() const { return midiSettings_; }
    void SetMidiSettings(KfOoMidiSettings* settings) { midiSettings_ = settings; }

    KfLog::UsageSettings* GetUsageSettings() const { return usageSettings_; }
    void SetUsageSettings(KfLog::UsageSettings* settings) { usageSettings_ = settings; }

    // The undo position at the last load or save of the project.
    unsigned long long GetSavedUndoPosition() const { return savedUndoPosition_; }
    void SetSavedUndoPosition(unsigned long long position) { savedUndoPosition_ = position; }

    EffectPluginManager* GetEffectPluginManager() const { return effectPluginManager_; }
    KfScript::KfScriptPluginHost* GetScriptPluginHost() const { return scriptPluginHost_; }
    void SetScriptPluginHost(KfScript::KfScriptPluginHost* host) { scriptPluginHost_ = host; }

    // Where modal questions reach the user: the installed prompt, else the
    // console form that logs each question and gives its safe answer.
    IKfQuestionPrompt& GetPrompt();
    // Not owned; null restores the console form.
    void SetPrompt(IKfQuestionPrompt* prompt) { prompt_ = prompt; }

    // Whether an optional part of the program is available; false for
    // names it does not know.
    bool IsPluginEnabled(const std::string& name) const;
    // The loaded haptics plug-ins that IsPluginEnabled asks; not owned, null
    // when there are none.
    void SetHapticsPlugins(const SprockQt::VibrelPluginLoader* loader) { hapticsPlugins_ = loader; }

    // The open project's files that a save must leave alone.
    KfProjectFileMarks& GetFileMarks() { return fileMarks_; }
    const KfProjectFileMarks& GetFileMarks() const { return fileMarks_; }
    // Where the project's materials went since the project was loaded.
    KfMaterialMoves& GetMaterialMoves() { return materialMoves_; }
    const KfMaterialMoves& GetMaterialMoves() const { return materialMoves_; }

private:
    template <class Event, class Handler>
    void DeliverCoreEvent(Core::ComponentBase* sender, Event* event, Handler handler, const char* failurePrefix,
                          bool guarded);
    // The registered components that take core events, in registration
    // order; made again when the components change. Under the lock.
    const std::vector<KfCoreComponent*>& GetCoreComponents();

    KfOoToolConfig* toolConfig_ = nullptr;
    KfOoTargetPreviewSettingFolder* previewSettings_ = nullptr;
    KfOoListPaneSettings* listPaneSettings_ = nullptr;
    KfOoMidiSettings* midiSettings_ = nullptr;
    KfLog::UsageSettings* usageSettings_ = nullptr;
    unsigned long long savedUndoPosition_ = 0;
    EffectPluginManager* effectPluginManager_;
    KfScript::KfScriptPluginHost* scriptPluginHost_ = nullptr;
    const SprockQt::VibrelPluginLoader* hapticsPlugins_ = nullptr;
    std::unique_ptr<IKfQuestionPrompt> consolePrompt_;
    IKfQuestionPrompt* prompt_ = nullptr;
    bool commandLineMode_ = false;
    LogSink logSink_;
    ApplicationLog applicationLog_;
    std::string applicationDataFolder_;
    KfProjectFileMarks fileMarks_;
    KfMaterialMoves materialMoves_;
    std::vector<KfCoreComponent*> coreComponents_;
    std::uint64_t coreComponentsGeneration_ = ~std::uint64_t{0};
};

// Marks the waveform folders below the object's waveform folder that are
// named after a language setting's reference folder, and their parents as
// language roots. The list is consumed.
void MarkLanguageFolders(Selka::Selka2Object* object, std::vector<KfOoLanguageSetting*> languages);

// Sets the user settings' absolute build root: the build root resolved
// against the project file's folder.
void UpdateBuildRootAbsolutePath(KfOoProjectV2* project, KfOoUserSettings* settings);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
