#include "script/commands/ApiCreateCommands.h"

#include <QFileInfo>

#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfDspFxCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfNameValidation.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiTypes.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using Selka::Selka2Object;

namespace {

constexpr int kMaxDspBuses = 64;

template <class T>
bool Is(const TypeInfo& type)
{
    return type == TypeInfoOf<T>();
}

bool IsAutomationTaven(const Selka2Object* object)
{
    const auto* taven = dynamic_cast<const KfOoTaven*>(object);
    return taven && taven->GetTavenType() == TavenType::Automation;
}

bool HasSiblingNamed(Selka2Object* parent, const std::string& name)
{
    return Selka::HasChildNamed(parent, name, false);
}

} // namespace

bool CheckNewName(KfCoreManager& manager, Selka2Object* parent, const TypeInfo& type, const std::string& name,
                  std::string& message)
{
    std::string reason;
    if (!IsValidName(manager, parent, type, name, reason)) {
        message = KfApiMessage::CannotUseAsName(name) + reason;
        return false;
    }
    if (HasSiblingNamed(parent, name)) {
        message = KfApiMessage::SameNameExists();
        return false;
    }
    return true;
}

bool CanCreateChildType(const TypeInfo& parentType, const TypeInfo& childType)
{
    const TypeInfo wanted =
        childType.IsDerivedFrom(TypeInfoOf<KfOoEventBase>()) ? TypeInfoOf<KfOoEventBase>() : childType;
    for (const KfAttributes::KfCreateAttribute* attribute : KfAttributes::CollectFieldsWithCreateAttribute(parentType))
        if (attribute && attribute->CreateType == wanted)
            return true;
    return false;
}

KfOoDspBus* CreateDspBus(Core::ComponentBase* sender, KfCoreManager& manager, Selka2Object* dspSetting,
                         const std::string& name, std::string& message)
{
    if (!dspSetting)
        return nullptr;
    std::string reason;
    if (!IsValidName(manager, dspSetting, TypeInfoOf<KfOoDspBus>(), name, reason)) {
        message = "Cannot use [" + name + "] as name.";
        return nullptr;
    }
    if (HasSiblingNamed(dspSetting, name)) {
        message = KfApiMessage::SameNameExists();
        return nullptr;
    }
    int buses = 0;
    for (Selka2Object* child = dspSetting->GetFirstChild(); child; child = child->GetNextSibling())
        if (dynamic_cast<KfOoDspBus*>(child))
            ++buses;
    if (buses >= kMaxDspBuses) {
        message = "Cannot create bus more than 64.";
        return nullptr;
    }
    // The snapshots get their bus of that name too, so that later edits of
    // the bus find it in every setting.
    auto* bus = dynamic_cast<KfOoDspBus*>(
        KfCore::Utils::CreateDspSettingItem(&manager, dspSetting, TypeInfoOf<KfOoDspBus>(), nullptr, sender, name));
    if (!bus)
        message = KfApiMessage::FailedToCreateObject();
    return bus;
}

bool IsValidName(const KfCoreManager& manager, const Selka2Object* parent, const TypeInfo& type,
                 const std::string& name, std::string& reason)
{
    if (ValidateNameCharacters(&manager, parent, type, name, nullptr))
        return true;
    reason = AllowsDotInName(type) ? "The name contains characters that are not allowed (i.e., full-width characters "
                                     "or special characters such as \\ / ' \" : ; )."
                                   : "The name contains characters that are not allowed (i.e., full-width characters "
                                     "or special characters such as \\ / ' \" : ; . ).";
    return false;
}

void ApiCreateObject::Reset()
{
    typeName_.clear();
    objectName_.clear();
    parent_ = nullptr;
    created_ = nullptr;
}

bool ApiCreateObject::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = GetArgumentObject(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    typeName_ = GetEither(arguments, "object_type", "type");
    objectName_ = GetEither(arguments, "object_name", "name");
    if (typeName_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectType()));
        return false;
    }
    if (objectName_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectName()));
        return false;
    }
    return true;
}

