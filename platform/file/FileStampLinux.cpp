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
bool ReadFileStampAt(int folder, const char* name, FileStamp& stamp)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) != 0 || !S_ISREG(status.st_mode))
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
    return ReadFileStampAt(AT_FDCWD, path.c_str(), stamp);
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
                bool stamped, std::vector<std::pair<std::string, FileStamp>>& files,
                const std::function<bool(const std::string&, FileStamp&)>& known)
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
            if (inner < 0 || !ReadFolder(inner, below, skip, stamped, files, known)) {
                ok = false;
                break;
            }
            continue;
        }
        if (type != DT_REG && type != DT_LNK)
            continue;
        if (stamped && type == DT_REG && known) {
            FileStamp stamp;
            if (known(below, stamp)) {
                files.emplace_back(below, stamp);
                continue;
            }
        }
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
                      bool stamped, std::vector<std::pair<std::string, FileStamp>>& files,
                      const std::function<bool(const std::string& path, FileStamp& stamp)>& known)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT;
    const std::size_t from = files.size();
    const bool ok = ReadFolder(handle, folder, skip, stamped, files, known);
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
    for (const Folder& folder : folders_)
        if (folder.handle >= 0)
            ::close(folder.handle);
}

void FolderStamps::Renew()
{
    for (Folder& folder : folders_)
        folder.current = false;
}

namespace {

// The folder at the path, opened for look-ups below it, with its identity.
int OpenFolder(const std::string& path, std::uint64_t& device, std::uint64_t& inode)
{
    const int handle = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (handle >= 0 && ::fstat(handle, &status) != 0) {
        ::close(handle);
        return -1;
    }
    device = static_cast<std::uint64_t>(status.st_dev);
    inode = static_cast<std::uint64_t>(status.st_ino);
    return handle;
}

} // namespace

bool FolderStamps::Read(const std::string& path, FileStamp& stamp)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return ReadFileStamp(path, stamp);
    const std::string_view name(path.data(), slash == 0 ? 1 : slash);
    auto open = std::find_if(folders_.rbegin(), folders_.rend(),
                             [name](const Folder& known) { return known.path == name; });
    if (open == folders_.rend()) {
        if (folders_.size() >= kOpenFolders) {
            if (folders_.front().handle >= 0)
                ::close(folders_.front().handle);
            folders_.erase(folders_.begin());
        }
        folders_.push_back(Folder{std::string(name)});
    } else if (open != folders_.rbegin()) {
        std::rotate(open.base() - 1, open.base(), folders_.end());
    }
    Folder& folder = folders_.back();
    if (!folder.current) {
        // Kept from an earlier check: it serves while its path names it.
        struct stat status {};
        const bool same = folder.handle >= 0 && ::stat(folder.path.c_str(), &status) == 0 &&
                          static_cast<std::uint64_t>(status.st_dev) == folder.device &&
                          static_cast<std::uint64_t>(status.st_ino) == folder.inode;
        if (!same) {
            if (folder.handle >= 0)
                ::close(folder.handle);
            folder.handle = OpenFolder(folder.path, folder.device, folder.inode);
        }
        folder.current = true;
    }
    // A folder that cannot be looked up holds no file that can be. The name
    // is the path's tail, ended as the path is.
    return folder.handle >= 0 && ReadFileStampAt(folder.handle, path.c_str() + slash + 1, stamp);
}

} // namespace Qivx::Platform
