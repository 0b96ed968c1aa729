#include "profiler/core/LogPageFile.h"

#include "profiler/objects/CommandRecord.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace Qivx::Zel2::Profiler {

namespace {

// Records that follow one another soundly from a place, up to this many or
// to the end of the page's records, mark it as where a record starts.
constexpr int kSoundRecordsAfterDamage = 4;

// A length of 0 with a header behind it is a damaged length, not the zero
// tail after the page's last record.
bool HeaderFollows(const std::uint8_t* bytes, std::uint64_t left)
{
    for (std::uint64_t i = 4; i < Objects::kRecordHeaderSize && i < left; ++i)
        if (bytes[i] != 0)
            return true;
    return false;
}

// Whether records start at `at` and follow one another soundly: each at
// least a header, within the page, of a pointer width the monitor writes
// and, where its items say where it ends, ending there.
bool SoundRecordsAt(const std::uint8_t* page, std::uint64_t at, std::uint64_t end)
{
    for (int found = 0; found < kSoundRecordsAfterDamage; ++found) {
        const std::uint64_t left = end - at;
        if (left == 0 || (left >= 4 && Objects::RecordLength(page + at) == 0 && !HeaderFollows(page + at, left)))
            return found > 0;
        if (left < Objects::kRecordHeaderSize)
            return false;
        const std::uint8_t* bytes = page + at;
        const std::uint32_t length = Objects::RecordLength(bytes);
        const std::uint8_t width = bytes[Objects::kRecordPointerWidthOffset];
        if (length < Objects::kRecordHeaderSize || length > left || (width != 4 && width != 8))
            return false;
        // Its items are read within its own length: a record without a
        // LogId item (the session's first, a performance record) measured
        // past its end would read the headers behind it as items and could
        // reach a later record's LogId.
        const std::optional<std::uint32_t> measured = Objects::MeasureRecordLength(bytes, length);
        if (measured && *measured != length)
            return false;
        at += length;
    }
    return true;
}

// The length of a damaged record whose items do not say where it ends: up
// to the next place in its page where sound records start (records are
// padded to 8 bytes); nothing when there is none.
std::optional<std::uint32_t> ResynchronisedLength(const std::uint8_t* page, std::uint64_t at, std::uint64_t end)
{
    for (std::uint64_t next = at + Objects::kRecordHeaderSize; next + Objects::kRecordHeaderSize <= end; next += 8)
        if (SoundRecordsAt(page, next, end))
            return static_cast<std::uint32_t>(next - at);
    return std::nullopt;
}

} // namespace

LogPageFile::LogPageFile() : file_(kGrowBytes) {}

bool LogPageFile::Create(const std::string& path)
{
    pages_.clear();
    return file_.Create(path) && file_.Grow(kGrowBytes);
}

bool LogPageFile::Open(const std::string& path, bool writable)
{
    pages_.clear();
    return file_.Open(path, writable);
}

std::uint64_t LogPageFile::UsedBytes() const { return pages_.empty() ? 0 : pages_.back().offset + pages_.back().bytes; }

bool LogPageFile::Append(const std::uint8_t* record, std::uint32_t length, std::uint64_t logId, std::uint64_t time)
{
    if (length < Objects::kRecordHeaderSize || length > kPageBytes)
        return false;
    if (pages_.empty() || pages_.back().bytes + length > kPageBytes) {
        LogPageInfo page;
        page.offset = pages_.empty() ? 0 : pages_.back().offset + kPageBytes;
        if (page.offset + kPageBytes > file_.Size() &&
            !file_.Grow((page.offset + kPageBytes + kGrowBytes - 1) / kGrowBytes * kGrowBytes))
            return false;
        pages_.push_back(page);
    }
    LogPageInfo& page = pages_.back();
    std::memcpy(file_.At(page.offset + page.bytes), record, length);
    page.bytes += length;
    ++page.count;
    page.Include(logId, time);
    return true;
}

bool LogPageFile::Finish() { return file_.Truncate(UsedBytes()) && file_.Sync(); }

LogPageFile::Walk LogPageFile::WalkPage(std::uint64_t offset, const std::function<bool(const Record&)>& visit) const
{
    return Visit(offset, visit, nullptr);
}

LogPageFile::Walk LogPageFile::RepairPage(std::uint64_t offset, const std::function<bool(const Record&)>& visit,
                                          std::uint64_t& fixes)
{
    return Visit(offset, visit, &fixes);
}

LogPageFile::Walk LogPageFile::Visit(std::uint64_t offset, const std::function<bool(const Record&)>& visit,
                                     std::uint64_t* fixes) const
{
    Walk walk;
    walk.end = offset;
    if (offset >= file_.Size())
        return walk;
    const std::uint64_t end = offset + kPageBytes < file_.Size() ? offset + kPageBytes : file_.Size();
    const std::uint8_t* page = file_.At(offset);
    for (std::uint64_t at = offset; at < end;) {
        const std::uint64_t left = end - at;
        const std::uint8_t* bytes = page + (at - offset);
        std::uint32_t length = 0;
        if (left >= 4)
            length = Objects::RecordLength(bytes);
        else
            for (std::uint64_t i = 0; i < left; ++i)
                length |= bytes[i];
        if (length == 0 && (fixes == nullptr || !HeaderFollows(bytes, left))) {
            walk.empty = at == offset;
            break;
        }
        if (left < 4 || length < Objects::kRecordHeaderSize || length > left) {
            std::optional<std::uint32_t> measured;
            if (fixes != nullptr && left >= Objects::kRecordHeaderSize) {
                // The record's items are read only up to where sound records
                // start again. Past its end, the next header reads as a text
                // item (a length's upper half is id 0, its lower half the
                // text's count) that spans that record, and so on from
                // record to record: a record without a LogId item would be
                // measured through the records behind it up to a later
                // record's LogId.
                const std::optional<std::uint32_t> next = ResynchronisedLength(page, at - offset, end - offset);
                measured = Objects::MeasureRecordLength(bytes, next ? *next : left);
                if (!measured)
                    measured = next;
            }
            if (measured) {
                std::uint8_t* field = file_.At(at);
                for (int i = 0; i < 4; ++i)
                    field[i] = static_cast<std::uint8_t>(*measured >> (24 - 8 * i));
                ++*fixes;
                length = *measured;
            } else {
                walk.problem = std::string(kPageFileName) + ": the record at offset " + std::to_string(at) +
                               (left < 4 ? " is cut off after " + std::to_string(left) + " bytes"
                                         : " gives a length of " + std::to_string(length) + " bytes") +
                               ", which does not fit its page (" + std::to_string(offset) + " to " +
                               std::to_string(end) + "); the page's records end there";
                break;
            }
        }
        ++walk.count;
        walk.end = at + length;
        if (!visit({at, length}))
            break;
        at += length;
    }
    return walk;
}

} // namespace Qivx::Zel2::Profiler
