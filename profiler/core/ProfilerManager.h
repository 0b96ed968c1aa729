#pragma once

#include "profiler/core/DependentManager.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/LogTypes.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/core/ProfilerEventInterface.h"
#include "profiler/objects/CommandBaseObject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

// Command indices (record code minus 2000) a query keeps; empty keeps all.
using CommandIndexSet = std::set<std::uint32_t>;
using CommandObjects = std::vector<Objects::CommandBaseObjectPtr>;

// The command index of an object's record: its code minus 2000, also for a
// record that has no class of its own.
std::uint32_t CommandIndexOf(const Objects::CommandBaseObject& object);

// The log core behind a profiler instance: the current log (being recorded
// or opened from its folder), the logging thread that stores pushed records,
// the queries of the panes and the listeners that hear of new objects.
//
// Threads: records are pushed from any thread (the connector's) into a
// queue; the logging thread turns them into objects, stores them and raises
// StackedLogObjects on its own thread. Queries may come from any thread and
// answer in whole pages; while the logging thread holds the pages they retry
// every 5 ms and give up after 0.3 s with an empty answer.
class ProfilerManager {
public:
    ProfilerManager();
    // Stops a recording without raising events and joins every thread.
    ~ProfilerManager();
    ProfilerManager(const ProfilerManager&) = delete;
    ProfilerManager& operator=(const ProfilerManager&) = delete;

    // Listeners, called in the order they were added. Null and a listener
    // already in the list are ignored; removing takes every occurrence.
    void AddListener(ProfilerEventInterface* listener);
    void RemoveListener(ProfilerEventInterface* listener);
    void ForEachCoreListener(const std::function<void(ProfilerEventInterface*)>& call) const;

    // Makes `log` the current log and starts the logging thread.
    void StartLogging(std::unique_ptr<LogFolder> log);
    bool IsLogging() const;
    // Stores every record pushed so far.
    void Flush();
    // Stops the logging thread: it stores what is queued and delivers
    // nothing more; the log is finished on its folder. A thread that is
    // inside a listener when asked is not waited for (that listener may be
    // waiting for this very thread): it ends on its own once the listener
    // returns, and is joined later. Raises no event. False when a record of
    // the recording could not be stored or the log could not be finished
    // (the reason is among the messages).
    bool StopLogging();
    // Stops logging and joins every logging thread, those retired by an
    // earlier stop too. A thread inside a listener may wait for the caller's
    // thread: `serve` runs while the caller waits, so that it can answer.
    // Afterwards no listener is called by a logging thread.
    void JoinLoggingThreads(const std::function<void()>& serve);
    // Copies records (each a whole record, its length in its header) into
    // the queue for the logging thread; nothing while not logging. A record
    // shorter than its header or longer than a page is refused and reported.
    void PushRecords(const std::uint8_t* const* records, std::uint64_t count);
    // Why the logging thread stopped storing records (the page file could
    // not grow), when it did.
    std::optional<Utility::MemoryMapException> GetStoreFailure() const;
    // The time stamp of the latest stored record; 0 before any.
    std::uint64_t GetLatestRecordTime() const { return latestTime_.load(); }

    // Makes the stored log of `folder` the current one, read as far as it
    // is sound. Its directory information and the objects of its first
    // 20 s; nothing when the folder holds no log of this format.
    struct OpenedLog {
        LogDirectoryInfo info;
        CommandObjects firstObjects;
    };
    std::optional<OpenedLog> OpenLog(const std::string& folder);
    // Drops the current log (a recording is stopped first).
    void Reset();

