#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Platform {

// A file seen through memory, mapped in chunks of one size so that nothing
// already mapped moves while the file grows. Growing reserves the disk
// blocks of the new chunks before they are mapped: a full disk is reported
// by Grow, never as a fault on a later store into the mapping. Accesses
// stay below Size() and do not cross a multiple of the chunk size.
class MappedFile {
public:
    explicit MappedFile(std::uint64_t chunkBytes);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // A new file, which must not exist yet, of size 0, for reading and writing.
    bool Create(const std::string& path);
    // An existing file, mapped whole; for reading, or reading and writing.
    bool Open(const std::string& path, bool writable);
    // Grows a file made by Create to `size` bytes, a multiple of the chunk
    // size, and maps the new chunks. On failure the file keeps its size.
    bool Grow(std::uint64_t size);
    // Cuts the file to `size` bytes; what lies beyond is no longer mapped.
    bool Truncate(std::uint64_t size);
    // Puts every changed byte of the mapping and the file on the disk.
    bool Sync();
    // Lets the pages of the mapping go from this process's memory; what
    // was written stays in the file, and the next access finds it there.
    // Safe while another thread reads or writes the mapping.
    void ReleaseResidentPages();
    void Close();

    bool IsOpen() const { return descriptor_ >= 0; }
    std::uint64_t Size() const { return size_; }
    std::uint64_t ChunkBytes() const { return chunkBytes_; }
    std::uint8_t* At(std::uint64_t offset) const
    {
        return chunks_[offset / chunkBytes_] + offset % chunkBytes_;
    }
    // The system's error number and words for the last failure.
    int Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    bool Fail(int error, const char* what);
    bool MapChunks(std::uint64_t size);
    void UnmapChunksFrom(std::size_t first);

    std::uint64_t chunkBytes_;
    std::string path_;
    int descriptor_ = -1;
    bool writable_ = false;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t*> chunks_;
    std::vector<std::uint64_t> chunkLengths_;
    int error_ = 0;
    std::string errorText_;
};

// Tests only: growing a file whose path ends with `pathSuffix` beyond
// `sizeLimit` bytes fails with `error`, as a full disk makes it fail. Stays
// until cleared.
struct MappedFileFaultForTests {
    std::string pathSuffix;
    int error = 0;
    std::uint64_t sizeLimit = 0;
};
void SetMappedFileFaultForTests(const MappedFileFaultForTests& fault);
void ClearMappedFileFaultForTests();

} // namespace Qivx::Platform
