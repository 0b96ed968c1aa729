#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Qivx::Platform {

// Why a file the program looked for could not be read.
enum class ReadFailure {
    None,
    // Nothing at the path, or a link that leads nowhere.
    Missing,
    // A folder, a device, a FIFO or a socket where a file was expected.
    NotAFile,
    // Larger than its format allows.
    TooLarge,
    // Grew or shrank while it was read.
    Changed,
    // The system refused it (permissions, an input-output error).
    Unreadable,
};

// A file opened for reading only when it is a regular file, links to one
// included: a FIFO or a device at the path neither blocks the open nor
// feeds bytes without end, and a folder fails here, not at the first read.
// The size the system gave at the open bounds every later read.
class ReadingFile {
public:
    ReadingFile() = default;
    ~ReadingFile();
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    // Fails for anything but a regular file and for one larger than
    // `sizeLimit` bytes. The descriptor blocks as usual once open.
    bool Open(const std::string& path, std::uint64_t sizeLimit);
    // The same for what this process wrote for `path`: the file that waits
    // in a group to take that name (OpenWaitingForReading), else the file
    // at the path.
    bool OpenWritten(const std::string& path, std::uint64_t sizeLimit);
    // The whole file, exactly Size() bytes; a file that grew or shrank
    // since the open fails.
    bool ReadAll(std::string& bytes);
    bool ReadAll(std::vector<char>& bytes);
    bool ReadAll(std::vector<std::uint8_t>& bytes);
    // `size` bytes from `offset`, all within the size seen at the open.
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size);
    // The whole file from its start, in pieces of at most a megabyte, each
    // handed to `take` as it is read: a copy of a large file holds one piece
    // at a time. False where a read failed (GetError says why) or `take`
    // returned false.
    bool ReadInPieces(const std::function<bool(const char* data, std::size_t size)>& take);
    // Hands the descriptor to the caller, who closes it; -1 when not open.
    int Release();
    void Close();

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    std::uint64_t Size() const { return size_; }
    ReadFailure Failure() const { return failure_; }
    // Names the path and what is wrong with it; empty without a failure.
    const std::string& GetError() const { return error_; }
    // The same without the path, for a message that names the file itself.
    const std::string& GetReason() const { return reason_; }

private:
    bool Fail(ReadFailure failure, const std::string& text);
    // Starts on the path afresh, nothing open.
    void Reset(const std::string& path);
    // The checks of an open descriptor: a regular file within `sizeLimit`.
    bool Opened(std::uint64_t sizeLimit);
    // One read of at most `size` bytes from `at`; false, the file failed,
    // where the system refused or the file ended before the size at the open.
    bool ReadSome(std::uint64_t at, char* data, std::size_t size, std::size_t& got);
    bool ReadInto(char* data);
    template <typename Bytes>
    bool ReadAllInto(Bytes& bytes);

    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    ReadFailure failure_ = ReadFailure::None;
    std::string error_;
    std::string reason_;
};

// The whole of a regular file of at most `sizeLimit` bytes. On failure
// `bytes` is empty and `error` names the path and the reason.
bool ReadWholeFile(const std::string& path, std::uint64_t sizeLimit, std::string& bytes, std::string& error,
                   ReadFailure* failure = nullptr);
bool ReadWholeFile(const std::string& path, std::uint64_t sizeLimit, std::vector<char>& bytes, std::string& error,
                   ReadFailure* failure = nullptr);

// A regular file of at most `sizeLimit` bytes as a stream for reading, or
// null with `error` naming the path and the reason.
std::FILE* OpenFileStreamForReading(const std::string& path, std::uint64_t sizeLimit, std::string& error,
                                    ReadFailure* failure = nullptr);

// Tests only: `opened` is called with the path of each file ending with
// `pathSuffix` that a ReadingFile opened, before anything of it is read, as
// a writer still at the file would act. Stays until cleared.
struct OpenedFileHookForTests {
    std::string pathSuffix;
    std::function<void(const std::string&)> opened;
};
void SetOpenedFileHookForTests(const OpenedFileHookForTests& hook);
void ClearOpenedFileHookForTests();

// What stands at a path, links followed.
enum class FileKind { Nothing, LinkToNothing, File, Folder, Device, Fifo, Socket, Other };
FileKind KindOfPath(const std::string& path);
// What stands at a path, links followed, whether the path is itself a
// link, and whether its owner may write it: what an output's checks ask,
// in one look.
struct PathStatus {
    FileKind kind = FileKind::Nothing;
    bool link = false;
    bool ownerWritable = false;
};
PathStatus StatusOfPath(const std::string& path);
// In words for a message: "a folder", "a device", "a FIFO", "a socket",
// "a file", "a link to nothing", "nothing".
std::string DescribeFileKind(FileKind kind);
std::string DescribeFileKind(const std::string& path);

} // namespace Qivx::Platform
