#pragma once
// The hub between the log core and the panes of one profiler window: it
// hands new command objects to the panes on every tick, keeps the log's time
// base and the summary counters, relays the panes' broadcasts and forwards
// their log queries to the core.
#include "profiler/core/LogTypes.h"
#include "profiler/core/ProfilerManager.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/window/ProfilerViewEventInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

class DependentManager;
class PlaybackManager;

// One entry of the item filter.
struct FilterItem {
    enum MatchMode : std::int32_t { PartialMatch = 0, CompleteMatch = 1 };
    bool enabled = true;
    std::int32_t itemKind = 0;
    std::int32_t matchMode = PartialMatch;
    std::string text;
};

// What the view manager reads of the filter dialog.
class ProfilerFilterDialog {
public:
    virtual ~ProfilerFilterDialog() = default;
    virtual bool IsFilterEnabled() const = 0;
    virtual const std::vector<FilterItem>& GetFilterItems() const = 0;
};

// The counters of the summary pane.
struct LogSummary {
    std::uint64_t viewTop = 0;
    std::uint64_t viewEnd = 0;
    std::uint64_t serverTop = 0;
    std::uint64_t serverEnd = kNoValue;
    std::uint64_t totalLogCount = 0;
    std::int32_t errorCount = 0;
    std::int32_t warningCount = 0;
    double maxCpuLoad = 0.0;
    std::int32_t maxPlayingVoices = 0;
    std::int32_t playerCreateCount = 0;
    std::int32_t playerDestroyCount = 0;
    std::int32_t cuePlaybackCount = 0;
    std::int32_t voicePlaybackCount = 0;
};

class ProfilerViewManager : public ProfilerEventInterface {
public:
    using ObjectPtr = Objects::CommandBaseObjectPtr;
    using SelectObjectsCallback = std::function<void(int kind, std::vector<std::uint64_t> ids)>;

    static constexpr std::uint64_t kFollowWindowUs = 30'000'000;

    explicit ProfilerViewManager(ProfilerManager* core);
    ~ProfilerViewManager() override;
    ProfilerViewManager(const ProfilerViewManager&) = delete;
    ProfilerViewManager& operator=(const ProfilerViewManager&) = delete;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;

    void AddListener(ProfilerViewEventInterface* pane);
    void RemoveListener(ProfilerViewEventInterface* pane);
    const std::vector<ProfilerViewEventInterface*>& GetListeners() const { return listeners_; }

