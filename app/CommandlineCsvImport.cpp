#include "app/CommandlineBuildManager.h"

#include <algorithm>
#include <sstream>

#include "app/KfObjectTreeQuery.h"
#include "build/encode/KfAudioFileUtility.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "project/KfCsvUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge {

using namespace KfCore;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A destination "WorkUnit/TopFolder/Sub/Folders": the work unit's name and
// the sub-folder path ("/Sub/Folders"); the top folder's name is not read.
struct CsvDestination {
    std::vector<std::string> parts;
    std::string workUnit() const { return parts.front(); }
    std::string subPath() const
    {
        std::string path;
        for (std::size_t i = 2; i < parts.size(); ++i)
            path += "/" + parts[i];
        return path;
    }
};

std::string WithoutLastLineEnd(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Below `top`, the first sub folder of class Sub whose path is `path`.
template <class Sub>
Selka::Selka2Object* FindSubFolderByPath(Selka::Selka2Object* top, const std::string& path)
{
    for (Sub* folder : CollectChildrenOfType<Sub>(top, true, false))
        if (folder->GetPath() == path)
            return folder;
    return nullptr;
}

} // namespace

// The import folder: the root folder itself for an empty sub-folder path,
// else the sub folder of that path below `searchTop`, made when missing.
// Null, reported, when neither exists nor can be made.
template <class Sub, class Create>
static Selka::Selka2Object* ResolveCsvFolder(CommandlineBuildManager& manager, Selka::Selka2Object* rootFolder,
                                             Selka::Selka2Object* searchTop, const std::string& subPath,
                                             const std::string& tag, Create create)
{
    Selka::Selka2Object* target = rootFolder;
    if (rootFolder && !subPath.empty()) {
        target = FindSubFolderByPath<Sub>(searchTop, rootFolder->GetPath() + subPath);
        if (!target) {
            std::string report;
            target = create(report);
            if (target)
                manager.LogInfo(WithoutLastLineEnd(report));
        }
    }
    if (!target)
        manager.Log(4, tag + " Not found Import Destination Path : " + Quoted(subPath));
    return target;
}

// The pairs of a CSV list, each with its destination split and checked.
// `handle` runs for every pair whose destination names a work unit and
// only holds names that can be file names; it answers the pair's result.
template <class Handle>
static bool ForEachCsvPair(CommandlineBuildManager& manager, const std::vector<std::string>& list, Handle handle)
{
    bool result = true;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        CsvDestination destination{StringUtility::Split(list[i + 1], "/")};
        if (destination.parts.empty()) {
            manager.Log(4, "Not found WorkUnit");
            result = false;
            continue;
        }
        // Work-unit and folder names become names on disk: nothing may lead
        // outside the project folder.
        bool valid = true;
        for (const std::string& part : destination.parts) {
            if (!IsValidFileObjectName(part)) {
                manager.Log(4, DescribeFileObjectNameProblem("CSV destination " + Quoted(list[i + 1]), part));
                valid = false;
                break;
            }
        }
        if (!valid) {
            result = false;
            continue;
        }
        result = handle(list[i], destination, result) && result;
    }
    if (list.size() % 2 != 0) {
        manager.Log(4, "No import destination for the CSV file : " + Quoted(list.back()));
        result = false;
    }
    return result;
}

Selka::Selka2Object* CommandlineBuildManager::FindOrCreateCsvWorkUnit(const std::string& name,
                                                                      const char* failurePrefix)
{
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(projectRoot_))
        if (unit->GetName() == name)
            return unit;
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(projectRoot_)) {
        if (StringUtility::ToLower(entry->GetName()) != StringUtility::ToLower(name))
            continue;
        const bool failed =
            std::find(unloadedWorkUnits_.begin(), unloadedWorkUnits_.end(), entry->GetName()) != unloadedWorkUnits_.end();
        Log(4, std::string(failurePrefix) + " The work unit " + Quoted(entry->GetName()) +
                   (failed ? " failed to load" : " is not loaded") +
                   ": an import into it would replace its files, which are kept as they are." +
                   (failed ? "" : " Include it with -workunit (a later -workunit replaces the work units that "
                                  "import options named) or -workunitall."));
        return nullptr;
    }
    auto* folder = FindChildOfType<KfOoWorkUnitFolder>(projectRoot_, false, false);
    auto* settings = FindChildOfType<KfOoUserSettings>(projectRoot_, false, false);
    KfOoWorkUnit* created = KfProjectGenerator(manager_).CreateWorkUnit(
        folder, name, true, settings ? settings->GetCurrentBusMap() : nullptr);
    if (!created)
        Log(4, std::string(failurePrefix) + " Not Found Import Destination WorkUnit Name : " + Quoted(name));
    return created;
}

