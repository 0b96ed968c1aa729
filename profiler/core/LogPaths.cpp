#include "profiler/core/LogPaths.h"

#include "platform/shell/DocumentsFolder.h"
#include "platform/time/LocalTime.h"

#include <filesystem>
#include <system_error>

namespace Qivx::Zel2::Profiler {

std::string DefaultLogRoot() { return Platform::DocumentsFolder() + "/QIVTONE/Profiler"; }

std::string JoinLogPath(const std::string& root, const std::string& name)
{
    if (root.empty() || root.back() == '/' || root.back() == '\\')
        return root + name;
    return root + "/" + name;
}

std::string ResolveLogFolder(const std::string& root, const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return name;
    return JoinLogPath(root, name);
}

bool IsSameFolder(const std::string& path, const std::string& other)
{
    if (path == other)
        return true;
    std::error_code failure;
    return !path.empty() && !other.empty() && std::filesystem::equivalent(path, other, failure) && !failure;
}

std::string DefaultLogName(std::time_t now)
{
    std::tm local{};
    char text[32] = "";
    if (Platform::ToLocalTime(static_cast<long long>(now), local))
        std::strftime(text, sizeof text, "%Y%m%d_%H%M", &local);
    return std::string("Log") + text;
}

std::optional<std::string> MakeLogFolder(const std::string& root, const std::string& name, std::string& error)
{
    namespace fs = std::filesystem;
    // A name must stay one folder below the root.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        error = "\"" + name + "\" cannot name a log folder";
        return std::nullopt;
    }
    std::error_code failure;
    fs::create_directories(fs::path(root), failure);
    if (failure) {
        error = "cannot make the log root " + root + ": " + failure.message();
        return std::nullopt;
    }
    for (unsigned number = 0; number < 100000; ++number) {
        const std::string path = JoinLogPath(root, number == 0 ? name : name + " " + std::to_string(number));
        // Making the folder is what claims the name, also against another
        // profiler starting at the same minute.
        if (fs::create_directory(fs::path(path), failure))
            return path;
        if (failure) {
            error = "cannot make the log folder " + path + ": " + failure.message();
            return std::nullopt;
        }
    }
    error = "every numbered name of \"" + name + "\" is taken in " + root;
    return std::nullopt;
}

} // namespace Qivx::Zel2::Profiler
