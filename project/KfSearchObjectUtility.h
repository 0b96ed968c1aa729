#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfAttributes {
class KfLinkedFieldAttribute;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBasePresetFolder;
class KfOoCueSynthExternalSynthLink;
class KfOoDspBus;
class KfOoEventBase;
class KfOoCueSynth;
class KfOoDspFxCustomPlugin;
class KfOoSoundProgramBank;
class KfOoTargetConfigBase;
class KfOoTargetPreviewSettingDefault;
class KfOoTargetPreviewSettingMap;
class KfOoTavenControl;
class KfOoVoicePool;
class KfOoWaveformSubFolder;
enum class ChannelConfiguration : int;
class KfOoBusMapFolder;
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoDefaultValuePreset;
class KfOoGlobalFolder;
class KfOoKestoForgeV2Root;
class KfOoMaterialInfoFile;
class KfOoOutputPort;
class KfOoProjectV2;
class KfOoSpeakerSetting;
class KfOoUserSettings;
class KfOoWorkUnit;
class KfOoWorkUnitFile;
class KfOoWorkUnitFolder;

// Stateless searches over a project tree. Nothing here creates, changes or
// deletes an object; a missing input gives none or an empty list. "Exact"
// means the registered class itself, not a derived one.
class KfSearchObjectUtility {
public:
    using Object = Selka::Selka2Object;

    static Object* GetTopAncestor(Object* object);
    // The object itself or its nearest ancestor of exact class
    // KfOoKestoForgeV2Root.
    static KfOoKestoForgeV2Root* GetProjectRoot(Object* object);

    // The work-unit folder itself first (when the object is one), then every
    // work-unit folder or sub folder below the root or folder; work units,
    // their entries and material information are not searched into.
    static std::vector<KfOoWorkUnitFolder*> GetWorkUnitFolderList(Object* object);
    static std::vector<KfOoWorkUnit*> GetAllWorkUnits(Object* object);
    static std::vector<KfOoWorkUnitFile*> GetAllWorkUnitFiles(Object* object);
    static KfOoWorkUnitFolder* FindWorkUnitFolderChild(Object* object);
    // The cue sheets of every work unit, outside reference folders, not
    // searching into a cue sheet.
    static std::vector<KfOoCueSheet*> GetAllCueSheet(Object* root);

    static KfOoProjectV2* GetProject(Object* root);
    static KfOoGlobalFolder* GetGlobalFolder(Object* root);
    // The project's own material information (under the material-info folder).
    static KfOoMaterialInfoFile* GetMaterialInfoFile(Object* object);
    // The material information of a work unit that keeps its own materials.
    static KfOoMaterialInfoFile* GetWorkUnitMaterialInfoFile(KfOoWorkUnit* workUnit);
    static KfOoMaterialInfoFile* GetMaterialInfoFileFor(KfOoWorkUnit* workUnit, Object* root);
    static std::vector<KfOoMaterialInfoFile*> GetWorkUnitMaterialInfoFiles(Object* object);
    static std::vector<KfOoMaterialInfoFile*> GetAllMaterialInfoFiles(Object* object);
    static KfOoUserSettings* GetUserSettings(Object* root);
    static KfOoBasePresetFolder* GetPresetFolder(Object* root);
    static KfOoDefaultValuePreset* GetCurrentDefaultValuePreset(Object* root);
    // The bus-map root folder of the globals, or its bus-map folder child.
    static KfOoBusMapFolder* GetBusMapFolder(Object* object, bool subFolder);

    // The port of the globals whose name has the same reserved kind as the
    // name; none for a name that is not reserved.
    static KfOoOutputPort* FetchOutputPortFromReservedName(Object* object, const std::string& name);
    // The user settings' preview target's speaker setting, else the first
    // speaker setting of the globals.
    static KfOoSpeakerSetting* GetCurrentSpeakerSetting(Object* root);

    // Ambisonics layouts find "_ambisonics", the twelve-channel layout
    // "_7_1_4"; other layouts none.
    static KfOoOutputPort* FetchOutputPortFromChannelConfiguration(Object* object, ChannelConfiguration configuration);
    // Types 2 to 6: "_ambisonics", "_7_1_4", "_object_based_audio",
    // "_pass_through", "_ririva".
    static KfOoOutputPort* FetchOutputPortFromOutputPortType(Object* object, int type);
    // The first voice pool whose channel range holds the layout's channel
    // count (and, for ambisonics, whose codec type is 2).
    static KfOoVoicePool* FetchVoicePoolFromChannelConfiguration(Object* object, ChannelConfiguration configuration);
    // The preview setting mapped to the target configuration in the user
    // settings, when it is a default-kind preview setting.
    static KfOoTargetPreviewSettingDefault* GetTargetPreviewSetting(Object* root, KfOoTargetConfigBase* target);
    // The map of the target below the object; ids stored with their first
    // three fields byte-swapped match too.
    static KfOoTargetPreviewSettingMap* GetTargetPreviewSettingMap(Object* object, KfOoTargetConfigBase* target);

