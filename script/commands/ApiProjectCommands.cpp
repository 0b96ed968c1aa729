#include "script/commands/ApiProjectCommands.h"

#include <QString>
#include <filesystem>
#include <system_error>
#include <typeinfo>

#include "editing/KfDeleteObjects.h"
#include "editing/KfLipSyncActions.h"
#include "editing/KfProjectObjectCreators.h"
#include "framework/objects/Selka2Tree.h"
#include "editing/ProjectUtility.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiTypes.h"
#include "script/KfApiValueTexts.h"
#include "script/commands/ApiCreateCommands.h"
#include "script/commands/ApiProjectHold.h"
#include "script/commands/ApiRefusalReasons.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using namespace KfCore;
using SprockQt::FileUtility;

bool ApiProjectCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

void ApiCreateProject::Reset()
{
    rootFolder_.clear();
    name_.clear();
    overwrite_ = false;
}

bool ApiCreateProject::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    rootFolder_ = GetJsonString(arguments, "project_root_folder");
    if (rootFolder_.empty())
        rootFolder_ = GetJsonString(arguments, "folder_path");
    if (rootFolder_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelProjectFolder()));
        return false;
    }
    name_ = GetJsonString(arguments, "project_name");
    if (name_.empty())
        name_ = GetJsonString(arguments, "name");
    if (name_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelProjectName()));
        return false;
    }
    const std::string overwrite = GetJsonString(arguments, "overwrite");
    bool ok = true;
    overwrite_ = !overwrite.empty() && TextToBool(overwrite, ok);
    if (ok)
        return true;
    SetErrorMessage(KfApiMessage::FailedToParse("overwrite"));
    return false;
}

bool ApiCreateProject::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!FileUtility::IsDirectory(rootFolder_)) {
        SetErrorMessage(KfApiMessage::ProjectRootFolderMissing());
        return false;
    }
    std::string reason;
    // The name becomes a folder name: "." or ".." would name the root
    // folder or its parent.
    if (!IsValidName(manager, nullptr, TypeInfoOf<KfOoProjectV2>(), name_, reason) ||
        !IsValidFileObjectName(name_)) {
        SetErrorMessage(KfApiMessage::CannotUseAsName(name_) +
                        (reason.empty() ? DescribeFileObjectNameProblem("project", name_) : reason));
        return false;
    }
    const std::string folder = rootFolder_ + "/" + name_;
    const std::string projectFile = folder + "/" + name_ + ".ksfgproject";
    if (FileUtility::Exists(folder) || FileUtility::IsSymbolicLink(folder)) {
        // Only a project folder is replaced, never a folder of other files
        // and never through a link.
        const bool projectFolder = !FileUtility::IsSymbolicLink(folder) && FileUtility::IsDirectory(folder) &&
                                   FileUtility::Exists(projectFile) && !FileUtility::IsDirectory(projectFile);
        if (!overwrite_ || !projectFolder) {
            SetErrorMessage(KfApiMessage::ProjectFolderExists());
            return false;
        }
        if (!FileUtility::RemoveDirectory(folder, true)) {
            SetErrorMessage(KfApiMessage::FailedToCreate(KfApiMessage::LabelProjectFolder()));
            return false;
        }
    }
    // The folder is the run's only where this run made it: another run that
    // found the name free as well would write its project into this one.
    std::error_code error;
    if (!std::filesystem::create_directory(folder, error)) {
        SetErrorMessage(error ? KfApiMessage::FailedToCreate(KfApiMessage::LabelProjectFolder())
                              : KfApiMessage::ProjectFolderExists());
        return false;
    }
    if (!ProjectUtility::CreateProject(projectFile, &manager, sender, nullptr) ||
        !KfProjectWriter(&manager, {}, {}).SaveProject()) {
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoProjectV2>()));
        return false;
    }
    manager.ClearUndoHistory(false, false);
    manager.RefreshComponents();
    return true;
}

void ApiCreateWorkUnit::Reset()
{
    created_ = nullptr;
    busMap_ = nullptr;
    name_.clear();
    individualMaterial_ = true;
}

