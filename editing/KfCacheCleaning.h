#pragma once

#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;

namespace Utils {

// What a clean build deletes: the cache folder's sub-folders except the
// preview cache, then its files. Empty when there is no cache folder.
std::vector<std::string> GetCleanBuildCacheEntries(KfCoreManager* coreManager);

// Deletes the existing ones of `paths` after asking, logging each outcome.
void DeleteCacheFiles(KfCoreManager* coreManager, const std::vector<std::string>& paths);

// Deletes the output folder of each named target below the build root,
// after asking; stops at the first failure.
void CleanTargetOutputFolders(KfCoreManager* coreManager, const std::vector<std::string>& targetNames);

// Deletes one entry: a link goes as a link and is never followed.
bool DeleteCleanEntry(const std::string& path);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
