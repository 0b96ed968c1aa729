#include "project/KfProjectGenerator.h"

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfProjectVersions.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

// The name of the IR reverb folder object, as its file names it.
constexpr const char* kIRReverbFolderName = "IRReverb";

template <class T>
T* MakeNamed(const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    return object;
}

template <class T>
void EnsureChild(Selka2Object* parent, const std::string& name)
{
    if (!FindChildObject<T>(parent, false, false))
        Selka::AppendChild(parent, MakeNamed<T>(name));
}

// The sub folders of class Sub along the path below the root, made where
// missing; each made one is reported. Their names become folder names on
// disk (materials) or sit beside them, so they pass the file-name check.
template <class Sub>
Selka2Object* CreateSubFolders(KfCoreManager* core, Selka2Object* root, const std::string& path,
                               std::string& report, const std::string& kind)
{
    Selka2Object* current = root;
    std::string walked;
    for (const std::string& name : SprockQt::StringUtility::Split(path, "/")) {
        walked += "/" + name;
        Selka2Object* next = nullptr;
        for (Selka2Object* child = current ? current->GetFirstChild() : nullptr; child && !next;
             child = child->GetNextSibling())
            if (dynamic_cast<Sub*>(child) && child->GetName() == name)
                next = child;
        if (!next && core && current && IsValidFileObjectName(name)) {
            core->SuspendUndo();
            next = core->CreateObject(current, Sub::kTypeName, name, nullptr);
            core->ResumeUndo();
            if (next)
                report += "Create " + kind + " Folder. \"" + next->GetPath() + "\"\n";
        }
        if (!next) {
            report += "Failed to create " + kind + " Folder. \"" + walked + "\"\n";
            return nullptr;
        }
        current = next;
    }
    return current;
}

} // namespace

KfOoKestoForgeV2Root* KfProjectGenerator::CreateRoot()
{
    auto* root = MakeNamed<KfOoKestoForgeV2Root>("QivKestoForgeV2Root");
    std::string display = root->GetName();
    for (char& c : display)
        if (c == '2')
            c = '3';
    root->SetDisplayName(display);
    return root;
}

KfOoWorkUnitFolder* KfProjectGenerator::FindOrCreateWorkUnitFolder(Selka2Object* root)
{
    if (!root)
        return nullptr;
    if (auto* folder = FindChildObject<KfOoWorkUnitFolder>(root, false, false))
        return folder;
    auto* folder = MakeNamed<KfOoWorkUnitFolder>(KfOoWorkUnitFolder::GetDefaultName());
    Selka::AppendChild(root, folder);
    return folder;
}

KfOoBookMarkFolder* KfProjectGenerator::CreateBookMarkFolder(Selka2Object* root)
{
    if (!root)
        return nullptr;
    auto* folder = MakeNamed<KfOoBookMarkFolder>(KfOoBookMarkFolder::GetDefaultName());
    Selka::AppendChild(root, folder);
    return folder;
}

KfOoIRReverbItemFolder* KfProjectGenerator::CreateIRReverbItemFolder(Selka2Object* root)
{
    const auto* project = root ? FindChildObject<KfOoProjectV2>(root, false, false) : nullptr;
    if (!project)
        return nullptr;
    auto* folder = MakeNamed<KfOoIRReverbItemFolder>(kIRReverbFolderName);
    folder->SetIRFolderAbsolutePath(GetIRReverbFolderPath(project->GetProjectFilePath()));
    Selka::AppendChild(root, folder);
    return folder;
}

KfOoUserSettings* KfProjectGenerator::CreateUserSettings(Selka2Object* root)
{
    if (!root)
        return nullptr;
    auto* settings = MakeNamed<KfOoUserSettings>(KfOoUserSettings::GetDefaultName());
    Selka2Object* project = FindChildObject<KfOoProjectV2>(root, false, false);
    if (project && project->GetNextSibling())
        Selka::InsertBefore(project->GetNextSibling(), settings);
    else
        Selka::AppendChild(root, settings);
    return settings;
}

KfOoBasePresetFolder* KfProjectGenerator::CreatePresetFolder(Selka2Object* parent)
{
    if (!parent)
        return nullptr;
    auto* folder = MakeNamed<KfOoBasePresetFolder>("Preset");
    Selka::AppendChild(parent, folder);
    return folder;
}

bool KfProjectGenerator::CreateDefaultPresetFile(KfCoreManager* core, KfOoProjectV2* project, const std::string& name)
{
    const std::string folder = GetPresetFolderPath(project);
    if (folder.empty() || !IsValidFileObjectName(name))
        return false;
    const std::string path = folder + name + "." + kPresetFileExtension;
    if (FileUtility::Exists(path))
        return true;
    FileUtility::CreateDirectories(folder);
    KfOoDefaultValuePreset preset;
    preset.SetName(name);
    StampFileVersions(&preset);
    Selka::Selka2XmlSerializer writer(core ? core->GetSelka2Manager() : nullptr);
    return writer.Serialize(path, &preset);
}

