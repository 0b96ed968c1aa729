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
};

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

} // namespace Qivx::Platform
