#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace Qivx::Platform {
class ReadingFile;
class ReplacingFile;
}

// The packer of wave banks: writes an "AFS2" archive from encoded files.
namespace qiv::pack {

// Where the archive's bytes go beside its own file.
struct PackOutputs {
    // The archive's file joins the group of files open on the writing
    // thread (Qivx::Platform::ReplacingFile::DeferCommit).
    bool deferCommit = false;
    // Files opened by the caller, who commits them, that take the same
    // bytes; one whose write fails takes no more, and the archive goes on.
    std::vector<Qivx::Platform::ReplacingFile*> copies;
    // Every byte of the archive, in order, as it is written.
    std::function<void(const char* data, std::size_t size)> onBytes;
};

namespace format {

struct FileInfo {
    std::int32_t id = 0;
    std::string path;
    std::uint64_t size = 0;
};

struct ContentInfo {
    std::string path;
    std::uint64_t size = 0;
};

struct HeaderInfo {
    std::vector<std::uint8_t> bytes;
    // In id order.
    std::vector<ContentInfo> contents;
    std::uint64_t alignment = 1;
};

struct FooterInfo {
    std::vector<std::uint8_t> bytes;
    std::vector<ContentInfo> contents;
    std::uint64_t alignment = 1;
};

// The header of the records, or none with the reasons in the header error
// list. The records need not be in id order.
std::unique_ptr<HeaderInfo> PlanHeader(const FileInfo* records, std::int64_t count, std::uint32_t alignment,
                                       std::uint16_t idSize, std::uint16_t offsetSize, std::uint16_t keyValue);
// The texts of the last planning.
std::vector<std::string> GetHeaderErrors();

} // namespace format

enum PackerState : std::uint32_t {
    kPackerCreated = 0,
    kPackerRunning = 1,
    kPackerFinished = 2,
    kPackerFailed = 3,
};

struct PackerStatus {
    std::uint8_t valid = 1;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    std::uint32_t state = kPackerCreated;
};

class Packer {
public:
    virtual ~Packer();
    virtual bool Start(const char* outputPath, const format::HeaderInfo* header, const format::FooterInfo* footer) = 0;
    virtual PackerStatus GetStatus() const = 0;
    // Blocks until the archive is closed; the final state.
    virtual std::uint32_t Wait() = 0;
    virtual bool IsCancelled() const = 0;
    // After a failed Wait: the file and the system's reason; empty otherwise.
    virtual std::string GetError() const { return {}; }
};

// Writes one archive on a task that runs when it is waited for, on the
// waiting thread: the caller waits at once, and a thread of its own would
// cost more than a small bank. The archive is written beside its final name
// and renamed into place only when complete, so a failed pack leaves no
// partial archive under that name.
class PackerImpl final : public Packer {
public:
    PackerImpl();
    ~PackerImpl() override;
    bool Start(const char* outputPath, const format::HeaderInfo* header, const format::FooterInfo* footer) override;
    // Before Start: where the bytes go beside the archive's own file.
    void SetOutputs(const PackOutputs* outputs) { outputs_ = outputs; }
    // Before Start: the contents already open, in the header's order; each
    // is read through that opening and closed after it, and one left empty
    // is opened at its turn.
    void SetOpenedContents(std::vector<std::unique_ptr<Qivx::Platform::ReadingFile>>* opened) { opened_ = opened; }
    PackerStatus GetStatus() const override;
    std::uint32_t Wait() override;
    bool IsCancelled() const override { return false; }
    std::string GetError() const override { return error_; }

private:
    void Write();

    std::string error_;
    std::string outputPath_;
    const format::HeaderInfo* header_ = nullptr;
    const format::FooterInfo* footer_ = nullptr;
    const PackOutputs* outputs_ = nullptr;
    std::vector<std::unique_ptr<Qivx::Platform::ReadingFile>>* opened_ = nullptr;
    std::atomic<std::uint32_t> state_{kPackerCreated};
    std::atomic<std::uint32_t> done_{0};
    std::uint32_t total_ = 0;
    std::future<void> task_;
};

std::unique_ptr<Packer> CreatePacker();

// Result codes of PackKwbFile.
enum PackResult : std::int32_t {
    kPackOk = 0,
    kPackBadIdSize = 2,
    kPackBadOffsetSize = 3,
    kPackNoContent = 4,
    kPackBadHeader = 5,
    kPackWriteFailed = 6,
    kPackNoPacker = 7,
};

// Packs the files (ids 0, 1, ... in list order; empty paths are skipped)
// into the archive at the output path. Ctrl+C or SIGTERM held back by the
// program ends the copy before its next piece: the result is
// kPackWriteFailed, the path there stays as it was, and the last text is
// "Interrupted (SIGTERM)" (or SIGINT).
std::int32_t PackKwbFile(std::vector<std::string> paths, std::string outputPath, std::int32_t alignment,
                         std::uint16_t idSize, std::uint16_t offsetSize, std::uint16_t keyValue,
                         const PackOutputs& outputs = {});

// The failure texts of the last PackKwbFile.
std::vector<std::string> GetPackErrors();

// Tests only: called before each piece of a content is copied, with the
// content's path; an empty hook ends that.
void SetPackPieceHookForTests(std::function<void(const std::string& content)> hook);

} // namespace qiv::pack
