#include "platform/file/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace Qivx::Platform {

namespace {

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

bool ReadFileStamp(const std::string& path, FileStamp& stamp)
{
    return ReadFileStampAt(AT_FDCWD, path, stamp);
}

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

std::int64_t FileClockNowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

} // namespace Qivx::Platform
