#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoBasePresetFolder;
class KfOoBookMark;
class KfOoBookMarkFolder;
class KfOoBusMap;
class KfOoBusMapRootFolder;
class KfOoBeatSyncLabelFolder;
class KfOoCueSheet;
class KfOoCueSheetSubFolder;
class KfOoCueSynthCue;
class KfOoCueSynthTrack;
class KfOoCueSynthWaveform;
class KfOoDefaultValuePreset;
class KfOoDspBusMaster;
class KfOoDspFx32BandEQFilter;
class KfOoDspFxChannelSplitEQFilter;
class KfOoDspSetting;
class KfOoGlobalFolder;
class KfOoIRReverbItemFolder;
class KfOoKestoForgeV2Root;
class KfOoMaterialInfoFile;
class KfOoOutputPort;
class KfOoOutputPortFolder;
class KfOoProjectV2;
class KfOoSelectorFolder;
class KfOoSoundProgramBank;
class KfOoSpeakerSetting;
class KfOoTargetConfigBase;
class KfOoTargetPreviewSettingBase;
class KfOoTargetPreviewSettingMap;
class KfOoTargetPreviewSettingMapFolder;
class KfOoUserSettings;
class KfOoVoicePoolFolder;
class KfOoWaveform;
class KfOoWaveformFolder;
class KfOoWaveformSubFolder;
class KfOoWorkUnit;
class KfOoWorkUnitFile;
class KfOoWorkUnitFolder;
class KfOoWorkUnitSubFolder;

// Makes the parts every project must have and the objects that users,
// imports and tools add to a project. Made on the stack for one call; it
// owns nothing: what it makes belongs to the tree it was added to, or to the
// caller when it was not added to one. Objects enter the tree in one of
// three ways: managed creation (undo step and creation event), factory and
// link (neither), factory and managed add (both).
class KfProjectGenerator {
public:
    using Object = Selka::Selka2Object;
    using Sender = Core::ComponentBase;
    using ProgressCallback = std::function<void(int index, int total)>;

    // The version stamped into new project files.
    static constexpr const char* kToolVersion = "Ver.3.54.08";
    // The bands of a 32-band or channel-split equaliser.
    static constexpr int kEqualizerBandCount = 32;

    explicit KfProjectGenerator(KfCoreManager* core) : core_(core) {}

    // New project skeleton.
    // A free root named "QivKestoForgeV2Root", shown as "QivKestoForgeV3Root".
    static KfOoKestoForgeV2Root* CreateRoot();
    // With undo and events suspended: the project (kept when the root holds
    // one), its user settings, bookmark, IR-reverb, global and work-unit
    // folders. Null after a logged failure; what was made stays.
    KfOoProjectV2* CreateProject(Object* root, const std::string& name, const std::string& folder);
    // Get-or-create; a new one goes directly after the project.
    KfOoUserSettings* CreateUserSettings(Object* root, KfOoProjectV2* project);
    static KfOoBookMarkFolder* CreateBookMarkFolder(Object* root);
    // Null when the root holds no project to take the folder's path from.
    static KfOoIRReverbItemFolder* CreateIRReverbItemFolder(Object* root);
    // The global folder with its default content; on an existing folder
    // only the missing parts are added.
    KfOoGlobalFolder* CreateGlobalFolder(Object* root);
    KfOoWorkUnitFolder* CreateWorkUnitFolder(Object* root);
    KfOoOutputPortFolder* CreateOutputPortFolder(Object* globals);
    KfOoVoicePoolFolder* CreateVoicePoolFolder(Object* globals);
    KfOoSelectorFolder* CreateSelectorFolder(Object* globals);
    KfOoBeatSyncLabelFolder* CreateBeatSyncLabelFolder(Object* globals);
    KfOoBusMapRootFolder* CreateBusMapRootFolder(Object* globals);
    // "MasterOut" linked into a DSP setting or snapshot; null for another parent.
    KfOoDspBusMaster* CreateDspBusMaster(Object* parent);
    // In its own undo group "Create TargetConfig"; PC and public targets in
    // the globals' target folder get a speaker setting of their name.
    static KfOoTargetConfigBase* CreateTargetConfig(Object* parent, const std::string& typeName,
                                                    const std::string& name, KfCoreManager* core, Sender* sender);
    static KfOoSpeakerSetting* CreateSpeakerSetting(Object* globals, const std::string& name, KfCoreManager* core,
                                                    Sender* sender);
    static void SetDefaultValues(Object* object);
    KfOoTargetPreviewSettingMapFolder* CreateTargetPreviewSettingMapFolder(Object* root, KfOoUserSettings* settings);
    // Null when one of the existing maps is for the target already.
    KfOoTargetPreviewSettingMap* AddTargetPreviewSettingMap(KfOoTargetPreviewSettingMapFolder* folder,
                                                            KfOoTargetConfigBase* target,
                                                            const std::vector<KfOoTargetPreviewSettingMap*>& existing);
    KfOoTargetPreviewSettingMap* CreateTargetPreviewSettingMap(KfOoTargetPreviewSettingMapFolder* folder,
                                                               KfOoTargetConfigBase* target,
                                                               KfOoTargetPreviewSettingBase* setting);
    // Ranks the globals' children by class; unranked classes come first and
    // equal ranks keep their order.
    static void SortObjectInGlobalFolder(Object* globals, KfCoreManager* core);
    static void SetLocalizedDisplayName(Object* object);

