#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Qivx::Platform {

// While one lives (in any thread), a folder that a clean removes
// (EmptyForClean) is moved aside under a hidden name beside it: its files
// over a megabyte go at once, so that a clean build needs no more room than
// before, and the rest when the last one ends. The build meanwhile writes
// new files, made before the old inodes are freed: a file system that
// searches for a free inode past every one freed in the last minutes (ext4
// without a journal) would make each new file cost more the more files were
// just removed. No file of the folder is written into: a process that holds
// one open or mapped keeps reading its bytes.
class CleanedFolders {
public:
    CleanedFolders();
    ~CleanedFolders();
    CleanedFolders(const CleanedFolders&) = delete;
    CleanedFolders& operator=(const CleanedFolders&) = delete;
    // An interrupted run ends at once: what is left of the folders stays
    // for a later run to remove (RemoveFoldersLeftByCleans).
    void LeaveFolders() { leave_ = true; }

private:
    bool leave_ = false;
};

// Empties `folder` for a clean, as the user set it up, never removing
// through a link inside it:
// - a folder is moved aside as CleanedFolders says (emptied at once without
//   one);
// - a folder that cannot be moved, as a mount point cannot, is emptied in
//   place;
// - a symbolic link stays, and of the folder it names only the entries that
//   `owned` takes (by name, and whether the entry is a folder) are removed.
// Nothing there is no failure. False, `why` naming the first entry that
// could not be removed and saying why in the system's words, otherwise.
bool EmptyForClean(const std::string& folder, const std::function<bool(const std::string& name, bool isFolder)>& owned,
                   std::string& why);

// The names in the folder, "." and ".." left out, read through one handle
// without a look at each entry; false with `error` set when it cannot be
// read whole.
bool NamesInFolder(const std::string& folder, std::vector<std::string>& names, int& error);

// Removes what EmptyForClean of another run, one that ended before it
// removed it, left beside `folder`; only while this process holds a
// FileLock over the folder that holds it. Returns the paths removed.
std::vector<std::string> RemoveFoldersLeftByCleans(const std::string& folder);

} // namespace Qivx::Platform
