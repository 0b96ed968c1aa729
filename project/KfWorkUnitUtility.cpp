#include "project/KfWorkUnitUtility.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/ReadingFile.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/KfProjectTexts.h"
#include "project/KfSaveLeftovers.h"
#include "project/KfSearchObjectUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

std::string UpperCase(const std::string& text)
{
    std::string upper;
    Selka::ToUpperCopy(text, upper);
    return upper;
}

// Undo recording off for a scope; the history is cleared when it ends.
class IrreversibleScope {
public:
    explicit IrreversibleScope(KfCoreManager* core) : core_(core) { core_->SuspendUndo(); }
    ~IrreversibleScope()
    {
        core_->ResumeUndo();
        core_->ClearUndoHistory(false, false);
        core_->RefreshComponents();
    }
    IrreversibleScope(const IrreversibleScope&) = delete;
    IrreversibleScope& operator=(const IrreversibleScope&) = delete;

private:
    KfCoreManager* core_;
};

} // namespace

KfWorkUnitUtility::KfWorkUnitUtility(KfCoreManager* core, Selka::Selka2ProgressHandler progress,
                                     KfProjectReader::FileCallback fileCallback)
    : core_(core), progress_(std::move(progress)), fileCallback_(std::move(fileCallback))
{
}

KfWorkUnitUtility::~KfWorkUnitUtility() = default;

const TypeInfo& KfWorkUnitUtility::GetTypeInfo() const
{
    static const TypeInfo type = TypeInfoOf<KfWorkUnitUtility>();
    return type;
}

void KfWorkUnitUtility::OnSendLogs(Core::ComponentBase*, KfSendLogsEventArgs* args)
{
    if (logStream_ && args && args->GetLevel() != KfLogDetail)
        *logStream_ << args->GetText() << '\n';
}

void KfWorkUnitUtility::GetWorkUnitFilePaths(KfOoWorkUnitFolder* folder, const std::string& name,
                                             std::string& unitPath, std::string& materialInfoPath)
{
    unitPath.clear();
    materialInfoPath.clear();
    if (!folder || !IsValidFileObjectName(name))
        return;
    unitPath = folder->GetFolderAbsolutePath() + "/" + name + "/" + name + "." + kWorkUnitFileExtension;
    materialInfoPath = FileUtility::ChangeExtension(unitPath, kMaterialInfoFileExtension);
}

std::vector<KfOoWorkUnit*> KfWorkUnitUtility::IncludeWorkUnits(std::vector<KfOoWorkUnitFile*> entries)
{
    std::vector<KfOoWorkUnit*> loaded;
    if (entries.empty())
        return loaded;
    {
        IrreversibleScope scope(core_);
        KfProjectReader reader(core_, progress_, fileCallback_);
        for (KfOoWorkUnitFile* entry : entries) {
            auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(entry->GetParent());
            const std::string name = entry->GetName();
            std::string unitPath;
            std::string materialInfoPath;
            GetWorkUnitFilePaths(folder, name, unitPath, materialInfoPath);
            if (!IsValidFileObjectName(name))
                core_->SendLogs(this, KfLogError, DescribeFileObjectNameProblem("work unit", name));
            KfOoWorkUnit* unit = unitPath.empty()
                                     ? nullptr
                                     : reader.LoadWorkUnitFile(folder, unitPath, materialInfoPath, name, entry);
            loadFlags_ |= reader.GetLoadFlags();
            if (!unit) {
                const std::string shown = unitPath.empty() ? name : FileUtility::GetFileNameWithoutExtension(unitPath);
                core_->SendLogs(this, KfLogError,
                                FillArguments(TranslateProjectText("Failed to include WorkUnit. : %1"), {shown}));
                continue;
            }
            loaded.push_back(unit);
        }
    }
    if (!loaded.empty()) {
        std::string names;
        for (KfOoWorkUnit* unit : loaded)
            names += (names.empty() ? "" : ", ") + Quoted(unit->GetName());
        core_->SendLogs(this, KfLogInfo, TranslateProjectText("Completed to include WorkUnit.") + " : " + names);
    }
    return loaded;
}

