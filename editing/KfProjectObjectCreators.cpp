#include "editing/KfProjectObjectCreators.h"

#include <QDir>

#include "editing/KfCreationDialogInputs.h"
#include "editing/KfCreationDialogRunner.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "editing/ProjectUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfObjectBaseNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr int kFileAdded = 5;

void AnnounceAddedFile(KfCoreManager* coreManager, Core::ComponentBase* sender, Selka2Object* object)
{
    if (!object)
        return;
    KfVersionControlEventArgs event(kFileAdded, object);
    coreManager->Notify(sender, &event);
}

// Whether a work unit of that name would take files that exist: another
// work unit of the project by any letter case, or its folder on disk.
bool IsWorkUnitNameFree(KfCoreManager* coreManager, Selka2Object* parent, const std::string& name)
{
    if (name.empty()) {
        coreManager->SendLogs(nullptr, KfLogError, "The name entered is empty.");
        return false;
    }
    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(parent);
    const QString wanted = QString::fromStdString(name);
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (QString::fromStdString(unit->GetName()).compare(wanted, Qt::CaseInsensitive) == 0) {
            coreManager->SendLogs(nullptr, KfLogError, "Failed to create WorkUnit. \"" + name + "\" exists.");
            return false;
        }
    for (KfOoWorkUnitFile* file : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        if (QString::fromStdString(file->GetName()).compare(wanted, Qt::CaseInsensitive) == 0) {
            coreManager->SendLogs(nullptr, KfLogError, "Failed to create WorkUnit. \"" + name + "\" exists.");
            return false;
        }
    // Names on disk compare without case too, as work-unit names do.
    auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(parent);
    const QString directory = folder ? QString::fromStdString(folder->GetFolderAbsolutePath()) : QString();
    if (!directory.isEmpty()) {
        const QStringList entries = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
                coreManager->SendLogs(nullptr, KfLogError,
                                      "Failed to create WorkUnit. \"" + (directory + "/" + entry).toStdString() +
                                          "\" exists on disk.");
                return false;
            }
    }
    return true;
}

KfOoProjectV2* ProjectOf(KfCoreManager* coreManager)
{
    Selka2Object* root = coreManager->GetRootObject();
    return root ? FindChildObject<KfOoProjectV2>(root, false, false) : nullptr;
}

} // namespace

