#include "platform/file/FileLock.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/file/ReplacingFile.h"

namespace Qivx::Platform {

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(50);

// The folders, resolved, of the locks this process holds, and the files.
std::mutex gHeldLock;
std::multiset<std::string> gHeldFolders;
std::multiset<std::pair<unsigned long long, unsigned long long>> gHeldFiles;

std::string Resolved(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string text = resolved;
    std::free(resolved);
    return text;
}

std::string FolderOfLock(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return Resolved(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

long long ReadHolder(int descriptor)
{
    char text[32] = {};
    const ssize_t read = ::pread(descriptor, text, sizeof text - 1, 0);
    if (read <= 0)
        return 0;
    return std::strtoll(text, nullptr, 10);
}

// Whether the open file is still the one at the path: a holder removes the
// file as it releases it, and a later run makes a new one.
bool StillAtPath(int descriptor, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The ids a process has in the PID namespaces below this one's, as its
// status lists them after the id this process sees.
std::vector<long long> InnerIds(long long process)
{
    std::vector<long long> ids;
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("NSpid:"))
            continue;
        std::istringstream words(line.substr(6));
        long long id = 0;
        words >> id;
        while (words >> id)
            ids.push_back(id);
        break;
    }
    return ids;
}

// The holder as this process sees it. The file names the id its taker had
// in its own PID namespace, which may be another one's id here; an id that
// names no process here and no process seen with the file open is unknown.
long long HolderSeenHere(const std::string& path, long long recorded)
{
    if (recorded <= 0)
        return 0;
    const std::vector<OpenedBy> openers = ProcessesWithFileOpen(path);
    for (const OpenedBy& opener : openers)
        if (opener.process == recorded)
            return recorded;
    for (const OpenedBy& opener : openers) {
        const std::vector<long long> inner = InnerIds(opener.process);
        if (std::find(inner.begin(), inner.end(), recorded) != inner.end())
            return opener.process;
    }
    return openers.empty() && !ProcessExists(recorded) ? 0 : recorded;
}

void WriteHolder(int descriptor)
{
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) == 0)
        (void)!::pwrite(descriptor, text.data(), text.size(), 0);
}

} // namespace

FileLock::Result FileLock::Acquire(const std::string& path, int waitMilliseconds, long long& holder,
                                   std::string& error)
{
    Release();
    holder = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        // A link at the path would have the process id written into
        // whatever it points to; a pipe would block the open.
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno == ELOOP) {
            error = "it is a symbolic link";
            return Result::Refused;
        }
        if (descriptor < 0) {
            error = SystemErrorText(errno);
            return Result::Failed;
        }
        struct stat opened {};
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(descriptor);
            error = "it is not a regular file";
            return Result::Refused;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            if (StillAtPath(descriptor, path)) {
                WriteHolder(descriptor);
                descriptor_ = descriptor;
                path_ = path;
                heldFolder_ = FolderOfLock(path);
                device_ = static_cast<unsigned long long>(opened.st_dev);
                inode_ = static_cast<unsigned long long>(opened.st_ino);
                std::lock_guard<std::mutex> guard(gHeldLock);
                gHeldFolders.insert(heldFolder_);
                gHeldFiles.emplace(device_, inode_);
                return Result::Taken;
            }
            ::close(descriptor);
            continue;
        }
        const int failure = errno;
        if (failure != EWOULDBLOCK && failure != EINTR) {
            ::close(descriptor);
            error = SystemErrorText(failure);
            return Result::Failed;
        }
        holder = ReadHolder(descriptor);
        ::close(descriptor);
        if (std::chrono::steady_clock::now() >= deadline) {
            holder = HolderSeenHere(path, holder);
            return Result::Held;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
}

