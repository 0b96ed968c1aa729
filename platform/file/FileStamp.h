#pragma once

#include <cstdint>
#include <string>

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
};

// False when the path names no regular file the system can examine.
bool ReadFileStamp(const std::string& path, FileStamp& stamp);
// The same for the file of that name (or relative path) in the folder open
// as `folder`: the folder's own path is not looked up again.
bool ReadFileStampAt(int folder, const std::string& name, FileStamp& stamp);
// The system clock in the same terms as the stamp's times.
std::int64_t FileClockNowNs();

} // namespace Qivx::Platform
