#include "project/core/KfCoreComponent.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

void KfCoreComponent::OnCommonEvent(Core::ComponentBase*, KfCommonEventArgs*) {}
void KfCoreComponent::OnDebugEvent(Core::ComponentBase*, KfDebugEventArgs*) {}
void KfCoreComponent::OnSendLogs(Core::ComponentBase*, KfSendLogsEventArgs*) {}
void KfCoreComponent::OnProgress(Core::ComponentBase*, KfProgressEventArgs*) {}
void KfCoreComponent::OnPreview(Core::ComponentBase*, KfPreviewEventArgs*) {}
void KfCoreComponent::OnViewLayout(Core::ComponentBase*, KfViewEventArgs*) {}
void KfCoreComponent::OnVersionControl(Core::ComponentBase*, KfVersionControlEventArgs*) {}
void KfCoreComponent::OnToolSettingsMessage(Core::ComponentBase*, KfOoToolSettingsMessageEventArgs*) {}
void KfCoreComponent::OnChangePane(Core::ComponentBase*, KfChangePaneEventArgs*) {}
void KfCoreComponent::OnQuickHelp(Core::ComponentBase*, KfQuickHelpEventArgs*) {}
void KfCoreComponent::OnProfilerEvent(Core::ComponentBase*, KfProfilerEventArgs*) {}
void KfCoreComponent::OnScriptEvent(Core::ComponentBase*, KfScriptEventArgs*) {}

const std::vector<TypeInfo>& KfCoreComponent::GetPreviewSettingExcludedTypes()
{
    static const std::vector<TypeInfo> types = {
        TypeInfoOf<KfOoCueSynthVibrelActionTrack>(), TypeInfoOf<KfOoActionHapticTsEffect>(),
        TypeInfoOf<KfOoActionVibrelEffect>(),        TypeInfoOf<KfOoActionVibrelStop>(),
        TypeInfoOf<KfOoTargetConfigAndroid>(),       TypeInfoOf<KfOoTargetConfigiPhone>(),
        TypeInfoOf<KfOoTargetConfigMacOSX>(),        TypeInfoOf<KfOoTargetConfigPc>(),
        TypeInfoOf<KfOoTargetConfigPs4>(),           TypeInfoOf<KfOoTargetConfigSwitch>(),
        TypeInfoOf<KfOoTargetConfigWebGl>(),         TypeInfoOf<KfOoTargetConfigXboxOne>(),
    };
    return types;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
