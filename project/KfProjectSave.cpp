#include "project/KfProjectSave.h"

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfMaterialMoves.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::FindChildOf;
using SprockQt::FileUtility;

void Log(KfCoreManager* core, int level, const std::string& text) { core->SendLogs(nullptr, level, text); }

std::string ProjectFilePath(Selka::Selka2Object* root)
{
    auto* project = root ? FindChildOf<KfOoProjectV2>(root) : nullptr;
    return project ? project->GetProjectFilePath() : std::string();
}

bool IsPreviewWorkUnit(const KfOoWorkUnit* workUnit) { return workUnit->GetName() == kPreviewWorkUnitName; }

// The name becomes a folder and file name: one that would lead elsewhere is
// not written.
bool CheckFileName(KfCoreManager* core, const char* what, const std::string& name)
{
    if (IsValidFileObjectName(name))
        return true;
    Log(core, KfLogError, "[Writer] " + DescribeFileObjectNameProblem(what, name));
    return false;
}

// The folder on disk that holds the work unit's own folder.
KfOoWorkUnitFolder* WorkUnitParentFolder(KfOoWorkUnit* workUnit)
{
    return Selka::FindAncestorOf<KfOoWorkUnitFolder>(workUnit, true, false);
}

std::string WorkUnitFilePath(KfOoWorkUnitFolder* folder, const KfOoWorkUnit* workUnit, const char* extension)
{
    const std::string& name = workUnit->GetName();
    return folder->GetFolderAbsolutePath() + "/" + name + "/" + name + "." + extension;
}

// A file object whose folder is empty only replaces a file that exists:
// an empty bookmark folder or preset never creates one.
bool HasContentOrFile(Selka::Selka2Object* object, const std::string& path)
{
    return object->HasChildren() || FileUtility::Exists(path);
}

// The work units that are not loaded but whose files link materials of the
// project that moved since they were written: read anew, their links where
// the materials are now, to be written with the rest.
void AddFollowingWorkUnitEntries(KfCoreManager* core, SaveList& list)
{
    KfMaterialMoves& moves = core->GetMaterialMoves();
    moves.DropRewrites();
    Selka::Selka2Object* root = core->GetRootObject();
    if (moves.IsEmpty() || !root)
        return;
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(root)) {
        std::string path;
        std::string materialInfoPath;
        KfWorkUnitUtility::GetWorkUnitFilePaths(dynamic_cast<KfOoWorkUnitFolder*>(entry->GetParent()),
                                                entry->GetName(), path, materialInfoPath);
        if (path.empty() || !moves.IsBehind(path))
            continue;
        bool changed = false;
        KfOoWorkUnit* unit = ReadFollowingMaterialMoves(core, path, changed);
        // A file this save cannot write is left to its include, which says
        // what is wrong with it; so is one with values the read did not
        // take, which a rewrite would turn into defaults.
        if (unit && core->GetFileMarks().GetMark(path) == KfProjectFileMarks::kValueUnread) {
            Selka::DeleteTree(unit);
            unit = nullptr;
        }
        if (!unit)
            continue;
        if (!changed) {
            Selka::DeleteTree(unit);
            moves.MarkCurrent(path);
            continue;
        }
        moves.KeepRewrite(unit);
        Log(core, KfLogInfo,
            FillArguments(TranslateProjectText("[Writer] Work unit %1 is not included and links materials that were "
                                               "moved or renamed: its file is saved with their new paths."),
                          {Quoted(entry->GetName())}));
        list.push_back({path, unit});
    }
}

} // namespace

