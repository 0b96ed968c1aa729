#include "platform/file/FileStamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {

void StampOf(const struct stat& status, FileStamp& stamp)
{
    stamp.Device = static_cast<std::uint64_t>(status.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.Size = static_cast<std::int64_t>(status.st_size);
    stamp.ModifiedNs = Nanoseconds(status.st_mtim);
    stamp.ChangedNs = Nanoseconds(status.st_ctim);
}

// The folder open as `handle` (which this takes), at `path`.
bool ReadFolder(int handle, const std::string& path, const std::function<bool(const std::string&)>& skip,
                bool stamped, std::vector<std::pair<std::string, FileStamp>>& files)
{
    DIR* folder = ::fdopendir(handle);
    if (folder == nullptr) {
        ::close(handle);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string below = path + "/" + name;
        unsigned char type = entry->d_type;
        struct stat status {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISLNK(status.st_mode) ? DT_LNK
                   : S_ISREG(status.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (skip && skip(below))
                continue;
            const int inner = ::openat(::dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0 || !ReadFolder(inner, below, skip, stamped, files)) {
                ok = false;
                break;
            }
            continue;
        }
        if (type != DT_REG && type != DT_LNK)
            continue;
        // A link counts as the file it names; a file gone meanwhile is none.
        if ((stamped || type == DT_LNK) &&
            (::fstatat(::dirfd(folder), name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)))
            continue;
        FileStamp stamp;
        if (stamped)
            StampOf(status, stamp);
        files.emplace_back(below, stamp);
    }
    ::closedir(folder);
    return ok;
}

} // namespace

bool FilesBelowFolder(const std::string& folder, const std::function<bool(const std::string& path)>& skip,
                      bool stamped, std::vector<std::pair<std::string, FileStamp>>& files)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT;
    const std::size_t from = files.size();
    const bool ok = ReadFolder(handle, folder, skip, stamped, files);
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(from), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return ok;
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
    auto open = std::find_if(folders_.rbegin(), folders_.rend(),
                             [folder](const auto& known) { return known.first == folder; });
    if (open == folders_.rend()) {
        if (folders_.size() >= kOpenFolders) {
            if (folders_.front().second >= 0)
                ::close(folders_.front().second);
            folders_.erase(folders_.begin());
        }
        const std::string name(folder);
        folders_.emplace_back(name, ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else if (open != folders_.rbegin()) {
        std::rotate(open.base() - 1, open.base(), folders_.end());
    }
    open = folders_.rbegin();
    // A folder that cannot be looked up holds no file that can be.
    return open->second >= 0 && ReadFileStampAt(open->second, path.substr(slash + 1), stamp);
}

} // namespace Qivx::Platform