std::string ApiCreateObject::RefusedTypeMessage(const TypeInfo& type) const
{
    if (Is<KfOoTaven>(type))
        return KfApiMessage::UseInstead("create_taven");
    if (Is<KfOoTavenGraph>(type))
        return KfApiMessage::UseInstead("create_taven_graph");
    if (Is<KfOoTavenPoint>(type))
        return KfApiMessage::UseInstead(IsAutomationTaven(parent_->GetParent()) ? "create_automation_point"
                                                                                : "create_taven_point");
    if (Is<KfOoCueSynthLink>(type))
        return KfApiMessage::UseInstead("create_cue_link");
    if (Is<KfOoCueSynthExternalSynthLink>(type))
        return KfApiMessage::UseInstead("create_external_cue_link");
    if (Is<KfOoLanguageSetting>(type))
        return KfApiMessage::UseInstead("create_language_settings");
    if (type.IsDerivedFrom(TypeInfoOf<KfOoTargetConfigBase>()))
        return KfApiMessage::UseInstead("create_target_config");
    if (Is<KfOoCueSynthWaveform>(type))
        return KfApiMessage::UseInstead("create_waveform_region");
    if (Is<KfOoWorkUnit>(type))
        return KfApiMessage::UseInstead("create_workunit");
    if (type.IsDerivedFrom(TypeInfoOf<KfOoDspFxBase>()))
        return KfApiMessage::BusEffectCreationUnsupported();
    if (Is<KfOoDspBusLink>(type))
        return KfApiMessage::UseInstead("add_mixer_bus_send");
    return {};
}

bool ApiCreateObject::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    const TypeInfo type = GetTypeInfoFromApiTypeName(typeName_);
    if (type == TypeInfoOfVoid()) {
        SetErrorMessage(KfApiMessage::TypeNotAvailable(typeName_));
        return false;
    }
    if (std::string refused = RefusedTypeMessage(type); !refused.empty()) {
        SetErrorMessage(std::move(refused));
        return false;
    }
    std::string message;
    if (Is<KfOoDspBus>(type)) {
        if (!IsExactly<KfOoDspSetting>(parent_)) {
            SetErrorMessage(KfApiMessage::ParentIsNot(TypeInfoOf<KfOoDspSetting>()));
            return false;
        }
        created_ = CreateDspBus(sender, manager, parent_, objectName_, message);
        if (!created_)
            SetErrorMessage(std::move(message));
        return created_ != nullptr;
    }
    if (Is<KfOoSelectorLabel>(type)) {
        if (!CheckNewName(manager, parent_, type, objectName_, message)) {
            SetErrorMessage(std::move(message));
            return false;
        }
        if (!IsExactly<KfOoSelector>(parent_)) {
            SetErrorMessage(KfApiMessage::ParentIsNot(TypeInfoOf<KfOoSelector>()));
            return false;
        }
        created_ = KfCore::Utils::CreateObject_KfOoSelectorLabel(&manager, parent_, objectName_, false, sender);
        if (!created_)
            SetErrorMessage(KfApiMessage::FailedToCreateObject());
        return created_ != nullptr;
    }
    return CreateGeneric(sender, manager, type);
}

bool ApiCreateObject::CreateGeneric(Core::ComponentBase* sender, KfCoreManager& manager, const TypeInfo& type)
{
    if (Is<KfOoCueSynthWaveformTrimmer>(type)) {
        auto* region = dynamic_cast<KfOoCueSynthWaveform*>(parent_);
        if (region && !CanAddTrimmerToRegion(region)) {
            SetErrorMessage(KfApiMessage::CannotCreateInRegion(type, region->GetToolObjectPath()));
            return false;
        }
        if (Selka::FindChildByClassExact(parent_, type, false)) {
            SetErrorMessage(KfApiMessage::SameTypeExists());
            return false;
        }
    }
    if (!CanCreateChildType(parent_->GetTypeInfo(), type)) {
        SetErrorMessage(KfApiMessage::CannotCreateUnder(typeName_, parent_->GetName()));
        return false;
    }
    std::string message;
    if (!CheckNewName(manager, parent_, type, objectName_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    // A script waits for no dialog: kinds that would ask take the values the
    // dialog opens with.
    created_ = CreateObjectUtility(&manager, parent_, type, QString::fromStdString(objectName_), -1, 0.0, sender,
                                   nullptr, KfCreationDialogs::None);
    if (!created_)
        SetErrorMessage(KfApiMessage::FailedToCreateObject());
    return created_ != nullptr;
}

bool ApiCreateObject::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(dynamic_cast<KfOoBase*>(created_)));
    return true;
}

