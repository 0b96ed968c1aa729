#pragma once

#include "platform/file/MappedFile.h"
#include "profiler/core/LogTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {

// The page file "logs.profv4": the records byte for byte as received, end
// to end, in pages of 4 MiB that begin at every multiple of 4 MiB. A record
// never crosses a page; a length of 0 (the zero tail) ends a page's records.
// While logging, the file grows in steps of 64 MiB whose disk blocks are
// reserved; at its end it is cut after its last record.
class LogPageFile {
public:
    static constexpr std::uint64_t kPageBytes = std::uint64_t(4) << 20;
    static constexpr std::uint64_t kGrowBytes = std::uint64_t(64) << 20;

    LogPageFile();

    // A new page file with its first step reserved; false with the system's
    // error number and words.
    bool Create(const std::string& path);
    // A stored page file, mapped whole.
    bool Open(const std::string& path, bool writable);
    int Error() const { return file_.Error(); }
    const std::string& ErrorText() const { return file_.ErrorText(); }

    // Stores one whole record (at least a header, at most a page). False
    // when the file cannot grow, with the error kept; what was stored stays.
    bool Append(const std::uint8_t* record, std::uint32_t length, std::uint64_t logId, std::uint64_t time);
    // Cuts the file after its last record and puts it on the disk.
    bool Finish();
    bool Sync() { return file_.Sync(); }

    const std::vector<LogPageInfo>& Pages() const { return pages_; }
    void SetPages(std::vector<LogPageInfo> pages) { pages_ = std::move(pages); }
    // The end of the last page's records.
    std::uint64_t UsedBytes() const;
    // Bytes mapped: the file's size, or the reserved size while writing.
    std::uint64_t Size() const { return file_.Size(); }
    // Bytes from `offset` that lie in one page (callers stay below Size()).
    const std::uint8_t* At(std::uint64_t offset) const { return file_.At(offset); }
    std::uint8_t* WritableAt(std::uint64_t offset) { return file_.At(offset); }

    // One record found by a page walk.
    struct Record {
        std::uint64_t offset;
        std::uint32_t length;
    };
    // How a page walk ended.
    struct Walk {
        // The end of the last whole record.
        std::uint64_t end = 0;
        std::uint64_t count = 0;
        // Why it ended before the zero tail or the page's end; empty when it
        // did not. Names the file, the offset and what is wrong.
        std::string problem;
        // The page's first bytes are zero: no records at all.
        bool empty = false;
    };
    // Walks the records of the page at `offset` up to the first that is not
    // whole within the page and the file. `visit` may stop the walk early by
    // returning false.
    Walk WalkPage(std::uint64_t offset, const std::function<bool(const Record&)>& visit) const;
    // As WalkPage, but a record whose length cannot be right (0 before a
    // header among them) is measured by its items up to where sound records
    // start again in its page, or else ends there; when that gives a record
    // that fits, its length field is corrected in the file (`fixes` counts
    // them). For a file opened writable.
    Walk RepairPage(std::uint64_t offset, const std::function<bool(const Record&)>& visit, std::uint64_t& fixes);

private:
    Walk Visit(std::uint64_t offset, const std::function<bool(const Record&)>& visit, std::uint64_t* fixes) const;

    Platform::MappedFile file_;
    std::vector<LogPageInfo> pages_;
};

// The name of the page file in a log folder, and the one of the older
// format that is recognised but not read.
inline constexpr const char* kPageFileName = "logs.profv4";
inline constexpr const char* kOldPageFileExtension = ".profv3";

} // namespace Qivx::Zel2::Profiler
