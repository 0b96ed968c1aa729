#pragma once

#include <string>
#include <vector>

namespace Qivx::Platform {

// An exclusive lock that the operating system holds on a file for this
// process: released by Release, by the destructor, or by the system when the
// process ends in any way, so that a run that crashed or was killed never
// leaves it held. The file names the process that holds it.
class FileLock {
public:
    enum class Result {
        Taken,
        // Another process held it for the whole wait.
        Held,
        // The file could not be made or locked; see the error text.
        Failed,
        // A symbolic link or something other than a regular file stands at
        // the path: it is never opened for writing, nor followed.
        Refused,
    };

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `path`, made when missing, trying again until
    // `waitMilliseconds` have passed. When it is held elsewhere, `holder` is
    // the id this process sees of the run that took it, also when that run
    // lives in another PID namespace (0 when it cannot be known); when it
    // fails or is refused, `error` says why.
    Result Acquire(const std::string& path, int waitMilliseconds, long long& holder, std::string& error);
    // Removes the file and gives the lock up.
    void Release();
    bool IsHeld() const { return descriptor_ >= 0; }

private:
    std::string path_;
    std::string heldFolder_;
    int descriptor_ = -1;
    // The held file's identity.
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

// A temporary file its maker is still working on, held for as long as the
// hold lives: RemoveUnlessHeld, in this process or any other, leaves it. A
// cleanup of what killed runs left thus removes only files no one holds,
// whatever their names say of who made them.
class FileHold {
public:
    FileHold() = default;
    ~FileHold() { Release(); }
    FileHold(FileHold&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Holds the regular file at `path`; false when the path names no such
    // file any more (a cleanup removed it after it was made: the maker
    // makes another).
    bool Take(const std::string& path);
    void Release();
    bool IsHeld() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// Holds the file open at `descriptor` as a FileHold would, until the
// descriptor is closed; false when `path` no longer names it.
bool HoldOpenTemporary(int descriptor, const std::string& path);

// Removes the file at `path` unless a FileHold holds it: true when it was
// removed. A file that cannot be opened to tell is left too; what is not a
// regular file (a link, say) no maker holds, and goes.
bool RemoveUnlessHeld(const std::string& path);

// A process that has a file open, as the system lists it.
struct OpenedBy {
    long long process = 0;
    // Its command line, the words joined by spaces; empty when unreadable.
    std::string command;
};
// The processes, this one included, that have the file at `path` open: for
// a lock file, those that may hold its lock, whatever id the file names.
// Empty when none can be seen.
std::vector<OpenedBy> ProcessesWithFileOpen(const std::string& path);

// Whether a process of that id exists, whoever's it is.
bool ProcessExists(long long process);

// Whether this process holds a FileLock whose file lies in `folder` or in a
// folder above it.
bool LockHeldOver(const std::string& folder);

// Whether a FileLock of this process holds the lock file at `path`: the id
// a lock file names may be another PID namespace's.
bool LockHeldHere(const std::string& path);

} // namespace Qivx::Platform