SaveList CollectSaveEntries(KfCoreManager* core, bool& ok)
{
    ok = true;
    SaveList list;
    Selka::Selka2Object* root = core->GetRootObject();
    if (!root) {
        Log(core, KfLogError, TranslateProjectText("[Writer] Failed to save Project. (No root)"));
        ok = false;
        return list;
    }
    ok = AddProjectEntry(core, list);
    ok = AddGlobalsEntry(core, list, FindChildOf<KfOoGlobalFolder>(root));
    if (!FindChildOf<KfOoWorkUnitFolder>(root)) {
        Log(core, KfLogError, TranslateProjectText("[Writer] No WorkuUnit root folder"));
        ok = false;
        return list;
    }
    bool projectMaterialsUsed = false;
    for (KfOoWorkUnit* workUnit : KfSearchObjectUtility::GetAllWorkUnits(root)) {
        if (workUnit->GetIsEdited())
            ok = AddWorkUnitEntry(core, list, workUnit);
        if (workUnit->GetUsedMaterialFlag()) {
            KfOoMaterialInfoFile* own = KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(workUnit);
            if (own && own->GetIsEdited())
                ok = AddMaterialInfoEntry(core, list, workUnit);
        } else {
            projectMaterialsUsed = true;
        }
    }
    if (projectMaterialsUsed) {
        KfOoMaterialInfoFile* shared = KfSearchObjectUtility::GetMaterialInfoFile(root);
        if (shared && shared->GetIsEdited())
            ok = AddMaterialInfoEntry(core, list, nullptr);
    }
    ok = AddUserSettingsEntry(core, list);
    ok = AddBookmarksEntry(core, list);
    ok = AddDefaultValuePresetEntry(core, list);
    ok = AddIRReverbEntry(core, list);
    AddFollowingWorkUnitEntries(core, list);
    return list;
}

std::vector<std::string> WorkUnitFilePaths(KfCoreManager* core)
{
    std::vector<std::string> paths;
    Selka::Selka2Object* root = core->GetRootObject();
    if (!root)
        return paths;
    for (KfOoWorkUnit* workUnit : KfSearchObjectUtility::GetAllWorkUnits(root)) {
        KfOoWorkUnitFolder* folder = WorkUnitParentFolder(workUnit);
        if (folder && !IsPreviewWorkUnit(workUnit) && IsValidFileObjectName(workUnit->GetName()))
            paths.push_back(WorkUnitFilePath(folder, workUnit, kWorkUnitFileExtension));
    }
    return paths;
}

bool AddProjectEntry(KfCoreManager* core, SaveList& list)
{
    Selka::Selka2Object* root = core->GetRootObject();
    auto* project = root ? FindChildOf<KfOoProjectV2>(root) : nullptr;
    if (!project) {
        Log(core, KfLogError, TranslateProjectText("[Writer] Failed to save Project. (No Project)"));
        return false;
    }
    if (project->GetIsEdited()) {
        const std::string& path = project->GetProjectFilePath();
        Log(core, KfLogDetail, "[Writer] Save Project " + Quoted(path));
        list.push_back({path, project});
    }
    return true;
}

bool AddGlobalsEntry(KfCoreManager* core, SaveList& list, KfOoGlobalFolder* globals)
{
    // Projects made by the project operations always have globals; a tree
    // without them has nothing to write here.
    if (globals && globals->GetIsEdited()) {
        const std::string path = GetGlobalsFilePath(ProjectFilePath(core->GetRootObject()));
        Log(core, KfLogDetail, "[Writer] Save Globals " + Quoted(path));
        list.push_back({path, globals});
    }
    return true;
}

bool AddWorkUnitEntry(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit)
{
    if (!workUnit || IsPreviewWorkUnit(workUnit) || !workUnit->GetIsEdited())
        return true;
    if (!CheckFileName(core, "work unit", workUnit->GetName()))
        return false;
    KfOoWorkUnitFolder* folder = WorkUnitParentFolder(workUnit);
    // A work unit outside every work-unit folder has no place on disk.
    if (!folder)
        return true;
    const std::string folderPath = folder->GetFolderAbsolutePath();
    if (!FileUtility::Exists(folderPath))
        FileUtility::CreateDirectories(folderPath);
    const std::string path = WorkUnitFilePath(folder, workUnit, kWorkUnitFileExtension);
    Log(core, KfLogDetail, "[Writer] Save WorkUnit " + Quoted(path));
    list.push_back({path, workUnit});
    return true;
}

