#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/xml/Selka2XmlProgress.h"
#include "project/KfProjectReader.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoMaterialInfoFile;
class KfOoWorkUnit;
class KfOoWorkUnitFile;
class KfOoWorkUnitFolder;

// Includes (loads) and excludes work units, and finds the work units on
// disk that the tree does not show yet. Made for one operation; an
// inclusion or exclusion cannot be undone and clears the undo history.
class KfWorkUnitUtility : public KfCoreComponent {
public:
    KfWorkUnitUtility(KfCoreManager* core, Selka::Selka2ProgressHandler progress,
                      KfProjectReader::FileCallback fileCallback);
    ~KfWorkUnitUtility() override;

    std::string GetName() const override { return "KfWorkUnitUtility"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;
    // Lines of every level but 2 go to the attached stream.
    void OnSendLogs(Core::ComponentBase* sender, KfSendLogsEventArgs* args) override;
    void SetLogStream(std::ostream* stream) { logStream_ = stream; }

    // The work units loaded, in the order of the entries; an entry that
    // cannot be loaded stays, with its message.
    std::vector<KfOoWorkUnit*> IncludeWorkUnits(std::vector<KfOoWorkUnitFile*> entries);
    // True when there was no entry or at least one work unit was loaded.
    bool IncludeAllWorkUnits(KfOoWorkUnitFolder* folder);
    // Includes the named work units (compared without case); the names not
    // found are returned.
    std::vector<std::string> IncludeWorkUnitsByName(Selka::Selka2Object* root, const std::vector<std::string>& names,
                                                    std::vector<KfOoWorkUnit*>& loaded);
    // The entries that took the work units' places; their files are marked
    // as not loaded again.
    std::vector<KfOoWorkUnitFile*> ExcludeWorkUnits(std::vector<KfOoWorkUnit*> workUnits);
    // Entries for the work units on disk, in name order, their files marked
    // as not loaded until they are included. Links to folders are not
    // followed, and a folder whose work unit's name is taken or whose name
    // cannot be a file name is skipped; each is reported and listed in
    // GetSkippedFolders. A work-unit folder
    // whose unit file a save that did not end left missing gets it back from
    // what the save left; one that lost it otherwise is reported and still
    // gets its entry.
    void AddWorkUnitFilesFromDisk(KfOoWorkUnitFolder* folder);
    const std::vector<std::string>& GetSkippedFolders() const { return skippedFolders_; }

    static void GetWorkUnitFilePaths(KfOoWorkUnitFolder* folder, const std::string& name, std::string& unitPath,
                                     std::string& materialInfoPath);
    std::vector<std::string> GetWorkUnitNames(bool upperCase) const;
    KfOoWorkUnit* FindWorkUnitOfMaterialInfo(KfOoMaterialInfoFile* file) const;
    static std::pair<KfOoMaterialInfoFile*, KfOoWorkUnit*> GetMaterialInfoAndWorkUnit(Selka::Selka2Object* object);
    static bool IsWorkUnitSubFolderDirectory(const std::string& directory);

    int GetLoadFlags() const { return loadFlags_; }

private:
    // Marks the files of the work unit N in the folder: no save writes them.
    void MarkNotLoaded(KfOoWorkUnitFolder* folder, const std::string& name);
    // For a folder without a unit file: whether it is a work unit all the
    // same (a save left copies of its file, restored here when one is whole,
    // or its material information is there), reported.
    bool IsWorkUnitWithoutItsFile(const std::string& unitPath, const std::string& materialInfoPath);

    KfCoreManager* core_;
    std::vector<std::string> skippedFolders_;
    std::ostream* logStream_ = nullptr;
    int loadFlags_ = 0;
    Selka::Selka2ProgressHandler progress_;
    KfProjectReader::FileCallback fileCallback_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
