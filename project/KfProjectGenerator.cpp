#include "project/KfProjectGenerator.h"

#include <array>

#include "framework/objects/SortChildObjects.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectTexts.h"
#include "project/operations/KfProjectGeneratorSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr const char* kIRReverbFolderName = "IRReverb";

std::string ProjectFilePathOf(Selka2Object* root)
{
    const auto* project = FindChildObject<KfOoProjectV2>(root, false, false);
    return project ? project->GetProjectFilePath() : std::string();
}

// The rank of a direct child of the global folder; -1 for a class that has
// no place of its own.
int GlobalFolderRank(const Selka2Object* object)
{
    static const std::array<TypeInfo, 15> kOrder = {
        TypeInfoOf<KfOoTargetConfigFolder>(),    TypeInfoOf<KfOoSpeakerSettingFolder>(),
        TypeInfoOf<KfOoLanguageSettingFolder>(), TypeInfoOf<KfOoOutputPortFolder>(),
        TypeInfoOf<KfOoVoicePoolFolder>(),       TypeInfoOf<KfOoDspSettingFolder>(),
        TypeInfoOf<KfOoBusMapRootFolder>(),      TypeInfoOf<KfOoCategoryFolder>(),
        TypeInfoOf<KfOoKavunFolder>(),           TypeInfoOf<KfOoVoiceLimitGroupFolder>(),
        TypeInfoOf<KfOoTavenControlFolder>(),    TypeInfoOf<KfOoGlobalTavenFolder>(),
        TypeInfoOf<KfOoGameVariableFolder>(),    TypeInfoOf<KfOoSelectorFolder>(),
        TypeInfoOf<KfOoBeatSyncLabelFolder>(),
    };
    for (std::size_t rank = 0; rank < kOrder.size(); ++rank)
        if (object->GetTypeInfo() == kOrder[rank])
            return static_cast<int>(rank);
    return -1;
}

int CompareGlobalFolderChildren(Selka2Object* a, Selka2Object* b)
{
    return GlobalFolderRank(a) - GlobalFolderRank(b);
}

} // namespace

void KfProjectGenerator::Log(int level, const std::string& text) const
{
    if (core_)
        core_->SendLogs(nullptr, level, text);
}

void KfProjectGenerator::SetLocalizedDisplayName(Selka2Object* object)
{
    ApplyLocalizedDisplayNames(object);
}

KfOoKestoForgeV2Root* KfProjectGenerator::CreateRoot()
{
    auto* root = dynamic_cast<KfOoKestoForgeV2Root*>(Selka::CreateObjectByTypeName(KfOoKestoForgeV2Root::kTypeName));
    if (!root)
        return nullptr;
    root->SetName(KfOoKestoForgeV2Root::GetDefaultName());
    std::string display = root->GetName();
    for (char& c : display)
        if (c == '2')
            c = '3';
    root->SetDisplayName(display);
    return root;
}

KfOoProjectV2* KfProjectGenerator::CreateProject(Selka2Object* root, const std::string& name,
                                                 const std::string& folder)
{
    if (!core_ || !root)
        return nullptr;
    core_->SuspendNotifyEvent();
    core_->SuspendUndo();
    const auto finish = [this](KfOoProjectV2* result) {
        core_->ResumeUndo();
        core_->ResumeNotifyEvent();
        return result;
    };
    const auto fail = [&](const char* text) {
        Log(KfLogError, TranslateProjectText(text));
        return finish(nullptr);
    };

    auto* project = FindChildObject<KfOoProjectV2>(root, false, false);
    if (!project) {
        project = Make<KfOoProjectV2>(root, name);
        if (!project)
            return fail("Failed to create Project.");
        const std::string path = folder + "/" + name + "." + kProjectFileExtension;
        project->SetVersionInfoV3(kToolVersion);
        project->SetProjectFilePath(path);
        project->SetCacheDirectory(GetCacheFolderPath(path));
        project->SetBackupDirectory(GetBackupFolderPath(path));
        project->SetEncryptionKeyType(EncryptionKeyType(2));
        if (!FindChildObject<KfOoWaveMarkerTagSetting>(project, true, false)) {
            auto* tags = new KfOoWaveMarkerTagSetting();
            tags->SetName("WaveMarkerTagSetting");
            Selka::AppendChild(project, tags);
        }
    }
    if (!CreateUserSettings(root, project))
        return fail("Falied to create UserSettings.");
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    if (!settings)
        return fail("Not found UserSettings.");
    if (!CreateBookMarkFolder(root))
        return fail("Falied to create BookMarks.");
    if (!CreateIRReverbItemFolder(root))
        return fail("Falied to create IRReverb Item Folder.");
    if (!CreateGlobalFolder(root))
        return fail("Falied to create Globals.");
    if (!CreateWorkUnitFolder(root))
        return fail("Falied to create workUnitFolder.");
    if (!FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, true, false))
        CreateTargetPreviewSettingMapFolder(root, settings);
    return finish(project);
}