    // Each reaches every listener, the sender included, in registration order.
    void BroadcastLogStarted(ProfilerEventInterface* sender, EventArgs* e);
    void BroadcastLogStopped(ProfilerEventInterface* sender, EventArgs* e);
    void BroadcastPageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info);
    void BroadcastAllReset(ProfilerEventInterface* sender, EventArgs* args);
    void BroadcastSelection(ProfilerViewEventInterface* sender, std::uint64_t logId);
    void BroadcastTimeSelection(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time);
    void BroadcastSelectTime(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time)
    {
        BroadcastTimeSelection(sender, shownRange, time);
    }
    void BroadcastFlag(ProfilerViewEventInterface* sender, bool enableAutoScroll);

    // Objects stored while logging, handed out on the next tick.
    void AddPendingLog(ObjectPtr object);
    void AddPendingLogs(std::vector<ObjectPtr> objects);

    // One tick of the window's timer while logging; returns the core's latest
    // absolute record time.
    std::uint64_t OnTimeElapsed(std::uint64_t elapsedUs);

    // The batch of new objects, valid while a pane handles TimeElapsed or
    // PageLogLoaded.
    void ForEachNewLog(const std::function<bool(const ObjectPtr&)>& predicate) const;
    std::vector<ObjectPtr> GetNewLogs() const;
    std::vector<ObjectPtr> GetStagedLogs() const { return GetNewLogs(); }

    std::uint64_t GetStartTime() const { return startTime_; }
    std::uint64_t GetOriginTime() const { return startTimeKnown_ ? startTime_ : currentRange_.first; }
    const TimeRange* GetCurrentRange() const { return &currentRange_; }
    std::uint64_t GetViewTop() const { return summary_.viewTop; }
    const LogSummary* GetSummary() const { return &summary_; }
    bool IsLogging() const { return logging_; }
    bool IsAutoScroll() const { return autoScroll_; }
    const std::string& GetName() const { return name_; }

    std::uint64_t ToRelativeTime(std::uint64_t time) const;
    TimeRange ToRelativeRange(TimeRange range) const;
    TimeRange ToRelativeRange(std::uint64_t first, std::uint64_t last) const { return ToRelativeRange({first, last}); }
    std::uint64_t ToAbsoluteTime(std::uint64_t time) const;
    TimeRange ToAbsoluteRange(TimeRange range) const;

    std::shared_ptr<ProfilerSequencerManager> GetSequencerManager() const { return sequencerManager_; }
    std::shared_ptr<PlaybackManager> GetPlaybackManager() const;
    std::shared_ptr<DependentManager> GetDependentManager() const;
    std::shared_ptr<const LogHeaderRecord> GetLogHeader() const;
    std::string GetLogFolderName() const;
    std::string GetCategoryName(int id) const;
    std::string GetVoicePoolTypeName(std::uint64_t handle) const;
    std::string GetVoicePoolTypeText(std::uint64_t handle) const { return GetVoicePoolTypeName(handle); }

    // The core's queries; the code sets pick the command indices to decode
    // (all when empty).
    std::vector<ObjectPtr> GetBufferedLogs() const;
    ObjectPtr FindLogs(std::uint64_t logId, CommandIndexSet codes = {}) const;
    ObjectPtr FindLogAtTime(std::uint64_t time, CommandIndexSet codes = {}) const;
    std::vector<ObjectPtr> GetLogsByIdRange(std::uint64_t first, std::uint64_t last, CommandIndexSet codes = {}) const;
    std::vector<ObjectPtr> GetLogsByIndex(std::uint64_t first, std::uint64_t last, CommandIndexSet codes = {}) const
    {
        return GetLogsByIdRange(first, last, std::move(codes));
    }
    std::vector<ObjectPtr> GetLogsInRange(TimeRange range, CommandIndexSet codes = {}) const;
    std::vector<ObjectPtr> GetLogsInRange(std::uint64_t first, std::uint64_t last, CommandIndexSet codes = {}) const
    {
        return GetLogsInRange(TimeRange{first, last}, std::move(codes));
    }
    std::vector<ObjectPtr> GetAllLogs() const;
    std::vector<LogPageInfo> GetLogPages() const;
    void ForwardRequestFromCommand(int eventType, std::vector<void*> parameters);

    void SetFilterDialog(ProfilerFilterDialog* dialog) { filterDialog_ = dialog; }
    bool IsFilteredOut(int itemKind, const std::string& name) const;

    void SetSelectObjectsCallback(SelectObjectsCallback callback) { selectObjectsCallback_ = std::move(callback); }
    bool HasSelectObjectsCallback() const { return bool(selectObjectsCallback_); }
    void RequestSelectObjects(int kind, std::vector<std::uint64_t> ids);

    // False, keeping the stored value, when `value` is within a float epsilon
    // of it.
    bool SetLastStreamingMbps(float value);
    float GetLastStreamingMbps() const { return lastStreamingMbps_; }

private:
    void Reset(bool keepPending = false);
    // Moves the pending objects out, sorted by log id.
    std::vector<ObjectPtr> TakePendingSorted();
    void AccumulateLogStatistics(const ObjectPtr& object);
    template <typename Call> void ForEachListener(Call call);

    ProfilerManager* core_;
    ProfilerFilterDialog* filterDialog_ = nullptr;
    std::vector<ProfilerViewEventInterface*> listeners_;
    std::vector<ObjectPtr> pending_;
    std::vector<ObjectPtr> newLogs_;
    mutable std::mutex mutex_;
    bool startTimeKnown_ = false;
    bool autoScroll_ = true;
    bool logging_ = false;
    TimeRange currentRange_{0, 0};
    std::uint64_t startTime_ = kNoValue;
    std::string name_ = "Profiler";
    LogSummary summary_;
    SelectObjectsCallback selectObjectsCallback_;
    std::shared_ptr<ProfilerSequencerManager> sequencerManager_;
    struct HandleHash {
        std::size_t operator()(const std::pair<std::uint64_t, int>& key) const
        {
            return std::hash<std::uint64_t>()(key.first * 31U + std::uint64_t(key.second));
        }
    };
    std::unordered_set<std::pair<std::uint64_t, int>, HandleHash> seenHandles_;
    float lastStreamingMbps_ = 0.0F;
};

} // namespace Qivx::Zel2::Profiler
