#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Qivx::Platform {

// What the system records about a file that any change of its bytes
// changes: the status-change time moves with every write, rename and
// replacement, and no program can set it back, unlike the modification time.
struct FileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool operator==(const FileStamp&) const = default;
    // The modification time in whole seconds, rounded down as a time of day
    // reads, before 1970 too.
    std::int64_t ModifiedSeconds() const
    {
        constexpr std::int64_t kNs = 1'000'000'000;
        return ModifiedNs / kNs - (ModifiedNs % kNs < 0 ? 1 : 0);
    }
};

// False when the path names no regular file the system can examine.
bool ReadFileStamp(const std::string& path, FileStamp& stamp);

// The stamps of many files, each folder looked up once and its files
// relative to it: the check of a step's files walks the path of each of its
// few folders rather than of each file. For one check: a folder replaced
// while it is open is still read as it was opened. The folders used last
// stay open, a few at a time, so that the files of many steps read at once
// (each in a folder of its own and a few shared) take no handle each.
class FolderStamps {
public:
    FolderStamps() = default;
    ~FolderStamps();
    FolderStamps(const FolderStamps&) = delete;
    FolderStamps& operator=(const FolderStamps&) = delete;

    // As ReadFileStamp: false when the path names no regular file.
    bool Read(const std::string& path, FileStamp& stamp);
    // A new check: each folder kept open serves it only once its path is
    // found to name that same folder still (one look-up, no new handle), and
    // is opened again where it names another, so that the handles serve
    // check after check.
    void Renew();

private:
    static constexpr std::size_t kOpenFolders = 16;
    struct Folder {
        std::string path;
        // -1 where it could not be opened.
        int handle = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        // Looked up in this check.
        bool current = false;
    };
    // The one used last at the end.
    std::vector<Folder> folders_;
};
// The regular files below the folder (links to them too), by path and in
// its order, each with its stamp when `stamped`, every folder read through
// its handle so that no path is looked up whole. Folders that `skip` takes
// (given their path) are not entered, nor are links to folders. False when
// a folder could not be read through or the path is no folder; a folder that
// does not exist holds no file. Where `known` gives a regular file's stamp
// (one read since the file's last write), that stamp is taken without a look.
bool FilesBelowFolder(const std::string& folder, const std::function<bool(const std::string& path)>& skip,
                      bool stamped, std::vector<std::pair<std::string, FileStamp>>& files,
                      const std::function<bool(const std::string& path, FileStamp& stamp)>& known = {});

// The system clock in the same terms as the stamp's times.
std::int64_t FileClockNowNs();

} // namespace Qivx::Platform