bool KfWorkUnitUtility::IncludeAllWorkUnits(KfOoWorkUnitFolder* folder)
{
    std::vector<KfOoWorkUnitFile*> entries = KfSearchObjectUtility::GetAllWorkUnitFiles(folder);
    if (entries.empty())
        return true;
    return !IncludeWorkUnits(std::move(entries)).empty();
}

std::vector<std::string> KfWorkUnitUtility::IncludeWorkUnitsByName(Selka2Object* root,
                                                                   const std::vector<std::string>& names,
                                                                   std::vector<KfOoWorkUnit*>& loaded)
{
    std::vector<std::string> missing;
    std::vector<KfOoWorkUnitFile*> chosen;
    const std::vector<KfOoWorkUnitFile*> entries = KfSearchObjectUtility::GetAllWorkUnitFiles(root);
    const std::vector<KfOoWorkUnit*> units = KfSearchObjectUtility::GetAllWorkUnits(root);
    for (const std::string& name : names) {
        auto sameName = [&](Selka2Object* object) { return UpperCase(object->GetName()) == UpperCase(name); };
        auto entry = std::find_if(entries.begin(), entries.end(), sameName);
        if (entry != entries.end()) {
            if (std::find(chosen.begin(), chosen.end(), *entry) == chosen.end())
                chosen.push_back(*entry);
        } else if (std::none_of(units.begin(), units.end(), sameName)) {
            missing.push_back(name);
        }
    }
    loaded = IncludeWorkUnits(std::move(chosen));
    return missing;
}

std::vector<KfOoWorkUnitFile*> KfWorkUnitUtility::ExcludeWorkUnits(std::vector<KfOoWorkUnit*> workUnits)
{
    std::vector<KfOoWorkUnitFile*> created;
    Selka2Object* root = core_->GetRootObject();
    {
        IrreversibleScope scope(core_);
        KfOoUserSettings* settings = KfSearchObjectUtility::GetUserSettings(root);
        KfOoWorkUnit* current = settings ? settings->GetCurrentWorkUnit() : nullptr;
        KfProjectReLink relink(core_);
        Core::ObjectList deletions;
        for (KfOoWorkUnit* unit : workUnits) {
            MarkNotLoaded(dynamic_cast<KfOoWorkUnitFolder*>(unit->GetParent()), unit->GetName());
            if (unit == current && settings) {
                settings->SetCurrentWorkUnit(nullptr);
                core_->NotifyCommon(this, KfCommonCurrentWorkUnitExcluded);
            }
            relink.UnlinkObjectReferenceOfDifferentWorkUnit(unit);
            relink.UnlinkBookMarksInto(unit);
            // Any other reference from outside into the work unit would
            // point at freed objects once it is deleted.
            relink.UnlinkReferencesInto(unit);
            deletions.push_back(unit);
            if (unit->GetUsedMaterialFlag()) {
                if (KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root)) {
                    relink.UnlinkReferencesInto(file);
                    relink.UnlinkBookMarksInto(file);
                    deletions.push_back(file);
                }
            }
            Selka2Object* made = core_->CreateObject(nullptr, KfOoWorkUnitFile::kTypeName, unit->GetName(), this);
            auto* entry = dynamic_cast<KfOoWorkUnitFile*>(made);
            if (!entry) {
                Selka::DeleteTree(made);
                continue;
            }
            auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(unit->GetParent());
            entry->SetWorkUnitAbsolutePath((folder ? folder->GetFolderAbsolutePath() : std::string()) + "/" +
                                           unit->GetName());
            if (unit->GetNextSibling())
                core_->InsertObject(unit->GetNextSibling(), entry, this);
            else
                core_->AddObject(unit->GetParent(), entry, this);
            created.push_back(entry);
        }
        // Also an object inside one: the trees are freed below.
        const Core::ObjectList& selection = core_->GetSelectedObjects();
        if (std::any_of(selection.begin(), selection.end(), [&](Selka2Object* selected) {
                return std::any_of(deletions.begin(), deletions.end(), [selected](Selka2Object* deleted) {
                    return selected == deleted || Selka::IsDescendantOf(selected, deleted);
                });
            }))
            core_->SetSelectedObjects({}, this);
        core_->DeleteObjects(deletions, this);
        // Undo is suspended: no command took the detached objects over.
        for (Selka2Object* deleted : deletions)
            if (!Selka::IsAttached(deleted))
                Selka::DeleteTree(deleted);
        relink.ReLinkBookMark();
    }
    core_->SendLogs(this, KfLogInfo, TranslateProjectText("Completed to exclude WorkUnit."));
    return created;
}