    // Project objects.
    KfOoCueSheet* CreateCueSheet(Object* folder, const std::string& name);
    KfOoCueSheetSubFolder* CreateCueSheetSubFolder(Object* parent, const std::string& name);
    // The folders of the "/"-separated path, found or made; the progress
    // texts go to the stream. Null for a parent that is no cue-sheet folder.
    Object* CreateCueSheetFolderPath(Object* parent, const std::string& path, std::ostream& stream);
    KfOoCueSynthCue* CreateCue(Object* parent, const std::string& name, bool assignId);
    KfOoCueSynthTrack* CreateTrack(Object* parent, const std::string& name);
    KfOoCueSynthWaveform* CreateWaveformRegion(Object* parent, const std::string& name);
    KfOoCueSynthCue* CreateCueFromWaveform(Object* parent, KfOoWaveform* material);
    // Also makes its directory on disk.
    KfOoWaveformSubFolder* CreateWaveformSubFolder(Object* parent, const std::string& name);
    // The material folders of the path, found or made. Every part must be a
    // name that can be a folder name; "." and ".." are refused, so the
    // folders stay below the given one. Null after the first refusal.
    KfOoWaveformFolder* CreateMaterialFolderPath(KfOoWaveformFolder* folder, const std::string& path,
                                                 std::ostream& stream);
    KfOoWaveformFolder* CreateMaterialFolderPath(KfOoWaveformFolder* folder, const std::string& path);
    // A material for the file of that name in the folder, analysed.
    KfOoWaveform* CreateMaterial(Object* folder, const std::string& name);
    // Materials (found or made) for the audio and MIDI files among the
    // paths, with their folders; directories make folders only. A path
    // outside the folder's source directory is refused with an error.
    std::vector<Object*> CreateMaterials(const std::vector<std::string>& paths, KfOoWaveformFolder* folder,
                                         const ProgressCallback& progress);
    void CreateMaterialsFromPaths(const std::vector<std::string>& paths, KfOoWaveformFolder* folder);
    KfOoBusMap* CreateCustomBusMap(Object* owner);
    static KfOoDspSetting* CreateDspSetting(const std::string& name, KfCoreManager* core);
    static KfOoBase* CreateDspFx(const std::string& typeName, const std::string& name);
    static KfOoDspFx32BandEQFilter* Create32BandEQFilter(int band);
    static KfOoDspFxChannelSplitEQFilter* CreateChannelSplitEQFilter(int band);
    // The band filters 1 to `count` that the equaliser lacks, each put where
    // its number belongs.
    template <class T>
    static bool EnsureBandFilters(Object* effect, int count);
    KfOoBase* CreateParam(Object* parent, const std::string& typeName, const std::string& name, int paramType,
                          Sender* sender);
    KfOoSoundProgramBank* CreateSoundProgramBank(Object* parent, int programs);
    KfOoOutputPort* CreateOutputPort(Object* parent, const std::string& name);
    static Object* CreateObject(Object* parent, const std::string& typeName, const std::string& name);
    std::vector<KfOoBookMark*> CreateBookMarks(KfOoBookMarkFolder* folder, const std::vector<Object*>& objects);

    // Work units and material-information files.
    // Not undoable: the undo history is cleared afterwards. Null, with an
    // error, for a name that cannot be a file name, is taken, or is on disk
    // without being loaded.
    KfOoWorkUnit* CreateWorkUnit(Object* parent, const std::string& name, bool usesOwnMaterials, KfOoBusMap* busMap);
    KfOoMaterialInfoFile* CreateMaterialInfoFile(KfOoWorkUnit* workUnit, bool reuse);
    KfOoWorkUnitFile* CreateWorkUnitFile(Object* folder, const std::string& name);
    KfOoWorkUnitSubFolder* CreateWorkUnitSubFolder(Object* parent, const std::string& name);
    KfOoMaterialInfoFile* CreateSoundInstrumentMaterialInfoFile(KfOoSoundProgramBank* bank, KfOoProjectV2* project);
    // The bank's folder beside the project with its bank file, its material
    // information and their "Materials" folder; false, with an error naming
    // the file, when one of them could not be made.
    bool CreateSoundProgramBankFiles(KfOoSoundProgramBank* bank, KfOoProjectV2* project);

    // The default-value preset.
    // Makes and saves Preset/Default.ksfgpreset unless a file of stem
    // "Default" is there.
    void CreateDefaultValuePresetFile(KfOoProjectV2* project);
    KfOoBasePresetFolder* CreatePresetFolder(Object* parent, const std::string& name);
    KfOoDefaultValuePreset* CreateDefaultValuePreset(Object* folder, const std::string& name);
    void InitializeDefaultValuePreset(KfOoDefaultValuePreset* preset);
    // True when the file name's stem is exactly "Default".
    static bool IsDefaultPresetFileName(const std::string& fileName);

    // Deletes the object through the component manager while undo recording
    // is suspended, and frees it, since no undo command takes it over.
    static void DeleteObjectWithoutUndo(KfCoreManager* core, Object* object);

private:
    void Log(int level, const std::string& text) const;
    template <class T>
    T* Make(Object* parent, const std::string& name) const;
    template <class T>
    T* MakeWithBaseName(Object* parent) const;
    template <class T>
    T* GetOrMakeFolder(Object* parent);

    KfCoreManager* core_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
