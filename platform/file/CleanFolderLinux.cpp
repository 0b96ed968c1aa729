#include "platform/file/CleanFolder.h"

#include "platform/file/FileLock.h"
#include "platform/file/ReplacingFile.h"
#include "platform/signal/Interrupts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace Qivx::Platform {

namespace {

// A larger file goes at once: encoded streams are large, and a clean
// build needs no more room than before.
constexpr long long kKeptUntilTheEnd = 1 << 20;

struct AsideFolders {
    std::mutex lock;
    int scopes = 0;
    std::vector<std::string> folders;
};

AsideFolders& Aside()
{
    static auto* aside = new AsideFolders;
    return *aside;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool RemoveTree(const std::string& path, std::string& why);

// Removes what the open folder `folder` (at `path`) holds, by names in it:
// a tree of many files is removed without a walk of each one's whole path,
// and without looking at a file first where the listing tells its kind.
// Never through a link: a name that is no folder when it is opened is only
// unlinked. The first failure is kept in `why`; false once an interrupt is
// held back, the rest left.
bool RemoveInside(int folder, const std::string& path, std::string& why)
{
    const auto failed = [&](const std::string& at, int error) {
        if (why.empty())
            why = "\"" + at + "\": " + SystemErrorText(error);
    };
    std::vector<std::pair<std::string, unsigned char>> entries;
    const int listed = ::dup(folder);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr) {
        failed(path, errno);
        if (listed >= 0)
            ::close(listed);
        return true;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.emplace_back(name, entry->d_type);
    }
    ::closedir(listing);
    for (const auto& [name, type] : entries) {
        if (PendingInterrupt() != 0)
            return false;
        const std::string at = path + "/" + name;
        bool isFolder = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat standing {};
            if (::fstatat(folder, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    failed(at, errno);
                continue;
            }
            isFolder = S_ISDIR(standing.st_mode);
        }
        if (isFolder) {
            const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                const bool going = RemoveInside(inner, at, why);
                ::close(inner);
                if (!going)
                    return false;
                if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                    failed(at, errno);
                continue;
            }
            if (errno == ENOENT)
                continue;
            if (errno != ENOTDIR && errno != ELOOP) {
                // Unreadable, it still goes if it is empty.
                failed(at, errno);
                ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
                continue;
            }
        }
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        // A folder since it was listed.
        if (errno == EISDIR) {
            if (!RemoveTree(at, why))
                return false;
            continue;
        }
        failed(at, errno);
    }
    return true;
}

// Removes `path` and what is below it, never through a link. The first
// failure is kept in `why` and the rest still goes; false once an interrupt
// is held back, the rest left.
bool RemoveTree(const std::string& path, std::string& why)
{
    if (PendingInterrupt() != 0)
        return false;
    const auto failed = [&](int error) {
        if (why.empty())
            why = "\"" + path + "\": " + SystemErrorText(error);
    };
    struct stat standing {};
    if (::lstat(path.c_str(), &standing) != 0) {
        if (errno != ENOENT)
            failed(errno);
        return true;
    }
    if (!S_ISDIR(standing.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            failed(errno);
        return true;
    }
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // Replaced by a file or a link since it was looked at: only the name goes.
        if (errno == ENOTDIR || errno == ELOOP) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                failed(errno);
        } else if (errno != ENOENT) {
            // Unreadable, it still goes if it is empty.
            failed(errno);
            ::rmdir(path.c_str());
        }
        return true;
    }
    const bool going = RemoveInside(folder, path, why);
    ::close(folder);
    if (!going)
        return false;
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        failed(errno);
    return true;
}

// Removes what the folder holds, the folder itself staying; only the
// entries `take` answers true for, when it is given.
bool EmptyInPlace(const std::string& folder, const std::function<bool(const std::string&, bool)>* take,
                  std::string& why)
{
    std::vector<std::string> names;
    int error = 0;
    if (!NamesInFolder(folder, names, error)) {
        why = "\"" + folder + "\": " + SystemErrorText(error);
        return false;
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat standing {};
        if (take != nullptr && (::lstat(path.c_str(), &standing) != 0 || !(*take)(name, S_ISDIR(standing.st_mode))))
            continue;
        if (!RemoveTree(path, why)) {
            if (why.empty())
                why = "\"" + folder + "\": the run was interrupted before it was emptied";
            return false;
        }
    }
    return why.empty();
}

