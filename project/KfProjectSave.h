#pragma once

#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoGlobalFolder;
class KfOoWorkUnit;

// One file to write: its full target path ("/" separators) and the top
// object of the file's subtree, owned by the object manager.
struct SaveEntry {
    std::string path;
    KfOoBase* object = nullptr;
};
using SaveList = std::vector<SaveEntry>;

// The work unit that preview makes for itself; it is never saved.
inline constexpr const char* kPreviewWorkUnitName = "__qiv_preview_WorkUnit";

// The save passes: each looks at one kind of file object of the project
// tree and appends an entry when that file is marked edited. They write
// nothing; the only changes on disk are the work-unit and IR reverb folders
// they create when missing. A false result is a missing part of the project
// (reported at level 4); the entries collected so far stay usable.

// Every pass, in the order the files are written. `ok` is false only when
// the project has no root or no work-unit root folder: nothing should be
// written then.
SaveList CollectSaveEntries(KfCoreManager* core, bool& ok);
bool AddProjectEntry(KfCoreManager* core, SaveList& list);
bool AddGlobalsEntry(KfCoreManager* core, SaveList& list, KfOoGlobalFolder* globals);
bool AddWorkUnitEntry(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit);
// The work unit's own material information, or the project's when the work
// unit is null or keeps no materials of its own.
bool AddMaterialInfoEntry(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit);
// Also records every work unit's name in the user settings.
bool AddUserSettingsEntry(KfCoreManager* core, SaveList& list);
bool AddBookmarksEntry(KfCoreManager* core, SaveList& list);
bool AddDefaultValuePresetEntry(KfCoreManager* core, SaveList& list);
bool AddIRReverbEntry(KfCoreManager* core, SaveList& list);
// The path of every work unit's file, saved or not, preview's excepted.
std::vector<std::string> WorkUnitFilePaths(KfCoreManager* core);
// The work-unit file and, when it keeps its own, its material information.
bool AddWorkUnitEntries(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