bool AddMaterialInfoEntry(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit)
{
    if (workUnit && IsPreviewWorkUnit(workUnit))
        return true;
    KfOoMaterialInfoFile* file = nullptr;
    std::string path;
    if (workUnit && workUnit->GetUsedMaterialFlag()) {
        const std::string notFound =
            FillArguments(TranslateProjectText("[Writer] Not found MaterialInfo %1"), {Quoted(workUnit->GetName())});
        if (!CheckFileName(core, "work unit", workUnit->GetName()))
            return false;
        file = KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(workUnit);
        KfOoWorkUnitFolder* folder = WorkUnitParentFolder(workUnit);
        if (!file || !folder) {
            Log(core, KfLogError, notFound);
            return false;
        }
        path = WorkUnitFilePath(folder, workUnit, kMaterialInfoFileExtension);
    } else {
        Selka::Selka2Object* root = core->GetRootObject();
        file = root ? KfSearchObjectUtility::GetMaterialInfoFile(root) : nullptr;
        if (!file) {
            Log(core, KfLogError,
                FillArguments(TranslateProjectText("[Writer] Not found MaterialInfo %1"),
                              {Quoted(root ? root->GetName() : std::string())}));
            return false;
        }
        path = file->GetMaterialInfoPathAbsolutePath();
    }
    if (file->GetIsEdited()) {
        Log(core, KfLogDetail, "[Writer] Save MaterialInfo " + Quoted(path));
        list.push_back({path, file});
    }
    return true;
}

bool AddUserSettingsEntry(KfCoreManager* core, SaveList& list)
{
    Selka::Selka2Object* root = core->GetRootObject();
    auto* settings = root ? FindChildOf<KfOoUserSettings>(root) : nullptr;
    if (!settings) {
        Log(core, KfLogError, TranslateProjectText("[Writer] No UserSettings"));
        return false;
    }
    if (settings->GetIsEdited()) {
        std::string names;
        for (KfOoWorkUnit* workUnit : KfSearchObjectUtility::GetAllWorkUnits(root))
            names += (names.empty() ? "" : " ") + workUnit->GetName();
        settings->SetLastOpenedWorkUnitName(names);
        list.push_back({GetUserSettingsFilePath(ProjectFilePath(root)), settings});
    }
    return true;
}

bool AddBookmarksEntry(KfCoreManager* core, SaveList& list)
{
    Selka::Selka2Object* root = core->GetRootObject();
    auto* bookmarks = root ? FindChildOf<KfOoBookMarkFolder>(root) : nullptr;
    if (!bookmarks) {
        Log(core, KfLogError, TranslateProjectText("[Writer] No Bookmarks"));
        return false;
    }
    if (!bookmarks->GetIsEdited())
        return true;
    const std::string path = GetBookmarksFilePath(ProjectFilePath(root));
    if (HasContentOrFile(bookmarks, path))
        list.push_back({path, bookmarks});
    return true;
}

bool AddDefaultValuePresetEntry(KfCoreManager* core, SaveList& list)
{
    Selka::Selka2Object* root = core->GetRootObject();
    KfOoDefaultValuePreset* preset = root ? KfSearchObjectUtility::GetCurrentDefaultValuePreset(root) : nullptr;
    if (!preset)
        return false;
    if (!preset->GetIsEdited())
        return true;
    if (!CheckFileName(core, "preset", preset->GetName()))
        return false;
    const std::string path = GetPresetFolderPath(FindChildOf<KfOoProjectV2>(root)) + preset->GetName() + "." +
                             kPresetFileExtension;
    if (HasContentOrFile(preset, path))
        list.push_back({path, preset});
    return true;
}

bool AddIRReverbEntry(KfCoreManager* core, SaveList& list)
{
    Selka::Selka2Object* root = core->GetRootObject();
    auto* items = root ? FindChildOf<KfOoIRReverbItemFolder>(root) : nullptr;
    if (!items || !items->GetIsEdited())
        return true;
    const std::string path = GetIRReverbProjectPath(ProjectFilePath(root));
    const std::string folder = FileUtility::GetDirectoryPath(path);
    if (!FileUtility::Exists(folder))
        FileUtility::CreateDirectories(folder);
    list.push_back({path, items});
    return true;
}

bool AddWorkUnitEntries(KfCoreManager* core, SaveList& list, KfOoWorkUnit* workUnit)
{
    const bool unit = AddWorkUnitEntry(core, list, workUnit);
    if (workUnit && workUnit->GetUsedMaterialFlag())
        return AddMaterialInfoEntry(core, list, workUnit) && unit;
    return unit;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
