#include "script/commands/ApiMaterialCommands.h"

#include <typeinfo>

#include "editing/KfMaterialPaths.h"
#include "editing/KfMaterialRegistration.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using SprockQt::FileUtility;

void ApiRegisterMaterial::Reset()
{
    parent_ = nullptr;
    material_ = nullptr;
    filePath_.clear();
}

bool ApiRegisterMaterial::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    parent_ = table.FindObject(GetJsonString(arguments, "parent"));
    if (!parent_) {
        SetErrorMessage(KfApiMessage::ParentNotFound());
        return false;
    }
    filePath_ = GetJsonString(arguments, "file_path");
    if (filePath_.empty())
        filePath_ = GetJsonString(arguments, "filepath");
    if (filePath_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelFilePath()));
        return false;
    }
    // One regular file: a directory would register everything below it.
    if (!FileUtility::Exists(filePath_) || FileUtility::IsDirectory(filePath_)) {
        SetErrorMessage(KfApiMessage::FileDoesNotExist() + " " + filePath_);
        return false;
    }
    return true;
}

bool ApiRegisterMaterial::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    const auto materials =
        KfCore::Utils::RegisterMaterial(&manager, parent_, std::vector<std::string>{filePath_}, sender);
    material_ = materials.empty() ? nullptr : dynamic_cast<KfCore::KfOoBase*>(materials.front());
    if (material_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToRegisterMaterial() + " " + filePath_);
    return false;
}

bool ApiRegisterMaterial::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(material_));
    return true;
}

bool ApiRegisterUnregisteredMaterials::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    KfCore::KfOoBase* found = table.FindObject(GetJsonString(arguments, "material_folder"));
    if (!found) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    folder_ = dynamic_cast<KfCore::KfOoWaveformFolder*>(found);
    if (!folder_) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfCore::KfOoWaveformSubFolder>()));
        return false;
    }
    return true;
}

bool ApiRegisterUnregisteredMaterials::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    KfCore::Utils::RegisterUnregisteredMaterials({folder_}, &manager);
    KfCore::Utils::CreateSubFoldersFromDirectories({folder_}, &manager);
    return true;
}

bool ApiRegisterUnregisteredMaterials::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiSyncLocalFiles::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::vector<std::string> ids = GetJsonStringList(arguments, "target_list");
    if (ids.empty())
        ids = GetJsonStringList(arguments, "target");
    if (ids.empty()) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    for (const std::string& id : ids) {
        KfCore::KfOoBase* target = table.FindObject(id);
        if (!target) {
            SetErrorMessage(KfApiMessage::TargetNotFound());
            return false;
        }
        const std::type_info& type = typeid(*target);
        if (type != typeid(KfCore::KfOoWaveform) && type != typeid(KfCore::KfOoWaveformFolder) &&
            type != typeid(KfCore::KfOoWaveformSubFolder)) {
            SetErrorMessage(KfApiMessage::TargetNotMaterial());
            return false;
        }
        targets_.push_back(target);
    }
    return true;
}

bool ApiSyncLocalFiles::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    if (KfCore::Utils::AnalyzeWaveformInformation(targets_, &manager, sender))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSyncLocalFiles());
    return false;
}

bool ApiSyncLocalFiles::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
