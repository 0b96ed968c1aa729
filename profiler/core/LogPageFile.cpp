#include "profiler/core/LogPageFile.h"

#include "profiler/objects/CommandRecord.h"

#include <cerrno>
#include <cstring>

namespace Qivx::Zel2::Profiler {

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
    if (logId != kNoValue) {
        page.firstLogId = page.firstLogId == kNoValue || logId < page.firstLogId ? logId : page.firstLogId;
        page.lastLogId = page.lastLogId == kNoValue || logId > page.lastLogId ? logId : page.lastLogId;
    }
    page.firstTime = time < page.firstTime ? time : page.firstTime;
    page.lastTime = time > page.lastTime ? time : page.lastTime;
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
        if (length == 0) {
            walk.empty = at == offset;
            break;
        }
        if (left < 4 || length < Objects::kRecordHeaderSize || length > left) {
            std::optional<std::uint32_t> measured;
            if (fixes != nullptr && left >= Objects::kRecordHeaderSize)
                measured = Objects::MeasureRecordLength(bytes, left);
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
