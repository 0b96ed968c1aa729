#include "project/core/KfCoreManager.h"

#include <iostream>
#include <optional>

#include <QFileInfo>

#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/PluginLibraryNames.h"
#include "plugins/haptics/VibrelPluginLoader.h"
#include "build/convert/IKfEffectPluginHost.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

KfCoreManager::KfCoreManager()
    : effectPluginManager_(new EffectPluginManager), consolePrompt_(std::make_unique<KfLoggedQuestionPrompt>(this))
{
    // The build conversions reach the plug-in host through this registration.
    KfMakeBinary::IKfEffectPluginHost::Register(effectPluginManager_->GetBuildPluginHost());
}

KfCoreManager::~KfCoreManager()
{
    // The tree goes before the plug-in manager its effects may point into.
    Shutdown();
    KfMakeBinary::IKfEffectPluginHost::Unregister(effectPluginManager_->GetBuildPluginHost());
    delete effectPluginManager_;
}

// Calls the kind's handler of every registered component that hears it, then
// the observer. A handler that throws a C string ends this delivery; the text
// goes to standard error after the kind's prefix. Returns false when the
// event is not of this kind.
template <class Event, class Handler>
bool KfCoreManager::DeliverCoreEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event, unsigned bit,
                                     Handler handler, const char* failurePrefix, bool guarded)
{
    auto* typed = dynamic_cast<Event*>(event);
    if (!typed)
        return false;
    auto deliver = [&] {
        for (Core::ComponentBase* component : GetComponents()) {
            auto* core = dynamic_cast<KfCoreComponent*>(component);
            if (core && core->HearsCoreEvent(sender, bit))
                (core->*handler)(sender, typed);
        }
    };
    if (!guarded) {
        deliver();
        return true;
    }
    try {
        deliver();
        CallEventHook(event);
    } catch (const char* text) {
        std::cerr << failurePrefix << (text ? text : "") << std::endl;
    }
    return true;
}

void KfCoreManager::BroadcastEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event)
{
    auto lock = LockMutex();
    if (!IsNotifyEventEnabled())
        return;
    struct BroadcastScope {
        KfCoreManager& manager;
        explicit BroadcastScope(KfCoreManager& m) : manager(m) { manager.BeginBroadcast(); }
        ~BroadcastScope() { manager.EndBroadcast(); }
    };
    std::optional<BroadcastScope> scope(std::in_place, *this);
    using C = KfCoreComponent;
    const bool delivered =
        DeliverCoreEvent<KfCommonEventArgs>(sender, event, kCoreEventCommon, &C::OnCommonEvent,
                                            "EXCEPTION: NotifyCommon ", true)
        || DeliverCoreEvent<KfSendLogsEventArgs>(sender, event, kCoreEventSendLogs, &C::OnSendLogs,
                                                 "EXCEPTION: NotifySendLog ", true)
        || DeliverCoreEvent<KfProgressEventArgs>(sender, event, kCoreEventProgress, &C::OnProgress,
                                                 "EXCEPTION: NotifyProgress ", true)
        || DeliverCoreEvent<KfDebugEventArgs>(sender, event, kCoreEventDebug, &C::OnDebugEvent,
                                              "EXCEPTION: NotifyDebug ", true)
        || DeliverCoreEvent<KfPreviewEventArgs>(sender, event, kCoreEventPreview, &C::OnPreview,
                                                "EXCEPTION: NotifyPreview ", true)
        || DeliverCoreEvent<KfViewEventArgs>(sender, event, kCoreEventViewLayout, &C::OnViewLayout,
                                             "EXCEPTION: NotifyViewLayout ", true)
        || DeliverCoreEvent<KfVersionControlEventArgs>(sender, event, kCoreEventVersionControl,
                                                       &C::OnVersionControl, "", false)
        || DeliverCoreEvent<KfOoToolSettingsMessageEventArgs>(sender, event, kCoreEventToolSettingsMessage,
                                                              &C::OnToolSettingsMessage,
                                                              "EXCEPTION: NotifyToolSettinsMessage ", true)
        || DeliverCoreEvent<KfScriptEventArgs>(sender, event, kCoreEventScript, &C::OnScriptEvent,
                                               "EXCEPTION: NotifyToolScript ", true)
        || DeliverCoreEvent<KfChangePaneEventArgs>(sender, event, kCoreEventChangePane, &C::OnChangePane,
                                                   "EXCEPTION: NotifyChangePane ", true)
        || DeliverCoreEvent<KfQuickHelpEventArgs>(sender, event, kCoreEventQuickHelp, &C::OnQuickHelp,
                                                  "EXCEPTION: NotifyQuickHelp ", true)
        || DeliverCoreEvent<KfProfilerEventArgs>(sender, event, kCoreEventProfiler, &C::OnProfilerEvent,
                                                 "EXCEPTION: NotifyProfilerEvent ", true);
    scope.reset();
    if (!delivered)
        ComponentManager::BroadcastEvent(sender, event);
}

void KfCoreManager::NotifyCommon(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload)
{
    KfCommonEventArgs event(code, payload);
    NotifyCommonArgs(sender, &event);
}

