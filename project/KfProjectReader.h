#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/objects/Selka2FieldRenames.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/TypeInfo.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlProgress.h"
#include "project/KfProjectReLink.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBasePresetFolder;
class KfOoBookMarkFolder;
class KfOoDefaultValuePreset;
class KfOoGlobalFolder;
class KfOoIRReverbItemFolder;
class KfOoKestoForgeV2Root;
class KfOoMaterialInfoFile;
class KfOoProjectV2;
class KfOoUserSettings;
class KfOoWorkUnit;
class KfOoWorkUnitFile;
class KfOoWorkUnitFolder;
class KfProjectReLink;

// Reads a project folder into one object tree under a new root, installs
// the root in the core manager's object manager and hands it back. Every
// file passes the version check and the conversions of older formats; the
// parts a project lacks (user settings, bookmarks, preset, work-unit folder)
// are made. A reader is cheap: make one per load.
class KfProjectReader {
public:
    using Object = Selka::Selka2Object;
    using FileCallback = std::function<void(const std::string& path)>;
    // (title, details); an empty title for plain notices.
    using ConversionReport = std::pair<std::string, std::string>;

    KfProjectReader(KfCoreManager* core, Selka::Selka2ProgressHandler progress = {}, FileCallback fileCallback = {});
    ~KfProjectReader();
    KfProjectReader(const KfProjectReader&) = delete;
    KfProjectReader& operator=(const KfProjectReader&) = delete;

    // The new root, or null when the load failed; then no tree of this load
    // stays installed. Closes the project loaded before.
    KfOoKestoForgeV2Root* LoadProject(const std::string& path);

    // A quiet reader reports nothing: what it reads is looked at, not loaded.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // Bits of KfLoadFlag collected over every file this reader checked.
    int GetLoadFlags() const { return loadFlags_; }
    // The folders among the work-unit folders that LoadProject left out
    // (links, names taken by another work unit), each reported.
    const std::vector<std::string>& GetSkippedWorkUnitFolders() const { return skippedWorkUnitFolders_; }
    std::vector<ConversionReport> GetConversionReports() const { return reports_; }

    // One file's top object of class T (a pointer type), detached from the
    // rest of what the file held; null when the file is missing, cannot be
    // read (reported with the reason) or holds no such object. A missing
    // file that a save which did not end left copies of is restored first.
    template <class T>
    T LoadFile(const std::string& path, const Selka::Selka2FieldRenames& renames)
    {
        if constexpr (!std::is_pointer_v<T>) {
            throw "Error!! KfProjectReader.LoadFile :T is not pointer type.";
        } else {
            using Class = std::remove_pointer_t<T>;
            return static_cast<T>(LoadFileOfType(path, TypeInfoOf<Class>(), renames));
        }
    }
    Object* LoadFileOfType(const std::string& path, const TypeInfo& type, const Selka::Selka2FieldRenames& renames);

    KfOoGlobalFolder* LoadGlobalsFile(Object* root, const std::string& path);
    KfOoIRReverbItemFolder* LoadIRReverbFile(Object* root, const std::string& projectFilePath);
    KfOoUserSettings* LoadUserSettingsFile(Object* root, const std::string& projectFilePath);
    KfOoDefaultValuePreset* LoadDefaultValuePreset(const std::string& name, Object* root);
    // The preset the user settings name; "Default" (made when missing) when
    // that one cannot be loaded.
    KfOoDefaultValuePreset* LoadCurrentDefaultValuePreset(Object* root, KfOoUserSettings* settings);
    KfOoDefaultValuePreset* LoadDefaultValuePresetFile(const std::string& path, KfOoBasePresetFolder* folder);
    KfOoBookMarkFolder* LoadBookmarksFile(Object* root, const std::string& projectFilePath);
    // A work unit's material information; `loaded` tells whether a file was
    // read (else the result is the file the tree already held, or null).
    KfOoMaterialInfoFile* LoadMaterialInfoFile(KfOoWorkUnit* workUnit, const std::string& path, bool& loaded);
    // Loads the work unit N into the folder, in place of its entry when one
    // is given; null when it cannot be loaded (the entry then stays).
    KfOoWorkUnit* LoadWorkUnitFile(KfOoWorkUnitFolder* folder, const std::string& workUnitPath,
                                   const std::string& materialInfoPath, const std::string& name,
                                   KfOoWorkUnitFile* entry);