KfOoUserSettings* KfProjectGenerator::CreateUserSettings(Selka2Object* root, KfOoProjectV2* project)
{
    if (!core_ || !root)
        return nullptr;
    Log(KfLogDetail, "userSettings作成");
    if (auto* existing = FindChildObject<KfOoUserSettings>(root, false, false)) {
        SetLocalizedDisplayName(existing);
        return existing;
    }
    auto* settings = dynamic_cast<KfOoUserSettings*>(Selka::CreateObjectByTypeName(KfOoUserSettings::kTypeName));
    if (!settings)
        return nullptr;
    settings->SetName(BaseNameOf<KfOoUserSettings>());
    settings->SetVersionInfoV3(kToolVersion);
    settings->SetFormatVersion("Ver.1.04.00");
    const std::string projectFilePath = project ? project->GetProjectFilePath() : ProjectFilePathOf(root);
    settings->SetBuildRootPath(std::string());
    settings->SetBuildRootAbsolutePath(GetProjectDirectory(projectFilePath));
    // The name the reader and the writer use, so that the project reopens
    // with these settings.
    settings->SetUserSettingsFilePath(GetUserSettingsFilePath(projectFilePath));
    Selka2Object* after = project && project->GetParent() == root ? project->GetNextSibling() : nullptr;
    const bool added =
        after ? core_->InsertObject(after, settings, nullptr) : core_->AddObject(root, settings, nullptr);
    if (!added) {
        Selka::DeleteTree(settings);
        return nullptr;
    }
    SetLocalizedDisplayName(settings);
    return settings;
}

KfOoBookMarkFolder* KfProjectGenerator::CreateBookMarkFolder(Selka2Object* root)
{
    if (!root)
        return nullptr;
    Selka2Object* folder = Selka::CreateNamedObject(KfOoBookMarkFolder::kTypeName, BaseNameOf<KfOoBookMarkFolder>());
    if (folder)
        Selka::AppendChild(root, folder);
    return dynamic_cast<KfOoBookMarkFolder*>(folder);
}

KfOoIRReverbItemFolder* KfProjectGenerator::CreateIRReverbItemFolder(Selka2Object* root)
{
    if (!root || !FindChildObject<KfOoProjectV2>(root, false, false))
        return nullptr;
    // Named as its file is, so that a save and a load agree.
    auto* folder = dynamic_cast<KfOoIRReverbItemFolder*>(
        Selka::CreateNamedObject(KfOoIRReverbItemFolder::kTypeName, kIRReverbFolderName));
    if (!folder)
        return nullptr;
    folder->SetIRFolderAbsolutePath(
        FileUtility::GetDirectoryPath(GetIRReverbProjectPath(ProjectFilePathOf(root))));
    Selka::AppendChild(root, folder);
    return folder;
}

KfOoWorkUnitFolder* KfProjectGenerator::CreateWorkUnitFolder(Selka2Object* root)
{
    auto* folder = FindChildObject<KfOoWorkUnitFolder>(root, false, false);
    if (!folder)
        folder = Make<KfOoWorkUnitFolder>(root, KfOoWorkUnitFolder::GetDefaultName());
    SetLocalizedDisplayName(folder);
    return folder;
}

