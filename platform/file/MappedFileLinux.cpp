#include "platform/file/MappedFile.h"

#include "platform/file/ReplacingFile.h"
#include "platform/file/TestFaultSlot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace Qivx::Platform {

namespace {

TestFaultSlot<MappedFileFaultForTests> gMapFault;

} // namespace

void SetMappedFileFaultForTests(const MappedFileFaultForTests& fault) { gMapFault.Set(fault); }

void ClearMappedFileFaultForTests() { gMapFault.Clear(); }

MappedFile::MappedFile(std::uint64_t chunkBytes) : chunkBytes_(chunkBytes) {}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Fail(int error, const char* what)
{
    error_ = error;
    errorText_ = std::string(what) + " " + path_ + ": " + SystemErrorText(error);
    return false;
}

bool MappedFile::Create(const std::string& path)
{
    Close();
    path_ = path;
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor_ < 0)
        return Fail(errno, "cannot create");
    writable_ = true;
    return true;
}

bool MappedFile::Open(const std::string& path, bool writable)
{
    Close();
    path_ = path;
    // A FIFO at the path would block the open; it fails below as not a file.
    descriptor_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0)
        return Fail(errno, "cannot open");
    writable_ = writable;
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        const int error = errno;
        Close();
        return Fail(error, "cannot read the size of");
    }
    if (!S_ISREG(status.st_mode)) {
        Close();
        return Fail(EINVAL, "not a plain file:");
    }
    if (!MapChunks(static_cast<std::uint64_t>(status.st_size))) {
        const int error = error_;
        Close();
        return Fail(error, "cannot map");
    }
    return true;
}

bool MappedFile::MapChunks(std::uint64_t size)
{
    const int protection = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
    // A chunk mapped short (the end of a file opened as it is) is mapped
    // again whole when the file has grown past it.
    if (!chunks_.empty() && chunkLengths_.back() < chunkBytes_)
        UnmapChunksFrom(chunks_.size() - 1);
    for (std::uint64_t offset = chunks_.size() * chunkBytes_; offset < size; offset += chunkBytes_) {
        const std::uint64_t length = size - offset < chunkBytes_ ? size - offset : chunkBytes_;
        void* at = ::mmap(nullptr, length, protection, MAP_SHARED, descriptor_, static_cast<off_t>(offset));
        if (at == MAP_FAILED) {
            error_ = errno;
            return false;
        }
        chunks_.push_back(static_cast<std::uint8_t*>(at));
        chunkLengths_.push_back(length);
    }
    size_ = size;
    return true;
}

void MappedFile::UnmapChunksFrom(std::size_t first)
{
    for (std::size_t i = first; i < chunks_.size(); ++i)
        ::munmap(chunks_[i], chunkLengths_[i]);
    chunks_.resize(first < chunks_.size() ? first : chunks_.size());
    chunkLengths_.resize(chunks_.size());
}

bool MappedFile::Grow(std::uint64_t size)
{
    if (descriptor_ < 0 || !writable_)
        return Fail(EBADF, "not open for writing:");
    if (size <= size_)
        return true;
    if (const std::optional<MappedFileFaultForTests> fault = gMapFault.For(path_); fault && size > fault->sizeLimit)
        return Fail(fault->error, "cannot grow");
    // Reserved blocks, not a sparse end: a store into a page without a
    // block would fault when the disk is full.
    const int reserved = ::posix_fallocate(descriptor_, static_cast<off_t>(size_), static_cast<off_t>(size - size_));
    if (reserved != 0) {
        // A partial reservation is given back so that the file keeps its size.
        const int restored = ::ftruncate(descriptor_, static_cast<off_t>(size_));
        (void)restored;
        return Fail(reserved, "cannot grow");
    }
    if (!MapChunks(size))
        return Fail(error_, "cannot map");
    return true;
}

bool MappedFile::Truncate(std::uint64_t size)
{
    if (descriptor_ < 0 || !writable_)
        return Fail(EBADF, "not open for writing:");
    if (size > size_)
        return Fail(EINVAL, "cannot cut beyond its end:");
    const std::size_t keep = static_cast<std::size_t>((size + chunkBytes_ - 1) / chunkBytes_);
    UnmapChunksFrom(keep);
    // The last chunk keeps only the whole pages that still hold the file.
    if (!chunks_.empty()) {
        const std::uint64_t length = size - (chunks_.size() - 1) * chunkBytes_;
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const std::uint64_t kept = (length + page - 1) / page * page;
        if (kept < chunkLengths_.back()) {
            ::munmap(chunks_.back() + kept, chunkLengths_.back() - kept);
            chunkLengths_.back() = kept;
        }
    }
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0)
        return Fail(errno, "cannot cut");
    size_ = size;
    return true;
}

bool MappedFile::Sync()
{
    if (descriptor_ < 0)
        return Fail(EBADF, "not open:");
    if (!writable_)
        return true;
    for (std::size_t i = 0; i < chunks_.size(); ++i)
        if (::msync(chunks_[i], chunkLengths_[i], MS_SYNC) != 0)
            return Fail(errno, "cannot write");
    if (::fsync(descriptor_) != 0)
        return Fail(errno, "cannot write");
    return true;
}

void MappedFile::ReleaseResidentPages()
{
    // A shared file mapping: the pages are the file's own, so nothing that
    // was stored is lost, and a page in use is mapped again on its next
    // access.
    for (std::size_t i = 0; i < chunks_.size(); ++i)
        ::madvise(chunks_[i], chunkLengths_[i], MADV_DONTNEED);
}

void MappedFile::Close()
{
    UnmapChunksFrom(0);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    size_ = 0;
}

} // namespace Qivx::Platform
