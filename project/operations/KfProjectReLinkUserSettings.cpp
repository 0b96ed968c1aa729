// Relink of the user settings (current targets, mixer, snapshot, language,
// the bus map for new work units), of the preview-setting maps they keep and
// of the target configurations' speaker settings.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// A placeholder that a fallback overwrites is freed here: once the field
// holds another object nothing else would ever free it.
void FreeIfPlaceholder(Selka2Object* previous, const Selka2Object* replacement)
{
    if (previous != replacement && IsPlaceholder(previous) && !previous->GetParent())
        Selka::DeleteTree(previous);
}

// Resolves a stored path by the last name of the path below `folder`, so a
// reference into a renamed or moved folder finds the object of the same name
// in the current one. Null when missing, of another class, or no folder.
template <class T>
T* ResolveByNameBelow(const KfProjectReLink& relink, Selka2Object* folder, const Selka2Object* placeholder)
{
    if (!folder)
        return nullptr;
    const std::string path = folder->GetPath() + "/" + Selka::GetLastPathComponent(placeholder->GetName());
    return ResolveFromRoot<T>(relink, DropOneSlash(path));
}

// The current or preview target configuration: the stored one when it is
// found, else the first public configuration.
bool ReLinkTargetConfigOf(KfProjectReLink& relink, Selka2Object* folder,
                          const std::vector<KfOoTargetConfigBase*>& configs, KfOoTargetConfigBase* held,
                          const char* noPublicText, const std::function<void(KfOoTargetConfigBase*)>& store)
{
    KfOoTargetConfigBase* found = ResolveTargetConfigReference(folder, relink.GetRootObject(), relink, held);
    if (!found) {
        for (KfOoTargetConfigBase* config : configs)
            if (dynamic_cast<KfOoTargetConfigPublic*>(config)) {
                found = config;
                break;
            }
        if (!found) {
            relink.AddLog(KfLogError, Tr(noPublicText));
            return false;
        }
        FreeIfPlaceholder(held, found);
    }
    store(found);
    return true;
}

} // namespace

bool KfProjectReLink::ReLinkCurrentAndPreviewTargetConfig(KfOoUserSettings* settings)
{
    if (!settings)
        return true;
    auto* folder = GlobalChild<KfOoTargetConfigFolder>(*this);
    const auto configs = FindBelow<KfOoTargetConfigBase>(folder, true);
    bool result = ReLinkTargetConfigOf(
        *this, folder, configs, settings->GetCurrentTargetConfig(), "[ReLink] Not found Public TargetConfig.",
        [settings](KfOoTargetConfigBase* config) { settings->SetCurrentTargetConfig(config); });
    result = ReLinkTargetConfigOf(*this, folder, configs, settings->GetCurrentPreviewTargetConfig(),
                                  "[ReLink] Not found CurrentPreviewTargetConfig ",
                                  [settings](KfOoTargetConfigBase* config) {
                                      settings->SetCurrentPreviewTargetConfig(config);
                                  }) &&
             result;

    // The pass-through port's mixer only forwards sound: it cannot be the
    // mixer a user previews with.
    KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromReservedName(GetRootObject(), "_pass_through");
    KfOoDspSetting* passThrough = port ? port->GetDefaultMixer() : nullptr;
    KfOoDspSetting* current = settings->GetCurrentDspSetting();
    if (!current || current == passThrough) {
        KfOoDspSetting* chosen = nullptr;
        for (KfOoDspSetting* mixer : FindChildObjects<KfOoDspSetting>(GlobalChild<KfOoDspSettingFolder>(*this), false, false))
            if (mixer != passThrough) {
                chosen = mixer;
                break;
            }
        settings->SetCurrentDspSetting(chosen);
        if (!chosen)
            AddLog(KfLogError,
                   Tr("[ReLink] No found mixer that can be configured for the preview mixer. Please add a mixer."));
    }
    return result;
}

bool KfProjectReLink::ReLinkBusMapForNewWorkUnit(KfOoUserSettings* settings)
{
    if (!settings)
        return false;
    auto* root = GlobalChild<KfOoBusMapRootFolder>(*this);
    const auto busMaps = FindBelow<KfOoBusMap>(FindChildObject<KfOoBusMapFolder>(root, false, false), true);
    if (busMaps.empty()) {
        AddLog(KfLogError, Tr("Not found BusMap. "));
        return false;
    }
    KfOoBusMap* held = settings->GetCurrentBusMap();
    KfOoBusMap* chosen = nullptr;
    if (held) {
        const std::string name = Selka::GetLastPathComponent(IsPlaceholder(held) ? held->GetName() : held->GetPath());
        for (KfOoBusMap* busMap : busMaps)
            if (busMap->GetName() == name) {
                chosen = busMap;
                break;
            }
    }
    if (!chosen) {
        chosen = busMaps.front();
        AddLog(KfLogInfo, FillArguments(Tr("Set %1 as \"BusMap for new WorkUnit\" of UserSettings."), {chosen->GetName()}));
    }
    settings->SetCurrentBusMap(chosen);
    FreeIfPlaceholder(held, chosen);
    return true;
}