void ApiCreateFromMaterial::Reset()
{
    parent_ = nullptr;
    material_ = nullptr;
    region_ = nullptr;
    result_ = nullptr;
}

bool ApiCreateFromMaterial::ParseMaterial(KfApiObjectTable& table, const KfApiJsonObject& arguments)
{
    std::string error;
    material_ = GetExactObject<KfOoWaveform>(GetArgumentObject(table, arguments, "material"), error);
    if (!material_)
        SetErrorMessage(std::move(error));
    return material_ != nullptr;
}

bool ApiCreateFromMaterial::HasSourceFile()
{
    if (QFileInfo::exists(QString::fromStdString(material_->GetSrcFileAbsolutePath())))
        return true;
    SetErrorMessage(KfApiMessage::OriginalAudioFileNotFound());
    return false;
}

bool ApiCreateFromMaterial::MaterialFitsParent(KfCoreManager& manager)
{
    auto* workUnit = Selka::FindAncestorOf<KfOoWorkUnit>(parent_, true, true);
    KfOoMaterialInfoFile* parentInfo =
        workUnit ? KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, manager.GetRootObject()) : nullptr;
    auto* materialInfo = Selka::FindAncestorOf<KfOoMaterialInfoFile>(material_, true, false);
    if (!parentInfo || !materialInfo || parentInfo == materialInfo)
        return true;
    manager.SendLogs(nullptr, KfLogError,
                     "Cannot link a Material in a different Material Info. path: \"" + parent_->GetPath() +
                         "\", material path: \"" + material_->GetPath() + "\"");
    return false;
}

bool ApiCreateFromMaterial::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(dynamic_cast<KfOoBase*>(result_)));
    return true;
}

bool ApiCreateSimpleCue::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = GetArgumentObject(table, arguments, "parent");
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    if (!IsExactly<KfOoCueSheet>(parent_) && !IsExactly<KfOoCueSheetSubFolder>(parent_) &&
        !IsExactly<KfOoCueSheetFolder>(parent_) && !IsExactly<KfOoCueFolder>(parent_) &&
        !IsExactly<KfOoCueFolderPrivate>(parent_)) {
        SetErrorMessage(KfApiMessage::ParentNotCueSheetOrFolder());
        return false;
    }
    return ParseMaterial(table, arguments);
}

bool ApiCreateSimpleCue::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!HasSourceFile())
        return false;
    if (!MaterialFitsParent(manager)) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoCueSynthCue>()));
        return false;
    }
    // What one request makes is undone in one step.
    manager.BeginUpdate("waveform link");
    UpdateGroupGuard group(&manager);
    const QFileInfo file(QString::fromStdString(material_->GetSrcFileAbsolutePath()));
    const bool inCueSheetFolder = IsExactly<KfOoCueSheetFolder>(parent_) || IsExactly<KfOoCueSheetSubFolder>(parent_);
    region_ = inCueSheetFolder
                  ? KfCore::Utils::CreateCueSheetFromWaveform(&manager, parent_, material_, file, 0.0, sender, {})
                  : KfCore::Utils::CreateCueFromWaveform(&manager, parent_, material_, file, 0.0, sender, {});
    if (!region_) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoCueSynthCue>()));
        return false;
    }
    Selka2Object* track = region_->GetParent();
    result_ = track ? track->GetParent() : nullptr;
    return true;
}

bool ApiCreateWaveformRegion::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    parent_ = GetCueTrackOrSubSequence(table, arguments, "parent", error);
    if (!parent_) {
        SetErrorMessage(std::move(error));
        return false;
    }
    return ParseMaterial(table, arguments);
}

bool ApiCreateWaveformRegion::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!HasSourceFile())
        return false;
    if (!MaterialFitsParent(manager)) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoCueSynthWaveform>()));
        return false;
    }
    // What one request makes is undone in one step.
    manager.BeginUpdate("waveform link");
    UpdateGroupGuard group(&manager);
    const QFileInfo file(QString::fromStdString(material_->GetSrcFileAbsolutePath()));
    region_ = IsExactly<KfOoCueSynthTrack>(parent_)
                  ? KfCore::Utils::CreateWaveformRegionFromFile(&manager, parent_, material_, file, 0.0, sender)
                  : KfCore::Utils::CreateTrackFromWaveform(&manager, parent_, material_, file, 0.0, sender);
    if (!region_) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoCueSynthWaveform>()));
        return false;
    }
    result_ = region_;
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
