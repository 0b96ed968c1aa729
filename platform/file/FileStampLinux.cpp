#include "platform/file/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace Qivx::Platform {

namespace {

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The stamp of the file of that name (or relative path) in the folder open
// as `folder`: the folder's own path is not looked up again.
bool ReadFileStampAt(int folder, const std::string& name, FileStamp& stamp)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode))
        return false;
    stamp.Device = static_cast<std::uint64_t>(status.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.Size = static_cast<std::int64_t>(status.st_size);
    stamp.ModifiedNs = Nanoseconds(status.st_mtim);
    stamp.ChangedNs = Nanoseconds(status.st_ctim);
    return true;
}

} // namespace

bool ReadFileStamp(const std::string& path, FileStamp& stamp)
{
    return ReadFileStampAt(AT_FDCWD, path, stamp);
}

std::int64_t FileClockNowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

FolderStamps::~FolderStamps()
{
    for (const auto& [folder, handle] : folders_)
        if (handle >= 0)
            ::close(handle);
}

bool FolderStamps::Read(const std::string& path, FileStamp& stamp)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return ReadFileStamp(path, stamp);
    const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
    auto open = std::find_if(folders_.begin(), folders_.end(),
                             [folder](const auto& known) { return known.first == folder; });
    if (open == folders_.end()) {
        const std::string name(folder);
        folders_.emplace_back(name, ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        open = folders_.end() - 1;
    }
    // A folder that cannot be looked up holds no file that can be.
    return open->second >= 0 && ReadFileStampAt(open->second, path.substr(slash + 1), stamp);
}

} // namespace Qivx::Platform