bool ApiCreateWorkUnit::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    name_ = GetJsonString(arguments, "workunit_name");
    if (name_.empty())
        name_ = GetJsonString(arguments, "name");
    std::string individual = GetJsonString(arguments, "use_individual_material");
    if (individual.empty())
        individual = GetJsonString(arguments, "individual_material");
    std::string busMapId = GetJsonString(arguments, "default_busmap");
    if (busMapId.empty())
        busMapId = GetJsonString(arguments, "busmap");
    if (KfOoBase* busMap = busMapId.empty() ? nullptr : table.FindObject(busMapId)) {
        if (typeid(*busMap) != typeid(KfOoBusMap)) {
            SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoBusMap>()) + " " + busMap->GetName());
            return false;
        }
        if (!Selka::FindAncestorOf<KfOoBusMapFolder>(busMap, true, false)) {
            SetErrorMessage(KfApiMessage::BusMapNotForCue());
            return false;
        }
        busMap_ = static_cast<KfOoBusMap*>(busMap);
    }
    if (!individual.empty()) {
        bool ok = true;
        individualMaterial_ = TextToBool(individual, ok);
        if (!ok) {
            SetErrorMessage(KfApiMessage::FailedToParse("individual_material"));
            return false;
        }
    }
    return true;
}

bool ApiCreateWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    Selka::Selka2Object* root = manager.GetRootObject();
    if (!root || typeid(*root) != typeid(KfOoKestoForgeV2Root)) {
        SetErrorMessage(KfApiMessage::NotFound("Root"));
        return false;
    }
    Selka::Selka2Object* folder = nullptr;
    for (Selka::Selka2Object* child : root->GetChildren())
        if (child && typeid(*child) == typeid(KfOoWorkUnitFolder)) {
            folder = child;
            break;
        }
    if (!folder) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoWorkUnitFolder>()));
        return false;
    }
    std::string message;
    if (!CheckNewName(manager, folder, TypeInfoOf<KfOoWorkUnit>(), name_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    created_ = KfCore::Utils::CreateObject_KfOoWorkUnit(&manager, folder, name_, individualMaterial_, busMap_, sender);
    if (created_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoWorkUnit>()));
    return false;
}

bool ApiCreateWorkUnit::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

namespace {

// The first direct child of exactly that class.
template <class T>
T* ChildOfClass(Selka::Selka2Object* parent)
{
    if (!parent)
        return nullptr;
    for (Selka::Selka2Object* child : parent->GetChildren())
        if (child && typeid(*child) == typeid(T))
            return static_cast<T*>(child);
    return nullptr;
}

} // namespace

bool ApiCreateInGlobals::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(created_));
    return true;
}

template <class Folder>
Folder* ApiCreateInGlobals::FindGlobalFolder(KfCoreManager& manager)
{
    Selka::Selka2Object* root = manager.GetRootObject();
    if (!root) {
        SetErrorMessage(KfApiMessage::NotFound("Root"));
        return nullptr;
    }
    auto* globals = ChildOfClass<KfOoGlobalFolder>(root);
    auto* folder = ChildOfClass<Folder>(globals);
    if (!folder)
        SetErrorMessage(KfApiMessage::NotFound(globals ? TypeInfoOf<Folder>() : TypeInfoOf<KfOoGlobalFolder>()));
    return folder;
}

void ApiCreateTargetConfig::Reset()
{
    created_ = nullptr;
    name_.clear();
    typeName_.clear();
}

bool ApiCreateTargetConfig::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    name_ = GetEither(arguments, "target_config_name", "name");
    typeName_ = GetEither(arguments, "target_config_type", "type");
    if (name_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectName()));
        return false;
    }
    if (typeName_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectType()));
        return false;
    }
    return true;
}

bool ApiCreateTargetConfig::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    auto* folder = FindGlobalFolder<KfOoTargetConfigFolder>(manager);
    if (!folder)
        return false;
    const TypeInfo type = GetTypeInfoFromApiTypeName(typeName_);
    if (type == TypeInfoOfVoid() || !type.IsDerivedFrom(TypeInfoOf<KfOoTargetConfigBase>())) {
        SetErrorMessage(KfApiMessage::SpecifiedObjectIsNot(TypeInfoOf<KfOoTargetConfigBase>()) + " " + typeName_);
        return false;
    }
    std::string message;
    if (!CheckNewName(manager, folder, type, name_, message)) {
        SetErrorMessage(std::move(message));
        return false;
    }
    created_ = KfCore::Utils::CreateObject_KfOoTargetConfig(&manager, folder, type, name_, false, nullptr, sender);
    if (created_)
        return true;
    SetErrorMessage(KfApiMessage::FailedToCreateObject());
    return false;
}

void ApiCreateLanguageSettings::Reset()
{
    created_ = nullptr;
    name_.clear();
    referenceFolder_.clear();
    outputFolder_.clear();
}

bool ApiCreateLanguageSettings::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    name_ = GetEither(arguments, "object_name", "name");
    if (name_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelLanguageName()));
        return false;
    }
    referenceFolder_ = GetJsonString(arguments, "reference_folder_name");
    if (referenceFolder_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelReferenceFolderName()));
        return false;
    }
    outputFolder_ = GetJsonString(arguments, "output_folder_name");
    return true;
}