    // A work unit's file read as an include reads it, converted when it is
    // of an older format, but left out of the tree and not linked: its
    // references stay stored paths. Null when the file cannot be read or is
    // of a format this tool does not write. The caller owns the result.
    KfOoWorkUnit* LoadDetachedWorkUnitFile(const std::string& workUnitPath);

    // 0, or one of KfLoadFlag, for a loaded top object; ORed into the load
    // flags. `path` is the file it came from: a newer or unsupported file is
    // marked so that no save writes over it.
    int CheckFileVersion(Object* object, const std::string& path = std::string());

    // Conversions of files of older formats; each answers whether it changed
    // something.
    bool ConvertOlderProject(KfOoProjectV2* project);
    bool ConvertOlderGlobals(KfOoGlobalFolder* globals);
    bool ConvertOlderWorkUnit(KfOoWorkUnit* workUnit);
    bool ConvertOlderMaterialInfo(KfOoMaterialInfoFile* file);
    static bool ConvertTavenGraphTypePan3DSpreadToPan3DWideness(Object* top);
    bool UpdateLoopInterpretation(Object* object);

private:
    void Log(int level, const std::string& text);
    // Whether the file exists, after restoring it, with a warning, from what
    // a save that did not end left beside it.
    bool ExistsOrRestored(const std::string& path);
    // A file that is there but could not be read is kept from every save.
    void MarkLoadFailed(const std::string& path);
    void AddReport(std::string title, std::string details);
    // Uninstalls and frees the root of a failed load.
    void DropRoot(KfOoKestoForgeV2Root* root);
    void LoadProjectGlobals(KfOoKestoForgeV2Root* root, KfOoProjectV2* project, KfOoGlobalFolder* globals,
                            int check);
    bool LoadProjectMaterialInfo(KfOoKestoForgeV2Root* root, const std::string& path);
    void CheckProjectFileNameForSpaces(KfOoProjectV2* project);
    // Marks the sound-instrument files, which are not loaded, so that no
    // save replaces them.
    void ProtectSoundInstrumentFiles(const std::string& projectFilePath);
    void RenameWorkUnitFiles(const std::string& workUnitPath, const std::string& materialInfoPath,
                             const std::string& name);
    bool ConvertWorkUnitCueSheets(KfOoWorkUnit* workUnit, const std::string& format);
    bool ConvertBusSends(Object* top, Object* root, bool tavens, bool actions);

    KfCoreManager* core_;
    Selka::Selka2ProgressHandler progress_;
    FileCallback fileCallback_;
    int loadFlags_ = 0;
    bool quiet_ = false;
    std::vector<ConversionReport> reports_;
    std::vector<std::string> skippedWorkUnitFolders_;
    // Material information files said missing, once each however many
    // work units need them.
    std::set<std::string> missingMaterialInfo_;
    // What the work units this reader loaded, one after another into a tree
    // that nothing else changes meanwhile, leave for the next one to link to.
    KfProjectReLink::LoadedWorkUnitScan loadedScan_;
    // The keys of the reference fields that the last file read gave stored
    // paths (Selka2XmlDeSerializer::GetPlaceholderKeys).
    std::vector<std::string> placeholderKeys_;
    // Whether the next read lists the objects it makes, and what the last
    // read listed (Selka2XmlDeSerializer::TakeMadeObjects).
    bool listMadeObjects_ = false;
    std::vector<Selka::Selka2XmlDeSerializer::MadeObject> madeObjects_;
    // The classes met by this reader's reads, shared by each next read.
    std::shared_ptr<Selka::Selka2XmlDeSerializer::ClassKeys> classKeys_;
    // The placeholders that a work unit's relink resolved, for the reads of
    // the next ones.
    Selka::Selka2PlaceholderPool placeholderPool_;
};

// Applies the localized display name of the object's class to the object.
void ApplyLocalizedDisplayNames(Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
