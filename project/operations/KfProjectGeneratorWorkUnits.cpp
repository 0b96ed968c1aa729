#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectWriter.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/operations/KfProjectGeneratorSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

constexpr const char* kMaterialsFolderName = "Materials";

std::string MaterialsBeside(const std::string& filePath)
{
    return FileUtility::GetDirectoryPath(filePath) + "/" + kMaterialsFolderName;
}

// True when a work unit of that name (in any letter case) is loaded, or
// known from disk without being loaded: a new one would replace its files.
bool IsWorkUnitNameTaken(Selka2Object* root, const std::string& directory, const std::string& name,
                         bool& onDisk)
{
    const std::string lower = StringUtility::ToLower(name);
    onDisk = FileUtility::Exists(directory);
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        onDisk = onDisk || StringUtility::ToLower(entry->GetName()) == lower;
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (StringUtility::ToLower(unit->GetName()) == lower)
            return true;
    return onDisk;
}

} // namespace

KfOoWorkUnit* KfProjectGenerator::CreateWorkUnit(Selka2Object* parent, const std::string& name,
                                                 bool usesOwnMaterials, KfOoBusMap* busMap)
{
    auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(parent);
    if (!core_ || !folder)
        return nullptr;
    // The name becomes a folder and file names on disk.
    if (!IsValidFileObjectName(name)) {
        Log(KfLogError, DescribeFileObjectNameProblem("work unit", name));
        return nullptr;
    }
    std::string unitPath;
    std::string materialInfoPath;
    KfWorkUnitUtility::GetWorkUnitFilePaths(folder, name, unitPath, materialInfoPath);
    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(folder);
    bool onDisk = false;
    if (IsWorkUnitNameTaken(root, FileUtility::GetDirectoryPath(unitPath), name, onDisk)) {
        Log(KfLogError, onDisk ? FillArguments(TranslateProjectText("Failed to create WorkUnit. %1 exists on disk but "
                                                                    "is not loaded: its files are kept as they are."),
                                               {Quoted(name)})
                               : "Failed to create WorkUnit. \"" + name + "\" exists.");
        return nullptr;
    }

    core_->SuspendUndo();
    auto* unit = Make<KfOoWorkUnit>(folder, name);
    if (unit) {
        unit->SetVersionInfoV3(kToolVersion);
        unit->SetUsedMaterialFlag(usesOwnMaterials);
        unit->SetWorkUnitAbsolutePath(unitPath);
        const std::size_t tail = unitPath.find(KfOoWorkUnitFolder::GetDefaultName());
        unit->SetWorkUnitPath(tail == std::string::npos ? unitPath : unitPath.substr(tail));
        auto* references = MakeWithBaseName<KfOoReferenceFolder>(unit);
        SetLocalizedDisplayName(references);
        SetLocalizedDisplayName(MakeWithBaseName<KfOoReferenceTavenFolder>(references));
        auto* cueSheets = MakeWithBaseName<KfOoCueSheetFolder>(unit);
        SetLocalizedDisplayName(cueSheets);
        if (cueSheets)
            cueSheets->SetBusMap(busMap);
        auto* subFolder = Make<KfOoCueSheetSubFolder>(cueSheets, name);
        SetDefaultValues(MakeWithBaseName<KfOoCueSheet>(subFolder));
        if (usesOwnMaterials || !KfSearchObjectUtility::GetMaterialInfoFile(root))
            CreateMaterialInfoFile(unit, false);
    } else {
        Log(KfLogError, "Failed to create WorkUnit. \"" + name + "\"");
    }
    core_->ResumeUndo();
    core_->ClearUndoHistory(false, false);
    core_->RefreshComponents();
    return unit;
}

KfOoMaterialInfoFile* KfProjectGenerator::CreateMaterialInfoFile(KfOoWorkUnit* workUnit, bool reuse)
{
    if (!core_ || !workUnit)
        return nullptr;
    Selka2Object* root = core_->GetRootObject();
    auto* project = FindChildObject<KfOoProjectV2>(root, true, false);
    const std::string projectFilePath = project ? project->GetProjectFilePath() : std::string();

    std::string path;
    std::string name;
    Selka2Object* parent = nullptr;
    if (workUnit->GetUsedMaterialFlag()) {
        auto* folder = FindParentObject<KfOoWorkUnitFolder>(workUnit, true, false);
        std::string unitPath;
        KfWorkUnitUtility::GetWorkUnitFilePaths(folder, workUnit->GetName(), unitPath, path);
        name = workUnit->GetName() + "_MaterialInfo";
        parent = folder;
    } else {
        const std::string projectName = project ? project->GetName() : std::string();
        path = GetProjectDirectory(projectFilePath) + "/" + projectName + "." + kMaterialInfoFileExtension;
        name = projectName + "_MaterialInfo";
        parent = FindChildObject<KfOoMaterialInfoFolder>(root, false, false);
        if (!parent) {
            parent = Make<KfOoMaterialInfoFolder>(root, "MaterialInfoFolder");
            if (parent)
                SetLocalizedDisplayName(parent);
            else
                Log(KfLogError, TranslateProjectText("Failed to Create MaterialInfoFolder."));
        }
    }

    KfOoMaterialInfoFile* file = nullptr;
    if (reuse)
        for (KfOoMaterialInfoFile* candidate : FindChildObjects<KfOoMaterialInfoFile>(parent, false, false))
            if (candidate->GetName() == name) {
                file = candidate;
                break;
            }
    if (!file) {
        file = Make<KfOoMaterialInfoFile>(parent, name);
        if (file) {
            file->SetMaterialRootPath(kMaterialsFolderName);
            file->SetMaterialRootAbsolutePath(MaterialsBeside(path));
        }
    }
    workUnit->SetMaterialAbsolutePath(FileUtility::GetDirectoryPath(path));
    if (!file) {
        Log(KfLogError, "Failed to MaterialInfoFile.");
        return nullptr;
    }
    if (!FindChildObject<KfOoWaveformFolder>(file, false, false)) {
        file->SetVersionInfoV3(kToolVersion);
        file->SetMaterialInfoPathAbsolutePath(path);
        if (auto* materialRoot = MakeWithBaseName<KfOoWaveformFolder>(file)) {
            SetLocalizedDisplayName(materialRoot);
            materialRoot->SetSrcFileAbsolutePath(MaterialsBeside(path));
            materialRoot->SetMaterialAbsolutePath(MaterialsBeside(path));
        }
    }
    return file;
}