// Unlinks the regular files below the folder larger than the bound; the
// others stay until the folder goes.
void RemoveLargeFiles(const std::string& folder)
{
    std::vector<std::string> names;
    int error = 0;
    if (!NamesInFolder(folder, names, error))
        return;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat standing {};
        if (::lstat(path.c_str(), &standing) != 0)
            continue;
        if (S_ISDIR(standing.st_mode))
            RemoveLargeFiles(path);
        else if (S_ISREG(standing.st_mode) && standing.st_size > kKeptUntilTheEnd)
            ::unlink(path.c_str());
    }
}

// Whether the folder `standing` describes is one that a clean of this
// process set aside and has not removed yet: the process id in its name is
// only that of its maker, which an earlier run (or a run in another PID
// namespace) may have had too.
bool SetAsideHere(const struct stat& standing)
{
    std::lock_guard<std::mutex> guard(Aside().lock);
    for (const std::string& folder : Aside().folders) {
        struct stat aside {};
        if (::lstat(folder.c_str(), &aside) == 0 && aside.st_dev == standing.st_dev && aside.st_ino == standing.st_ino)
            return true;
    }
    return false;
}

} // namespace

CleanedFolders::CleanedFolders()
{
    std::lock_guard<std::mutex> guard(Aside().lock);
    ++Aside().scopes;
}

CleanedFolders::~CleanedFolders()
{
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> guard(Aside().lock);
        if (--Aside().scopes > 0)
            return;
        folders.swap(Aside().folders);
    }
    // An interrupted run ends at once, also one interrupted while the
    // folders go; the next run removes what is left.
    std::string ignored;
    for (const std::string& folder : folders)
        if (leave_ || !RemoveTree(folder, ignored))
            return;
}

bool EmptyForClean(const std::string& folder, const std::function<bool(const std::string&, bool)>& owned,
                   std::string& why)
{
    why.clear();
    const std::string path = WithoutTrailingSlashes(folder);
    struct stat standing {};
    if (::lstat(path.c_str(), &standing) != 0) {
        if (errno == ENOENT)
            return true;
        why = "\"" + path + "\": " + SystemErrorText(errno);
        return false;
    }
    if (S_ISLNK(standing.st_mode)) {
        // The folder it names is the user's: only the entries builds made go.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode))
            return true;
        return EmptyInPlace(path, &owned, why);
    }
    if (!S_ISDIR(standing.st_mode)) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        why = "\"" + path + "\": " + SystemErrorText(errno);
        return false;
    }
    bool setAside = false;
    {
        std::lock_guard<std::mutex> guard(Aside().lock);
        setAside = Aside().scopes > 0;
    }
    if (setAside) {
        const std::string aside = TemporaryNameBeside(path);
        // A mount point (EBUSY) or a folder the process may not move stays
        // where it is and is emptied there.
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            RemoveLargeFiles(aside);
            std::lock_guard<std::mutex> guard(Aside().lock);
            Aside().folders.push_back(aside);
            return true;
        }
    }
    return EmptyInPlace(path, nullptr, why);
}

std::vector<std::string> RemoveFoldersLeftByCleans(const std::string& folder)
{
    std::vector<std::string> removed;
    const std::string path = WithoutTrailingSlashes(folder);
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || !LockHeldOver(parent))
        return removed;
    std::vector<std::string> names;
    int error = 0;
    if (!NamesInFolder(parent, names, error))
        return removed;
    // Exactly this folder's, as TemporaryNameBeside names them.
    const std::string prefix = "." + name + ".qkf-part";
    for (const std::string& entry : names) {
        if (!entry.starts_with(prefix) || !IsTemporaryName(entry, name))
            continue;
        const std::string aside = parent + "/" + entry;
        struct stat standing {};
        std::string why;
        // Never through a link; those this process set aside are in use.
        if (::lstat(aside.c_str(), &standing) == 0 && S_ISDIR(standing.st_mode) && !SetAsideHere(standing) &&
            RemoveTree(aside, why) && why.empty())
            removed.push_back(aside);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool NamesInFolder(const std::string& folder, std::vector<std::string>& names, int& error)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        error = errno;
        return false;
    }
    // The end of the listing and a failure to read on both give no entry.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* const name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.emplace_back(name);
        errno = 0;
    }
    const int ended = errno;
    ::closedir(listing);
    if (ended != 0) {
        error = ended;
        return false;
    }
    return true;
}

} // namespace Qivx::Platform
