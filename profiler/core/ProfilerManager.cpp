#include "profiler/core/ProfilerManager.h"

#include "platform/thread/NativeThread.h"
#include "profiler/core/LogPaths.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/CommandRecord.h"

#include <algorithm>
#include <chrono>

namespace Qivx::Zel2::Profiler {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQueryPatience = std::chrono::milliseconds(300);
constexpr auto kQueryRetry = std::chrono::milliseconds(5);
// The header is written this often while logging goes on.
constexpr auto kHeaderInterval = std::chrono::seconds(3);
// Records stored per hold of the pages, so that queries get their turn.
constexpr std::size_t kRecordsPerHold = 4096;
constexpr std::size_t kCachedPages = 3;
// The objects a stored log's opening hands over: its first 20 s.
constexpr std::uint64_t kFirstObjectsSpan = 20000000;

bool Passes(const Objects::CommandBaseObject& object, const CommandIndexSet& indices)
{
    return indices.empty() || indices.contains(CommandIndexOf(object));
}

void Keep(CommandObjects& into, const CommandObjects& from, const CommandIndexSet& indices)
{
    for (const Objects::CommandBaseObjectPtr& object : from)
        if (Passes(*object, indices))
            into.push_back(object);
}

} // namespace

std::uint32_t CommandIndexOf(const Objects::CommandBaseObject& object)
{
    const std::uint8_t* record = object.GetRecord();
    return record != nullptr ? std::uint32_t(Objects::RecordCode(record)) - Objects::kCommandCodeBase
                             : object.GetCommandId();
}

struct ProfilerManager::LoggingThread {
    std::thread thread;
    // Under the queue mutex.
    bool stopping = false;
    bool delivering = false;
    bool done = false;
    Clock::time_point lastHeader = Clock::now();
    std::uint64_t recordsAtHeader = 0;
};

ProfilerManager::ProfilerManager() = default;

ProfilerManager::~ProfilerManager()
{
    StopLogging();
    JoinFinishedThreads(true);
}

void ProfilerManager::AddListener(ProfilerEventInterface* listener)
{
    std::lock_guard<std::mutex> guard(listenerMutex_);
    if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ProfilerManager::RemoveListener(ProfilerEventInterface* listener)
{
    std::lock_guard<std::mutex> guard(listenerMutex_);
    std::erase(listeners_, listener);
}

void ProfilerManager::ForEachCoreListener(const std::function<void(ProfilerEventInterface*)>& call) const
{
    std::vector<ProfilerEventInterface*> listeners;
    {
        std::lock_guard<std::mutex> guard(listenerMutex_);
        listeners = listeners_;
    }
    for (ProfilerEventInterface* listener : listeners)
        call(listener);
}

void ProfilerManager::Report(const std::string& line)
{
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        messages_.push_back(line);
    }
    Objects::ReportRecordProblem((line + "\n").c_str());
}

std::vector<std::string> ProfilerManager::GetMessages() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return messages_;
}

void ProfilerManager::ClearMessages()
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    messages_.clear();
}

std::shared_ptr<LogFolder> ProfilerManager::GetCurrentLog() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return log_;
}

void ProfilerManager::SetCurrentLog(std::shared_ptr<LogFolder> log)
{
    std::unique_lock<std::shared_mutex> pages(pageMutex_);
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        log_ = std::move(log);
    }
    ++generation_;
    currentPage_.clear();
    currentPageIndex_ = 0;
    std::lock_guard<std::mutex> guard(cacheMutex_);
    cache_.clear();
}

void ProfilerManager::StartLogging(std::unique_ptr<LogFolder> log)
{
    StopLogging();
    JoinFinishedThreads(false);
    SetCurrentLog(std::move(log));
    latestTime_ = 0;
    {
        std::lock_guard<std::mutex> guard(storeMutex_);
        storeFailure_.reset();
    }
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        incoming_.clear();
        accepting_ = true;
    }
    session_ = std::make_unique<LoggingThread>();
    LoggingThread* session = session_.get();
    session->thread = std::thread([this, session] {
        Platform::SetCurrentNativeThreadName("ProfilerLogging");
        Run(*session);
    });
}

