#pragma once

#include <string>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBasePresetFolder;
class KfOoBookMarkFolder;
class KfOoBusMap;
class KfOoCueSheetFolder;
class KfOoWaveformFolder;
class KfOoWorkUnit;
class KfOoGlobalFolder;
class KfOoIRReverbItemFolder;
class KfOoKestoForgeV2Root;
class KfOoOutputPort;
class KfOoProjectV2;
class KfOoTargetPreviewSettingMapFolder;
class KfOoUserSettings;
class KfOoWorkUnitFile;
class KfOoWorkUnitFolder;
class KfOoWorkUnitSubFolder;

// Makes the standard parts of a project. The parts the reader builds while
// loading are linked in directly (undo recording is suspended then); the
// work-unit entries and sub folders go through the component manager so
// that the components hear of them.
class KfProjectGenerator {
public:
    using Object = Selka::Selka2Object;

    // A free root named "QivKestoForgeV2Root", shown as "QivKestoForgeV3Root".
    static KfOoKestoForgeV2Root* CreateRoot();
    // The root's work-unit folder, made and appended when it has none.
    static KfOoWorkUnitFolder* FindOrCreateWorkUnitFolder(Object* root);
    static KfOoBookMarkFolder* CreateBookMarkFolder(Object* root);
    // A new IR reverb folder "IRReverb" appended to the root, pointing at the
    // "IRReverb" folder beside the project file; null when the root holds no
    // project to take that folder from.
    static KfOoIRReverbItemFolder* CreateIRReverbItemFolder(Object* root);
    // New user settings inserted right after the project (appended without one).
    static KfOoUserSettings* CreateUserSettings(Object* root);
    static KfOoBasePresetFolder* CreatePresetFolder(Object* parent);
    // Writes Preset/<name>.ksfgpreset holding an empty preset of that name
    // unless the file exists; false when the name cannot be a file name or
    // the file cannot be written.
    static bool CreateDefaultPresetFile(KfCoreManager* core, KfOoProjectV2* project,
                                        const std::string& name = "Default");
    static KfOoOutputPort* CreateReservedOutputPort(Object* outputPortFolder, const std::string& name);
    static KfOoTargetPreviewSettingMapFolder* FindOrCreateTargetPreviewSettingMapFolder(KfOoUserSettings* settings);
    // Adds the globals' standard folders that are missing (sound program
    // banks, bus maps, output ports, voice pools, beat-sync labels).
    static void CompleteGlobalFolders(KfOoGlobalFolder* globals);

    // Every 32-band and channel-split equalizer below the object gets the
    // bands 1 to 32 it lacks, each named after its number ("Band7").
    static void CompleteEqualizerBands(Object* top);

    static KfOoWorkUnitFile* CreateWorkUnitFile(KfCoreManager* core, Object* folder, const std::string& name);
    static KfOoWorkUnitSubFolder* CreateWorkUnitSubFolder(KfCoreManager* core, Object* folder,
                                                          const std::string& name);

    // A new work unit "<folder>/<name>/<name>.ksfgunit" with its reference
    // folders and a cue-sheet folder (bus map set, holding a sub folder and a
    // cue sheet), and, with `ownMaterialInfo` or when the project has no
    // material information, a material-information file of its own beside
    // it. Undo is suspended; the components hear of the new objects. Null,
    // with an error line, for a name that cannot be a file name or is taken.
    static KfOoWorkUnit* CreateWorkUnit(KfCoreManager* core, KfOoWorkUnitFolder* folder, const std::string& name,
                                        bool ownMaterialInfo, KfOoBusMap* busMap);
    // The sub folders of the "/"-separated path below the root folder,
    // each made when missing with a line "Create CueSheet Folder. " and its
    // path in the report; the deepest one, or null after a line "Failed to
    // create CueSheet Folder. " (a name that cannot be a file name fails).
    static KfOoCueSheetFolder* CreateCueSheetFolders(KfCoreManager* core, KfOoCueSheetFolder* root,
                                                     const std::string& path, std::string& report);
    // The same for material sub folders ("Create Material Folder. ").
    static KfOoWaveformFolder* CreateMaterialFolders(KfCoreManager* core, KfOoWaveformFolder* root,
                                                     const std::string& path, std::string& report);

    // Deletes the object through the component manager (which tells the
    // components) while undo recording is suspended, and frees it, since no
    // undo command takes it over.
    static void DeleteObjectWithoutUndo(KfCoreManager* core, Object* object);

    // A bus map "BusMap_Local" of the object's own, created through the
    // component manager, for a cue, a TAVEN or a playback-parameter action
    // that has none; otherwise a logged refusal and none.
    static KfOoBusMap* CreateCustomBusMap(KfCoreManager* core, Object* object);
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
