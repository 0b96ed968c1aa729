#include "platform/file/ReadingFile.h"

#include "platform/file/ReplacingFile.h"
#include "platform/file/TestFaultSlot.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qivx::Platform {

namespace {

TestFaultSlot<OpenedFileHookForTests> gOpenedHook;

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::File;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

} // namespace

FileKind KindOfPath(const std::string& path)
{
    // One look for all but a link, which is followed.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return FileKind::Nothing;
    if (!S_ISLNK(status.st_mode))
        return KindOf(status.st_mode);
    if (::stat(path.c_str(), &status) == 0)
        return KindOf(status.st_mode);
    return FileKind::LinkToNothing;
}

PathStatus StatusOfPath(const std::string& path)
{
    PathStatus status;
    struct stat standing {};
    if (::lstat(path.c_str(), &standing) != 0)
        return status;
    status.link = S_ISLNK(standing.st_mode);
    if (status.link && ::stat(path.c_str(), &standing) != 0) {
        status.kind = FileKind::LinkToNothing;
        return status;
    }
    status.kind = KindOf(standing.st_mode);
    status.ownerWritable = (standing.st_mode & S_IWUSR) != 0;
    return status;
}

std::string DescribeFileKind(FileKind kind)
{
    switch (kind) {
    case FileKind::Nothing: return "nothing";
    case FileKind::LinkToNothing: return "a link to nothing";
    case FileKind::File: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::Device: return "a device";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Socket: return "a socket";
    case FileKind::Other: break;
    }
    return "not a file";
}

std::string DescribeFileKind(const std::string& path) { return DescribeFileKind(KindOfPath(path)); }

ReadingFile::~ReadingFile() { Close(); }

bool ReadingFile::Fail(ReadFailure failure, const std::string& text)
{
    Close();
    failure_ = failure;
    reason_ = text;
    error_ = "cannot read " + path_ + ": " + text;
    return false;
}

void ReadingFile::Reset(const std::string& path)
{
    Close();
    path_ = path;
    failure_ = ReadFailure::None;
    error_.clear();
    reason_.clear();
}

bool ReadingFile::OpenWritten(const std::string& path, std::uint64_t sizeLimit)
{
    bool waits = false;
    const int waiting = OpenWaitingForReading(path, waits);
    const int error = errno;
    if (!waits)
        return Open(path, sizeLimit);
    Reset(path);
    // Never the file at the path in its place: that is not what was written.
    if (waiting < 0)
        return Fail(ReadFailure::Unreadable, SystemErrorText(error));
    descriptor_ = waiting;
    return Opened(sizeLimit);
}

bool ReadingFile::Open(const std::string& path, std::uint64_t sizeLimit)
{
    Reset(path);
    // Without O_NONBLOCK the open of a FIFO waits for a writer that never comes.
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) {
        const int error = errno;
        const FileKind kind = KindOfPath(path);
        if (error == ENOENT)
            return Fail(ReadFailure::Missing,
                        kind == FileKind::Nothing ? SystemErrorText(error) : "it is " + DescribeFileKind(kind));
        // A socket cannot be opened at all; say what it is, not ENXIO.
        if (kind != FileKind::File && kind != FileKind::Nothing)
            return Fail(ReadFailure::NotAFile, "it is " + DescribeFileKind(kind) + ", not a file");
        return Fail(ReadFailure::Unreadable, SystemErrorText(error));
    }
    return Opened(sizeLimit);
}

bool ReadingFile::Opened(std::uint64_t sizeLimit)
{
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0)
        return Fail(ReadFailure::Unreadable, SystemErrorText(errno));
    if (!S_ISREG(status.st_mode))
        return Fail(ReadFailure::NotAFile, "it is " + DescribeFileKind(KindOf(status.st_mode)) + ", not a file");
    size_ = static_cast<std::uint64_t>(status.st_size);
    if (size_ > sizeLimit)
        return Fail(ReadFailure::TooLarge,
                    "it holds " + std::to_string(size_) + " bytes, more than the " + std::to_string(sizeLimit)
                        + " its kind may have");
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Fail(ReadFailure::Unreadable, SystemErrorText(errno));
    if (const auto hook = gOpenedHook.For(path_); hook && hook->opened)
        hook->opened(path_);
    return true;
}

void SetOpenedFileHookForTests(const OpenedFileHookForTests& hook) { gOpenedHook.Set(hook); }

