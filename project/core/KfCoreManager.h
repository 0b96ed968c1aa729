#pragma once

#include <functional>
#include <string>

#include "framework/components/ComponentBase.h"
#include "framework/components/ComponentManager.h"
#include "framework/components/NotifyEventArgs.h"
#include "project/KfProjectFileMarks.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class EffectPluginManager;
class KfOoToolConfig;

// Log levels of SendLogs.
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

class KfCommonEventArgs : public Core::INotifyEventArgs {
public:
    KfCommonEventArgs(int code, Selka::Selka2Object* payload) : code_(code), payload_(payload) {}
    int GetCode() const { return code_; }
    Selka::Selka2Object* GetPayload() const { return payload_; }

private:
    int code_;
    Selka::Selka2Object* payload_;
};

class KfSendLogsEventArgs : public Core::INotifyEventArgs {
public:
    KfSendLogsEventArgs(int level, std::string text) : level_(level), text_(std::move(text)) {}
    int GetLevel() const { return level_; }
    const std::string& GetText() const { return text_; }

private:
    int level_;
    std::string text_;
};

// Notification mask bits of the core notifications this layer delivers.
enum KfCoreNotifyMask : unsigned int {
    KfNotifyCommon = 0x1,
    KfNotifySendLogs = 0x4,
    KfNotifyAllCore = 4095,
};

// Base of the program's components: adds the core notifications to the
// object events of ComponentBase.
class KfCoreComponent : public Core::ComponentBase {
public:
    virtual void OnCommonEvent(Core::ComponentBase* sender, KfCommonEventArgs* args);
    virtual void OnSendLogs(Core::ComponentBase* sender, KfSendLogsEventArgs* args);

    unsigned int GetCoreNotifyMask() const { return coreMask_; }
    void SetCoreNotifyMask(unsigned int mask) { coreMask_ = mask; }

    std::string GetName() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }

private:
    unsigned int coreMask_ = KfNotifyAllCore;
    std::string name_;
};

// The hub of the program as the project layer sees it: the component
// manager with the log, the common notifications, the tool configuration
// and the effect plug-in manager. The application shell owns the instance.
class KfCoreManager : public Core::ComponentManager {
public:
    using LogSink = std::function<void(int level, const std::string& text)>;

    KfCoreManager();
    ~KfCoreManager() override;

    void BroadcastEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event) override;

    // Broadcasts the line to the components and hands it to the sink.
    void SendLogs(Core::ComponentBase* sender, int level, const std::string& text);
    void NotifyCommon(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload = nullptr);
    // Called with every line sent, whether or not components listen.
    void SetLogSink(LogSink sink) { logSink_ = std::move(sink); }

    EffectPluginManager* GetEffectPluginManager() const { return effectPluginManager_; }
    KfOoToolConfig* GetToolConfig() const { return toolConfig_; }
    void SetToolConfig(KfOoToolConfig* config) { toolConfig_ = config; }
    // The open project's files that a save must leave alone.
    KfProjectFileMarks& GetFileMarks() { return fileMarks_; }
    const KfProjectFileMarks& GetFileMarks() const { return fileMarks_; }

private:
    LogSink logSink_;
    EffectPluginManager* effectPluginManager_;
    KfOoToolConfig* toolConfig_ = nullptr;
    KfProjectFileMarks fileMarks_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