namespace Utils {

KfOoWorkUnit* CreateObject_KfOoWorkUnit(KfCoreManager* coreManager, Selka2Object* parent, const std::string& name,
                                        bool individualMaterials, KfOoBusMap* busMap, Core::ComponentBase* sender)
{
    if (!coreManager || !parent || !IsWorkUnitNameFree(coreManager, parent, name))
        return nullptr;
    Selka2Object* root = coreManager->GetRootObject();
    KfOoUserSettings* settings = root ? FindChildObject<KfOoUserSettings>(root, false, false) : nullptr;
    if (!busMap && settings)
        busMap = settings->GetCurrentBusMap();

    KfOoWorkUnit* unit = KfProjectGenerator(coreManager).CreateWorkUnit(parent, name, individualMaterials, busMap);
    if (!unit)
        return nullptr;
    ProjectUtility::SaveWorkUnit(unit, coreManager, sender, nullptr);
    AnnounceAddedFile(coreManager, sender, unit);

    KfOoMaterialInfoFile* materials = individualMaterials
                                          ? KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(unit)
                                          : KfSearchObjectUtility::GetMaterialInfoFile(root);
    KfOoProjectV2* project = ProjectOf(coreManager);
    const bool projectFileMissing =
        !individualMaterials && materials && project &&
        !FileUtility::Exists(GetMaterialInfoFilePath(project->GetProjectFilePath()));
    if (individualMaterials || projectFileMissing) {
        if (materials)
            materials->SetIsEdited(true);
        ProjectUtility::SaveMaterialInfoFile(unit, coreManager, sender, nullptr);
        AnnounceAddedFile(coreManager, sender, materials);
    }
    if (settings)
        settings->SetCurrentWorkUnit(unit);
    if (auto* sheet = FindChildObject<KfOoCueSheet>(unit, true, true))
        coreManager->SetSelectedObjects({sheet}, sender);
    return unit;
}

KfOoTargetConfigBase* CreateObject_KfOoTargetConfig(KfCoreManager* coreManager, Selka2Object* parent,
                                                    const TypeInfo& type, const std::string& name, bool withDialog,
                                                    QObject* dialogParent, Core::ComponentBase* sender)
{
    if (!coreManager || !parent)
        return nullptr;
    coreManager->BeginUpdate("Create TargetConfig");
    UpdateGroupGuard group(coreManager);
    std::string chosen = name;
    KfOoTargetPreviewSettingMap* map = nullptr;
    if (withDialog) {
        const std::optional<KfTargetConfigChoice> choice =
            GetCreationDialogRunner().RunCreateTargetConfig({coreManager, dialogParent}, {type, name});
        if (!choice)
            return nullptr;
        chosen = choice->name;
        map = choice->previewSettingMap;
    }
    KfOoTargetConfigBase* target =
        KfProjectGenerator::CreateTargetConfig(parent, GetClassName(type), chosen, coreManager, sender);
    if (!map)
        return target;
    // A map of no configuration would only stand in the way of a later one.
    if (!target) {
        coreManager->DeleteObjects({map}, sender);
        return nullptr;
    }
    map->SetName(target->GetName());
    map->SetTargetConfig(target);
    map->SetTargetConfigUniqId(target->GetOoUniqId());
    return target;
}

KfOoVoicePool* CreateObject_KfOoVoicePool(KfCoreManager* coreManager, Selka2Object* parent, const std::string& name,
                                          int minChannels, int maxChannels, Core::ComponentBase* sender)
{
    if (!coreManager || !parent)
        return nullptr;
    const ClassTypeInfo& record = GetClassTypeInfo(TypeInfoOf<KfOoVoicePool>());
    const int codec = GetDefaultFieldValueInt(record, "VoicePoolCodecType");
    const int stream = GetDefaultFieldValueInt(record, "VoicePoolStreamType");
    const int voices = GetDefaultFieldValueInt(record, "NumVoices");
    const int rate = GetDefaultFieldValueInt(record, "MaxSamplingRate");
    auto* pool = dynamic_cast<KfOoVoicePool*>(Selka::CreateNamedObject(KfOoVoicePool::kTypeName, name));
    if (!pool)
        return nullptr;
    KfProjectGenerator::SetDefaultValues(pool);
    pool->SetVoicePoolCodecType(static_cast<KfOoVoicePool::VoicePoolCodecType>(codec));
    pool->SetVoicePoolStreamType(static_cast<KfOoVoicePool::VoicePoolStreamType>(stream));
    pool->SetNumVoices(voices);
    pool->SetMinChannels(minChannels);
    pool->SetMaxChannels(maxChannels);
    pool->SetMaxSamplingRate(rate);
    if (!coreManager->AddObject(parent, pool, sender)) {
        Selka::DeleteTree(pool);
        return nullptr;
    }
    return pool;
}

KfOoSoundProgramBank* CreateObject_KfOoSoundProgramBank(KfCoreManager* coreManager, Selka2Object* parent,
                                                        const std::string& name, int programs, bool withDialog,
                                                        QObject* dialogParent, Core::ComponentBase* sender)
{
    if (!coreManager || !parent)
        return nullptr;
    std::string chosen = name;
    if (withDialog) {
        const std::optional<KfSoundProgramBankChoice> choice = GetCreationDialogRunner().RunCreateSoundProgramBank(
            {coreManager, dialogParent}, MakeSoundProgramBankDialogInput(parent, name));
        if (!choice)
            return nullptr;
        chosen = choice->name;
        programs = choice->programs;
    }
    KfOoProjectV2* project = ProjectOf(coreManager);
    // The name becomes the bank's folder and file name.
    if (!project || !IsValidFileObjectName(chosen)) {
        coreManager->SendLogs(sender, KfLogError, DescribeFileObjectNameProblem("sound program bank", chosen));
        return nullptr;
    }
    // Banks keep their files under their name alone, whichever bank folder
    // holds them: another bank's files are never written over.
    const std::string path = GetSoundProgramBankFilePath(project->GetProjectFilePath(), chosen);
    if (FileUtility::Exists(path)) {
        coreManager->SendLogs(sender, KfLogError,
                              "A SoundProgramBank of the same name already exists: \"" + path +
                                  "\" is the file of the bank \"" + chosen + "\".");
        return nullptr;
    }
    coreManager->BeginUpdate("Create Sound Program Bank");
    UpdateGroupGuard group(coreManager);
    KfOoSoundProgramBank* bank = KfProjectGenerator(coreManager).CreateSoundProgramBank(parent, programs);
    if (!bank)
        return nullptr;
    bank->SetName(chosen);
    bank->SetDisplayName(chosen);
    if (auto* folder = dynamic_cast<KfOoSoundInstrumentFolder*>(parent))
        bank->SetBankIndex(static_cast<int>(KfIdUtility::GetUniqueBankIndex(folder)));
    KfProjectGenerator(coreManager).CreateSoundProgramBankFiles(bank, project);
    return bank;
}

KfOoTargetPreviewSettingDefault* CreateObject_KfOoTargetPreviewSetting(Selka2Object* parent, const TypeInfo& type,
                                                                       const std::string& name)
{
    if (!parent || !type.IsDerivedFrom(TypeInfoOf<KfOoTargetPreviewSettingDefault>()))
        return nullptr;
    const std::string chosen = name.empty() ? KfObjectBaseNames::GetBaseName(type, -1) : name;
    auto* setting = dynamic_cast<KfOoTargetPreviewSettingDefault*>(
        Selka::CreateNamedObject(GetClassName(type).c_str(), chosen));
    if (!setting)
        return nullptr;
    Selka::AppendChild(parent, setting);
    setting->SetTargetConfigType(KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(type));
    return setting;
}

void DeleteObjectTree(Selka2Object* object)
{
    if (!object)
        return;
    Selka::Detach(object);
    object->SetParent(nullptr);
    Selka::DeleteTree(object);
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
