#pragma once

#include <cstdint>
#include <vector>

#include "framework/components/ComponentBase.h"
#include "framework/reflection/TypeInfo.h"
#include "project/core/KfCoreEventMask.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfChangePaneEventArgs;
class KfCommonEventArgs;
class KfDebugEventArgs;
class KfOoToolSettingsMessageEventArgs;
class KfPreviewEventArgs;
class KfProfilerEventArgs;
class KfProgressEventArgs;
class KfQuickHelpEventArgs;
class KfScriptEventArgs;
class KfSendLogsEventArgs;
class KfVersionControlEventArgs;
class KfViewEventArgs;

// Base of the program's components: besides the object events it hears the
// core events whose bits are in its core-event mask, and every core event
// from the senders it listens to. Handlers do nothing by default.
class KfCoreComponent : public Core::ComponentBase {
public:
    KfCoreComponent() = default;

    virtual void OnCommonEvent(Core::ComponentBase* sender, KfCommonEventArgs* event);
    virtual void OnDebugEvent(Core::ComponentBase* sender, KfDebugEventArgs* event);
    virtual void OnSendLogs(Core::ComponentBase* sender, KfSendLogsEventArgs* event);
    virtual void OnProgress(Core::ComponentBase* sender, KfProgressEventArgs* event);
    virtual void OnPreview(Core::ComponentBase* sender, KfPreviewEventArgs* event);
    virtual void OnViewLayout(Core::ComponentBase* sender, KfViewEventArgs* event);
    virtual void OnVersionControl(Core::ComponentBase* sender, KfVersionControlEventArgs* event);
    virtual void OnToolSettingsMessage(Core::ComponentBase* sender, KfOoToolSettingsMessageEventArgs* event);
    virtual void OnChangePane(Core::ComponentBase* sender, KfChangePaneEventArgs* event);
    virtual void OnQuickHelp(Core::ComponentBase* sender, KfQuickHelpEventArgs* event);
    virtual void OnProfilerEvent(Core::ComponentBase* sender, KfProfilerEventArgs* event);
    virtual void OnScriptEvent(Core::ComponentBase* sender, KfScriptEventArgs* event);

    std::uint32_t GetCoreEventMask() const { return coreEventMask_; }
    void SetCoreEventMask(std::uint32_t mask) { coreEventMask_ = mask; }
    // Whether a core event of the kind's bit from `sender` reaches this
    // component. The mask first: it spares the sender list's lock.
    bool HearsCoreEvent(Core::ComponentBase* sender, std::uint32_t bit) const
    {
        return (coreEventMask_ & bit) != 0 || IsListeningTo(sender);
    }

    // The classes whose objects the preview-setting editor does not offer.
    static const std::vector<TypeInfo>& GetPreviewSettingExcludedTypes();

private:
    std::uint32_t coreEventMask_ = kCoreEventAll;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