KfOoGlobalFolder* KfProjectGenerator::CreateGlobalFolder(Selka2Object* root)
{
    if (!core_ || !root)
        return nullptr;
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    core_->SuspendUndo();
    auto* globals = FindChildObject<KfOoGlobalFolder>(root, false, false);
    if (!globals) {
        globals = MakeWithBaseName<KfOoGlobalFolder>(root);
        if (!globals) {
            core_->ResumeUndo();
            return nullptr;
        }
        globals->SetVersionInfoV3(kToolVersion);
    }
    SetLocalizedDisplayName(globals);
    globals->SetGlobalAbsolutePath(GetGlobalsFilePath(ProjectFilePathOf(root)));

    // A second call on the same project must not grow the target list: a
    // public target is added only where there is none yet.
    auto* targets = GetOrMakeFolder<KfOoTargetConfigFolder>(globals);
    if (!FindChildObject<KfOoTargetConfigPublic>(targets, false, true)) {
        auto* target = CreateTargetConfig(targets, KfOoTargetConfigPublic::kTypeName,
                                          BaseNameOf<KfOoTargetConfigPublic>(), core_, nullptr);
        if (target) {
            target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
            if (settings) {
                settings->SetCurrentTargetConfig(target);
                settings->SetCurrentPreviewTargetConfig(target);
            }
        }
    }
    GetOrMakeFolder<KfOoLanguageSettingFolder>(globals);
    CreateOutputPortFolder(globals);
    CreateVoicePoolFolder(globals);
    CreateBeatSyncLabelFolder(globals);

    auto* dspFolder = FindChildObject<KfOoDspSettingFolder>(globals, false, false);
    if (!dspFolder) {
        dspFolder = MakeWithBaseName<KfOoDspSettingFolder>(globals);
        if (dspFolder && !FindChildObject<KfOoDspSetting>(globals, false, true)) {
            if (KfOoDspSetting* setting = CreateDspSetting(BaseNameOf<KfOoDspSetting>(), core_)) {
                Selka::AppendChild(dspFolder, setting);
                globals->SetDefaultMixer(setting);
                if (settings)
                    settings->SetCurrentDspSetting(setting);
            }
        }
    }
    SetLocalizedDisplayName(dspFolder);

    auto* busMaps = CreateBusMapRootFolder(globals);
    auto* busMapFolder = FindChildObject<KfOoBusMapFolder>(busMaps, false, true);
    if (auto* busMap = FindChildObject<KfOoBusMap>(busMapFolder, false, true); busMap && settings)
        settings->SetCurrentBusMap(busMap);

    if (!FindChildObject<KfOoCategoryFolder>(globals, false, false)) {
        auto* categories = MakeWithBaseName<KfOoCategoryFolder>(globals);
        Log(KfLogDetail, "CategoryGroup作成");
        auto* group = MakeWithBaseName<KfOoCategoryGroup>(categories);
        Log(KfLogDetail, "Category作成");
        MakeWithBaseName<KfOoCategory>(group);
    }
    SetLocalizedDisplayName(FindChildObject<KfOoCategoryFolder>(globals, false, false));
    GetOrMakeFolder<KfOoKavunFolder>(globals);

    if (!FindChildObject<KfOoVoiceLimitGroupFolder>(globals, false, false)) {
        auto* limits = MakeWithBaseName<KfOoVoiceLimitGroupFolder>(globals);
        Log(KfLogDetail, "VoiceLimitGroup作成作成");
        MakeWithBaseName<KfOoVoiceLimitGroup>(limits);
    }
    SetLocalizedDisplayName(FindChildObject<KfOoVoiceLimitGroupFolder>(globals, false, false));

    auto* controls = GetOrMakeFolder<KfOoTavenControlFolder>(globals);
    if (controls && !controls->GetFirstChild())
        for (unsigned int id = 0; id < 16; ++id) {
            Log(KfLogDetail, "TAVEN-Control作成");
            const std::string number = std::string(id < 10 ? "0" : "").append(std::to_string(id));
            if (auto* control = Make<KfOoTavenControl>(controls, "TavenControl_" + number))
                control->SetControlId(id);
        }
    GetOrMakeFolder<KfOoGlobalTavenFolder>(globals);

    if (!FindChildObject<KfOoGameVariableFolder>(globals, false, false)) {
        auto* variables = MakeWithBaseName<KfOoGameVariableFolder>(globals);
        Log(KfLogDetail, "GameVariable作成");
        Make<KfOoGameVariable>(variables, "Default");
    }
    SetLocalizedDisplayName(FindChildObject<KfOoGameVariableFolder>(globals, false, false));
    CreateSelectorFolder(globals);
    SortObjectInGlobalFolder(globals, core_);
    core_->ResumeUndo();
    return globals;
}

KfOoOutputPortFolder* KfProjectGenerator::CreateOutputPortFolder(Selka2Object* globals)
{
    return GetOrMakeFolder<KfOoOutputPortFolder>(globals);
}

KfOoVoicePoolFolder* KfProjectGenerator::CreateVoicePoolFolder(Selka2Object* globals)
{
    return GetOrMakeFolder<KfOoVoicePoolFolder>(globals);
}

