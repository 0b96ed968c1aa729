#include "script/commands/ApiDeleteObject.h"

#include "editing/KfDeleteObjects.h"
#include "model/KfOoBase.h"
#include "script/KfApiJson.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/commands/ApiRefusalReasons.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

bool ApiDeleteObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiDeleteObject::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    LoggedErrors logged(manager);
    if (KfCore::Utils::DeleteObjects(&manager, {target_}, false, sender, nullptr))
        return true;
    std::string reason = logged.Text();
    if (reason.empty())
        reason = WorkUnitRefusal(target_, "deleted");
    if (reason.empty() && !KfCore::Utils::CanDeleteObjects({target_}))
        reason = Fill("\"%1\" cannot be deleted.", target_->GetName());
    SetErrorMessage(WithReason(KfApiMessage::FailedToDeleteObject(), reason));
    return false;
}

bool ApiDeleteObject::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