bool ProfilerManager::IsLogging() const
{
    std::lock_guard<std::mutex> guard(queueMutex_);
    return accepting_;
}

void ProfilerManager::PushRecords(const std::uint8_t* const* records, std::uint64_t count)
{
    if (records == nullptr)
        return;
    std::vector<std::string> refused;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        if (!accepting_)
            return;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* record = records[i];
            if (record == nullptr)
                continue;
            const std::uint32_t length = Objects::RecordLength(record);
            if (length < Objects::kRecordHeaderSize || length > LogPageFile::kPageBytes) {
                refused.push_back("Profiler log: a record of " + std::to_string(length) + " bytes (code " +
                                  std::to_string(Objects::RecordCode(record)) +
                                  ") is not between a header and a page (4 MiB) long and was not stored");
                continue;
            }
            incoming_.insert(incoming_.end(), record, record + length);
        }
    }
    queueWake_.notify_all();
    for (const std::string& line : refused)
        Report(line);
}

CommandObjects ProfilerManager::StoreQueued()
{
    std::vector<std::uint8_t> batch;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        batch.swap(incoming_);
    }
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    if (batch.empty() || log == nullptr || !log->IsWritable() || storeFailure_)
        return {};
    // Decoded before the pages are held: queries wait only for the copies.
    std::vector<std::uint32_t> offsets;
    CommandObjects objects;
    for (std::size_t at = 0; at < batch.size(); at += Objects::RecordLength(&batch[at])) {
        const std::uint32_t length = Objects::RecordLength(&batch[at]);
        offsets.push_back(static_cast<std::uint32_t>(at));
        objects.push_back(Objects::CommandFactory::Create(&batch[at], length));
    }
    CommandObjects stored;
    stored.reserve(objects.size());
    for (std::size_t first = 0; first < objects.size() && !storeFailure_; first += kRecordsPerHold) {
        std::unique_lock<std::shared_mutex> pages(pageMutex_);
        const std::size_t last = std::min(objects.size(), first + kRecordsPerHold);
        for (std::size_t i = first; i < last; ++i) {
            const std::uint8_t* record = &batch[offsets[i]];
            const std::size_t before = log->PageFile().Pages().size();
            try {
                log->Append(record, Objects::RecordLength(record), *objects[i]);
            } catch (const Utility::MemoryMapException& failure) {
                storeFailure_ = failure;
                break;
            }
            if (log->PageFile().Pages().size() != before) {
                if (!currentPage_.empty()) {
                    std::lock_guard<std::mutex> guard(cacheMutex_);
                    cache_.push_front({generation_, currentPageIndex_,
                                       std::make_shared<const CommandObjects>(std::move(currentPage_))});
                    if (cache_.size() > kCachedPages)
                        cache_.pop_back();
                }
                currentPage_.clear();
                currentPageIndex_ = log->PageFile().Pages().size() - 1;
            }
            currentPage_.push_back(objects[i]);
            stored.push_back(objects[i]);
        }
    }
    latestTime_ = log->LatestTime();
    if (storeFailure_) {
        const std::size_t lost = objects.size() - stored.size();
        Report(std::string(storeFailure_->what()) + "; the log keeps its first " + std::to_string(log->Header().recordCount) +
               " records, " + std::to_string(lost) + " and every later record are not stored");
    }
    return stored;
}

void ProfilerManager::Flush()
{
    std::lock_guard<std::mutex> guard(storeMutex_);
    StoreQueued();
}

void ProfilerManager::Run(LoggingThread& session)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> queue(queueMutex_);
            queueWake_.wait_for(queue, kHeaderInterval, [&] { return session.stopping || !incoming_.empty(); });
            if (session.stopping)
                break;
        }
        CommandObjects stored;
        {
            std::lock_guard<std::mutex> guard(storeMutex_);
            stored = StoreQueued();
            const std::shared_ptr<LogFolder> log = GetCurrentLog();
            const std::uint64_t records = log != nullptr ? log->Header().recordCount : 0;
            if (log != nullptr && records != session.recordsAtHeader &&
                Clock::now() - session.lastHeader >= kHeaderInterval) {
                std::string error;
                if (!log->WriteHeader(false, error))
                    Report(error);
                session.lastHeader = Clock::now();
                session.recordsAtHeader = records;
            }
        }
        if (!stored.empty())
            Deliver(session, stored);
    }
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        session.done = true;
    }
    queueWake_.notify_all();
}

