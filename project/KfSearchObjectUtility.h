#pragma once

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBasePresetFolder;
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

    static KfOoCueSheet* GetEnclosingCueSheet(Object* object);
    static KfOoCueSynthCue* GetOwnerCueSynthCue(Object* object);
    static KfOoCueSynthCue* GetCueWithSameCueIdFromCueSheet(Object* cueSheet, unsigned int cueId);
    // Condition 0 equal, 1 begins with, 2 ends with.
    static KfOoCueSynthCue* GetCueWithSameCueNameFromCueSheet(Object* cueSheet, const std::string& name,
                                                            int condition);
};

bool MatchesCueName(const Selka::Selka2Object* cue, const std::string& name, int condition);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