KfOoSelectorFolder* KfProjectGenerator::CreateSelectorFolder(Selka2Object* globals)
{
    return GetOrMakeFolder<KfOoSelectorFolder>(globals);
}

KfOoBeatSyncLabelFolder* KfProjectGenerator::CreateBeatSyncLabelFolder(Selka2Object* globals)
{
    return GetOrMakeFolder<KfOoBeatSyncLabelFolder>(globals);
}

KfOoBusMapRootFolder* KfProjectGenerator::CreateBusMapRootFolder(Selka2Object* globals)
{
    if (auto* existing = FindChildObject<KfOoBusMapRootFolder>(globals, false, false))
        return existing;
    auto* rootFolder = MakeWithBaseName<KfOoBusMapRootFolder>(globals);
    if (!rootFolder)
        return nullptr;
    auto* busMaps = MakeWithBaseName<KfOoBusMapFolder>(rootFolder);
    SetLocalizedDisplayName(busMaps);
    Log(KfLogDetail, "BusMap作成");
    Make<KfOoBusMap>(busMaps, "BusMap_Default");
    SetLocalizedDisplayName(MakeWithBaseName<KfOoBusMapTavenGraph>(rootFolder));
    SetLocalizedDisplayName(rootFolder);
    return rootFolder;
}

KfOoDspBusMaster* KfProjectGenerator::CreateDspBusMaster(Selka2Object* parent)
{
    if (!IsExactly<KfOoDspSetting>(parent) && !IsExactly<KfOoDspSettingSnapshot>(parent)) {
        Log(KfLogDetail, WithQuotedPath("DspBusMaster作成 NG 親が不正です。", parent));
        return nullptr;
    }
    Log(KfLogDetail, "DspBusMaster作成");
    auto* master = dynamic_cast<KfOoDspBusMaster*>(Selka::CreateObjectByTypeName(KfOoDspBusMaster::kTypeName));
    if (master)
        Selka::AppendChild(parent, master);
    return master;
}

KfOoTargetConfigBase* KfProjectGenerator::CreateTargetConfig(Selka2Object* parent, const std::string& typeName,
                                                             const std::string& name, KfCoreManager* core,
                                                             Sender* sender)
{
    if (!core)
        return nullptr;
    core->SendLogs(nullptr, KfLogDetail, "Create TargetConfig");
    core->BeginUpdate("Create TargetConfig");
    Selka2Object* made = Selka::CreateObjectByTypeName(typeName);
    auto* target = dynamic_cast<KfOoTargetConfigBase*>(made);
    if (made && !target)
        Selka::DeleteTree(made);
    if (target) {
        target->SetName(name);
        if (IsExactly<KfOoTargetConfigiPhone>(target) || IsExactly<KfOoTargetConfigAndroid>(target) ||
            IsExactly<KfOoTargetConfigPublic>(target)) {
            target->SetXpamxPlaybackRate(48000);
            target->SetForceResamplingRate(48000);
        }
        SetDefaultValues(target);
        if (!core->AddObject(parent, target, sender)) {
            Selka::DeleteTree(target);
            target = nullptr;
        }
    }
    if (target && target->HasSpeakerSetting() && parent &&
        dynamic_cast<KfOoGlobalFolder*>(parent->GetParent()))
        target->SetSpeakerSetting(CreateSpeakerSetting(parent->GetParent(), target->GetName(), core, sender));
    core->EndUpdate();
    return target;
}

KfOoSpeakerSetting* KfProjectGenerator::CreateSpeakerSetting(Selka2Object* globals, const std::string& name,
                                                             KfCoreManager* core, Sender* sender)
{
    if (!core || !globals)
        return nullptr;
    Selka2Object* folder = FindChildObject<KfOoSpeakerSettingFolder>(globals, false, false);
    if (!folder) {
        core->SendLogs(nullptr, KfLogDetail, "SpeakerSettingFolder作成");
        folder = core->CreateObject(globals, KfOoSpeakerSettingFolder::kTypeName, "SpeakerSettings", sender);
    }
    core->SendLogs(nullptr, KfLogDetail, "SpeakerSetting作成");
    return folder ? dynamic_cast<KfOoSpeakerSetting*>(
                        core->CreateObject(folder, KfOoSpeakerSetting::kTypeName, name, sender))
                  : nullptr;
}