void KfWorkUnitUtility::MarkNotLoaded(KfOoWorkUnitFolder* folder, const std::string& name)
{
    std::string unitPath;
    std::string materialInfoPath;
    GetWorkUnitFilePaths(folder, name, unitPath, materialInfoPath);
    for (const std::string& path : {unitPath, materialInfoPath})
        if (!path.empty())
            core_->GetFileMarks().Mark(path, KfProjectFileMarks::kNotLoaded);
}

bool KfWorkUnitUtility::IsWorkUnitWithoutItsFile(const std::string& unitPath, const std::string& materialInfoPath)
{
    if (!FindSaveLeftovers(unitPath).empty()) {
        ExistsOrRestored(unitPath, core_, this);
        return true;
    }
    if (FileUtility::Exists(materialInfoPath)) {
        core_->SendLogs(this, KfLogError,
                        FillArguments(TranslateProjectText("[Reader] The work unit file %1 is missing."),
                                      {Quoted(unitPath)}));
        return true;
    }
    // A folder, a FIFO or a link to nothing at the unit file's name: the
    // folder is a work unit that cannot be read, which its entry then says,
    // never a sub-folder that silently holds nothing.
    const Platform::FileKind kind = Platform::KindOfPath(unitPath);
    if (kind != Platform::FileKind::Nothing && kind != Platform::FileKind::File) {
        core_->SendLogs(this, KfLogError,
                        FillArguments(TranslateProjectText("[Reader] The work unit file %1 cannot be read: it is %2."),
                                      {Quoted(unitPath), Platform::DescribeFileKind(kind)}));
        return true;
    }
    // A folder that holds nothing at all is read as a sub-folder; it may as
    // well be a work unit whose file was lost, so it is said.
    const std::string directory = FileUtility::GetDirectoryPath(unitPath);
    if (std::error_code error; std::filesystem::is_empty(directory, error) && !error)
        core_->SendLogs(this, KfLogWarning,
                        FillArguments(TranslateProjectText("[Reader] The folder %1 holds no work unit file %2: it "
                                                           "is taken for an empty work-unit sub-folder."),
                                      {Quoted(directory), Quoted(FileUtility::GetFileName(unitPath))}));
    return false;
}