void ProfilerManager::Deliver(LoggingThread& session, const CommandObjects& objects)
{
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        if (session.stopping)
            return;
        session.delivering = true;
    }
    ForEachCoreListener([&](ProfilerEventInterface* listener) { listener->StackedLogObjects(objects); });
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        session.delivering = false;
    }
    queueWake_.notify_all();
}

bool ProfilerManager::StopLogging()
{
    if (session_ == nullptr)
        return true;
    bool done = false;
    {
        std::unique_lock<std::mutex> queue(queueMutex_);
        session_->stopping = true;
        accepting_ = false;
        queueWake_.notify_all();
        // A thread inside a listener may be waiting for the caller.
        queueWake_.wait(queue, [&] { return session_->done || session_->delivering; });
        done = session_->done;
    }
    if (done) {
        session_->thread.join();
        session_.reset();
    } else {
        retired_.push_back(std::move(session_));
    }
    std::lock_guard<std::mutex> guard(storeMutex_);
    StoreQueued();
    bool whole = !storeFailure_;
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    if (log == nullptr)
        return whole;
    std::string error;
    // The long write to the disk first, while queries go on; then the page
    // file is cut and its last chunk unmapped, with no reader inside it.
    if (!log->SyncPages(error)) {
        Report(error);
        whole = false;
    }
    {
        std::unique_lock<std::shared_mutex> pages(pageMutex_);
        if (!log->Finish(error)) {
            Report(error);
            whole = false;
        }
    }
    latestTime_ = log->LatestTime();
    return whole;
}

void ProfilerManager::JoinLoggingThreads(const std::function<void()>& serve)
{
    StopLogging();
    for (;;) {
        JoinFinishedThreads(false);
        if (retired_.empty())
            return;
        if (serve)
            serve();
        std::unique_lock<std::mutex> queue(queueMutex_);
        queueWake_.wait_for(queue, std::chrono::milliseconds(1), [&] {
            return std::all_of(retired_.begin(), retired_.end(), [](const auto& session) { return session->done; });
        });
    }
}