bool KfProjectReLink::ReLinkCurrentDSPBusSettings(KfOoUserSettings* settings)
{
    if (!settings)
        return false;
    KfOoDspSetting* mixer = settings->GetCurrentDspSetting();
    if (!mixer || mixer->GetName().empty())
        return false;
    if (IsPlaceholder(mixer)) {
        if (auto* found = ResolveByNameBelow<KfOoDspSetting>(*this, GlobalChild<KfOoDspSettingFolder>(*this), mixer)) {
            StoreAndFree(mixer, found, [settings](KfOoDspSetting* setting) { settings->SetCurrentDspSetting(setting); });
            mixer = found;
        } else {
            AddLog(KfLogError, TrQuoted("[ReLink] Not found CurrentDSPBusSettings ", StoredPathTail(mixer)));
        }
    }
    KfOoDspSettingSnapshot* snapshot = settings->GetCurrentDspSettingSnapshot();
    if (!snapshot || snapshot->GetName().empty())
        return false;
    if (IsPlaceholder(snapshot)) {
        // Below the mixer as it now is: found, or still its stored path.
        const std::string mixerPath = IsPlaceholder(mixer) ? mixer->GetName() : mixer->GetPath();
        const std::string path = mixerPath + "/" + Selka::GetLastPathComponent(snapshot->GetName());
        auto* found = ResolveFromRoot<KfOoDspSettingSnapshot>(*this, DropOneSlash(path));
        if (!found)
            AddLog(KfLogError, TrQuoted("[ReLink] Not found CurrentDSPBusSettingSnapshot ", StoredPathTail(snapshot)));
        StoreAndFree(snapshot, found,
                     [settings](KfOoDspSettingSnapshot* value) { settings->SetCurrentDspSettingSnapshot(value); });
    }
    return true;
}

bool KfProjectReLink::ReLinkCurrentLanguage(KfOoUserSettings* settings)
{
    KfOoLanguageSetting* language = settings ? settings->GetCurrentLanguageSetting() : nullptr;
    switch (Classify(language)) {
    case Held::Nothing:
    case Held::Object:
        return true;
    case Held::Unnamed:
        return false;
    case Held::Placeholder:
        break;
    }
    if (auto* found =
            ResolveByNameBelow<KfOoLanguageSetting>(*this, GlobalChild<KfOoLanguageSettingFolder>(*this), language))
        StoreAndFree(language, found, [settings](KfOoLanguageSetting* value) { settings->SetCurrentLanguageSetting(value); });
    else
        AddLog(KfLogError, TrQuoted("[ReLink] Not found CurrentLanguage ", StoredPathTail(language)));
    return true;
}

bool KfProjectReLink::ReLinkUserSettings()
{
    Operation operation(*this);
    Selka2Object* root = GetRootObject();
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    bool result = true;
    if (!settings) {
        AddLog(KfLogError, Tr("[ReLink] Not found UserSettings "));
        result = false;
    }
    result = ReLinkCurrentAndPreviewTargetConfig(settings) && result;
    result = ReLinkCurrentLanguage(settings) && result;
    result = ReLinkCurrentDSPBusSettings(settings) && result;
    result = ReLinkBusMapForNewWorkUnit(settings) && result;
    result = ReLinkTargetPreviewSettingMap(root) && result;
    result = ReLinkDspFxPluginState() && result;
    if (settings)
        if (auto* project = FindChildObject<KfOoProjectV2>(root, false, false))
            UpdateBuildRootAbsolutePath(project, settings);
    return result;
}

