#include "plugins/PluginModulePath.h"

#include <filesystem>

namespace Qivx::SprockQt {

std::string CheckPluginModulePath(const std::string& path)
{
    const std::filesystem::path file(path);
    if (path.empty() || !file.is_absolute())
        return "the plug-in file path \"" + path + "\" is not absolute";
    // Either separator: a description may come from the other system.
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        if (path.compare(start, stop - start, "..") == 0)
            return "the plug-in file path \"" + path + "\" steps out of its folder with \"..\"";
        start = stop + 1;
    }
    return std::string();
}

} // namespace Qivx::SprockQt
