#include "framework/utilities/BuildOutputFileSystem.h"

#include <system_error>

namespace Qivx::SprockQt {

namespace fs = std::filesystem;

void CreateDirectoryChain(fs::path path)
{
    std::error_code ignored;
    fs::create_directories(path, ignored);
}

bool RemoveIfExists(fs::path path)
{
    // A link goes as a link: what it points to is not the cache's.
    if (fs::is_symlink(fs::symlink_status(path)))
        return fs::remove(path);
    if (!fs::exists(path))
        return true;
    if (fs::is_directory(fs::status(path)))
        return fs::remove_all(path) != 0;
    return fs::remove(path);
}

bool PathExists(fs::path path) { return fs::exists(path); }

fs::path GetParentPath(fs::path path) { return path.parent_path(); }

} // namespace Qivx::SprockQt
