#include "project/core/KfCoreManager.h"

#include <algorithm>
#include <array>
#include <iostream>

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

namespace {

// The components one broadcast calls, copied so that a handler that
// registers or removes a component does not change this walk; a program has
// a handful, so they are copied without an allocation.
class ComponentSnapshot {
public:
    explicit ComponentSnapshot(const std::vector<KfCoreComponent*>& components) : size_(components.size())
    {
        if (size_ <= kInline)
            std::copy(components.begin(), components.end(), inline_.begin());
        else
            heap_ = components;
    }
    KfCoreComponent* const* begin() const { return size_ <= kInline ? inline_.data() : heap_.data(); }
    KfCoreComponent* const* end() const { return begin() + size_; }

private:
    static constexpr std::size_t kInline = 16;
    std::size_t size_;
    // Only the first size_ are set.
    std::array<KfCoreComponent*, kInline> inline_;
    std::vector<KfCoreComponent*> heap_;
};

template <class Event, class Handler>
void Deliver(const ComponentSnapshot& components, Core::ComponentBase* sender, Event* event, Handler handler)
{
    const std::uint32_t bit = event->GetKindBit();
    for (KfCoreComponent* component : components)
        if (component->HearsCoreEvent(sender, bit))
            (component->*handler)(sender, event);
}

} // namespace

const std::vector<KfCoreComponent*>& KfCoreManager::GetCoreComponents()
{
    if (coreComponentsGeneration_ != GetComponentsGeneration()) {
        coreComponents_.clear();
        for (Core::ComponentBase* component : GetComponents())
            if (auto* core = dynamic_cast<KfCoreComponent*>(component))
                coreComponents_.push_back(core);
        coreComponentsGeneration_ = GetComponentsGeneration();
    }
    return coreComponents_;
}

// Calls the kind's handler of every registered component that hears it, then
// the observer. A handler that throws a C string ends this delivery; the text
// goes to standard error after the kind's prefix.
template <class Event, class Handler>
void KfCoreManager::DeliverCoreEvent(Core::ComponentBase* sender, Event* event, Handler handler,
                                     const char* failurePrefix, bool guarded)
{
    const ComponentSnapshot components(GetCoreComponents());
    if (!guarded) {
        Deliver(components, sender, event, handler);
        return;
    }
    try {
        Deliver(components, sender, event, handler);
        CallEventHook(event);
    } catch (const char* text) {
        std::cerr << failurePrefix << (text ? text : "") << std::endl;
    }
}

void KfCoreManager::BroadcastEvent(Core::ComponentBase* sender, Core::INotifyEventArgs* event)
{
    if (auto* core = dynamic_cast<KfCoreEventArgs*>(event))
        BroadcastEvent(sender, core);
    else
        ComponentManager::BroadcastEvent(sender, event);
}

void KfCoreManager::BroadcastEvent(Core::ComponentBase* sender, KfCoreEventArgs* core)
{
    const std::uint32_t kind = core->GetKindBit();
    // A core event of no kind is the framework's, as the object events are.
    if (kind == 0) {
        ComponentManager::BroadcastEvent(sender, core);
        return;
    }
    auto lock = LockMutex();
    if (!IsNotifyEventEnabled())
        return;
    struct BroadcastScope {
        KfCoreManager& manager;
        explicit BroadcastScope(KfCoreManager& m) : manager(m) { manager.BeginBroadcast(); }
        ~BroadcastScope() { manager.EndBroadcast(); }
    } scope(*this);
    using C = KfCoreComponent;
    switch (kind) {
    case kCoreEventCommon:
        DeliverCoreEvent(sender, static_cast<KfCommonEventArgs*>(core), &C::OnCommonEvent, "EXCEPTION: NotifyCommon ",
                         true);
        break;
    case kCoreEventSendLogs:
        DeliverCoreEvent(sender, static_cast<KfSendLogsEventArgs*>(core), &C::OnSendLogs,
                         "EXCEPTION: NotifySendLog ", true);
        break;
    case kCoreEventProgress:
        DeliverCoreEvent(sender, static_cast<KfProgressEventArgs*>(core), &C::OnProgress,
                         "EXCEPTION: NotifyProgress ", true);
        break;
    case kCoreEventDebug:
        DeliverCoreEvent(sender, static_cast<KfDebugEventArgs*>(core), &C::OnDebugEvent, "EXCEPTION: NotifyDebug ",
                         true);
        break;
    case kCoreEventPreview:
        DeliverCoreEvent(sender, static_cast<KfPreviewEventArgs*>(core), &C::OnPreview, "EXCEPTION: NotifyPreview ",
                         true);
        break;
    case kCoreEventViewLayout:
        DeliverCoreEvent(sender, static_cast<KfViewEventArgs*>(core), &C::OnViewLayout,
                         "EXCEPTION: NotifyViewLayout ", true);
        break;
    case kCoreEventVersionControl:
        DeliverCoreEvent(sender, static_cast<KfVersionControlEventArgs*>(core), &C::OnVersionControl, "", false);
        break;
    case kCoreEventToolSettingsMessage:
        DeliverCoreEvent(sender, static_cast<KfOoToolSettingsMessageEventArgs*>(core), &C::OnToolSettingsMessage,
                         "EXCEPTION: NotifyToolSettinsMessage ", true);
        break;
    case kCoreEventScript:
        DeliverCoreEvent(sender, static_cast<KfScriptEventArgs*>(core), &C::OnScriptEvent,
                         "EXCEPTION: NotifyToolScript ", true);
        break;
    case kCoreEventChangePane:
        DeliverCoreEvent(sender, static_cast<KfChangePaneEventArgs*>(core), &C::OnChangePane,
                         "EXCEPTION: NotifyChangePane ", true);
        break;
    case kCoreEventQuickHelp:
        DeliverCoreEvent(sender, static_cast<KfQuickHelpEventArgs*>(core), &C::OnQuickHelp,
                         "EXCEPTION: NotifyQuickHelp ", true);
        break;
    case kCoreEventProfiler:
        DeliverCoreEvent(sender, static_cast<KfProfilerEventArgs*>(core), &C::OnProfilerEvent,
                         "EXCEPTION: NotifyProfilerEvent ", true);
        break;
    default:
        break;
    }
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
