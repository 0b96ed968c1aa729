#pragma once

#include "profiler/core/ProfilerEventInterface.h"
#include "profiler/core/ProfilerImpl.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Log folders and records for the log core's tests.
namespace QivProfilerTest {

using Record = std::vector<std::uint8_t>;

// Lines about unreadable records and refused logs go nowhere while it lives
// (tests that cause them on purpose).
class QuietReports {
public:
    QuietReports();
    ~QuietReports();
    QuietReports(const QuietReports&) = delete;
    QuietReports& operator=(const QuietReports&) = delete;
};

// A folder of its own below the system's temporary folder, removed with
// everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One session as a game's runtime logs it, log ids from 0, times from
// 1,000,000 µs in steps of 1,000: the start of logging, a category, a voice
// pool, a player that starts a cue (playback 7, unique 1007) which starts a
// child cue (8, 1008); a 3D source update; a voice of each playback
// allocated (unique 5001, 5002) and freed; performance, loudness and
// streaming samples; an error, a warning and a user log; both playbacks
// freed and the player destroyed.
std::vector<Record> SessionRecords();

// Bulk records of this size fill a page 16 at a time.
inline constexpr std::size_t kBulkRecordBytes = 262144;

// A record of `bytes` bytes (a multiple of 8, at least 48) of an unmapped
// command, so that few of them fill a page.
Record BulkRecord(std::uint64_t logId, std::uint64_t time, std::size_t bytes);

// The log ids first to last, and those of the objects.
std::vector<std::uint64_t> Ids(std::uint64_t first, std::uint64_t last);
std::vector<std::uint64_t> LogIdsOf(const std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr>& objects);

// Pushes the records into the instance (which must be logging).
void Push(Qivx::Zel2::Profiler::Profiler& profiler, const std::vector<Record>& records);

// Records a log of these records below `root` under `name` with a fresh
// instance; the folder's path.
std::string RecordLog(const std::string& root, const std::string& name, const std::vector<Record>& records);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// A CSV export as Python's csv module and pandas read it.
struct CsvReading {
    bool read = false;
    std::string error;
    std::vector<std::string> columns;
    std::vector<std::string> pandasColumns;
    std::size_t rows = 0;
    std::size_t pandasRows = 0;
    std::vector<std::size_t> widths;
    std::map<std::string, std::size_t> types;
    std::vector<std::uint64_t> logIds;
};
CsvReading ReadCsv(const std::string& path);

// Keeps every event it hears.
class EventLog : public Qivx::Zel2::Profiler::ProfilerEventInterface {
public:
    struct Event {
        std::string name;
        Qivx::Zel2::Profiler::LogDirectoryInfo info;
        std::size_t objects = 0;
        Qivx::Zel2::Profiler::RequestEventType request = 0;
    };
    void LogStarted(ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override { Add("LogStarted"); }
    void LogStopped(ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override { Add("LogStopped"); }
    void PageLogLoaded(ProfilerEventInterface*, const Qivx::Zel2::Profiler::LogDirectoryInfo& info) override
    {
        Add("PageLogLoaded", info);
    }
    void AllReset(ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override { Add("AllReset"); }
    void RequestFromCommand(Qivx::Zel2::Profiler::RequestEventType type, std::vector<void*>) override
    {
        Add("RequestFromCommand", {}, 0, type);
    }
    void StackedLogObjects(const std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr>& objs) override
    {
        Add("StackedLogObjects", {}, objs.size());
    }
    void LoadLogObjects(const Qivx::Zel2::Profiler::LogDirectoryInfo& info,
                        const std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr>& objs) override
    {
        Add("LoadLogObjects", info, objs.size());
    }
    std::vector<Event> Events() const;
    // The names of the events other than StackedLogObjects, in order.
    std::vector<std::string> Names() const;
    std::size_t StackedObjects() const;

private:
    void Add(std::string name, Qivx::Zel2::Profiler::LogDirectoryInfo info = {}, std::size_t objects = 0,
             Qivx::Zel2::Profiler::RequestEventType request = 0);
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace QivProfilerTest
