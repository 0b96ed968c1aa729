#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The records the log core hands to its listeners and callers.
namespace Qivx::Zel2::Profiler {

inline constexpr std::uint64_t kNoValue = ~std::uint64_t(0);
inline constexpr std::uint32_t kNoPlaybackId = 0xFFFFFFFFU;

// A 64-bit unique id that a record actually carries (0 and all ones: none).
inline bool IsUniqueId(std::uint64_t id) { return id != 0 && id != kNoValue; }

// Times and log ids added without wrapping past the all-ones "none".
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kNoValue - b ? kNoValue : a + b; }

// The argument of the started, stopped and reset events; every raiser of
// this system passes null.
struct EventArgs {};

// A request code a pane or the log core raises; the window passes it on
// without reading it.
using RequestEventType = std::int32_t;

// A loaded or growing log: its folder, the time stamp of its first record
// and of its latest one (microseconds of the sender's clock) and its number
// of records.
struct LogDirectoryInfo {
    std::string folder;
    std::uint64_t firstTime = 0;
    std::uint64_t endTime = 0;
    std::uint64_t recordCount = 0;
};

struct LogHeaderRecord {
    std::uint64_t recordCount = 0;
    // Bytes of the log folder's files.
    std::uint64_t folderSize = 0;
};

// One page of the page file. Log ids and times are the smallest and largest
// of its records (a record without a log id is left out of the ids).
struct LogPageInfo {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    std::uint64_t firstLogId = kNoValue;
    std::uint64_t lastLogId = kNoValue;
    std::uint64_t firstTime = kNoValue;
    std::uint64_t lastTime = 0;

    // Widens the ranges to a record of the page.
    void Include(std::uint64_t logId, std::uint64_t time)
    {
        if (logId != kNoValue) {
            firstLogId = firstLogId == kNoValue || logId < firstLogId ? logId : firstLogId;
            lastLogId = lastLogId == kNoValue || logId > lastLogId ? logId : lastLogId;
        }
        firstTime = time < firstTime ? time : firstTime;
        lastTime = time > lastTime ? time : lastTime;
    }
    bool SameRanges(const LogPageInfo& other) const
    {
        return firstLogId == other.firstLogId && lastLogId == other.lastLogId && firstTime == other.firstTime &&
               lastTime == other.lastTime;
    }
};

// One category of the log's configuration records.
struct CategoryEntry {
    std::uint32_t id = 0;
    std::uint32_t index = 0;
    std::string name;
    bool operator==(const CategoryEntry&) const = default;
};
using CategoryTable = std::vector<CategoryEntry>;

// Voice-pool handle to the pool's type code.
using VoicePoolTypes = std::map<std::uint64_t, std::uint32_t>;

} // namespace Qivx::Zel2::Profiler