bool ApiCreateLanguageSettings::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    auto* folder = FindGlobalFolder<KfOoLanguageSettingFolder>(manager);
    if (!folder)
        return false;
    std::string reason;
    if (!IsValidName(manager, folder, TypeInfoOf<KfOoLanguageSetting>(), name_, reason)) {
        SetErrorMessage(KfApiMessage::CannotUseAs(name_, KfApiMessage::LabelLanguageName()) + reason);
        return false;
    }
    const auto folderName = [](const std::string& text) {
        return SprockQt::StringUtility::IsAlphanumeric(QString::fromStdString(text), false, false);
    };
    if (!folderName(referenceFolder_)) {
        SetErrorMessage(KfApiMessage::CannotUseAs(referenceFolder_, KfApiMessage::LabelReferenceFolderName()));
        return false;
    }
    if (!outputFolder_.empty() && !folderName(outputFolder_)) {
        SetErrorMessage(KfApiMessage::CannotUseAs(outputFolder_, KfApiMessage::LabelOutputFolderName()));
        return false;
    }
    for (Selka::Selka2Object* child : folder->GetChildren()) {
        if (!child || typeid(*child) != typeid(KfOoLanguageSetting))
            continue;
        const auto* other = static_cast<KfOoLanguageSetting*>(child);
        std::string message;
        if (other->GetName() == name_)
            message = KfApiMessage::AlreadyUsedAs(name_, KfApiMessage::LabelLanguageName());
        else if (other->GetReferenceFolderName() == referenceFolder_)
            message = KfApiMessage::AlreadyUsedAs(referenceFolder_, KfApiMessage::LabelReferenceFolderName());
        else if (!outputFolder_.empty() && other->GetOutputFolderName() == outputFolder_)
            message = KfApiMessage::AlreadyUsedAs(outputFolder_, KfApiMessage::LabelOutputFolderName());
        if (!message.empty()) {
            SetErrorMessage(std::move(message));
            return false;
        }
    }
    auto* setting = new KfOoLanguageSetting();
    setting->SetName(name_);
    setting->SetReferenceFolderName(referenceFolder_);
    setting->SetOutputFolderName(outputFolder_);
    if (!manager.AddObject(folder, setting, sender)) {
        delete setting;
        SetErrorMessage(KfApiMessage::FailedToCreate(TypeInfoOf<KfOoLanguageSetting>()));
        return false;
    }
    created_ = setting;
    return true;
}


bool ApiOpenProject::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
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

bool ApiSaveProjectAll::ParseArguments(KfApiObjectTable&, KfApiJsonObject) { return true; }

bool ApiSaveProjectAll::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    // Held while the files are written: no other run saves over them or
    // reads them half written meanwhile.
    ProjectHold hold;
    std::string refusal;
    if (!HoldProject(manager, hold, refusal)) {
        SetErrorMessage(WithReason(KfApiMessage::FailedToSave(TypeInfoOf<KfOoProjectV2>()), refusal));
        return false;
    }
    if (ProjectUtility::SaveProject(&manager, sender, nullptr))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSave(TypeInfoOf<KfOoProjectV2>()));
    return false;
}

bool ApiWorkUnitCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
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
    ProjectHold hold;
    std::string refusal;
    if (!HoldProject(manager, hold, refusal)) {
        SetErrorMessage(WithReason(KfApiMessage::FailedToSave(TypeInfoOf<KfOoWorkUnit>()), refusal));
        return false;
    }
    if (ProjectUtility::SaveWorkUnit(workUnit_, &manager, sender, nullptr))
        return true;
    SetErrorMessage(KfApiMessage::FailedToSave(TypeInfoOf<KfOoWorkUnit>()));
    return false;
}

bool ApiExcludeWorkUnit::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    if (!KfCore::Utils::ExcludeWorkUnit(&manager, {workUnit_}, sender).empty())
        return true;
    SetErrorMessage(KfApiMessage::FailedToExcludeWorkUnit());
    return false;
}

bool ApiWorkUnitFileCommand::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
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
    if (KfCore::Utils::DeleteObjects(&manager, {file}, false, sender, nullptr))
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
    const std::vector<KfOoWorkUnit*> included = KfCore::Utils::IncludeWorkUnit(&manager, {file}, sender, nullptr);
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

bool ApiCreateLipSyncFile::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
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

bool ApiCreateLipSyncFile::Execute(Core::ComponentBase* sender, KfCoreManager& manager)
{
    // Lip-sync files cannot be made by this program; its box goes through
    // the prompt, which the console answers at once and logs.
    const bool made = KfAction::LipSyncCreateProject::CreateLipSyncFiles({target_}, &manager, sender, nullptr);
    SetErrorMessage(std::string());
    return made;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
