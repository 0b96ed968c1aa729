#include "project/KfSearchObjectUtility.h"

#include "model/KfObjectQueries.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

template <class T>
bool IsExactClass(const Selka2Object* object)
{
    return object && object->GetTypeInfo() == TypeInfoOf<T>();
}

// Depth first below `node`; `visit` answers whether to enter the object.
void WalkBelow(Selka2Object* node, const std::function<bool(Selka2Object*)>& visit)
{
    for (Selka2Object* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (visit(child))
            WalkBelow(child, visit);
}

// The cue that the walk finds first for which `matches` holds; a cue that
// does not match is not entered.
KfOoCueSynthCue* FindCue(Selka2Object* cueSheet, const std::function<bool(KfOoCueSynthCue*)>& matches)
{
    KfOoCueSynthCue* found = nullptr;
    WalkBelow(cueSheet, [&](Selka2Object* object) {
        if (found)
            return false;
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(object)) {
            if (matches(cue))
                found = cue;
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

Selka2Object* KfSearchObjectUtility::GetTopAncestor(Selka2Object* object)
{
    while (object && object->GetParent())
        object = object->GetParent();
    return object;
}

KfOoKestoForgeV2Root* KfSearchObjectUtility::GetProjectRoot(Selka2Object* object)
{
    for (; object; object = object->GetParent())
        if (IsExactClass<KfOoKestoForgeV2Root>(object))
            return static_cast<KfOoKestoForgeV2Root*>(object);
    return nullptr;
}

std::vector<KfOoWorkUnitFolder*> KfSearchObjectUtility::GetWorkUnitFolderList(Selka2Object* object)
{
    std::vector<KfOoWorkUnitFolder*> folders;
    auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(object);
    if (folder)
        folders.push_back(folder);
    if (!folder && !IsExactClass<KfOoKestoForgeV2Root>(object))
        return folders;
    WalkBelow(object, [&](Selka2Object* child) {
        if (IsExactClass<KfOoWorkUnit>(child) || IsExactClass<KfOoWorkUnitFile>(child) ||
            IsExactClass<KfOoMaterialInfoFile>(child))
            return false;
        if (IsExactClass<KfOoWorkUnitFolder>(child) || IsExactClass<KfOoWorkUnitSubFolder>(child))
            folders.push_back(static_cast<KfOoWorkUnitFolder*>(child));
        return true;
    });
    return folders;
}

std::vector<KfOoWorkUnit*> KfSearchObjectUtility::GetAllWorkUnits(Selka2Object* object)
{
    std::vector<KfOoWorkUnit*> units;
    for (KfOoWorkUnitFolder* folder : GetWorkUnitFolderList(object))
        FindChildObjects(folder, units, false, false);
    return units;
}

std::vector<KfOoWorkUnitFile*> KfSearchObjectUtility::GetAllWorkUnitFiles(Selka2Object* object)
{
    std::vector<KfOoWorkUnitFile*> entries;
    for (KfOoWorkUnitFolder* folder : GetWorkUnitFolderList(object))
        FindChildObjects(folder, entries, false, false);
    return entries;
}

KfOoWorkUnitFolder* KfSearchObjectUtility::FindWorkUnitFolderChild(Selka2Object* object)
{
    return FindChildObject<KfOoWorkUnitFolder>(object, false, false);
}

std::vector<KfOoCueSheet*> KfSearchObjectUtility::GetAllCueSheet(Selka2Object* root)
{
    std::vector<KfOoCueSheet*> sheets;
    for (KfOoWorkUnit* unit : GetAllWorkUnits(root)) {
        WalkBelow(unit, [&](Selka2Object* object) {
            if (IsExactClass<KfOoCueSheet>(object)) {
                sheets.push_back(static_cast<KfOoCueSheet*>(object));
                return false;
            }
            return !IsExactClass<KfOoReferenceFolder>(object);
        });
    }
    return sheets;
}

KfOoProjectV2* KfSearchObjectUtility::GetProject(Selka2Object* root)
{
    return FindChildObject<KfOoProjectV2>(root, false, false);
}

KfOoGlobalFolder* KfSearchObjectUtility::GetGlobalFolder(Selka2Object* root)
{
    return FindChildObject<KfOoGlobalFolder>(root, false, false);
}

KfOoMaterialInfoFile* KfSearchObjectUtility::GetMaterialInfoFile(Selka2Object* object)
{
    for (Selka2Object* child = object ? object->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (!dynamic_cast<KfOoMaterialInfoFolder*>(child))
            continue;
        for (Selka2Object* item = child->GetFirstChild(); item; item = item->GetNextSibling())
            if (auto* file = dynamic_cast<KfOoMaterialInfoFile*>(item))
                return file;
    }
    return nullptr;
}

KfOoMaterialInfoFile* KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(KfOoWorkUnit* workUnit)
{
    if (!workUnit)
        return nullptr;
    auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(workUnit->GetParent());
    if (!folder)
        return nullptr;
    std::vector<KfOoMaterialInfoFile*> files;
    FindChildObjects(folder, files, false, false);
    using SprockQt::FileUtility;
    const std::string unitDirectory = FileUtility::GetDirectoryPath(workUnit->GetWorkUnitAbsolutePath());
    for (KfOoMaterialInfoFile* file : files) {
        std::string directory = FileUtility::GetDirectoryPath(file->GetMaterialInfoPathAbsolutePath());
        if (!directory.empty() && directory == unitDirectory)
            return file;
    }
    for (KfOoMaterialInfoFile* file : files)
        if (file->GetName() == workUnit->GetName() + "_MaterialInfo")
            return file;
    return nullptr;
}

KfOoMaterialInfoFile* KfSearchObjectUtility::GetMaterialInfoFileFor(KfOoWorkUnit* workUnit, Selka2Object* root)
{
    if (workUnit && workUnit->GetUsedMaterialFlag())
        return GetWorkUnitMaterialInfoFile(workUnit);
    return GetMaterialInfoFile(root);
}

std::vector<KfOoMaterialInfoFile*> KfSearchObjectUtility::GetWorkUnitMaterialInfoFiles(Selka2Object* object)
{
    std::vector<KfOoMaterialInfoFile*> files;
    for (KfOoWorkUnitFolder* folder : GetWorkUnitFolderList(GetProjectRoot(object)))
        FindChildObjects(folder, files, false, false);
    return files;
}

std::vector<KfOoMaterialInfoFile*> KfSearchObjectUtility::GetAllMaterialInfoFiles(Selka2Object* object)
{
    std::vector<KfOoMaterialInfoFile*> files;
    if (KfOoMaterialInfoFile* project = GetMaterialInfoFile(object))
        files.push_back(project);
    for (KfOoMaterialInfoFile* file : GetWorkUnitMaterialInfoFiles(object))
        files.push_back(file);
    return files;
}

KfOoUserSettings* KfSearchObjectUtility::GetUserSettings(Selka2Object* root)
{
    return IsExactClass<KfOoKestoForgeV2Root>(root) ? FindChildObject<KfOoUserSettings>(root, false, false) : nullptr;
}

KfOoBasePresetFolder* KfSearchObjectUtility::GetPresetFolder(Selka2Object* root)
{
    return FindChildObject<KfOoBasePresetFolder>(root, false, false);
}

KfOoDefaultValuePreset* KfSearchObjectUtility::GetCurrentDefaultValuePreset(Selka2Object* root)
{
    auto* settings = FindChildObject<KfOoUserSettings>(root, false, false);
    auto* folder = FindChildObject<KfOoBasePresetFolder>(root, false, false);
    if (!settings || !folder)
        return nullptr;
    for (Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetName() == settings->GetCurrentDefaultValuePresetName())
            return dynamic_cast<KfOoDefaultValuePreset*>(child);
    return nullptr;
}

KfOoBusMapFolder* KfSearchObjectUtility::GetBusMapFolder(Selka2Object* object, bool subFolder)
{
    KfOoKestoForgeV2Root* root = GetProjectRoot(object);
    Selka2Object* folder = FindChildObject<KfOoBusMapRootFolder>(GetGlobalFolder(root), false, false);
    if (subFolder)
        folder = FindChildObject<KfOoBusMapFolder>(folder, false, false);
    return static_cast<KfOoBusMapFolder*>(folder);
}

KfOoOutputPort* KfSearchObjectUtility::FetchOutputPortFromReservedName(Selka2Object* object, const std::string& name)
{
    return KfObjectQueries::FetchOutputPortFromReservedName(object, name);
}

KfOoSpeakerSetting* KfSearchObjectUtility::GetCurrentSpeakerSetting(Selka2Object* root)
{
    if (auto* settings = FindChildObject<KfOoUserSettings>(root, false, false)) {
        if (KfOoTargetConfigBase* target = settings->GetCurrentPreviewTargetConfig())
            if (KfOoSpeakerSetting* speaker = target->GetSpeakerSetting())
                return speaker;
    }
    auto* global = FindChildObject<KfOoGlobalFolder>(GetTopAncestor(root), false, false);
    auto* folder = FindChildObject<KfOoSpeakerSettingFolder>(global, false, false);
    return FindChildObject<KfOoSpeakerSetting>(folder, false, false);
}

KfOoOutputPort* KfSearchObjectUtility::FetchOutputPortFromChannelConfiguration(Selka2Object* object,
                                                                              ChannelConfiguration configuration)
{
    if (IsAmbisonicsChannelLayout(configuration))
        return FetchOutputPortFromReservedName(object, "_ambisonics");
    if (IsTwelveChannelLayout(configuration))
        return FetchOutputPortFromReservedName(object, "_7_1_4");
    return nullptr;
}

KfOoOutputPort* KfSearchObjectUtility::FetchOutputPortFromOutputPortType(Selka2Object* object, int type)
{
    static const char* const kNames[] = {"_ambisonics", "_7_1_4", "_object_based_audio", "_pass_through", "_ririva"};
    if (type < 2 || type > 6)
        return nullptr;
    return FetchOutputPortFromReservedName(object, kNames[type - 2]);
}

std::vector<KfOoDspFxCustomPlugin*> KfSearchObjectUtility::CollectCustomPluginEffects(KfOoUserSettings* settings)
{
    std::vector<KfOoDspFxCustomPlugin*> effects;
    KfOoDspSetting* current = settings ? settings->GetCurrentDspSetting() : nullptr;
    if (!current)
        return effects;
    FindChildObjects(current, effects, true, true);
    if (KfOoOutputPort* port = FetchOutputPortFromReservedName(current, "_pass_through"))
        FindChildObjects(port->GetDefaultMixer(), effects, true, true);
    return effects;
}

KfOoVoicePool* KfSearchObjectUtility::FetchVoicePoolFromChannelConfiguration(Selka2Object* object,
                                                                            ChannelConfiguration configuration)
{
    return KfObjectQueries::FetchVoicePoolFromChannelConfiguration(object, configuration);
}

KfOoTargetPreviewSettingDefault* KfSearchObjectUtility::GetTargetPreviewSetting(Selka2Object* root,
                                                                              KfOoTargetConfigBase* target)
{
    return KfObjectQueries::GetTargetPreviewSetting(root, target);
}

KfOoTargetPreviewSettingMap* KfSearchObjectUtility::GetTargetPreviewSettingMap(Selka2Object* object,
                                                                             KfOoTargetConfigBase* target)
{
    if (!object || !target)
        return nullptr;
    auto* folder = Selka::FindChildByClassExact(object, TypeInfoOf<KfOoTargetPreviewSettingMapFolder>(), true);
    qiv_uuid swapped = target->GetOoUniqId();
    swapped.data1 = ((swapped.data1 & 0xFFu) << 24) | ((swapped.data1 & 0xFF00u) << 8) |
                    ((swapped.data1 >> 8) & 0xFF00u) | (swapped.data1 >> 24);
    swapped.data2 = static_cast<std::uint16_t>((swapped.data2 << 8) | (swapped.data2 >> 8));
    swapped.data3 = static_cast<std::uint16_t>((swapped.data3 << 8) | (swapped.data3 >> 8));
    std::vector<KfOoTargetPreviewSettingMap*> maps;
    FindChildObjects(folder, maps, false, false);
    for (KfOoTargetPreviewSettingMap* map : maps)
        if (qiv_uuid::Compare(map->GetTargetConfigUniqId(), target->GetOoUniqId()) == 0 ||
            qiv_uuid::Compare(map->GetTargetConfigUniqId(), swapped) == 0)
            return map;
    return nullptr;
}

KfOoMaterialInfoFile* KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(Selka2Object* object)
{
    if (!object)
        return nullptr;
    Selka2Object* folder = Selka::FindAncestorByType(object, TypeInfoOf<KfOoSoundInstrumentFolder>(), false, false);
    const std::string wanted = object->GetName() + "_MaterialInfo";
    KfOoMaterialInfoFile* found = nullptr;
    WalkBelow(folder, [&](Selka2Object* child) {
        if (!found && IsExactClass<KfOoMaterialInfoFile>(child) && child->GetName() == wanted)
            found = static_cast<KfOoMaterialInfoFile*>(child);
        return !found;
    });
    return found;
}

KfOoSoundProgramBank* KfSearchObjectUtility::FindReferenceSoundProgramBank(KfOoMaterialInfoFile* materialInfo)
{
    if (!materialInfo)
        return nullptr;
    const std::size_t cut = materialInfo->GetName().find("_MaterialInfo");
    if (cut == std::string::npos)
        return nullptr;
    const std::string bank = materialInfo->GetName().substr(0, cut);
    Selka2Object* folder =
        Selka::FindAncestorByType(materialInfo, TypeInfoOf<KfOoSoundInstrumentFolder>(), false, false);
    std::vector<KfOoSoundProgramBank*> banks;
    FindChildObjects(folder, banks, false, false);
    for (KfOoSoundProgramBank* candidate : banks)
        if (candidate->GetName() == bank)
            return candidate;
    return nullptr;
}

KfOoWaveformSubFolder* KfSearchObjectUtility::GetStreamKwbRootFolder(Selka2Object* object)
{
    for (Selka2Object* node = object ? object->GetParent() : nullptr; node; node = node->GetParent())
        if (IsExactClass<KfOoWaveformSubFolder>(node) && static_cast<KfOoWaveformSubFolder*>(node)->GetStreamKwbRoot())
            return static_cast<KfOoWaveformSubFolder*>(node);
    return nullptr;
}

std::vector<KfOoDspBus*> KfSearchObjectUtility::GetDspBusesNamedLike(Selka2Object* object)
{
    std::vector<KfOoDspBus*> buses;
    if (!object)
        return buses;
    Selka2Object* setting = Selka::FindAncestorByType(object, TypeInfoOf<KfOoDspSetting>(), true, true);
    for (KfOoDspBus* bus : FindChildObjects<KfOoDspBus>(setting, true, true))
        if (bus->GetName() == object->GetName())
            buses.push_back(bus);
    return buses;
}

std::vector<KfOoTavenControl*> KfSearchObjectUtility::GetUsedTavenControls(Selka2Object* object)
{
    std::vector<KfOoTavenControl*> controls;
    for (KfOoTaven* taven : FindChildObjects<KfOoTaven>(object, true, true)) {
        KfOoTavenControl* control = taven->GetTavenControl();
        if (control && std::find(controls.begin(), controls.end(), control) == controls.end())
            controls.push_back(control);
    }
    return controls;
}

KfOoCueSheet* KfSearchObjectUtility::GetEnclosingCueSheet(Selka2Object* object)
{
    for (; object; object = object->GetParent())
        if (auto* sheet = dynamic_cast<KfOoCueSheet*>(object))
            return sheet;
    return nullptr;
}

KfOoCueSynthCue* KfSearchObjectUtility::GetOwnerCueSynthCue(Selka2Object* object)
{
    for (; object; object = object->GetParent())
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(object))
            return cue;
    return nullptr;
}

KfOoCueSynthCue* KfSearchObjectUtility::GetCueWithSameCueIdFromCueSheet(Selka2Object* cueSheet, unsigned int cueId)
{
    return FindCue(cueSheet, [&](KfOoCueSynthCue* cue) { return cue->GetCueID() == cueId; });
}

KfOoCueSynthCue* KfSearchObjectUtility::GetCueWithSameCueNameFromCueSheet(Selka2Object* cueSheet,
                                                                        const std::string& name, int condition)
{
    return FindCue(cueSheet, [&](KfOoCueSynthCue* cue) { return MatchesCueName(cue, name, condition); });
}

std::vector<KfOoCueSheet*> KfSearchObjectUtility::GetCueSheetsWithCueId(Selka2Object* object, unsigned int cueId)
{
    std::vector<KfOoCueSheet*> sheets;
    for (KfOoCueSheet* sheet : GetAllCueSheet(GetProjectRoot(object)))
        if (GetCueWithSameCueIdFromCueSheet(sheet, cueId))
            sheets.push_back(sheet);
    return sheets;
}

std::vector<KfOoCueSheet*> KfSearchObjectUtility::GetCueSheetsWithCueName(Selka2Object* object,
                                                                         const std::string& name, int condition)
{
    std::vector<KfOoCueSheet*> sheets;
    for (KfOoCueSheet* sheet : GetAllCueSheet(GetProjectRoot(object)))
        if (GetCueWithSameCueNameFromCueSheet(sheet, name, condition))
            sheets.push_back(sheet);
    return sheets;
}

std::vector<KfOoEventBase*> KfSearchObjectUtility::GetContainBlockEventList(double start, double length,
                                                                           Selka2Object* cueSynth)
{
    std::vector<KfOoEventBase*> events;
    for (Selka2Object* child = cueSynth ? cueSynth->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (auto* event = dynamic_cast<KfOoEventBase*>(child))
            if (IsInTimeWindow(start, length, event->GetEventStartTime()))
                events.push_back(event);
    return events;
}

std::vector<KfOoCueSynth*> KfSearchObjectUtility::GetCuesTimeWindow(double start, double length, Selka2Object* parent,
                                                                   Selka2Object* subject)
{
    if (!parent)
        throw "未実装";
    std::vector<KfOoCueSynth*> candidates;
    if (subject) {
        for (Selka2Object* child = subject->GetFirstChild(); child; child = child->GetNextSibling())
            if (auto* synth = dynamic_cast<KfOoCueSynth*>(child))
                candidates.push_back(synth);
    } else {
        WalkBelow(parent, [&](Selka2Object* object) {
            if (IsExactClass<KfOoCueSynth>(object))
                candidates.push_back(static_cast<KfOoCueSynth*>(object));
            return true;
        });
    }
    std::vector<KfOoCueSynth*> synths;
    for (KfOoCueSynth* synth : candidates)
        if (IsInTimeWindow(start, length, synth->GetDelayTimeMS()) && static_cast<int>(synth->GetSynthType()) != 14)
            synths.push_back(synth);
    return synths;
}

bool IsInTimeWindow(double start, double length, double time)
{
    auto round = [](double value) { return std::round(value * 5.0) / 5.0; };
    const double from = round(start);
    const double to = round(start + length);
    const double at = round(time);
    return from <= at && at < to;
}

void SortUniqueObjects(std::vector<Selka2Object*>& objects)
{
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    std::sort(objects.begin(), objects.end(), std::less<Selka2Object*>());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
}

bool MatchesCueName(const Selka2Object* cue, const std::string& name, int condition)
{
    if (!cue)
        return false;
    const std::string& own = cue->GetName();
    switch (condition) {
    case 0:
        return own == name;
    case 1:
        return own.compare(0, name.size(), name) == 0 && own.size() >= name.size();
    case 2:
        return own.size() >= name.size() && own.compare(own.size() - name.size(), name.size(), name) == 0;
    default:
        return false;
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