KfOoOutputPort* KfProjectGenerator::CreateReservedOutputPort(Selka2Object* outputPortFolder, const std::string& name)
{
    if (!outputPortFolder)
        return nullptr;
    auto* port = MakeNamed<KfOoOutputPort>(name);
    port->SetChannelConfigurationPort(true);
    Selka::AppendChild(outputPortFolder, port);
    return port;
}

KfOoTargetPreviewSettingMapFolder* KfProjectGenerator::FindOrCreateTargetPreviewSettingMapFolder(
    KfOoUserSettings* settings)
{
    if (!settings)
        return nullptr;
    if (auto* folder = FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, false, false))
        return folder;
    auto* folder = MakeNamed<KfOoTargetPreviewSettingMapFolder>("TargetPreviewSettingMapFolder");
    Selka::AppendChild(settings, folder);
    return folder;
}

void KfProjectGenerator::CompleteGlobalFolders(KfOoGlobalFolder* globals)
{
    if (!globals)
        return;
    EnsureChild<KfOoSoundProgramBankFolder>(globals, "SoundProgramBanks");
    EnsureChild<KfOoBusMapRootFolder>(globals, KfOoBusMapRootFolder::GetDefaultName());
    EnsureChild<KfOoOutputPortFolder>(globals, "OutputPorts");
    EnsureChild<KfOoVoicePoolFolder>(globals, KfOoVoicePoolFolder::GetDefaultName());
    EnsureChild<KfOoBeatSyncLabelFolder>(globals, KfOoBeatSyncLabelFolder::GetDefaultName());
}

namespace {

constexpr int kEqualizerBandCount = 32;

template <class Equalizer, class Band>
void CompleteBands(Selka2Object* top)
{
    for (Equalizer* equalizer : FindChildObjects<Equalizer>(top, true, true)) {
        std::vector<bool> present(kEqualizerBandCount + 1, false);
        for (Selka2Object* child = equalizer->GetFirstChild(); child; child = child->GetNextSibling())
            if (auto* band = dynamic_cast<Band*>(child))
                if (band->GetFilterNumber() >= 1 && band->GetFilterNumber() <= kEqualizerBandCount)
                    present[band->GetFilterNumber()] = true;
        for (int number = 1; number <= kEqualizerBandCount; ++number) {
            if (present[number])
                continue;
            auto* band = MakeNamed<Band>("Band" + std::to_string(number));
            band->SetFilterNumber(number);
            Selka::AppendChild(equalizer, band);
        }
    }
}

} // namespace

void KfProjectGenerator::CompleteEqualizerBands(Selka2Object* top)
{
    CompleteBands<KfOoDspFx32BandEQ, KfOoDspFx32BandEQFilter>(top);
    CompleteBands<KfOoDspFxChannelSplitEQ, KfOoDspFxChannelSplitEQFilter>(top);
}

KfOoWorkUnitFile* KfProjectGenerator::CreateWorkUnitFile(KfCoreManager* core, Selka2Object* folder,
                                                         const std::string& name)
{
    if (!core || !folder)
        return nullptr;
    return dynamic_cast<KfOoWorkUnitFile*>(
        core->CreateObject(folder, KfOoWorkUnitFile::kTypeName, name, nullptr));
}

KfOoWorkUnitSubFolder* KfProjectGenerator::CreateWorkUnitSubFolder(KfCoreManager* core, Selka2Object* folder,
                                                                   const std::string& name)
{
    if (!core)
        return nullptr;
    if (!folder) {
        core->SendLogs(nullptr, KfLogError, "Failed to create WorkUnitSubFolder. Parent is null.");
        return nullptr;
    }
    auto* created = dynamic_cast<KfOoWorkUnitSubFolder*>(
        core->CreateObject(folder, KfOoWorkUnitSubFolder::kTypeName, name, nullptr));
    if (created)
        core->SendLogs(nullptr, KfLogDetail, "Create Workunit SubFolder \"" + created->GetFolderAbsolutePath() + "\"");
    return created;
}

