#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Qivx::Platform {

// A file for bytes a run keeps aside and reads back later, never to be
// found by a name: it has none, or loses the one it was made under at once,
// so it vanishes with its owner however the process ends. Written only at
// its end; what a failed write left is written over by the next one.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Makes the file in `folder`, which must exist.
    bool Open(const std::string& folder);
    bool IsOpen() const { return descriptor_ >= 0; }
    // The whole buffer at the end of the file, its place in `offset`; false
    // when not all of it could be written.
    bool Append(const char* data, std::size_t size, std::uint64_t& offset);
    // Exactly `size` bytes from `offset`, all of them written before.
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size);
    // Why the last call failed, in the system's words.
    const std::string& GetError() const { return error_; }

    // Tests only: the file loses what was written, as a damaged disk would
    // lose it; reads of it then fail.
    void CutForTests();

private:
    bool Fail(int error);

    int descriptor_ = -1;
    std::uint64_t end_ = 0;
    std::string error_;
};

} // namespace Qivx::Platform
