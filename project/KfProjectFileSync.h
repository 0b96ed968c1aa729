#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoWaveformFolder;

// Keeps the files and folders on disk in step with waveform, work-unit and
// sound-program-bank objects that get new names or places. Every operation
// is asked for first (Can...) and refused with a level-4 message naming the
// reason; a refusal leaves the disk as it was. Names that become file or
// folder names pass the project's one name check, so nothing is renamed or
// moved out of the folder it belongs in.
class KfProjectFileSyncManager {
public:
    using Object = Selka::Selka2Object;

    // Source path -> destination path, one entry per source, in byte order
    // of the source.
    using CopyPlan = std::map<std::string, std::string>;
    // (index of the entry about to be copied, number of entries)
    using ProgressCallback = std::function<void(int, int)>;

    explicit KfProjectFileSyncManager(KfCoreManager* core) : core_(core) {}

    // Whether the file's extension is one a material may have (any case).
    static bool IsSupportedMaterialFile(const std::string& path);

    // Plans the copy of outside files and folders (with their supported
    // files, keeping the folder shape) under `destination`. A folder with
    // nothing to copy is planned itself so that the copy creates it.
    static CopyPlan MakeCopySrcDstPathMapWithChildren(const std::vector<std::string>& paths,
                                                      const std::string& destination);
    // The plan for a waveform folder, without missing sources and without
    // files already registered there with the same contents.
    CopyPlan TryAddExternalFilesAndFolders(const std::vector<std::string>& paths, Object* destinationFolder);
    bool CanAddExternalFilesAndFolders(const std::vector<std::string>& paths, Object* destinationFolder);
    // Copies every entry; a failed copy is logged and the rest go on. The
    // destinations that the copies did not place.
    std::set<std::string> AddExternalFileAndFolders(const CopyPlan& plan, const ProgressCallback& progress = {});

    // The project file of the project object right below the tree's root.
    std::string GetProjectFilePath() const;

    // The folder on disk of a waveform folder: the material root for the
    // root folder of a material-information file, else its parent's folder
    // and its own name. Empty when it belongs to no material information.
    static std::string GetWaveformFolderDiskPath(const Object* folder);

    // A waveform, MIDI object or waveform sub folder that `object` names
    // under `newName` in the same folder. The object is still named as on
    // disk (`oldName` in Rename..., which runs after the object took the new
    // name).
    bool CanRenameWaveformAndSubFolders(Object* object, const std::string& newName);
    bool RenameWaveformAndSubFolders(Object* object, const std::string& oldName, const std::string& newName);

    // The objects' files (a sub folder with everything in it) from the old
    // parent's folder into the new parent's. A file never replaces another
    // one of its name unless both hold the same bytes.
    bool CanMoveWaveformFileAndSubFolders(const std::vector<Object*>& objects, Object* newParent, Object* oldParent);
    bool MoveWaveformFileAndSubFolders(const std::vector<Object*>& objects, Object* newParent, Object* oldParent);

    // Work units live in a folder of their own name below their work-unit
    // folder; renaming a work-unit entry renames that folder and the files
    // in it, renaming a sub folder renames its folder.
    bool CanRenameWorkUnitFile(Object* entry, const std::string& newName);
    bool RenameWorkUnitFile(Object* entry, const std::string& oldName, const std::string& newName);
    bool CanRenameWorkUnitFolder(Object* folder, const std::string& newName);
    bool RenameWorkUnitFolder(Object* folder, const std::string& oldName, const std::string& newName);
    bool CanMoveWorkUnitFileAndWorkUnitFolders(const std::vector<Object*>& objects, Object* newParent, Object* oldParent);
    bool MoveWorkUnitFileAndWorkUnitFolers(const std::vector<Object*>& objects, Object* newParent, Object* oldParent);

    // A bank K lives in SoundInstrumentsFolder/K/K.spb; both are renamed.
    bool CanRenameSoundProgramBank(Object* bank, const std::string& newName);
    bool RenameSoundProgramBank(Object* bank, const std::string& oldName, const std::string& newName);

private:
    // Checks a rename or move of `from` to `to` and logs the refusal.
    bool CanTransfer(const std::string& from, const std::string& to, const std::string& name,
                     const char* missingText);
    bool CanMoveOnto(const std::string& from, const std::string& to, const std::string& name);
    static void PlanFolder(const std::string& folder, const std::string& parentDestination, CopyPlan& plan);
    bool Transfer(const std::string& from, const std::string& to);
    // The files inside the folder `from`, named after its object, take the
    // new name with it. A file that already bears a new name is another one,
    // which the move would keep in place of the object's own: such a rename
    // is refused, and logged, before anything is renamed.
    bool CanRenameFilesInside(const std::string& from, const std::string& oldName, const std::string& newName,
                              const std::vector<const char*>& extensions);
    bool RenameFilesInside(const std::string& folder, const std::string& oldName, const std::string& newName,
                           const std::vector<const char*>& extensions);
    void Refuse(const std::string& text);
    bool CheckName(const char* what, const std::string& name);

    KfCoreManager* core_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
