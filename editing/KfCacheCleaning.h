#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "build/encode/KfMakeKwb.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;

namespace Utils {

// What a clean build deletes: the cache folder's sub-folders except the
// preview cache, then its files. Empty when there is no cache folder.
std::vector<std::string> GetCacheFolderEntries(KfCoreManager* coreManager);

// The encode jobs of every cue sheet for every target and language (only
// with a language when there are any); a failed collection adds none.
KfMakeBinary::EncodeJobList CollectEncodeJobs(KfCoreManager* coreManager,
                                              const std::vector<KfOoTargetConfigBase*>& targets,
                                              const std::vector<KfOoLanguageSetting*>& languages,
                                              const std::vector<KfOoCueSheet*>& cueSheets);
// Answers whether the user stopped a deletion in progress (the progress
// dialog's Abort). An empty one never stops: nobody can press it in a run
// without a window.
using CleanAbortRequested = std::function<bool()>;

// Deletes, after asking, the cache files those jobs encode to.
void DeleteCacheFilesOfCueSheets(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
                             const std::vector<KfOoLanguageSetting*>& languages,
                             const std::vector<KfOoCueSheet*>& cueSheets,
                             const CleanAbortRequested& abortRequested = {});
// Deletes, after asking, each cue sheet's folder in the encode cache.
void DeleteCueSheetCacheFolders(KfCoreManager* coreManager, const std::vector<KfOoCueSheet*>& cueSheets);
// Deletes, after asking, the folders that hold the cue sheets' KCBs, normal
// and in-game preview.
void DeleteOutputFolders(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
                                const std::vector<KfOoLanguageSetting*>& languages,
                                const std::vector<KfOoCueSheet*>& cueSheets, bool followCueSheetHierarchy);

// Deletes the existing ones of `paths` after asking, logging each outcome;
// an abort stops after the file in hand, and what is deleted stays deleted.
void DeleteCacheFiles(KfCoreManager* coreManager, const std::vector<std::string>& paths,
                      const CleanAbortRequested& abortRequested = {});

// Deletes the output folder of each named target below the build root,
// after asking; stops at the first failure.
void CleanTargetOutputFolders(KfCoreManager* coreManager, const std::vector<std::string>& targetNames);

// Deletes one entry: a link goes as a link and is never followed.
bool DeleteCleanEntry(const std::string& path);

// Deletes the paths in order, one report line each ("Delete File : " and
// the path in quotes). A path that does not lie inside `insideFolder` is
// refused and reported, and so, with `checkExists`, is a missing one; true
// when every path went.
bool DeleteFiles(const std::vector<std::string>& paths, std::ostream& report, bool checkExists,
                 const std::string& insideFolder);

// The cleaners delete only below the project's cache folder or the build
// root: every other path leaves the list with an error naming it.
void KeepPathsInside(KfCoreManager* coreManager, std::vector<std::string>& paths, const std::string& folder);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