void ClearOpenedFileHookForTests() { gOpenedHook.Clear(); }

bool ReadingFile::ReadSome(std::uint64_t at, char* data, std::size_t size, std::size_t& got)
{
    for (;;) {
        const ssize_t read = ::pread(descriptor_, data, size, static_cast<off_t>(at));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return Fail(ReadFailure::Unreadable, SystemErrorText(errno));
        if (read == 0)
            return Fail(ReadFailure::Changed, "it became shorter while it was read");
        got = static_cast<std::size_t>(read);
        return true;
    }
}

bool ReadingFile::ReadInto(char* data)
{
    std::uint64_t done = 0;
    while (done < size_) {
        std::size_t got = 0;
        if (!ReadSome(done, data + done, static_cast<std::size_t>(size_ - done), got))
            return false;
        done += got;
    }
    char extra = 0;
    ssize_t more = 0;
    do
        more = ::pread(descriptor_, &extra, 1, static_cast<off_t>(size_));
    while (more < 0 && errno == EINTR);
    if (more < 0)
        return Fail(ReadFailure::Unreadable, SystemErrorText(errno));
    if (more > 0)
        return Fail(ReadFailure::Changed, "it grew while it was read");
    return true;
}

template <typename Bytes>
bool ReadingFile::ReadAllInto(Bytes& bytes)
{
    bytes.clear();
    if (descriptor_ < 0)
        return failure_ == ReadFailure::None ? Fail(ReadFailure::Unreadable, "not open") : false;
    bytes.resize(static_cast<std::size_t>(size_));
    if (!ReadInto(reinterpret_cast<char*>(bytes.data()))) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadingFile::ReadAll(std::string& bytes) { return ReadAllInto(bytes); }

bool ReadingFile::ReadAll(std::vector<char>& bytes) { return ReadAllInto(bytes); }

bool ReadingFile::ReadAll(std::vector<std::uint8_t>& bytes) { return ReadAllInto(bytes); }

bool ReadingFile::ReadAt(std::uint64_t offset, char* data, std::size_t size)
{
    if (descriptor_ < 0 || offset > size_ || size > size_ - offset)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor_, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadingFile::ReadInPieces(const std::function<bool(const char* data, std::size_t size)>& take)
{
    if (descriptor_ < 0)
        return failure_ == ReadFailure::None ? Fail(ReadFailure::Unreadable, "not open") : false;
    const auto pieceSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 20, std::max<std::uint64_t>(size_, 1)));
    const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
    for (std::uint64_t at = 0; at < size_;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, size_ - at));
        std::size_t got = 0;
        if (!ReadSome(at, piece.get(), want, got) || !take(piece.get(), got))
            return false;
        at += got;
    }
    return true;
}

int ReadingFile::Release()
{
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void ReadingFile::Close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    size_ = 0;
}

namespace {

template <typename Bytes>
bool ReadWhole(const std::string& path, std::uint64_t sizeLimit, Bytes& bytes, std::string& error, ReadFailure* failure)
{
    ReadingFile file;
    const bool read = file.Open(path, sizeLimit) && file.ReadAll(bytes);
    if (!read)
        bytes.clear();
    error = file.GetError();
    if (failure != nullptr)
        *failure = file.Failure();
    return read;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::uint64_t sizeLimit, std::string& bytes, std::string& error,
                   ReadFailure* failure)
{
    return ReadWhole(path, sizeLimit, bytes, error, failure);
}

bool ReadWholeFile(const std::string& path, std::uint64_t sizeLimit, std::vector<char>& bytes, std::string& error,
                   ReadFailure* failure)
{
    return ReadWhole(path, sizeLimit, bytes, error, failure);
}

std::FILE* OpenFileStreamForReading(const std::string& path, std::uint64_t sizeLimit, std::string& error,
                                    ReadFailure* failure)
{
    ReadingFile file;
    const bool opened = file.Open(path, sizeLimit);
    error = file.GetError();
    if (failure != nullptr)
        *failure = file.Failure();
    if (!opened)
        return nullptr;
    const int descriptor = file.Release();
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (stream == nullptr) {
        const int code = errno;
        ::close(descriptor);
        error = "cannot read " + path + ": " + SystemErrorText(code);
        if (failure != nullptr)
            *failure = ReadFailure::Unreadable;
    }
    return stream;
}

} // namespace Qivx::Platform