    // Queries.
    Objects::CommandBaseObjectPtr FindLogById(std::uint64_t logId, CommandIndexSet indices = {}) const;
    Objects::CommandBaseObjectPtr FindLogs(std::uint64_t logId, CommandIndexSet indices = {}) const
    {
        return FindLogById(logId, std::move(indices));
    }
    Objects::CommandBaseObjectPtr FindLogAtTime(std::uint64_t time, CommandIndexSet indices = {}) const;
    // The records of every page that holds log ids from `first` to `last`,
    // sorted by log id.
    CommandObjects GetLogsByIdRange(std::uint64_t first, std::uint64_t last, CommandIndexSet indices = {}) const;
    CommandObjects GetLogsByIndex(std::uint64_t first, std::uint64_t last, CommandIndexSet indices = {}) const
    {
        return GetLogsByIdRange(first, last, std::move(indices));
    }
    // The records of every page whose time span meets [first, last], in log
    // order.
    CommandObjects GetLogsInTimeRange(std::uint64_t first, std::uint64_t last, CommandIndexSet indices = {}) const;
    CommandObjects GetLogsInRange(std::uint64_t first, std::uint64_t last, CommandIndexSet indices = {}) const
    {
        return GetLogsInTimeRange(first, last, std::move(indices));
    }
    CommandObjects GetAllLogs() const;
    std::vector<LogPageInfo> GetLogPages() const;
    // The bytes of the page being written (the last page of a stored log).
    std::vector<std::uint8_t> ReadBufferedPage() const;
    // The records of every page in turn, with the page's index (from 0), each
    // page read as a query reads; for the CSV export. False when the pages
    // were kept busy too long.
    bool ForEachPage(const std::function<void(std::size_t page, const CommandObjects& objects)>& visit) const;

    // State of the current log.
    std::string GetCurrentLogFolderPath() const;
    std::shared_ptr<const LogHeaderRecord> GetLogHeader() const;
    LogDirectoryInfo GetLogFolderInfo() const;
    CategoryTable GetCategoryTable() const;
    VoicePoolTypes GetVoicePoolTypes() const;
    std::shared_ptr<PlaybackManager> GetPlaybackManager() const;
    std::shared_ptr<DependentManager> GetDependentManager() const;
    // The current log itself (null without one), for the CSV export.
    std::shared_ptr<LogFolder> GetCurrentLog() const;

    // Whether the stored log must be repaired before it can be viewed, and
    // the bytes of its files; (false, 0) for an empty name.
    std::pair<bool, std::uint64_t> CheckLogRepair(const std::string& folder) const;

    // Lines about the last open, repair or export and about records that
    // could not be stored, each naming the file; also written to the
    // record report (the standard error stream unless a program set one).
    std::vector<std::string> GetMessages() const;
    void Report(const std::string& line);
    void ClearMessages();

    // Tests only: holds the pages as the logging thread does while it stores.
    std::unique_lock<std::shared_mutex> HoldPagesForTests() const { return std::unique_lock(pageMutex_); }

private:
    struct LoggingThread;

    // Runs `read` under a shared lock of the pages, waiting for the writer
    // as queries do; nothing when it kept the pages.
    template <typename Read>
    auto ReadPages(Read read) const -> std::optional<decltype(read())>;
    CommandObjects PageObjects(std::size_t page) const;
    using PagePicker = std::function<bool(const LogPageInfo&)>;
    // The objects of the pages `wanted` picks, in page order; the first of
    // them that `match` accepts.
    CommandObjects CollectPages(const PagePicker& wanted, const CommandIndexSet& indices) const;
    Objects::CommandBaseObjectPtr FindInPages(const PagePicker& wanted,
                                              const std::function<bool(const Objects::CommandBaseObject&)>& match,
                                              const CommandIndexSet& indices) const;
    void Run(LoggingThread& session);
    CommandObjects StoreQueued();
    void Deliver(LoggingThread& session, const CommandObjects& objects);
    void JoinFinishedThreads(bool all);
    void SetCurrentLog(std::shared_ptr<LogFolder> log);

    // Listeners.
    mutable std::mutex listenerMutex_;
    std::vector<ProfilerEventInterface*> listeners_;

    // The current log and what queries read of it.
    mutable std::mutex stateMutex_;
    std::shared_ptr<LogFolder> log_;
    std::vector<std::string> messages_;
    mutable std::shared_mutex pageMutex_;
    // The objects of the page being written, in order.
    CommandObjects currentPage_;
    std::size_t currentPageIndex_ = 0;
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> latestTime_{0};

    // Decoded pages of the current log, most recent first.
    struct CachedPage {
        std::uint64_t generation;
        std::size_t page;
        std::shared_ptr<const CommandObjects> objects;
    };
    mutable std::mutex cacheMutex_;
    mutable std::list<CachedPage> cache_;

    // The queue and the logging thread.
    mutable std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::vector<std::uint8_t> incoming_;
    bool accepting_ = false;
    // Serialises storing between the logging thread and a stop.
    mutable std::mutex storeMutex_;
    std::optional<Utility::MemoryMapException> storeFailure_;
    std::unique_ptr<LoggingThread> session_;
    std::vector<std::unique_ptr<LoggingThread>> retired_;
};

} // namespace Qivx::Zel2::Profiler
