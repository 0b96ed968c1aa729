#include "app/KfLoggingComponent.h"

#include <QLocale>

#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "app/KfLog.h"
#include "framework/components/NotifyEventArgs.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "platform/shell/UserAccount.h"

namespace Qivx::Zel2::QivKestoForge::KfLog {

using KfCore::KfOoProjectV2;
using KfCore::SpatializerType;

namespace {

// Common event codes of the project's life.
constexpr int kProjectCreated = 2;
constexpr int kProjectOpened = 4;
constexpr int kProjectClosing = 7;

KfOoProjectV2* FindProject(KfCore::KfCoreManager* manager)
{
    Selka::Selka2Object* root = manager ? manager->GetRootObject() : nullptr;
    return root ? Selka::FindChildOf<KfOoProjectV2>(root) : nullptr;
}

const char* DedicatedPortName(KfCore::KfOoOutputPort::ReservedNameType kind)
{
    using Kind = KfCore::KfOoOutputPort::ReservedNameType;
    switch (kind) {
    case Kind::Ambisonics: return "Ambisonics";
    case Kind::_7_1_4: return "7_1_4";
    case Kind::ObjectBasedAudio: return "OBA";
    case Kind::PassThrough: return "OBA_PassThrough";
    case Kind::Quellor: return "Tervan";
    default: return nullptr;
    }
}

} // namespace

const TypeInfo& KfLoggingComponent::GetTypeInfo() const { return TypeInfoOf<KfLoggingComponent>(); }

KfCore::KfCoreManager* KfLoggingComponent::GetCoreManager() const
{
    return dynamic_cast<KfCore::KfCoreManager*>(GetManager());
}

void KfLoggingComponent::Start(const std::string& productName, const std::string& productCode,
                               const std::string& version, KfCore::KfCoreManager* manager)
{
    version_ = version;
    const UsageSettings* settings = manager ? manager->GetUsageSettings() : nullptr;
    if (!settings)
        return;
    InitializeUsageLog(productName, settings->serviceHost, settings->serviceNumber, productCode, version,
                       settings->interval);
    // No pause for a sender to start: nothing is ever sent.
    SendStartInfoFor(version, manager);
}

void KfLoggingComponent::SendStartInfoFor(const std::string& version, KfCore::KfCoreManager* manager)
{
    if (!manager)
        return;
    if (!KeepsUsageRecords()) {
        SendStartInfo({}, version, {});
        return;
    }
    SendStartInfo(QLocale::system().nativeCountryName().toStdString(), version, Platform::LoginName());
}

void KfLoggingComponent::EnsureStartInfo()
{
    if (!IsStartInfoSent())
        SendStartInfoFor(version_, GetCoreManager());
}

bool KfLoggingComponent::BinauralizerStartWanted() const
{
    const KfCore::KfCoreManager* manager = GetCoreManager();
    return manager && manager->GetUsageSettings() && manager->GetUsageSettings()->binauralizerStart == 1;
}

void KfLoggingComponent::ReportBinauralizer(KfOoProjectV2* project, bool edited)
{
    if (!project)
        return;
    const int type = static_cast<int>(project->GetSoftwareBinauralizerType());
    if (type == 0 || (type1Reported_ && type3Reported_))
        return;
    std::string uniqueId;
    qiv_uuid::ToString(project->GetOoUniqId(), uniqueId);
    SendUsageEventFields("binauralizer",
                         {{"type", EnumTypeInfo::GetString(TypeInfoOf<SpatializerType>(), type)},
                          {"proj_name_hash", SprockQt::StringUtility::GetMd5Hash(project->GetName())},
                          {"proj_hash", uniqueId},
                          {"proj_key_hash", SprockQt::StringUtility::GetMd5Hash(project->GetProjectKey())},
                          {"operation", edited ? "edit" : "open"}},
                         true);
    if (type == 1)
        type1Reported_ = true;
    else if (type == 3)
        type3Reported_ = true;
}

void KfLoggingComponent::ReportOutputPorts()
{
    Selka::Selka2Object* root = GetCoreManager()->GetRootObject();
    auto* global = Selka::FindChildOf<KfCore::KfOoGlobalFolder>(root);
    auto* ports = global ? Selka::FindChildOf<KfCore::KfOoOutputPortFolder>(global) : nullptr;
    for (Selka::Selka2Object* child = ports ? ports->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (!dynamic_cast<KfCore::KfOoOutputPort*>(child))
            break;
        if (const char* name = DedicatedPortName(KfCore::OutputPortNameKind(child->GetName())))
            SendUsageEvent("dedicated_output_port", "type", name, false);
    }
}

void KfLoggingComponent::OnCommonEvent(Core::ComponentBase*, KfCore::KfCommonEventArgs* event)
{
    const int code = event ? event->GetCode() : 0;
    if (code != kProjectCreated && code != kProjectOpened && code != kProjectClosing)
        return;
    KfOoProjectV2* project = FindProject(GetCoreManager());
    if (!project)
        return;
    if (code == kProjectClosing) {
        SendProjectInfo("close", project->GetName(), "");
        type1Reported_ = false;
        type3Reported_ = false;
    } else if (code == kProjectCreated) {
        SendProjectInfo("create", project->GetName(), "");
    } else {
        if (project->GetSoftwareBinauralizerType() == SpatializerType::Sound_xR && BinauralizerStartWanted())
            EnsureStartInfo();
        SendProjectInfo("open", project->GetName(), project->GetProjectKey());
        ReportBinauralizer(project, false);
        ReportOutputPorts();
    }
}

void KfLoggingComponent::OnUpdateObjects(Core::ComponentBase*, Core::UpdateObjectsEventArgs* event)
{
    KfCore::KfCoreManager* manager = GetCoreManager();
    if (!event || !manager || !manager->GetSelka2Manager() || manager->GetSelka2Manager()->IsUndoSuspended())
        return;
    for (const Core::UpdateObjectData& change : event->GetUpdates()) {
        Selka::Selka2Object* object = change.GetObject();
        if (!object || object->GetTypeInfo() != TypeInfoOf<KfOoProjectV2>()
            || change.GetFieldName() != "SoftwareBinauralizerType")
            continue;
        auto* project = static_cast<KfOoProjectV2*>(object);
        if (project->GetSoftwareBinauralizerType() == SpatializerType::Sound_xR && BinauralizerStartWanted())
            EnsureStartInfo();
        ReportBinauralizer(project, true);
        return;
    }
}

void FinishUsageStatistics()
{
    if (!IsUsageLogEnabled())
        return;
    SendExitInfo();
    ReleaseUsageLog();
}

} // namespace Qivx::Zel2::QivKestoForge::KfLog
