#include "plugins/PluginLibraryCache.h"

#include <QLibrary>
#include <map>
#include <memory>
#include <mutex>

#include "framework/utilities/LibraryUtility.h"

namespace Qivx::SprockQt {

namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<QLibrary>> libraries;
};

// Never destroyed: a library object deleted after Qt's own teardown at exit
// would reach freed state.
Cache& TheCache()
{
    static Cache* cache = new Cache;
    return *cache;
}

} // namespace

QLibrary* AcquirePluginLibrary(const std::string& path)
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::unique_ptr<QLibrary>& entry = cache.libraries[path];
    if (!entry)
        entry.reset(LibraryUtility::LoadPluginLibrary(path, nullptr));
    return entry.get();
}

void ClearPluginLibraryCache()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Deleting a library object leaves its library loaded.
    cache.libraries.clear();
}

} // namespace Qivx::SprockQt