void FileLock::Release()
{
    if (descriptor_ < 0)
        return;
    // Removed while still held, so that nobody takes a file about to vanish.
    ::unlink(path_.c_str());
    {
        std::lock_guard<std::mutex> guard(gHeldLock);
        if (const auto held = gHeldFolders.find(heldFolder_); held != gHeldFolders.end())
            gHeldFolders.erase(held);
        if (const auto held = gHeldFiles.find({device_, inode_}); held != gHeldFiles.end())
            gHeldFiles.erase(held);
    }
    ::close(descriptor_);
    descriptor_ = -1;
    path_.clear();
    heldFolder_.clear();
    device_ = 0;
    inode_ = 0;
}

std::vector<OpenedBy> ProcessesWithFileOpen(const std::string& path)
{
    std::vector<OpenedBy> found;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return found;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return found;
    while (const dirent* process = ::readdir(processes)) {
        const std::string id = process->d_name;
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string descriptors = "/proc/" + id + "/fd";
        DIR* open = ::opendir(descriptors.c_str());
        if (open == nullptr)
            continue;
        bool opened = false;
        while (const dirent* descriptor = ::readdir(open)) {
            struct stat target {};
            if (descriptor->d_name[0] != '.' &&
                ::stat((descriptors + "/" + descriptor->d_name).c_str(), &target) == 0 &&
                target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
                opened = true;
                break;
            }
        }
        ::closedir(open);
        if (!opened)
            continue;
        OpenedBy by;
        by.process = std::stoll(id);
        std::ifstream line("/proc/" + id + "/cmdline", std::ios::binary);
        std::getline(line, by.command, '\0');
        for (std::string word; std::getline(line, word, '\0');)
            by.command += " " + word;
        found.push_back(std::move(by));
    }
    ::closedir(processes);
    std::sort(found.begin(), found.end(), [](const OpenedBy& a, const OpenedBy& b) { return a.process < b.process; });
    return found;
}

FileHold& FileHold::operator=(FileHold&& other) noexcept
{
    if (this != &other) {
        Release();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

bool FileHold::Take(const std::string& path)
{
    Release();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !HoldOpenTemporary(descriptor, path)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

bool HoldOpenTemporary(int descriptor, const std::string& path)
{
    // Shared: holders never wait on each other, only on a removal under way.
    // Where the file system takes no such lock, no removal can take one
    // either, and the file stays unheld and kept.
    while (::flock(descriptor, LOCK_SH) != 0 && errno == EINTR) {
    }
    // A removal that took the file before the hold leaves the name to
    // nothing, or to another file.
    return StillAtPath(descriptor, path);
}

void FileHold::Release()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

bool RemoveUnlessHeld(const std::string& path)
{
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0)
        return false;
    // Only regular files are made and held as temporaries: anything else at
    // such a name (a folder aside) goes as it is, unopened.
    if (!S_ISREG(named.st_mode))
        return !S_ISDIR(named.st_mode) && ::unlink(path.c_str()) == 0;
    // Open for writing where it can be: a file system that locks by ranges
    // grants the exclusive lock only to a writer.
    int descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // Removed while no hold can be taken, and only while the name is still
    // the file that was found free.
    const bool removed = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && StillAtPath(descriptor, path) &&
                         ::unlink(path.c_str()) == 0;
    ::close(descriptor);
    return removed;
}

bool ProcessExists(long long process)
{
    return process > 0 && (::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
}

bool LockHeldOver(const std::string& folder)
{
    const std::string resolved = Resolved(folder);
    if (resolved.empty())
        return false;
    std::lock_guard<std::mutex> guard(gHeldLock);
    for (const std::string& held : gHeldFolders) {
        if (held.empty())
            continue;
        if (resolved == held || (resolved.starts_with(held) && (held == "/" || resolved[held.size()] == '/')))
            return true;
    }
    return false;
}

bool LockHeldHere(const std::string& path)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return false;
    std::lock_guard<std::mutex> guard(gHeldLock);
    return gHeldFiles.count({static_cast<unsigned long long>(named.st_dev),
                             static_cast<unsigned long long>(named.st_ino)}) != 0;
}

} // namespace Qivx::Platform