void KfProjectGenerator::SetDefaultValues(Selka2Object* object)
{
    if (auto* cueSheet = dynamic_cast<KfOoCueSheet*>(object)) {
        UpdateKwbHash(cueSheet, true);
    } else if (auto* iPhone = dynamic_cast<KfOoTargetConfigiPhone*>(object)) {
        iPhone->SetEncodeType(EncodeType(2));
        iPhone->SetEncodeTypeStm(EncodeType(2));
    } else if (auto* android = dynamic_cast<KfOoTargetConfigAndroid*>(object)) {
        android->SetEncodeType(EncodeType(2));
        android->SetEncodeTypeStm(EncodeType(2));
        android->SetForceResamplingRateEnableFlag(false);
        android->SetForceResamplingRate(48000);
    } else if (auto* publicTarget = dynamic_cast<KfOoTargetConfigPublic*>(object)) {
        publicTarget->SetEncodeType(EncodeType(2));
    } else if (IsExactly<KfOoCueSynthWaveform>(object)) {
        static_cast<KfOoCueSynthWaveform*>(object)->SetPanType(KfOoVoiceParam::PanType(0));
    }
}

KfOoTargetPreviewSettingMapFolder* KfProjectGenerator::CreateTargetPreviewSettingMapFolder(Selka2Object* root,
                                                                                           KfOoUserSettings* settings)
{
    auto* folder = MakeWithBaseName<KfOoTargetPreviewSettingMapFolder>(settings);
    if (!folder)
        return nullptr;
    auto* globals = FindChildObject<KfOoGlobalFolder>(root, false, false);
    auto* targetFolder = FindChildObject<KfOoTargetConfigFolder>(globals, false, false);
    const std::vector<KfOoTargetPreviewSettingMap*> existing =
        FindChildObjects<KfOoTargetPreviewSettingMap>(folder, false, false);
    for (KfOoTargetConfigBase* target : FindChildObjects<KfOoTargetConfigBase>(targetFolder, false, true))
        AddTargetPreviewSettingMap(folder, target, existing);
    return folder;
}

KfOoTargetPreviewSettingMap* KfProjectGenerator::AddTargetPreviewSettingMap(
    KfOoTargetPreviewSettingMapFolder* folder, KfOoTargetConfigBase* target,
    const std::vector<KfOoTargetPreviewSettingMap*>& existing)
{
    if (!target)
        return nullptr;
    for (const KfOoTargetPreviewSettingMap* map : existing)
        if (map->GetTargetConfig() && map->GetTargetConfig()->GetOoUniqId() == target->GetOoUniqId())
            return nullptr;
    KfOoTargetPreviewSettingBase* match = nullptr;
    if (Selka2Object* previewFolder = core_ ? core_->GetPreviewSettings() : nullptr)
        for (KfOoTargetPreviewSettingBase* setting :
             FindChildObjects<KfOoTargetPreviewSettingBase>(previewFolder, false, true)) {
            const TypeInfo* type = setting->GetTargetConfigType();
            if (type && *type == target->GetTypeInfo()) {
                match = setting;
                break;
            }
        }
    return CreateTargetPreviewSettingMap(folder, target, match);
}

KfOoTargetPreviewSettingMap* KfProjectGenerator::CreateTargetPreviewSettingMap(
    KfOoTargetPreviewSettingMapFolder* folder, KfOoTargetConfigBase* target, KfOoTargetPreviewSettingBase* setting)
{
    if (!target || !core_ || !folder)
        return nullptr;
    auto* map = dynamic_cast<KfOoTargetPreviewSettingMap*>(
        Selka::CreateNamedObject(KfOoTargetPreviewSettingMap::kTypeName, target->GetName()));
    if (!map)
        return nullptr;
    map->SetTargetConfig(target);
    map->SetTargetConfigUniqId(target->GetOoUniqId());
    if (setting) {
        map->SetPreviewSettings(setting);
        map->SetPreviewSettingsUniqId(setting->GetOoUniqId());
    }
    core_->SuspendNotifyEvent();
    const bool added = core_->AddObject(folder, map, nullptr);
    core_->ResumeNotifyEvent();
    if (!added) {
        Selka::DeleteTree(map);
        return nullptr;
    }
    return map;
}

void KfProjectGenerator::SortObjectInGlobalFolder(Selka2Object* globals, KfCoreManager* core)
{
    if (!globals || !core)
        return;
    Selka::SortChildObjects(core->GetSelka2Manager(), globals, CompareGlobalFolderChildren, false);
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

} // namespace Qivx::Zel2::QivKestoForge::KfCore
