#pragma once

#include <functional>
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
std::vector<std::string> GetCleanBuildCacheEntries(KfCoreManager* coreManager);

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
void CleanCueSheetCacheFiles(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
                             const std::vector<KfOoLanguageSetting*>& languages,
                             const std::vector<KfOoCueSheet*>& cueSheets,
                             const CleanAbortRequested& abortRequested = {});
// Deletes, after asking, each cue sheet's folder in the encode cache.
void DeleteCueSheetCacheFolders(KfCoreManager* coreManager, const std::vector<KfOoCueSheet*>& cueSheets);
// Deletes, after asking, the folders that hold the cue sheets' KCBs, normal
// and in-game preview.
void CleanCueSheetOutputFolders(KfCoreManager* coreManager, const std::vector<KfOoTargetConfigBase*>& targets,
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

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
