#include "project/core/KfCoreManager.h"

#include <exception>
#include <iostream>

#include "project/core/EffectPluginManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

void KfCoreComponent::OnCommonEvent(Core::ComponentBase*, KfCommonEventArgs*) {}

void KfCoreComponent::OnSendLogs(Core::ComponentBase*, KfSendLogsEventArgs*) {}

KfCoreManager::KfCoreManager() : effectPluginManager_(new EffectPluginManager) {}

KfCoreManager::~KfCoreManager()
{
    // The tree goes before the plug-in manager its effects may point into.
    Shutdown();
    delete effectPluginManager_;
}

void KfCoreManager::BroadcastEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event)
{
    auto* common = dynamic_cast<KfCommonEventArgs*>(event);
    auto* logs = dynamic_cast<KfSendLogsEventArgs*>(event);
    if (!common && !logs) {
        ComponentManager::BroadcastEvent(sender, event);
        return;
    }
    if (!IsNotifyEventEnabled())
        return;
    auto lock = LockMutex();
    BeginBroadcast();
    // A handler that fails ends this broadcast only, as for object events.
    try {
        for (Core::ComponentBase* component : GetComponents()) {
            auto* core = dynamic_cast<KfCoreComponent*>(component);
            if (!core)
                continue;
            if (common && (core->GetCoreNotifyMask() & KfNotifyCommon))
                core->OnCommonEvent(sender, common);
            if (logs && (core->GetCoreNotifyMask() & KfNotifySendLogs))
                core->OnSendLogs(sender, logs);
        }
        CallEventHook(event);
    } catch (const std::exception& error) {
        std::cerr << "A component failed to handle a core notification: " << error.what() << '\n';
    } catch (const char* text) {
        std::cerr << "A component failed to handle a core notification: " << (text ? text : "") << '\n';
    }
    EndBroadcast();
}

void KfCoreManager::SendLogs(Core::ComponentBase* sender, int level, const std::string& text)
{
    if (logSink_)
        logSink_(level, text);
    KfSendLogsEventArgs event(level, text);
    BroadcastEvent(sender, &event);
}

void KfCoreManager::NotifyCommon(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload)
{
    SendLogs(sender, KfLogDetail, "Notify common event " + std::to_string(code));
    KfCommonEventArgs event(code, payload);
    BroadcastEvent(sender, &event);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