void KfCoreManager::NotifyCommonWithRecord(Core::ComponentBase* sender, int code, Selka::Selka2Object* payload,
                                           KfEventTextRecord& record)
{
    KfCommonEventArgs event(code, payload, record);
    NotifyCommonArgs(sender, &event);
}

void KfCoreManager::NotifyCommonArgs(Core::ComponentBase* sender, KfCommonEventArgs* event)
{
    const std::string code = std::to_string(event->GetCode());
    if (applicationLog_)
        applicationLog_(sender ? "Notify Common : " + sender->GetName() + " type: (" + code + ")"
                               : "Notify Common type : (" + code + ")");
    BroadcastEvent(sender, event);
}

void KfCoreManager::NotifyPreview(Core::ComponentBase* sender, int code)
{
    KfPreviewEventArgs event(code);
    BroadcastEvent(sender, &event);
}

void KfCoreManager::NotifyPreviewWithData(Core::ComponentBase* sender, int code, Selka::Selka2Object* target)
{
    KfPreviewEventArgs event(code, target);
    BroadcastEvent(sender, &event);
}

void KfCoreManager::NotifyPreview4(Core::ComponentBase* sender, int code, void* data)
{
    KfPreviewEventArgs event(code, data);
    BroadcastEvent(sender, &event);
}

void KfCoreManager::NotifyPreviewList(Core::ComponentBase* sender, int code, std::vector<Selka::Selka2Object*> objects)
{
    KfPreviewEventArgs event(code, std::move(objects));
    BroadcastEvent(sender, &event);
}

void KfCoreManager::NotifyProgress(Core::ComponentBase* sender, KfProgressEventArgs* event)
{
    BroadcastEvent(sender, event);
    delete event;
}

void KfCoreManager::SendLogs(Core::ComponentBase* sender, int level, std::string text)
{
    if (logSink_)
        logSink_(level, text);
    if (!IsNotifyEventEnabled())
        return;
    KfSendLogsEventArgs event(level, std::move(text));
    BroadcastEvent(sender, &event);
}

IKfQuestionPrompt& KfCoreManager::GetPrompt() { return prompt_ ? *prompt_ : *consolePrompt_; }

bool KfCoreManager::IsPluginEnabled(const std::string& name) const
{
    if (name == "SwitchOpusEncoderPlugin")
        return QFileInfo::exists(
            QString::fromStdString(FileUtility::GetApplicationBaseDirectory() + "/plugins/Encoder/OpusEncoder"));
    if (name == "enable_select_build_verion") {
        const std::string& folder = applicationDataFolder_;
        return !folder.empty() && QFileInfo::exists(QString::fromStdString(folder + "/" + "enable_select_build_verion"));
    }
    const auto hasHaptics = [this](const std::string& plugin) {
        return hapticsPlugins_ && hapticsPlugins_->HasPlugin(plugin);
    };
    if (name == "QivVibrelEffectPlugin")
        return hasHaptics(SprockQt::VibrelEffectPluginName);
    if (name == "QivVibrelImmersionTsPlugin")
        return hasHaptics(SprockQt::VibrelImmersionTsEffectPluginName);
    if (name == "QivVibrel")
        return hasHaptics(SprockQt::VibrelEffectPluginName) || hasHaptics(SprockQt::VibrelImmersionTsEffectPluginName);
    // The encoder libraries are not loaded by this program.
    return false;
}

void MarkLanguageFolders(Selka::Selka2Object* object, std::vector<KfOoLanguageSetting*> languages)
{
    if (!object)
        return;
    Selka::Selka2Object* top = dynamic_cast<KfOoWaveformFolder*>(object->GetParent()) ? object->GetParent() : nullptr;
    if (!top && dynamic_cast<KfOoWaveformFolder*>(object))
        top = object;
    if (!top)
        return;
    Selka::NodeList folders;
    Selka::CollectChildrenByType(top, folders, TypeInfoOf<KfOoWaveformFolder>(), true, true);
    for (Selka::Selka2Object* node : folders) {
        auto* folder = static_cast<KfOoWaveformFolder*>(node);
        folder->SetLanguageUseFlag(false);
        folder->SetLanguageInfoString("");
    }
    for (KfOoLanguageSetting* language : languages) {
        if (!language || language->GetReferenceFolderName().empty())
            continue;
        for (Selka::Selka2Object* node : folders) {
            auto* folder = static_cast<KfOoWaveformFolder*>(node);
            if (folder->GetName() != language->GetReferenceFolderName())
                continue;
            folder->SetLanguageUseFlag(true);
            folder->SetLanguageInfoString(language->GetName());
            auto* parent = dynamic_cast<KfOoWaveformFolder*>(folder->GetParent());
            if (parent && !parent->GetLanguageUseFlag()) {
                parent->SetLanguageUseFlag(true);
                if (parent->GetLanguageInfoString().empty())
                    parent->SetLanguageInfoString("Language Root");
            }
        }
    }
}

void UpdateBuildRootAbsolutePath(KfOoProjectV2* project, KfOoUserSettings* settings)
{
    if (!project || !settings)
        return;
    const std::string folder = FileUtility::GetDirectoryPath(project->GetProjectFilePath());
    settings->SetBuildRootAbsolutePath(FileUtility::ResolveRelativePath(folder, settings->GetBuildRootPath()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