bool KfProjectReLink::ReLinkTargetPreviewSettingMap(Selka2Object* root)
{
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    auto* mapFolder = FindChildObject<KfOoTargetPreviewSettingMapFolder>(settings, false, false);
    const auto maps = FindChildObjects<KfOoTargetPreviewSettingMap>(mapFolder, false, false);
    const auto configs =
        FindBelow<KfOoTargetConfigBase>(GlobalChild<KfOoTargetConfigFolder>(*this), false);
    KfOoTargetPreviewSettingFolder* presetFolder = coreManager_ ? coreManager_->GetPreviewSettings() : nullptr;
    const auto presets = FindBelow<KfOoTargetPreviewSettingBase>(presetFolder, false);

    bool result = true;
    Core::ObjectList stale;
    for (KfOoTargetPreviewSettingMap* map : maps) {
        for (KfOoTargetConfigBase* config : configs)
            if (config->GetOoUniqId() == map->GetTargetConfigUniqId()) {
                FreeIfPlaceholder(map->GetTargetConfig(), config);
                map->SetTargetConfig(config);
                break;
            }
        KfOoTargetPreviewSettingBase* byId = nullptr;
        for (KfOoTargetPreviewSettingBase* preset : presets)
            if (preset->GetOoUniqId() == map->GetPreviewSettingsUniqId()) {
                byId = preset;
                break;
            }
        if (byId) {
            FreeIfPlaceholder(map->GetPreviewSettings(), byId);
            map->SetPreviewSettings(byId);
            continue;
        }
        KfOoTargetConfigBase* config = map->GetTargetConfig();
        if (!config || std::find(configs.begin(), configs.end(), config) == configs.end()) {
            stale.push_back(map);
            continue;
        }
        KfOoTargetPreviewSettingBase* serving = nullptr;
        for (KfOoTargetPreviewSettingBase* preset : presets)
            if (preset->GetTargetConfigType() && *preset->GetTargetConfigType() == config->GetTypeInfo()) {
                serving = preset;
                break;
            }
        if (serving) {
            FreeIfPlaceholder(map->GetPreviewSettings(), serving);
            map->SetPreviewSettings(serving);
            map->SetPreviewSettingsUniqId(serving->GetOoUniqId());
            continue;
        }
        const TypeInfo* type = map->GetTargetConfigType();
        if (type && *type != TypeInfoOf<KfOoTargetConfigPc>() && *type != TypeInfoOf<KfOoTargetConfigPublic>()) {
            AddLog(KfLogWarning,
                   FillArguments(Tr(
                       "[ReLink] There is TargetConfig [%1] where the preview setting can not be found. To preview with "
                       "this target, create a preview setting preset in project/global setting tree, [TargetConfigs] > "
                       "[%1] > [Edit Preview-Settings...] > [Edit]."),
                                 {map->GetName()}));
            result = false;
        }
    }
    if (!stale.empty()) {
        AddLog(KfLogWarning, Tr("[ReLink] Since the referenced TargetConfig can not be found, the internal preview "
                                "setting which became unnecessary was deleted. This operation does not affect the "
                                "preview."));
        if (coreManager_)
            coreManager_->DeleteObjects(stale, nullptr);
    }
    return result;
}

bool KfProjectReLink::ReLinkPreviewSettingTargetConfigType(KfOoTargetPreviewSettingFolder* folder)
{
    bool result = true;
    for (KfOoTargetPreviewSettingBase* preset : FindBelow<KfOoTargetPreviewSettingBase>(folder, false)) {
        if (const TypeInfo* type = KfObjectUtility::GetTargetConfigTypeOfPreviewSetting(preset->GetTypeInfo()))
            preset->SetTargetConfigType(type);
        else
            result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkReplaceSpeakerSetting()
{
    auto* folder = GlobalChild<KfOoTargetConfigFolder>(*this);
    if (!folder)
        return false;
    for (KfOoTargetConfigBase* config : FindBelow<KfOoTargetConfigBase>(folder, false)) {
        KfOoSpeakerSetting* held = config->GetSpeakerSetting();
        if (IsPlaceholder(held)) {
            std::string path = held->GetName();
            path.erase(0, path.find_first_not_of('/'));
            KfOoSpeakerSetting* found = ResolveFromRoot<KfOoSpeakerSetting>(*this, path);
            if (!found && config->HasSpeakerSetting())
                found = KfProjectGenerator::CreateSpeakerSetting(globalFolder_, Selka::GetLastPathComponent(path),
                                                                  coreManager_, nullptr);
            if (found)
                StoreAndFree(held, found, [config](KfOoSpeakerSetting* value) { config->SetSpeakerSetting(value); });
        } else if (!held && config->HasSpeakerSetting()) {
            config->SetSpeakerSetting(
                KfProjectGenerator::CreateSpeakerSetting(globalFolder_, config->GetName(), coreManager_, nullptr));
        }
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