KfOoWorkUnitFile* KfProjectGenerator::CreateWorkUnitFile(Selka2Object* folder, const std::string& name)
{
    return Make<KfOoWorkUnitFile>(folder, name);
}

KfOoWorkUnitSubFolder* KfProjectGenerator::CreateWorkUnitSubFolder(Selka2Object* parent, const std::string& name)
{
    if (!core_)
        return nullptr;
    if (!parent) {
        Log(KfLogDetail, "Failed to create WorkUnitSubFolder. Parent is null.");
        return nullptr;
    }
    Log(KfLogDetail, WithQuotedPath("Create Workunit SubFolder ", parent));
    auto* sub = dynamic_cast<KfOoWorkUnitSubFolder*>(Selka::CreateNamedObject(KfOoWorkUnitSubFolder::kTypeName, name));
    if (!sub)
        return nullptr;
    if (!core_->AddObject(parent, sub, nullptr)) {
        Selka::DeleteTree(sub);
        return nullptr;
    }
    // A name that would lead out of the parent's directory makes none.
    const std::string directory = sub->GetFolderAbsolutePath();
    if (IsValidFileObjectName(name) && !FileUtility::Exists(directory))
        FileUtility::CreateDirectories(directory);
    KfVersionControlEventArgs event(kVersionControlAdded, sub);
    core_->Notify(nullptr, &event);
    return sub;
}

KfOoMaterialInfoFile* KfProjectGenerator::CreateSoundInstrumentMaterialInfoFile(KfOoSoundProgramBank* bank,
                                                                              KfOoProjectV2* project)
{
    if (!bank || !project)
        return nullptr;
    const std::string bankName = bank->GetName();
    const std::string directory = GetSoundInstrumentsFolderPath(project->GetProjectFilePath()) + "/" + bankName;
    auto* file = Make<KfOoMaterialInfoFile>(bank->GetParent(), bankName + "_MaterialInfo");
    if (!file)
        return nullptr;
    file->SetMaterialRootPath(kMaterialsFolderName);
    file->SetIsEdited(true);
    // The bank's name becomes a folder name: it must stay in the instruments folder.
    if (IsValidFileObjectName(bankName))
        FileUtility::CreateDirectories(directory + "/" + kMaterialsFolderName);
    if (!FindChildObject<KfOoWaveformFolder>(file, false, false))
        SetLocalizedDisplayName(Make<KfOoWaveformFolder>(file, "MaterialRootFolder"));
    SetMaterialInfoFilePath(file, directory + "/" + bankName + "." + kMaterialInfoFileExtension);
    return file;
}

bool KfProjectGenerator::CreateSoundProgramBankFiles(KfOoSoundProgramBank* bank, KfOoProjectV2* project)
{
    // The bank's name becomes its folder's and its files' names.
    if (!core_ || !bank || !project || !IsValidFileObjectName(bank->GetName()))
        return false;
    const std::string path = GetSoundProgramBankFilePath(project->GetProjectFilePath(), bank->GetName());
    const std::string directory = FileUtility::GetDirectoryPath(path);
    FileUtility::CreateDirectories(directory);
    if (!FileUtility::IsDirectory(directory)) {
        Log(KfLogError, "Failed to create the folder of \"" + path + "\"");
        return false;
    }
    KfOoMaterialInfoFile* materials = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(bank);
    if (!materials)
        materials = CreateSoundInstrumentMaterialInfoFile(bank, project);
    if (!materials) {
        Log(KfLogError, "Failed to MaterialInfoFile.");
        return false;
    }
    KfProjectWriter writer(core_, {}, {});
    const bool bankWritten = writer.SaveFile(path, bank);
    return writer.SaveFile(materials->GetMaterialInfoPathAbsolutePath(), materials) && bankWritten;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
