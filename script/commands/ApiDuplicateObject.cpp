#include "script/commands/ApiDuplicateObject.h"

#include "editing/KfCopyPaste.h"
#include "model/KfOoBase.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

void ApiDuplicateObject::Reset()
{
    target_ = nullptr;
    duplicate_ = nullptr;
}

bool ApiDuplicateObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiDuplicateObject::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    const auto made = KfCore::Utils::DuplicateObject(&manager, {target_}, sender);
    duplicate_ = made.empty() ? nullptr : dynamic_cast<KfCore::KfOoBase*>(made.front());
    if (duplicate_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToDuplicateObject());
    return false;
}

bool ApiDuplicateObject::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(duplicate_));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