void ProfilerManager::JoinFinishedThreads(bool all)
{
    for (auto it = retired_.begin(); it != retired_.end();) {
        bool done = all;
        if (!all) {
            std::lock_guard<std::mutex> guard(queueMutex_);
            done = (*it)->done;
        }
        if (done) {
            (*it)->thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<ProfilerManager::OpenedLog> ProfilerManager::OpenLog(const std::string& folder)
{
    Reset();
    LogFolderState state;
    std::shared_ptr<LogFolder> log = LogFolder::Open(folder, state);
    for (const std::string& line : state.messages)
        Report(line);
    if (log == nullptr)
        return std::nullopt;
    SetCurrentLog(log);
    latestTime_ = log->LatestTime();
    OpenedLog opened;
    opened.info = log->DirectoryInfo();
    const std::uint64_t first = opened.info.firstTime;
    // Counted from the log's start: a game's configuration records may carry
    // time 0, which would leave the start record and the session out.
    const std::uint64_t start = std::max(first, log->StartTime() == kNoValue ? first : log->StartTime());
    const std::uint64_t limit = start > kNoValue - kFirstObjectsSpan ? kNoValue : start + kFirstObjectsSpan;
    for (const Objects::CommandBaseObjectPtr& object : GetLogsInTimeRange(first, limit - 1))
        if (object->GetTimeStamp() < limit)
            opened.firstObjects.push_back(object);
    return opened;
}

void ProfilerManager::Reset()
{
    StopLogging();
    SetCurrentLog(nullptr);
    latestTime_ = 0;
}

template <typename Read>
auto ProfilerManager::ReadPages(Read read) const -> std::optional<decltype(read())>
{
    const Clock::time_point deadline = Clock::now() + kQueryPatience;
    for (;;) {
        if (pageMutex_.try_lock_shared()) {
            std::shared_lock<std::shared_mutex> pages(pageMutex_, std::adopt_lock);
            return read();
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kQueryRetry);
    }
}

CommandObjects ProfilerManager::PageObjects(std::size_t page) const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    if (log == nullptr || page >= log->PageFile().Pages().size())
        return {};
    if (log->IsWritable() && page == currentPageIndex_)
        return currentPage_;
    {
        std::lock_guard<std::mutex> guard(cacheMutex_);
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->generation == generation_ && it->page == page) {
                cache_.splice(cache_.begin(), cache_, it);
                return *cache_.front().objects;
            }
    }
    auto objects = std::make_shared<CommandObjects>();
    for (const LogPageFile::Record& record : log->PageRecords(page))
        objects->push_back(Objects::CommandFactory::Create(log->PageFile().At(record.offset), record.length));
    std::lock_guard<std::mutex> guard(cacheMutex_);
    cache_.push_front({generation_, page, objects});
    if (cache_.size() > kCachedPages)
        cache_.pop_back();
    return *objects;
}

CommandObjects ProfilerManager::CollectPages(const PagePicker& wanted, const CommandIndexSet& indices) const
{
    return ReadPages([&] {
               CommandObjects objects;
               const std::shared_ptr<LogFolder> log = GetCurrentLog();
               const std::vector<LogPageInfo>* pages = log != nullptr ? &log->PageFile().Pages() : nullptr;
               for (std::size_t i = 0; pages != nullptr && i < pages->size(); ++i) {
                   if (!wanted((*pages)[i]))
                       continue;
                   CommandObjects page = PageObjects(i);
                   // The first page whole is taken as it is, not copied again.
                   if (objects.empty() && indices.empty())
                       objects = std::move(page);
                   else
                       Keep(objects, page, indices);
               }
               return objects;
           })
        .value_or(CommandObjects{});
}

Objects::CommandBaseObjectPtr ProfilerManager::FindInPages(const PagePicker& wanted,
                                                           const std::function<bool(const Objects::CommandBaseObject&)>& match,
                                                           const CommandIndexSet& indices) const
{
    return ReadPages([&]() -> Objects::CommandBaseObjectPtr {
               const std::shared_ptr<LogFolder> log = GetCurrentLog();
               const std::vector<LogPageInfo>* pages = log != nullptr ? &log->PageFile().Pages() : nullptr;
               for (std::size_t i = 0; pages != nullptr && i < pages->size(); ++i) {
                   if (!wanted((*pages)[i]))
                       continue;
                   for (const Objects::CommandBaseObjectPtr& object : PageObjects(i))
                       if (match(*object) && Passes(*object, indices))
                           return object;
               }
               return nullptr;
           })
        .value_or(nullptr);
}

Objects::CommandBaseObjectPtr ProfilerManager::FindLogById(std::uint64_t logId, CommandIndexSet indices) const
{
    if (logId == kNoValue)
        return nullptr;
    return FindInPages(
        [&](const LogPageInfo& page) {
            return page.firstLogId != kNoValue && logId >= page.firstLogId && logId <= page.lastLogId;
        },
        [&](const Objects::CommandBaseObject& object) { return object.GetLogId() == logId; }, indices);
}

Objects::CommandBaseObjectPtr ProfilerManager::FindLogAtTime(std::uint64_t time, CommandIndexSet indices) const
{
    return FindInPages([&](const LogPageInfo& page) { return time >= page.firstTime && time <= page.lastTime; },
                       [&](const Objects::CommandBaseObject& object) { return object.GetTimeStamp() == time; },
                       indices);
}

CommandObjects ProfilerManager::GetLogsByIdRange(std::uint64_t first, std::uint64_t last, CommandIndexSet indices) const
{
    CommandObjects found = CollectPages(
        [&](const LogPageInfo& page) {
            return page.firstLogId != kNoValue && page.firstLogId <= last && page.lastLogId >= first;
        },
        indices);
    const auto byLogId = [](const auto& a, const auto& b) { return a->GetLogId() < b->GetLogId(); };
    // Pages hold their records in log order: a scroll asks for a few rows
    // at a time, and sorting a whole page each time would cost more than
    // the rest of the answer.
    if (!std::is_sorted(found.begin(), found.end(), byLogId))
        std::stable_sort(found.begin(), found.end(), byLogId);
    return found;
}

CommandObjects ProfilerManager::GetLogsInTimeRange(std::uint64_t first, std::uint64_t last, CommandIndexSet indices) const
{
    return CollectPages([&](const LogPageInfo& page) { return page.firstTime <= last && page.lastTime >= first; },
                        indices);
}

CommandObjects ProfilerManager::GetAllLogs() const
{
    return CollectPages([](const LogPageInfo&) { return true; }, {});
}

bool ProfilerManager::ForEachPage(const std::function<void(std::size_t page, const CommandObjects& objects)>& visit) const
{
    const std::size_t count = GetLogPages().size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<CommandObjects> objects = ReadPages([&] { return PageObjects(i); });
        if (!objects)
            return false;
        visit(i, *objects);
    }
    return true;
}

