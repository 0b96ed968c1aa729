#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/xml/Selka2XmlDeSerializer.h"

namespace Qivx::Selka {
class Selka2Object;
}
namespace Qivx::Reflection {
class Field;
}
namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink {
class SubtreeIndex;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class IKfOoBusMapReferenceObject;
class KfCoreManager;
class KfOoActionNextDestinationBlock;
class KfOoActionStart;
class KfOoBusMapFolder;
class KfOoCueSheet;
class KfOoCueSynth;
class KfOoCueSynthActionTrack;
class KfOoCueSynthCue;
class KfOoCueSynthExternalSynthLink;
class KfOoCueSynthWaveform;
class KfOoGlobalFolder;
class KfOoMaterialInfoFile;
class KfOoMIDI;
class KfOoDefaultValuePreset;
class KfOoTargetPreviewSettingFolder;
class KfOoUserSettings;
class KfOoSelectorLabel;
class KfOoStopAction;
class KfOoTaven;
class KfOoTavenControl;
class KfOoTavenLink;
class KfOoWaveform;
class KfOoWaveformFolder;
class KfOoWorkUnit;

// Relinks the references that a read left as path placeholders (free
// objects of the field's class named by the stored path, "/" and the names
// from the root) once the objects they name are in the tree, and turns
// references back into placeholders when their targets leave the tree, so
// that a later include links them again. A placeholder that finds nothing
// stays in its field: it keeps the path for the next save and is freed with
// the tree; a resolved one is freed as soon as its field holds the target.
//
// One object serves one load or import step. Its passes report through
// AddLog; the lines reach the core manager in one batch when the object's
// outermost operation ends, or when the object is destroyed.
class KfProjectReLink {
public:
    using Object = Selka::Selka2Object;
    using ReadObject = Selka::Selka2XmlDeSerializer::MadeObject;

    struct LogEntry {
        std::string text;
        int level = 0;
        bool operator==(const LogEntry&) const = default;
    };

    // Brackets one top-level operation: entered on construction, left on
    // every way out of the scope, an exception included.
    class Operation {
    public:
        explicit Operation(KfProjectReLink& relink);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        KfProjectReLink& relink_;
    };

    explicit KfProjectReLink(KfCore::KfCoreManager* coreManager);
    // Delivers whatever is still pending; deletes no project object.
    ~KfProjectReLink();
    KfProjectReLink(const KfProjectReLink&) = delete;
    KfProjectReLink& operator=(const KfProjectReLink&) = delete;

    // --- The log. Safe to call from the tasks of an operation.
    // Level 2 (a confirmation) is dropped; level 4 also goes to the error texts.
    void AddLog(int level, std::string text);
    // Sends the pending lines, a run of equal adjacent lines once, and empties
    // the pending log. Runs when none of this object's tasks is running.
    void FlushLogs();
    std::vector<std::string> GetErrorTexts() const;
    std::vector<LogEntry> GetPendingLogs() const;
    // True when no operation of this object is under way.
    bool IsIdle() const;
    void EnterOperation();
    // Leaving this object's outermost operation delivers its pending lines,
    // whatever other relink objects still run: no object waits for another.
    void LeaveOperation();
    // Top-level operations under way on every relink object of the process.
    static std::uint64_t GetOperationCount();

    KfCoreManager* GetCoreManager() const { return coreManager_; }
    KfOoGlobalFolder* GetGlobalFolder() const { return globalFolder_; }
    // The root of the core manager's tree; null without one.
    Object* GetRootObject() const;

    // --- Lookup collections. The work-unit and globals relinks fill them
    // before their passes run; the passes only read them. They point into
    // the tree and own nothing. Maps keep the first object of a key.
    std::vector<KfOoCueSynth*> cueSynths;
    std::vector<KfOoCueSynthWaveform*> cueSynthWaveforms;
    std::vector<Object*> waveformSubFolders;
    std::vector<KfOoWaveform*> waveforms;
    // By material key: a large unit holds tens of thousands, and its regions
    // look up each.
    std::unordered_map<std::string, KfOoWaveform*> waveformsByPath;
    std::map<std::string, KfOoTavenControl*> tavenControlsByName;
    std::map<std::string, KfOoTaven*> referenceTavensByName;
    std::map<std::string, KfOoTaven*> globalTavensByName;
    std::map<std::string, KfOoSelectorLabel*> selectorLabelsByPath;
    std::vector<KfOoTaven*> tavens;
    std::vector<KfOoTavenLink*> tavenLinks;

    // --- Passes. Each returns false when a reference it handled could not
    // be settled, logs what it could not find and goes on; none throws for
    // a missing target.

    // Actions and action tracks.
    bool ReLinkApplyDspBusSnapshotAction(Object* object);
    bool ReLinkGlobalReferenceLabelAction(Object* object);
    bool ReLinkSelectorLabelAction(Object* object);
    bool ReLinkNextDestinationBlock(KfOoActionNextDestinationBlock* action);
    bool ReLinkStartBlock(KfOoActionStart* action);
    // Skips the start actions whose track target is still a placeholder.
    bool ReLinkStartBlocks(Object* object);
    bool ReLinkActionTrackTarget(Object* workUnit);
    bool ReLinkMixerActionTrackTarget(Object* workUnit);

    // Blocks, beat-sync labels and cue links.
    bool ReLinkBlockDestination(Object* workUnit);
    bool ReLinkBeatSyncLabel(Object* workUnit);
    bool ReLinkCueLink(const std::vector<KfOoCueSheet*>& cueSheets);

    // TAVENs.
    bool ReLinkTavenControl();
    bool ReLinkGlobalTavenControl(Object* object);
    bool ReLinkGlobalTaven(Object* object);
    bool ReLinkMixerTavenGraph();

    // DSP settings, bus maps and default mixers.
    bool ReLinkDspBusSetting();
    bool ReLinkDspBusSettingSideChain();
    bool ReLinkDefaultMixer();
    bool ReLinkBusMapOfObjects(Object* object);
    bool ReLinkBusMap(IKfOoBusMapReferenceObject* object, KfOoBusMapFolder* folder, const std::string& folderPath);

    // Live plug-in instances. None of these fails a load: an effect or track
    // whose plug-in is missing keeps its stored values and gets no instance.
    // True; the command line makes no instance for the custom effects.
    bool ReLinkDspFxCustomPlugin();
    // Gives the effect plug-ins the preview format, brings the stored
    // parameter lists in line with the instances, pushes the project's IR
    // list into each IR reverb and the stored values into the instances.
    // Makes the IR reverb folder, and its directory beside the project file,
    // when an IR reverb needs it. True.
    bool ReLinkDspFxPluginState();
    // Gives each instrument track without an instance one of its plug-in,
    // warning about a plug-in that is not installed. Touches only the tracks
    // and the plug-in manager, so it may run beside the other passes. True.
    bool ReLinkInstrumentPlugin(const std::vector<KfOoCueSheet*>& cueSheets);

    // Categories, bookmarks, encode jobs and replacement languages. The
    // category pass resolves the slots of `cueSynths` and of the category
    // holders of the sound-instrument folder by the path below the category
    // folder; the object names the caller in debug texts only.
    bool ReLinkCategory(Object* object);
    // From the root, else re-rooted at the work unit or material-info file
    // the stored path names; a bookmark whose target is gone keeps its
    // stored path without a line. True.
    bool ReLinkBookMark();
    bool ReLinkEncodeJob(const std::vector<KfOoCueSynthWaveform*>& regions, KfOoMaterialInfoFile* file);
    bool ReLinkLanguageSetting();

    // Material paths: the absolute paths of material folders, waveforms and
    // MIDI materials recomputed from where the material root lies. None opens
    // an operation.
    bool ReLinkMaterialInfoOfWorkUnit(KfOoWorkUnit* workUnit);
    void ReLink_FixMaterialInfoAbsolutePath(KfOoMaterialInfoFile* file, const std::string& rootPath);
    // The paths at and below a waveform folder, sub-folder, waveform or MIDI
    // material. Appends to `waveforms`: empty it between unrelated roots.
    bool ReLink_FixSrcAbsolutePath(Object* object);
    // Each entry of `waveformSubFolders` from its parent's path; parents
    // come first in the list, so one sweep reaches every depth.
    bool ReLink_FixSubFolderAbsolutePaths();
    bool ReLink_FixWaveformPaths(KfOoWaveformFolder* rootFolder);
    bool ReLink_FixMidiPaths(KfOoMaterialInfoFile* file);

    // Material references, looked up by material key.
    bool ReLinkWaveformLink();
    // Recomputes `waveforms`, `waveformSubFolders` and `waveformsByPath` for
    // each bank's material-info file as a side effect.
    bool ReLinkSoundProgramBank();

    // Selectors and switch variables.
    bool ReLinkDefaultSelectorLabel();
    bool ReLinkSelectorActionTrackTarget(Object* workUnit);
    bool ReLinkSelectorLabel(Object* workUnit);
    bool ReLinkSwitchVariable(Object* workUnit);
    bool ReLinkSelectorReferences(Object* workUnit);

    // TAVEN controls of cues, reference TAVENs, output ports and KAVUN.
    bool ReLinkReferenceTaven(Object* workUnit);
    bool ReLinkCueTavenControls();
    bool ReLinkOutputPort(Object* workUnit);
    bool ReLinkKavun();

    // MIDI links, parameter-triggered and stop actions, voice-limit groups.
    bool ReLinkLinkMidi();
    bool ReLinkParameterAction();
    // A target in another work unit is left to the relink between work
    // units, silently.
    bool ReLinkStopAction();
    bool ReLinkVoiceLimitLink(const std::vector<KfOoCueSynth*>& synths);

    // User settings: the current target and preview target configurations
    // (the first public one when the stored one is gone), a preview mixer
    // that is not the pass-through one, the current snapshot and language,
    // and the bus map that new work units get. Null settings are allowed.
    bool ReLinkCurrentAndPreviewTargetConfig(KfOoUserSettings* settings);
    bool ReLinkBusMapForNewWorkUnit(KfOoUserSettings* settings);
    bool ReLinkCurrentDSPBusSettings(KfOoUserSettings* settings);
    bool ReLinkCurrentLanguage(KfOoUserSettings* settings);
    // Top-level: the passes above, the preview maps, the plug-in state and
    // the build root path, once the user-settings file is read.
    bool ReLinkUserSettings();
    // The user settings' preview maps by identity; maps whose target
    // configuration is gone are deleted in one group with one warning.
    bool ReLinkTargetPreviewSettingMap(Object* root);
    bool ReLinkPreviewSettingTargetConfigType(KfOoTargetPreviewSettingFolder* folder);
    // Resolves, or creates, the speaker setting of each target configuration
    // that uses one.
    bool ReLinkReplaceSpeakerSetting();

    // Top-level, after the globals file is read: the references of the
    // global folder's subtree and where the globals file is saved. Leaves
    // the global collections filled for the passes that follow.
    bool ReLinkGlobals();
    // A default-value preset just read from its file; the result is that of
    // its voice-limit pass.
    bool ReLinkDefaultValuePreset(KfOoDefaultValuePreset* preset);

    // Top-level, after a work unit is read: builds the work unit's lookup
    // collections, runs its passes (the material, settings and cue-sheet
    // groups in parallel beside the instrument plug-in pass) and gives a
    // cue-sheet folder without a bus map the one for new work units. True
    // when every pass was. The index of the unit's objects that its passes
    // use stays with this object for LinkLoadedWorkUnit and CueSheetsBelow,
    // until the next ReLinkWorkUnit or ForgetWorkUnitIndex: the unit must
    // keep its shape while it is kept.
    bool ReLinkWorkUnit(KfOoWorkUnit* workUnit);
    void ForgetWorkUnitIndex();
    // The cue sheets (of exactly their class) below the work unit, in walk
    // order.
    std::vector<KfOoCueSheet*> CueSheetsBelow(KfOoWorkUnit* workUnit) const;
    // For the next ReLinkWorkUnit of a work unit just read: the keys of the
    // reference fields to which the read gave stored paths, when nothing
    // else has set a reference of the unit since. The passes then skip the
    // walks for fields that no key names (their lines for a missing global
    // folder stay). Null (the default) when not known; not owned.
    void SetReadPlaceholderKeys(const std::vector<std::string>* keys) { readPlaceholderKeys_ = keys; }
    // ReLinkWorkUnit of a work unit changed since its relink (an import into
    // it): the passes skipped by key run for the keys of the fields that now
    // hold a stored path, those a change filled and those left unresolved
    // before; they act on nothing else.
    bool ReLinkChangedWorkUnit(KfOoWorkUnit* workUnit);
    // Every key that a pass may be skipped for (MayHold).
    static const std::vector<std::string_view>& PassKeys();
    // For the next ReLinkWorkUnit of a work unit just read: what its read
    // made (Selka2XmlDeSerializer::TakeMadeObjects), when nothing was added
    // to the unit, moved or removed in it since; the unit's index is then
    // made from it without visiting each object. Null (the default) when not
    // known; not owned.
    void SetReadObjects(const std::vector<ReadObject>* objects) { readObjects_ = objects; }
    // A material-information file whose derived paths were just set from
    // where it was read (SetMaterialInfoFilePaths) and that nothing changed
    // since: the work-unit relink does not set them again when its material
    // root comes out the same. Null (the default) for none; not owned.
    void SetMaterialPathsCurrent(const KfOoMaterialInfoFile* file) { materialPathsCurrent_ = file; }
    // Whether the last ReLinkWorkUnit linked a material by the key it has
    // after moves made since the unit's file was written: the file then
    // names it by a key it no longer has.
    bool FollowedMovedMaterials() const { return followedMoves_; }
    // A stored material path or key as it reads after the moves recorded
    // since the file of the work unit being relinked was written; unchanged
    // outside ReLinkWorkUnit and for a unit not of the project's materials.
    std::string FollowMovedMaterials(const std::string& stored);
    bool FollowsMovedMaterials() const { return !followedFile_.empty(); }

    // References between work units (external synth links, action-track
    // and stop-action targets, and the blocks of start and next-destination
    // actions): resolves those still stored as paths across the loaded work
    // units; unresolved ones are reported only with `report`.
    bool RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(bool report);

    // The holders, each of exactly its class, whose reference between work
    // units is still a stored path, each kind in tree order.
    struct CrossReferences {
        std::vector<KfOoCueSynthExternalSynthLink*> links;
        std::vector<KfOoCueSynthActionTrack*> tracks;
        std::vector<KfOoStopAction*> stops;
    };
    // A reference field of an object that held a work-unit entry.
    struct EntryReference {
        Object* holder = nullptr;
        const Reflection::Field* field = nullptr;
    };
    // What the load of one more work unit needs from the work units already
    // loaded: found in one walk of the tree at the first load of a series,
    // and then kept up as each work unit comes in, so that no load walks the
    // work units loaded before it.
    struct LoadedWorkUnitScan {
        std::vector<KfOoWorkUnit*> workUnits;
        // Per work unit: the holders below its cue-sheet folder (resolved
        // ones too, for those that came in during the series), its cue
        // sheets, and the fields of its objects that held an entry when it
        // came in.
        std::vector<CrossReferences> references;
        std::vector<std::vector<KfOoCueSheet*>> cueSheets;
        std::vector<std::vector<EntryReference>> entryReferences;
        // The material-information files that came in with work units of
        // the series, with the same fields of theirs.
        std::vector<Object*> materialInfoFiles;
        std::vector<EntryReference> materialEntryReferences;
        // Whether the fields that held an entry were noted in the walk of
        // the tree: without an entry to drop there was nothing to compare.
        bool entriesNoted = false;
    };
    // DropReferencesTo(entry) (with an entry) and the scan of the loaded
    // work units. An empty scan is made in one walk of the tree; a scan that
    // an earlier load of the series made and kept up is updated, walking
    // only what lies outside its work units and material files.
    void DropReferencesAndScanWorkUnits(Object* entry, LoadedWorkUnitScan& scan);
    // RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false) and then
    // ChangeDuplicateCueSheetUniqId(workUnit) after `workUnit` was placed
    // and relinked, walking only `workUnit` where the scan holds the others;
    // the work unit, and `materialInfo` when it came in with it, join the
    // scan. The other work units must be those of the scan, unchanged but
    // for references resolved since.
    void LinkLoadedWorkUnit(KfOoWorkUnit* workUnit, Object* materialInfo, LoadedWorkUnitScan& scan);
    // Before a work unit leaves: the references other work units hold into
    // it become stored paths again. True when one was replaced.
    bool UnlinkObjectReferenceOfDifferentWorkUnit(Object* workUnit);
    // Bookmarks at the object or below it become stored paths. True.
    bool UnlinkBookMarksInto(Object* object);
    // A freshly loaded work unit's cue sheets whose identity another work
    // unit already uses get a new one, with one line each. True.
    bool ChangeDuplicateCueSheetUniqId(KfOoWorkUnit* workUnit);

    // --- Placement and paths of what a load or an import puts in.

    // The material-information file's path fields from the path it was read
    // from, and the absolute paths of everything below its material root.
    void SetMaterialInfoFilePaths(KfOoMaterialInfoFile* file, const std::string& path);
    // Every reference from outside `subtree` to it or below it becomes a
    // placeholder naming the target's path. True when one was replaced.
    bool UnlinkReferencesInto(Object* subtree);
    // Drops the references to an entry a loaded work unit replaces.
    void DropReferencesTo(Object* entry);

private:
    // False when the keys of the read are known and name none of `keys`:
    // every such field of the work unit is empty.
    bool MayHold(std::initializer_list<std::string_view> keys) const;
    bool ResolveCrossReferences(const std::vector<KfOoWorkUnit*>& workUnits, const CrossReferences& references,
                                bool report);
    // Renews the identities of `sheets` (a work unit's) found among `others`.
    void RenewDuplicateCueSheetIds(const std::vector<KfOoCueSheet*>& sheets,
                                   const std::vector<const std::vector<KfOoCueSheet*>*>& others);
    // The cue-sheet group of the work-unit relink, in its order.
    bool ReLinkCueSheets(KfOoWorkUnit* workUnit, const std::vector<KfOoCueSheet*>& cueSheets);
    // The MIDI file's channel and path on the events of the cue's tracks.
    static void GiveMidiToEvents(KfOoCueSynthCue* cue, const KfOoMIDI* midi);
    template <class Group>
    std::future<bool> StartGroup(std::vector<LogEntry>& log, Group group);
    // True when the calling thread runs a group of this object: the line
    // went to the group's buffer.
    bool LogToGroupBuffer(LogEntry& entry);
    void AppendGroupLog(std::vector<LogEntry>& log);

    std::vector<std::string> errorTexts_;
    std::vector<LogEntry> pendingLogs_;
    KfCoreManager* coreManager_;
    KfOoGlobalFolder* globalFolder_ = nullptr;
    const std::vector<std::string>* readPlaceholderKeys_ = nullptr;
    // While the material group may still place the MIDI files, the cues
    // whose MIDI link was found, for their events to take the path after.
    std::vector<std::pair<KfOoCueSynthCue*, KfOoMIDI*>>* midiEventsLater_ = nullptr;
    bool keysFromUnit_ = false;
    const std::vector<ReadObject>* readObjects_ = nullptr;
    const KfOoMaterialInfoFile* materialPathsCurrent_ = nullptr;
    // The file of the work unit being relinked whose material links follow
    // the recorded moves; empty when they do not.
    std::string followedFile_;
    // Set by the passes of several groups at once.
    std::atomic<bool> followedMoves_{false};
    // The index the last ReLinkWorkUnit made (see there).
    std::unique_ptr<ReLink::SubtreeIndex> unitIndex_;
    // This object's own nesting of operations, guarded by the relink mutex.
    int operationDepth_ = 0;
    bool idle_ = true;
};

// The stored path of a placeholder without its leading "/" and, with a
// base, without as many more characters as the base's path has (the part
// below the base when the path lies under it; not checked). Empty for null
// and for a reference that is no placeholder.
std::string MakeRelativeReferencePath(Selka::Selka2Object* base, const Selka::Selka2Object* placeholder);
// The object a stored path names in the work unit of that name among
// `workUnits` (the first of that name), below its cue-sheet folder; null
// without the folder marker, the work unit or the object.
Selka::Selka2Object* ResolveCrossWorkUnitReference(const std::vector<KfOoWorkUnit*>& workUnits,
                                                   const Selka::Selka2Object* placeholder);
// The regions as the cue synths they are.
std::vector<KfOoCueSynth*> AsCueSynths(const std::vector<KfOoCueSynthWaveform*>& regions);
// Every TAVEN below the global folder's global TAVEN folder by name, the
// first in depth-first order winning; empty without either folder.
std::map<std::string, KfOoTaven*> CollectGlobalTavensByName(const Selka::Selka2Object* globalFolder);
// The work unit a stored path points into: the last name before the first
// "/CueSheetFolder/" (respectively "/References/"); empty without it.
std::string GetWorkUnitNameBeforeCueSheetFolder(const std::string& path);
std::string GetWorkUnitNameBeforeReferences(const std::string& path);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
