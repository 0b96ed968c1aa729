#include "script/commands/ApiProjectCommands.h"

#include <typeinfo>

#include "editing/KfDeleteObjects.h"
#include "editing/ProjectUtility.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using SprockQt::FileUtility;

bool ApiProjectCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiOpenProject::ParseArguments(KfApiObjectTable&, QJsonObject arguments)
{
    filePath_ = GetJsonString(arguments, "file_path");
    if (!filePath_.empty())
        return true;
    SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelProjectFilePath()));
    return false;
}

bool ApiOpenProject::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!FileUtility::Exists(filePath_) || FileUtility::IsDirectory(filePath_)) {
        SetErrorMessage(KfApiMessage::FileDoesNotExist());
        return false;
    }
    if (FileUtility::GetExtension(filePath_) != "ksfgproject") {
        SetErrorMessage(KfApiMessage::NotProjectFile());
        return false;
    }
    std::string message;
    if (ProjectUtility::LoadProject(filePath_, &manager, sender, message))
        return true;
    SetErrorMessage(KfApiMessage::FailedToOpenProject());
    return false;
}

bool ApiSaveProjectAll::ParseArguments(KfApiObjectTable&, QJsonObject) { return true; }

bool ApiSaveProjectAll::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (ProjectUtility::SaveProject(&manager, sender, nullptr))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSave(TypeInfoOf<KfOoProjectV2>()));
    return false;
}

bool ApiWorkUnitCommand::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    KfOoBase* found = table.FindObject(GetJsonString(arguments, "workunit"));
    if (!found) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoWorkUnit>()));
        return false;
    }
    if (typeid(*found) != typeid(KfOoWorkUnit)) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoWorkUnit>()));
        return false;
    }
    workUnit_ = static_cast<KfOoWorkUnit*>(found);
    return true;
}

bool ApiSaveWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (ProjectUtility::SaveWorkUnit(workUnit_, &manager, sender, nullptr))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSave(TypeInfoOf<KfOoWorkUnit>()));
    return false;
}

bool ApiExcludeWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!Utils::ExcludeWorkUnit(&manager, {workUnit_}, sender).empty())
        return true;
    SetErrorMessage(KfApiMessage::FailedToExcludeWorkUnit());
    return false;
}

bool ApiWorkUnitFileCommand::ParseArguments(KfApiObjectTable&, QJsonObject arguments)
{
    name_ = GetJsonString(arguments, "workunit_name");
    if (name_.empty())
        name_ = GetJsonString(arguments, "name");
    if (!name_.empty())
        return true;
    SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelWorkUnitName()));
    return false;
}

KfOoWorkUnitFile* ApiWorkUnitFileCommand::FindFile(KfCoreManager& manager)
{
    Selka::Selka2Object* root = manager.GetRootObject();
    if (!root) {
        SetErrorMessage(KfApiMessage::NotFound("Root"));
        return nullptr;
    }
    for (KfOoWorkUnitFile* file : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        if (file->GetName() == name_)
            return file;
    SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoWorkUnitFile>()));
    return nullptr;
}

bool ApiDeleteWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    KfOoWorkUnitFile* file = FindFile(manager);
    if (!file)
        return false;
    if (Utils::DeleteObjects(&manager, {file}, false, sender, nullptr))
        return true;
    SetErrorMessage(std::string());
    return false;
}

void ApiIncludeWorkUnit::Reset()
{
    ApiWorkUnitFileCommand::Reset();
    included_ = nullptr;
}

bool ApiIncludeWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    KfOoWorkUnitFile* file = FindFile(manager);
    if (!file)
        return false;
    const std::vector<KfOoWorkUnit*> included = Utils::IncludeWorkUnit(&manager, {file}, sender, nullptr);
    included_ = included.empty() ? nullptr : included.front();
    if (included_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToIncludeWorkUnit());
    return false;
}

bool ApiIncludeWorkUnit::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(included_));
    return true;
}

bool ApiCreateLipSyncFile::ParseArguments(KfApiObjectTable& table, QJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    const std::type_info& type = typeid(*target_);
    if (type != typeid(KfOoWaveform) && type != typeid(KfOoWaveformFolder) && type != typeid(KfOoWaveformSubFolder)) {
        SetErrorMessage(KfApiMessage::TargetNotMaterial());
        return false;
    }
    return true;
}

bool ApiCreateLipSyncFile::Execute(Core::ComponentBase*, KfCoreManager& manager)
{
    // Lip-sync files cannot be made by this program; the box says so and the
    // console's prompt logs it.
    KfPromptQuestion question;
    question.text = "LipSync Function is not available.\n";
    question.buttons = {"OK"};
    manager.GetPrompt().Ask(question);
    SetErrorMessage(std::string());
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
