#include "script/commands/ApiCopyMoveCommands.h"

#include <QCoreApplication>

#include "editing/KfDspFxMove.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCopy.h"
#include "editing/KfObjectMove.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/commands/ApiCreateCommands.h"
#include "script/commands/ApiRefusalReasons.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;

namespace {

constexpr int kMaxBusEffects = 8;

std::string MessageText(const char* english)
{
    return QCoreApplication::translate("KfApiMessage", english).toStdString();
}

} // namespace

bool MoveBusEffect(Core::ComponentBase* sender, KfCoreManager& manager, KfOoDspFxBase* effect,
                   KfOoDspBus* destination, KfOoDspFxBase* position, std::string& message)
{
    if (!effect || !destination) {
        message = MessageText("Failed to move object.");
        return false;
    }
    if (FindAncestorOfType<KfOoDspSetting>(effect, true, false) !=
        FindAncestorOfType<KfOoDspSetting>(destination, true, false)) {
        message = MessageText("Moving between defferent DSP Bus Settings is not available now.");
        return false;
    }
    if (KfCore::Utils::CountOtherBusEffects(destination, effect) >= kMaxBusEffects) {
        message = KfApiMessage::CannotAddBusEffectMoreThan8();
        return false;
    }
    manager.BeginUpdate("Move Bus Effect");
    UpdateGroupGuard group(&manager);
    if (KfCore::Utils::MoveObject(&manager, effect, destination, position, sender, nullptr))
        return true;
    message = MessageText("Failed to move object.");
    return false;
}

void ApiCopyObject::Reset()
{
    target_ = nullptr;
    destination_ = nullptr;
    copy_ = nullptr;
}

bool ApiCopyObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = GetArgumentObject(table, arguments, "target");
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    destination_ = GetArgumentObject(table, arguments, "destination_parent");
    if (!destination_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    return true;
}

bool ApiCopyObject::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!CanCreateChildType(destination_->GetTypeInfo(), target_->GetTypeInfo())) {
        SetErrorMessage(KfApiMessage::CannotCopyUnder(target_->GetName(), destination_->GetName()));
        return false;
    }
    if (Selka::HasChildNamed(destination_, target_->GetName(), false)) {
        SetErrorMessage(KfApiMessage::SameNameExists());
        return false;
    }
    LoggedErrors logged(manager);
    copy_ = dynamic_cast<KfOoBase*>(
        KfCore::Utils::CopyObject(&manager, target_, destination_, nullptr, sender, nullptr));
    if (copy_)
        return true;
    std::string reason = logged.Text();
    if (reason.empty())
        reason = MaterialFileRefusal(target_, destination_, "copied");
    SetErrorMessage(WithReason(KfApiMessage::FailedToCopyObject(), reason));
    return false;
}

bool ApiCopyObject::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(copy_));
    return true;
}

void ApiMoveObject::Reset()
{
    target_ = nullptr;
    destination_ = nullptr;
    position_ = nullptr;
}

bool ApiMoveObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = GetArgumentObject(table, arguments, "target");
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    const bool parentGiven = !GetJsonString(arguments, "destination_parent").empty();
    const bool positionGiven = !GetJsonString(arguments, "destination_object").empty();
    if (!parentGiven && !positionGiven) {
        SetErrorMessage(KfApiMessage::EitherNeedsToBeSpecified("destination_parent", "destination_object"));
        return false;
    }
    if (parentGiven && !(destination_ = GetArgumentObject(table, arguments, "destination_parent"))) {
        SetErrorMessage(KfApiMessage::SpecifiedButNotFound("destination_parent"));
        return false;
    }
    if (positionGiven && !(position_ = GetArgumentObject(table, arguments, "destination_object"))) {
        SetErrorMessage(KfApiMessage::SpecifiedButNotFound("destination_object"));
        return false;
    }
    if (!destination_) {
        destination_ = dynamic_cast<KfOoBase*>(position_->GetParent());
        if (!destination_) {
            SetErrorMessage(KfApiMessage::FailedToMoveObject());
            return false;
        }
    } else if (position_ && position_->GetParent() != destination_) {
        SetErrorMessage(KfApiMessage::DestinationParentMismatch());
        return false;
    }
    return true;
}

bool ApiMoveObject::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (auto* effect = dynamic_cast<KfOoDspFxBase*>(target_)) {
        auto* bus = dynamic_cast<KfOoDspBus*>(destination_);
        if (!bus) {
            SetErrorMessage(KfApiMessage::FailedToParse("destination_parent") + "\n" +
                            KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspBus>()));
            return false;
        }
        auto* position = dynamic_cast<KfOoDspFxBase*>(position_);
        if (position_ && !position) {
            SetErrorMessage(KfApiMessage::FailedToParse("destination_object") + "\n" +
                            KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoDspFxBase>()));
            return false;
        }
        std::string message;
        if (MoveBusEffect(sender, manager, effect, bus, position, message))
            return true;
        SetErrorMessage(message);
        return false;
    }
    LoggedErrors logged(manager);
    if (KfCore::Utils::MoveObject(&manager, target_, destination_, position_, sender, nullptr))
        return true;
    std::string reason = logged.Text();
    if (reason.empty())
        reason = WorkUnitRefusal(target_, "moved");
    if (reason.empty())
        reason = MaterialFileRefusal(target_, destination_, "moved");
    SetErrorMessage(WithReason(KfApiMessage::FailedToMoveObject(), reason));
    return false;
}

bool ApiMoveObject::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