    static KfOoMaterialInfoFile* GetSoundInstrumentMaterialInfo(Object* object);
    static KfOoSoundProgramBank* FindReferenceSoundProgramBank(KfOoMaterialInfoFile* materialInfo);
    static KfOoWaveformSubFolder* GetStreamKwbRootFolder(Object* object);
    // The buses of the enclosing DSP setting named exactly like the object.
    static std::vector<KfOoDspBus*> GetDspBusesNamedLike(Object* object);
    // The custom plug-in effects (derived classes too) below the user
    // settings' current DSP setting, then those below the DSP setting that
    // the "_pass_through" output port applies (twice when that is the
    // current one); depth first. Empty without a current DSP setting.
    static std::vector<KfOoDspFxCustomPlugin*> CollectCustomPluginEffects(KfOoUserSettings* settings);
    // The distinct TAVEN controls the TAVENs below the object use, first seen first.
    static std::vector<KfOoTavenControl*> GetUsedTavenControls(Object* object);

    static KfOoCueSheet* GetEnclosingCueSheet(Object* object);
    static KfOoCueSynthCue* GetOwnerCueSynthCue(Object* object);
    static KfOoCueSynthCue* GetCueWithSameCueIdFromCueSheet(Object* cueSheet, unsigned int cueId);
    // Condition 0 equal, 1 begins with, 2 ends with.
    static KfOoCueSynthCue* GetCueWithSameCueNameFromCueSheet(Object* cueSheet, const std::string& name,
                                                            int condition);
    // The cue sheets of the project holding a cue with that id (name).
    static std::vector<KfOoCueSheet*> GetCueSheetsWithCueId(Object* object, unsigned int cueId);
    static std::vector<KfOoCueSheet*> GetCueSheetsWithCueName(Object* object, const std::string& name, int condition);
    // The synth's events whose start time lies in the window.
    static std::vector<KfOoEventBase*> GetContainBlockEventList(double start, double length, Object* cueSynth);
    // The synths starting in the window (not of synth type 14): the direct
    // children of `subject` when given, else every plain synth below
    // `parent`. Throws the text "未実装" without a parent.
    static std::vector<KfOoCueSynth*> GetCuesTimeWindow(double start, double length, Object* parent, Object* subject);

    // Reference searches (KfReferenceSearch.cpp). The objects below `root`
    // that refer to `target` through the fields its class's linked-field
    // attributes (its bases' included) name.
    static void GetReferringObjects(Object* root, std::vector<Object*>& result, Object* target);
    static void GetReferringObjectsByAttribute(Object* root, std::vector<Object*>& result,
                                               const std::vector<Object*>& targets,
                                               const KfAttributes::KfLinkedFieldAttribute* attribute);
    // The cue an external link designates in its linked cue sheet, by name or
    // by id as the project says; none when unresolvable.
    static KfOoCueSynthCue* GetExternalLinkTargetCue(KfOoCueSynthExternalSynthLink* link);
    static KfOoCueSynthCue* GetExternalLinkTargetCueInProject(KfOoCueSynthExternalSynthLink* link,
                                                              KfOoProjectV2* project);
    // The cues that the start object's cue reaches through cue links, external
    // links, action tracks and stop actions, at most eight links deep: those
    // of its own cue sheet (cue links, stop actions there) and the others.
    // Both lists come back without nulls and duplicates.
    static void CollectLinkedCues(Object* start, KfOoProjectV2* project, std::vector<Object*>& linkTargets,
                                  std::vector<Object*>& otherTargets);
};

// Times rounded to the nearest 0.2 (halves away from zero): true when the
// rounded start <= the rounded time < the rounded end.
bool IsInTimeWindow(double start, double length, double time);
// Without nulls and duplicates, ordered by identity.
void SortUniqueObjects(std::vector<Selka::Selka2Object*>& objects);

bool MatchesCueName(const Selka::Selka2Object* cue, const std::string& name, int condition);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
