#include "platform/file/ScratchFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/ReplacingFile.h"

namespace Qivx::Platform {

ScratchFile::~ScratchFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool ScratchFile::Fail(int error)
{
    error_ = SystemErrorText(error);
    return false;
}

bool ScratchFile::Open(const std::string& folder)
{
    if (descriptor_ >= 0)
        return true;
    error_.clear();
    descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Where the file system makes no nameless file, a name taken and let go
    // at once: nothing is left of it but the descriptor.
    while (descriptor_ < 0) {
        const std::string name = TemporaryNameBeside(folder + "/held");
        descriptor_ = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            ::unlink(name.c_str());
            break;
        }
        if (errno != EEXIST && errno != EINTR)
            return Fail(errno);
    }
    end_ = 0;
    return true;
}

bool ScratchFile::Append(const char* data, std::size_t size, std::uint64_t& offset)
{
    if (descriptor_ < 0)
        return Fail(EBADF);
    offset = end_;
    std::uint64_t at = end_;
    while (size > 0) {
        const ssize_t done = ::pwrite(descriptor_, data, size, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return Fail(done < 0 ? errno : ENOSPC);
        data += done;
        size -= static_cast<std::size_t>(done);
        at += static_cast<std::uint64_t>(done);
    }
    end_ = at;
    return true;
}

bool ScratchFile::ReadAt(std::uint64_t offset, char* data, std::size_t size)
{
    if (descriptor_ < 0)
        return Fail(EBADF);
    if (offset > end_ || size > end_ - offset)
        return Fail(EINVAL);
    while (size > 0) {
        const ssize_t done = ::pread(descriptor_, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        // Shorter than what was written: something cut the file.
        if (done <= 0)
            return Fail(done < 0 ? errno : EIO);
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

void ScratchFile::CutForTests()
{
    if (descriptor_ >= 0)
        (void)::ftruncate(descriptor_, 0);
}

} // namespace Qivx::Platform
