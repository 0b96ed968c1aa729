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

namespace {

// Moves all `size` bytes from `offset` by `step` (a pread or a pwrite),
// taken up again where the system stopped short: 0, or the error that ended
// it, `stoppedShort` where a call moved nothing.
template <typename Bytes, typename Step>
int MoveAll(Bytes* data, std::size_t size, std::uint64_t offset, int stoppedShort, Step step)
{
    while (size > 0) {
        const ssize_t done = step(data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : stoppedShort;
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return 0;
}

} // namespace

bool ScratchFile::Append(const char* data, std::size_t size, std::uint64_t& offset)
{
    if (descriptor_ < 0)
        return Fail(EBADF);
    offset = end_;
    const int descriptor = descriptor_;
    if (const int error = MoveAll(data, size, end_, ENOSPC, [descriptor](const char* bytes, std::size_t count, off_t at) {
            return ::pwrite(descriptor, bytes, count, at);
        }))
        return Fail(error);
    end_ += size;
    return true;
}

bool ScratchFile::ReadAt(std::uint64_t offset, char* data, std::size_t size)
{
    if (descriptor_ < 0)
        return Fail(EBADF);
    if (offset > end_ || size > end_ - offset)
        return Fail(EINVAL);
    const int descriptor = descriptor_;
    // Shorter than what was written: something cut the file.
    if (const int error = MoveAll(data, size, offset, EIO, [descriptor](char* bytes, std::size_t count, off_t at) {
            return ::pread(descriptor, bytes, count, at);
        }))
        return Fail(error);
    return true;
}

void ScratchFile::CutForTests()
{
    if (descriptor_ >= 0)
        (void)::ftruncate(descriptor_, 0);
}

} // namespace Qivx::Platform