bool CommandlineBuildManager::ImportCueSheetCsv()
{
    if (cueSheetCsvList_.empty())
        return true;
    const bool hasWorkUnits = !KfSearchObjectUtility::GetAllWorkUnits(projectRoot_).empty();
    const bool result = ForEachCsvPair(*this, cueSheetCsvList_, [&](const std::string& csv,
                                                                      const CsvDestination& destination, bool soFar) {
        if (!hasWorkUnits) {
            Log(4, "Failed to open WorkUnitFile.");
            return false;
        }
        auto* unit = dynamic_cast<KfOoWorkUnit*>(FindOrCreateCsvWorkUnit(destination.workUnit(), "[CueSheet CSV Import]"));
        if (!unit)
            return false;
        LogInfo("[CueSheet CSV Import] Import Destination WorkUnit Name : " + Quoted(destination.workUnit()));
        auto* rootFolder = FindChildOfType<KfOoCueSheetFolder>(unit, false, false);
        Selka::Selka2Object* target = ResolveCsvFolder<KfOoCueSheetSubFolder>(
            *this, rootFolder, rootFolder, destination.subPath(), "[CueSheet CSV Import]",
            [&](std::string& report) {
                std::ostringstream stream;
                Selka::Selka2Object* made =
                    KfProjectGenerator(manager_).CreateCueSheetFolderPath(rootFolder, destination.subPath(), stream);
                report = stream.str();
                return made;
            });
        if (!target)
            return false;
        if (!soFar)
            return true;
        LogInfo("[CueSheet CSV Import] Import Destination Path : " + Quoted(target->GetPath()));
        // The run stops at a failed import: the line says so, since the
        // reasons above may read like warnings.
        const std::string file = ResolvePath(csv);
        const std::string givenUp =
            "[CueSheet CSV Import] Gave up the import of " + Quoted(file) + " into " + Quoted(target->GetPath());
        KfCsvUtility importer(manager_);
        if (!importer.ImportCueSheetCsv(target, file, merge_, nullptr)) {
            Log(4, givenUp + ". Nothing was saved.");
            return false;
        }
        KfProjectReLink relink(manager_);
        auto* imported = FindAncestorOfType<KfOoWorkUnit>(target, false, false);
        // Passes run only for fields that now hold a stored path.
        if (!relink.ReLinkChangedWorkUnit(imported)) {
            const std::vector<std::string> errors = relink.GetErrorTexts();
            Log(4, givenUp + ": the work unit " + Quoted(imported ? imported->GetName() : destination.workUnit()) +
                       " could not be relinked" + (errors.empty() ? std::string() : " (" + errors.front() + ")") +
                       ". Nothing was saved.");
            return false;
        }
        unit->SetIsEdited(true);
        return true;
    });
    // Links of the other work units into the imported cue sheets, which a
    // replacement turned back into stored paths.
    KfProjectReLink(manager_).RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false);
    return result;
}

bool CommandlineBuildManager::ImportMaterialCsv()
{
    if (materialCsvList_.empty())
        return true;
    auto* globals = FindChildOfType<KfOoGlobalFolder>(projectRoot_, false, false);
    auto* languageFolder = FindChildOfType<KfOoLanguageSettingFolder>(globals, false, false);
    const std::vector<KfOoLanguageSetting*> languages =
        CollectChildrenOfType<KfOoLanguageSetting>(languageFolder, true, false);
    return ForEachCsvPair(*this, materialCsvList_, [&](const std::string& csv, const CsvDestination& destination,
                                                        bool soFar) {
        auto* unit = dynamic_cast<KfOoWorkUnit*>(FindOrCreateCsvWorkUnit(destination.workUnit(), "[Import Material CSV]"));
        if (!unit)
            return false;
        KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetMaterialInfoFileFor(unit, projectRoot_);
        auto* rootFolder = FindChildOfType<KfOoWaveformFolder>(file, false, false);
        LogInfo("[Import Material CSV] Import Destination WorkUnit Name : " + Quoted(destination.workUnit()));
        Selka::Selka2Object* target = ResolveCsvFolder<KfOoWaveformSubFolder>(
            *this, rootFolder, file, destination.subPath(), "[MaterialInfo CSV Import]",
            [&](std::string& report) {
                std::ostringstream stream;
                Selka::Selka2Object* made =
                    KfProjectGenerator(manager_).CreateMaterialFolderPath(rootFolder, destination.subPath(), stream);
                report = stream.str();
                return made;
            });
        if (!target)
            return false;
        if (!soFar)
            return true;
        KfCsvUtility importer(manager_);
        if (!importer.ImportMaterialInfoCsv(target, ResolvePath(csv), merge_, nullptr))
            return false;
        KfProjectReLink(manager_).ReLink_FixSrcAbsolutePath(target);
        // Materials the analysis has never seen get their format and loop.
        for (KfOoWaveform* waveform : CollectChildrenOfType<KfOoWaveform>(target, true, true))
            if (waveform->GetSourceFileMD5CacheString().empty() &&
                FileUtility::Exists(waveform->GetSrcFileAbsolutePath()))
                KfAudioFileUtility::AnalyzeAudio_Run(waveform, manager_);
        MarkLanguageFolders(target, languages);
        // Folders on disk only below the material root: a path from the
        // tree that leads elsewhere is left alone.
        const std::string materialRoot = file->GetMaterialRootAbsolutePath() + "/";
        for (KfOoWaveformSubFolder* folder : CollectChildrenOfType<KfOoWaveformSubFolder>(target, true, false)) {
            const std::string path = folder->GetSrcFileAbsolutePath();
            if (!path.empty() && path.rfind(materialRoot, 0) == 0 && path.find("/../") == std::string::npos)
                FileUtility::CreateDirectories(path);
        }
        file->SetIsEdited(true);
        return true;
    });
}

} // namespace Qivx::Zel2::QivKestoForge