void KfWorkUnitUtility::AddWorkUnitFilesFromDisk(KfOoWorkUnitFolder* folder)
{
    if (!folder)
        return;
    std::vector<std::string> directories;
    FileUtility::GetDirectories(folder->GetFolderAbsolutePath(), directories, false);
    // Work-unit names are unique in a project, whatever their letter case.
    std::map<std::string, std::string> known;
    Selka2Object* root = core_->GetRootObject();
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        known.emplace(UpperCase(unit->GetName()), unit->GetName());
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        known.emplace(UpperCase(entry->GetName()), entry->GetName());
    for (const std::string& directory : directories) {
        const std::string name = FileUtility::GetFileName(directory);
        if (Selka::HasChildNamed(folder, name, true))
            continue;
        // A link may lead above the project, or to a folder met already.
        if (FileUtility::IsSymbolicLink(directory)) {
            core_->SendLogs(this, KfLogWarning,
                            FillArguments(TranslateProjectText("[Reader] %1 is a symbolic link: links in the "
                                                               "work-unit folders are not followed."),
                                          {Quoted(directory)}));
            skippedFolders_.push_back(directory);
            continue;
        }
        // A name the project's files cannot hold: whatever the folder holds
        // is not loaded.
        if (!IsValidFileObjectName(name)) {
            core_->SendLogs(this, KfLogWarning,
                            FillArguments(TranslateProjectText("[Reader] The work-unit folder %1 is skipped. %2"),
                                          {Quoted(PrintableText(directory)),
                                           DescribeFileObjectNameProblem("work unit", name)}));
            skippedFolders_.push_back(directory);
            continue;
        }
        std::string unitPath;
        std::string materialInfoPath;
        GetWorkUnitFilePaths(folder, name, unitPath, materialInfoPath);
        // A folder with its unit's file is a work unit: the listing is needed only without it.
        const bool unitFileThere = Platform::KindOfPath(unitPath) == Platform::FileKind::File;
        if (!unitFileThere && IsWorkUnitSubFolderDirectory(directory) &&
            !IsWorkUnitWithoutItsFile(unitPath, materialInfoPath)) {
            if (KfOoWorkUnitSubFolder* sub = KfProjectGenerator(core_).CreateWorkUnitSubFolder(folder, name))
                AddWorkUnitFilesFromDisk(sub);
            continue;
        }
        if (auto same = known.find(UpperCase(name)); same != known.end()) {
            core_->SendLogs(this, KfLogWarning,
                            FillArguments(TranslateProjectText("[Reader] The work-unit folder %1 is skipped: the work "
                                                               "unit %2 has the same name."),
                                          {Quoted(directory), Quoted(same->second)}));
            skippedFolders_.push_back(directory);
            continue;
        }
        if (KfOoWorkUnitFile* entry = KfProjectGenerator(core_).CreateWorkUnitFile(folder, name)) {
            entry->SetWorkUnitAbsolutePath(directory);
            known.emplace(UpperCase(name), name);
            // Not loaded: nothing may be saved over its files until it is.
            MarkNotLoaded(folder, name);
        }
    }
}

std::vector<std::string> KfWorkUnitUtility::GetWorkUnitNames(bool upperCase) const
{
    std::vector<std::string> names;
    Selka2Object* root = core_->GetRootObject();
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        names.push_back(upperCase ? UpperCase(unit->GetName()) : unit->GetName());
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(root))
        names.push_back(upperCase ? UpperCase(entry->GetName()) : entry->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The first work unit of the project with materials of its own whose
// material information bears the file's name.
KfOoWorkUnit* WorkUnitOfMaterialInfo(Selka2Object* root, KfOoMaterialInfoFile* file)
{
    if (!file)
        return nullptr;
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (unit->GetUsedMaterialFlag() && unit->GetName() + "_MaterialInfo" == file->GetName())
            return unit;
    return nullptr;
}

} // namespace

KfOoWorkUnit* KfWorkUnitUtility::FindWorkUnitOfMaterialInfo(KfOoMaterialInfoFile* file) const
{
    return WorkUnitOfMaterialInfo(core_->GetRootObject(), file);
}

std::pair<KfOoMaterialInfoFile*, KfOoWorkUnit*> KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(Selka2Object* object)
{
    auto* file = Selka::FindAncestorOf<KfOoMaterialInfoFile>(object, false, true);
    auto* unit = Selka::FindAncestorOf<KfOoWorkUnit>(object, false, true);
    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(object);
    if (file && !unit)
        unit = WorkUnitOfMaterialInfo(root, file);
    else if (unit && !file)
        file = KfSearchObjectUtility::GetMaterialInfoFileFor(unit, root);
    return {file, unit};
}

bool KfWorkUnitUtility::IsWorkUnitSubFolderDirectory(const std::string& directory)
{
    for (const std::string& file : FileUtility::GetFiles(directory, false)) {
        const std::string name = FileUtility::GetFileName(file);
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && name.substr(dot + 1) == kWorkUnitFileExtension)
            return false;
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