std::vector<LogPageInfo> ProfilerManager::GetLogPages() const
{
    return ReadPages([&] {
               const std::shared_ptr<LogFolder> log = GetCurrentLog();
               return log != nullptr ? log->PageFile().Pages() : std::vector<LogPageInfo>{};
           })
        .value_or(std::vector<LogPageInfo>{});
}

std::vector<std::uint8_t> ProfilerManager::ReadBufferedPage() const
{
    return ReadPages([&] {
               const std::shared_ptr<LogFolder> log = GetCurrentLog();
               if (log == nullptr || log->PageFile().Pages().empty())
                   return std::vector<std::uint8_t>{};
               const LogPageInfo& page = log->PageFile().Pages().back();
               const std::uint8_t* bytes = log->PageFile().At(page.offset);
               return std::vector<std::uint8_t>(bytes, bytes + page.bytes);
           })
        .value_or(std::vector<std::uint8_t>{});
}

std::string ProfilerManager::GetCurrentLogFolderPath() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->Path() : std::string();
}

std::shared_ptr<const LogHeaderRecord> ProfilerManager::GetLogHeader() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? std::make_shared<const LogHeaderRecord>(log->Header()) : nullptr;
}

LogDirectoryInfo ProfilerManager::GetLogFolderInfo() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->DirectoryInfo() : LogDirectoryInfo{};
}

CategoryTable ProfilerManager::GetCategoryTable() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->Categories() : CategoryTable{};
}

VoicePoolTypes ProfilerManager::GetVoicePoolTypes() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->VoicePools() : VoicePoolTypes{};
}

std::shared_ptr<PlaybackManager> ProfilerManager::GetPlaybackManager() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->Playbacks() : nullptr;
}

std::shared_ptr<DependentManager> ProfilerManager::GetDependentManager() const
{
    const std::shared_ptr<LogFolder> log = GetCurrentLog();
    return log != nullptr ? log->Dependents() : nullptr;
}

std::pair<bool, std::uint64_t> ProfilerManager::CheckLogRepair(const std::string& folder) const
{
    if (folder.empty())
        return {false, 0};
    // The log being recorded is sound by construction.
    if (const std::shared_ptr<LogFolder> log = GetCurrentLog(); log != nullptr && log->IsWritable() && IsSameFolder(log->Path(), folder))
        return {false, log->Header().folderSize};
    const LogFolderState state = LogFolder::Inspect(folder);
    return {state.isLog && state.needsRepair, state.totalSize};
}

std::optional<Utility::MemoryMapException> ProfilerManager::GetStoreFailure() const
{
    std::lock_guard<std::mutex> guard(storeMutex_);
    return storeFailure_;
}

} // namespace Qivx::Zel2::Profiler