KfOoWorkUnit* KfProjectGenerator::CreateWorkUnit(KfCoreManager* core, KfOoWorkUnitFolder* folder,
                                               const std::string& name, bool ownMaterialInfo, KfOoBusMap* busMap)
{
    if (!core || !folder)
        return nullptr;
    if (!IsValidFileObjectName(name)) {
        core->SendLogs(nullptr, KfLogError, DescribeFileObjectNameProblem("work unit", name));
        return nullptr;
    }
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(KfSearchObjectUtility::GetTopAncestor(folder)))
        if (SprockQt::StringUtility::ToLower(unit->GetName()) == SprockQt::StringUtility::ToLower(name)) {
            core->SendLogs(nullptr, KfLogError, "Failed to create WorkUnit. \"" + name + "\" exists.");
            return nullptr;
        }
    // A work unit on disk that is not loaded, or a folder of that name, would
    // be replaced by the new one at the next save.
    const std::string directory = folder->GetFolderAbsolutePath() + "/" + name;
    bool onDisk = SprockQt::FileUtility::Exists(directory);
    for (KfOoWorkUnitFile* entry :
         KfSearchObjectUtility::GetAllWorkUnitFiles(KfSearchObjectUtility::GetTopAncestor(folder)))
        onDisk = onDisk || SprockQt::StringUtility::ToLower(entry->GetName()) == SprockQt::StringUtility::ToLower(name);
    if (onDisk) {
        core->SendLogs(nullptr, KfLogError,
                       FillArguments(TranslateProjectText("Failed to create WorkUnit. %1 exists on disk but is not "
                                                          "loaded: its files are kept as they are."),
                                     {Quoted(name)}));
        return nullptr;
    }

    auto* unit = MakeNamed<KfOoWorkUnit>(name);
    auto* references = MakeNamed<KfOoReferenceFolder>(KfOoReferenceFolder::GetDefaultName());
    Selka::AppendChild(unit, references);
    Selka::AppendChild(references, MakeNamed<KfOoReferenceTavenFolder>(KfOoReferenceTavenFolder::GetDefaultName()));
    auto* cueSheets = MakeNamed<KfOoCueSheetFolder>(KfOoCueSheetFolder::GetDefaultName());
    cueSheets->SetBusMap(busMap);
    Selka::AppendChild(unit, cueSheets);
    auto* subFolder = MakeNamed<KfOoCueSheetSubFolder>(KfOoCueSheetSubFolder::GetDefaultName());
    Selka::AppendChild(cueSheets, subFolder);
    Selka::AppendChild(subFolder, MakeNamed<KfOoCueSheet>("CueSheet_0"));
    unit->SetWorkUnitAbsolutePath(directory + "/" + name + "." + kWorkUnitFileExtension);
    unit->SetIsEdited(true);

    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(folder);
    KfOoMaterialInfoFile* materials = nullptr;
    if (ownMaterialInfo || !KfSearchObjectUtility::GetMaterialInfoFile(root)) {
        materials = MakeNamed<KfOoMaterialInfoFile>(name + "_MaterialInfo");
        materials->SetMaterialRootPath("Materials");
        Selka::AppendChild(materials, MakeNamed<KfOoWaveformFolder>(KfOoWaveformFolder::GetDefaultName()));
        const std::string path = directory + "/" + name + "." + kMaterialInfoFileExtension;
        KfProjectReLink(core).SetMaterialInfoFilePaths(materials, path);
        materials->SetIsEdited(true);
        unit->SetUsedMaterialFlag(true);
        unit->SetMaterialAbsolutePath(path);
    }

    core->SuspendUndo();
    // The material information goes in first, so that the components find
    // it when they hear of the work unit.
    const bool added = (!materials || core->AddObject(folder, materials, nullptr)) && core->AddObject(folder, unit, nullptr);
    core->ResumeUndo();
    if (!added) {
        for (Selka2Object* object : {static_cast<Selka2Object*>(materials), static_cast<Selka2Object*>(unit)})
            if (object && !Selka::IsAttached(object))
                Selka::DeleteTree(object);
            else if (object)
                DeleteObjectWithoutUndo(core, object);
        core->SendLogs(nullptr, KfLogError, "Failed to create WorkUnit. \"" + name + "\"");
        return nullptr;
    }
    core->SendLogs(nullptr, KfLogDetail, "Create WorkUnit \"" + unit->GetWorkUnitAbsolutePath() + "\"");
    return unit;
}

KfOoCueSheetFolder* KfProjectGenerator::CreateCueSheetFolders(KfCoreManager* core, KfOoCueSheetFolder* root,
                                                              const std::string& path, std::string& report)
{
    return static_cast<KfOoCueSheetFolder*>(CreateSubFolders<KfOoCueSheetSubFolder>(core, root, path, report, "CueSheet"));
}

KfOoWaveformFolder* KfProjectGenerator::CreateMaterialFolders(KfCoreManager* core, KfOoWaveformFolder* root,
                                                              const std::string& path, std::string& report)
{
    return static_cast<KfOoWaveformFolder*>(CreateSubFolders<KfOoWaveformSubFolder>(core, root, path, report, "Material"));
}

void KfProjectGenerator::DeleteObjectWithoutUndo(KfCoreManager* core, Selka2Object* object)
{
    if (!core || !object)
        return;
    core->SuspendUndo();
    core->DeleteObject(object, nullptr);
    core->ResumeUndo();
    if (!Selka::IsAttached(object))
        Selka::DeleteTree(object);
}

KfOoBusMap* KfProjectGenerator::CreateCustomBusMap(KfCoreManager* core, Object* object)
{
    const bool owner = dynamic_cast<KfOoCueSynthCue*>(object) || dynamic_cast<KfOoTaven*>(object) ||
                       dynamic_cast<KfOoActionPlaybackParam*>(object);
    if (!core || !owner || Selka::FindChildByType(object, TypeInfoOf<KfOoBusMap>(), false, true)) {
        if (core)
            core->SendLogs(nullptr, KfLogError,
                           "Failed to create custom BusMap. " + std::string(object ? "\"" + object->GetPath() + "\"" : ""));
        return nullptr;
    }
    return dynamic_cast<KfOoBusMap*>(core->CreateObject(object, KfOoBusMap::kTypeName, "BusMap_Local", nullptr));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
