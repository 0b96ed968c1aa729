#include "profiler/window/ProfilerViewManager.h"

#include "profiler/core/LogFolder.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/MonitoringCommands.h"
#include "profiler/objects/generated/PlaybackCommands.h"
#include "profiler/objects/generated/PlayerCommands.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <span>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr std::uint32_t kStartLoggingCode = 141;
constexpr std::uint32_t kErrorCode = 60;
constexpr std::uint32_t kCpuLoadCode = 138;
constexpr std::uint32_t kPlayerCreateCode = 81;
constexpr std::uint32_t kPlayerDestroyCode = 26;
constexpr std::uint32_t kPlaybackIdCode = 86;
constexpr int kCueItem = 2;
constexpr int kCueSheetItem = 4;

// Objects without a log id (all ones) sort last, as unsigned numbers do.
void SortByLogId(std::vector<Objects::CommandBaseObjectPtr>& objects)
{
    std::stable_sort(objects.begin(), objects.end(),
                     [](const auto& a, const auto& b) { return a->GetLogId() < b->GetLogId(); });
}

} // namespace

ProfilerViewManager::ProfilerViewManager(ProfilerManager* core)
    : core_(core)
    , sequencerManager_(std::make_shared<ProfilerSequencerManager>())
{
    seenHandles_.max_load_factor(1.0F);
    seenHandles_.rehash(8);
}

ProfilerViewManager::~ProfilerViewManager() = default;

template <typename Call> void ProfilerViewManager::ForEachListener(Call call)
{
    // Handlers must not change the list while it is walked.
    for (ProfilerViewEventInterface* listener : listeners_)
        call(listener);
}

void ProfilerViewManager::Reset(bool keepPending)
{
    summary_ = LogSummary{};
    currentRange_ = {0, 0};
    startTimeKnown_ = false;
    if (!keepPending) {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    startTime_ = kNoValue;
    lastStreamingMbps_ = -1.0F;
    // A second log whose players reuse handles of the first must count them.
    seenHandles_.clear();
    sequencerManager_->Reset();
    emit sequencerManager_->updateValue();
    std::lock_guard lock(mutex_);
    newLogs_.clear();
}

void ProfilerViewManager::LogStarted(ProfilerEventInterface*, EventArgs*)
{
    autoScroll_ = true;
    ForEachListener([](ProfilerViewEventInterface* l) { l->AutoScrollChanged(nullptr, true); });
    // The core's logging thread runs before this notice arrives; what it has
    // handed over already, the start record among it, is the new log's (a
    // stop drops what was pending of the last one).
    Reset(true);
    logging_ = true;
}

void ProfilerViewManager::LogStopped(ProfilerEventInterface*, EventArgs*)
{
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty())
            summary_.serverEnd = pending_.back()->GetTimeStamp();
        pending_.clear();
    }
    logging_ = false;
}

void ProfilerViewManager::AllReset(ProfilerEventInterface*, EventArgs*) { Reset(); }

void ProfilerViewManager::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo& info)
{
    currentRange_ = {0, 0};
    startTimeKnown_ = false;
    {
        std::lock_guard lock(mutex_);
        newLogs_.clear();
    }
    std::vector<ObjectPtr> page = TakePendingSorted();
    {
        std::lock_guard lock(mutex_);
        newLogs_ = page;
    }
    for (const ObjectPtr& object : page) {
        if (object->GetCommandId() == kStartLoggingCode) {
            startTime_ = object->GetTimeStamp();
            startTimeKnown_ = true;
            break;
        }
    }
    // A game's configuration records may carry time 0, so the first
    // objects can end before the start record: the log's own start time
    // (the one its CSV export counts from) is the base then.
    if (!startTimeKnown_ && core_ != nullptr)
        if (const std::shared_ptr<LogFolder> log = core_->GetCurrentLog()) {
            startTime_ = log->StartTime();
            startTimeKnown_ = startTime_ != kNoValue;
        }
    if (core_ != nullptr && core_->GetLogHeader() != nullptr) {
        summary_.totalLogCount = core_->GetLogHeader()->recordCount;
        summary_.serverTop = info.firstTime;
        summary_.serverEnd = info.endTime;
        const TimeRange view = ToRelativeRange(info.firstTime, info.endTime);
        summary_.viewTop = view.first;
        summary_.viewEnd = view.second;
    }
    currentRange_ = {summary_.viewTop, summary_.viewEnd};
    for (const ObjectPtr& object : page)
        AccumulateLogStatistics(object);
    if (const auto playbacks = GetPlaybackManager()) {
        std::int32_t cues = 0;
        std::int32_t voices = 0;
        for (const PlaybackInfo& record : playbacks->GetPlaybackRecords()) {
            cues += record.kind == kPlaybackKindCue ? 1 : 0;
            voices += record.kind == kPlaybackKindVoice ? 1 : 0;
        }
        summary_.cuePlaybackCount = cues;
        summary_.voicePlaybackCount = voices;
    }
    sequencerManager_->SetWholeRange({summary_.viewTop, summary_.viewEnd});
    sequencerManager_->SetValue(0);
    emit sequencerManager_->updateShowRange(ProfilerSequencerManager::None);
    emit sequencerManager_->updateValue();
    // The batch stays: the panes read it while they handle PageLogLoaded.
}

void ProfilerViewManager::AddListener(ProfilerViewEventInterface* pane)
{
    if (pane == nullptr || std::find(listeners_.begin(), listeners_.end(), pane) != listeners_.end())
        return;
    listeners_.push_back(pane);
}

void ProfilerViewManager::RemoveListener(ProfilerViewEventInterface* pane)
{
    if (pane == nullptr)
        return;
    pane->Detached();
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), pane), listeners_.end());
}

void ProfilerViewManager::BroadcastLogStarted(ProfilerEventInterface* sender, EventArgs* e)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->LogStarted(sender, e); });
}

void ProfilerViewManager::BroadcastLogStopped(ProfilerEventInterface* sender, EventArgs* e)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->LogStopped(sender, e); });
}

void ProfilerViewManager::BroadcastPageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->PageLogLoaded(sender, info); });
}

void ProfilerViewManager::BroadcastAllReset(ProfilerEventInterface* sender, EventArgs* args)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->AllReset(sender, args); });
}

void ProfilerViewManager::BroadcastSelection(ProfilerViewEventInterface* sender, std::uint64_t logId)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->LogSelected(sender, logId); });
}

void ProfilerViewManager::BroadcastTimeSelection(ProfilerViewEventInterface* sender, TimeRange shownRange,
                                                 std::uint64_t time)
{
    ForEachListener([&](ProfilerViewEventInterface* l) { l->TimeSelected(sender, shownRange, time); });
}

void ProfilerViewManager::BroadcastFlag(ProfilerViewEventInterface* sender, bool enableAutoScroll)
{
    autoScroll_ = enableAutoScroll;
    ForEachListener([&](ProfilerViewEventInterface* l) { l->AutoScrollChanged(sender, enableAutoScroll); });
}

void ProfilerViewManager::AddPendingLog(ObjectPtr object)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(object));
}

void ProfilerViewManager::AddPendingLogs(std::vector<ObjectPtr> objects)
{
    std::lock_guard lock(mutex_);
    pending_.insert(pending_.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::TakePendingSorted()
{
    std::vector<ObjectPtr> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
    }
    SortByLogId(taken);
    return taken;
}

std::uint64_t ProfilerViewManager::OnTimeElapsed(std::uint64_t elapsedUs)
{
    const std::uint64_t latest = core_ != nullptr ? core_->GetLatestRecordTime() : 0;
    // Only the objects new to this tick are counted: ones held back until
    // the start record arrives must not count again on every tick.
    const std::vector<ObjectPtr> taken = TakePendingSorted();
    for (const ObjectPtr& object : taken)
        AccumulateLogStatistics(object);
    {
        std::lock_guard lock(mutex_);
        newLogs_.insert(newLogs_.end(), taken.begin(), taken.end());
    }
    SortByLogId(newLogs_);
    summary_.serverEnd = latest;
    if (startTime_ == kNoValue) {
        ForEachListener([&](ProfilerViewEventInterface* l) { l->TimeElapsed(currentRange_.second, elapsedUs); });
        return latest;
    }
    if (const auto playbacks = GetPlaybackManager()) {
        summary_.cuePlaybackCount = std::int32_t(playbacks->GetPlaybackCount());
        summary_.voicePlaybackCount = std::int32_t(playbacks->GetVoiceCount());
    }
    currentRange_.second = ToRelativeTime(latest);
    sequencerManager_->SetWholeRange(currentRange_);
    if (RangeLength(currentRange_) < kFollowWindowUs) {
        sequencerManager_->SetShownRange(currentRange_);
    } else if (sequencerManager_->IsAutoFollow()) {
        const std::uint64_t width = RangeLength(sequencerManager_->GetShownRange());
        const std::uint64_t end = currentRange_.second;
        sequencerManager_->SetShownRange({end - std::min(width, end), end});
    }
    summary_.viewEnd = currentRange_.second;
    // The latest record that has a log id: those without one sort last.
    const auto numbered = std::find_if(newLogs_.rbegin(), newLogs_.rend(),
                                       [](const ObjectPtr& object) { return object->GetLogId() != kNoValue; });
    if (numbered != newLogs_.rend())
        summary_.totalLogCount = (*numbered)->GetLogId();
    ForEachListener([&](ProfilerViewEventInterface* l) { l->TimeElapsed(currentRange_.second, elapsedUs); });
    std::lock_guard lock(mutex_);
    newLogs_.clear();
    return latest;
}

void ProfilerViewManager::AccumulateLogStatistics(const ObjectPtr& object)
{
    using namespace Objects;
    switch (object->GetCommandId()) {
    case kStartLoggingCode:
        if (startTime_ == kNoValue) {
            startTime_ = object->GetTimeStamp();
            startTimeKnown_ = true;
            summary_.viewTop = summary_.viewEnd = 0;
            summary_.serverTop = summary_.serverEnd = startTime_;
        }
        break;
    case kErrorCode: {
        const auto& error = static_cast<const ErrorCommand&>(*object);
        if (!error.errorString.empty()) {
            if (error.errorString.front() == 'E')
                ++summary_.errorCount;
            else if (error.errorString.front() == 'W')
                ++summary_.warningCount;
        }
        break;
    }
    case kCpuLoadCode: {
        const auto& load = static_cast<const CpuLoadAndUseVoicesObject&>(*object);
        summary_.maxCpuLoad = std::max(summary_.maxCpuLoad, double(load.cpuLoad));
        summary_.maxPlayingVoices = std::max(summary_.maxPlayingVoices, load.numUsedVoices);
        break;
    }
    case kPlayerCreateCode:
    case kPlayerDestroyCode: {
        const int code = int(object->GetCommandId());
        const auto& player = static_cast<const ExPlayerObject&>(*object);
        if (seenHandles_.insert({player.playerHn, code}).second)
            ++(code == int(kPlayerCreateCode) ? summary_.playerCreateCount : summary_.playerDestroyCount);
        break;
    }
    case kPlaybackIdCode: {
        const auto playbacks = GetPlaybackManager();
        if (playbacks == nullptr)
            break;
        const auto& playback = static_cast<const ExPlaybackId&>(*object);
        const PlaybackInfo* record = playbacks->FindPlaybackRecord(playback.playbackIdUnique64);
        if (record != nullptr && record->kind != 0) {
            const bool out = IsFilteredOut(kCueItem, record->cueName) && IsFilteredOut(kCueSheetItem, record->cueSheetName);
            playbacks->SetFilteredOut(playback.playbackIdUnique64, out);
        }
        break;
    }
    default:
        break;
    }
}

void ProfilerViewManager::ForEachNewLog(const std::function<bool(const ObjectPtr&)>& predicate) const
{
    for (const ObjectPtr& object : newLogs_)
        if (!predicate(object))
            return;
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::GetNewLogs() const
{
    std::lock_guard lock(mutex_);
    return newLogs_;
}

std::uint64_t ProfilerViewManager::ToRelativeTime(std::uint64_t time) const
{
    if (startTime_ == kNoValue || time < startTime_)
        return 0;
    return time - startTime_;
}

TimeRange ProfilerViewManager::ToRelativeRange(TimeRange range) const
{
    if (startTime_ == kNoValue)
        return {0, 0};
    TimeRange relative;
    relative.first = range.first == kNoValue ? 0 : ToRelativeTime(range.first);
    if (range.second == kNoValue)
        relative.second = kNoValue;
    else
        relative.second = range.second < startTime_ ? 0 : range.second - startTime_;
    return relative;
}

std::uint64_t ProfilerViewManager::ToAbsoluteTime(std::uint64_t time) const
{
    return time > kNoValue - startTime_ ? kNoValue : time + startTime_;
}

TimeRange ProfilerViewManager::ToAbsoluteRange(TimeRange range) const
{
    return {ToAbsoluteTime(range.first), ToAbsoluteTime(range.second)};
}

std::shared_ptr<PlaybackManager> ProfilerViewManager::GetPlaybackManager() const
{
    return core_ != nullptr ? core_->GetPlaybackManager() : nullptr;
}

std::shared_ptr<DependentManager> ProfilerViewManager::GetDependentManager() const
{
    return core_ != nullptr ? core_->GetDependentManager() : nullptr;
}

std::shared_ptr<const LogHeaderRecord> ProfilerViewManager::GetLogHeader() const
{
    return core_ != nullptr ? core_->GetLogHeader() : nullptr;
}

std::string ProfilerViewManager::GetLogFolderName() const
{
    return core_ != nullptr ? core_->GetLogFolderInfo().folder : std::string();
}

std::string ProfilerViewManager::GetCategoryName(int id) const
{
    if (core_ == nullptr)
        return {};
    for (const CategoryEntry& entry : core_->GetCategoryTable())
        if (int(entry.id) == id)
            return entry.name;
    return {};
}

std::string ProfilerViewManager::GetVoicePoolTypeName(std::uint64_t handle) const
{
    if (core_ == nullptr)
        return {};
    const VoicePoolTypes types = core_->GetVoicePoolTypes();
    const auto found = types.find(handle);
    return found != types.end() ? VoicePoolTypeToText(found->second) : std::string();
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::GetBufferedLogs() const
{
    if (core_ == nullptr)
        return {};
    const std::vector<std::uint8_t> page = core_->ReadBufferedPage();
    return Objects::CommandFactory::CreateList(std::span<const std::uint8_t>(page));
}

ProfilerViewManager::ObjectPtr ProfilerViewManager::FindLogs(std::uint64_t logId, CommandIndexSet codes) const
{
    return core_ != nullptr ? core_->FindLogById(logId, std::move(codes)) : nullptr;
}

ProfilerViewManager::ObjectPtr ProfilerViewManager::FindLogAtTime(std::uint64_t time, CommandIndexSet codes) const
{
    return core_ != nullptr ? core_->FindLogAtTime(time, std::move(codes)) : nullptr;
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::GetLogsByIdRange(std::uint64_t first,
                                                                                  std::uint64_t last,
                                                                                  CommandIndexSet codes) const
{
    return core_ != nullptr ? core_->GetLogsByIdRange(first, last, std::move(codes)) : std::vector<ObjectPtr>{};
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::GetLogsInRange(TimeRange range,
                                                                                CommandIndexSet codes) const
{
    return core_ != nullptr ? core_->GetLogsInTimeRange(range.first, range.second, std::move(codes))
                            : std::vector<ObjectPtr>{};
}

std::vector<ProfilerViewManager::ObjectPtr> ProfilerViewManager::GetAllLogs() const
{
    return core_ != nullptr ? core_->GetAllLogs() : std::vector<ObjectPtr>{};
}

std::vector<LogPageInfo> ProfilerViewManager::GetLogPages() const
{
    return core_ != nullptr ? core_->GetLogPages() : std::vector<LogPageInfo>{};
}

void ProfilerViewManager::ForwardRequestFromCommand(int eventType, std::vector<void*> parameters)
{
    if (core_ == nullptr)
        return;
    core_->ForEachCoreListener(
        [&](ProfilerEventInterface* listener) { listener->RequestFromCommand(eventType, parameters); });
}

bool ProfilerViewManager::IsFilteredOut(int itemKind, const std::string& name) const
{
    if (logging_ || filterDialog_ == nullptr || !filterDialog_->IsFilterEnabled())
        return false;
    for (const FilterItem& item : filterDialog_->GetFilterItems()) {
        if (!item.enabled || item.itemKind != itemKind)
            continue;
        const bool match = item.matchMode == FilterItem::CompleteMatch ? item.text == name
                                                                        : item.text.find(name) != std::string::npos;
        if (match)
            return false;
    }
    return true;
}

void ProfilerViewManager::RequestSelectObjects(int kind, std::vector<std::uint64_t> ids)
{
    if (selectObjectsCallback_)
        selectObjectsCallback_(kind, std::move(ids));
}

bool ProfilerViewManager::SetLastStreamingMbps(float value)
{
    if (std::fabs(value - lastStreamingMbps_) <= FLT_EPSILON)
        return false;
    lastStreamingMbps_ = value;
    return true;
}

} // namespace Qivx::Zel2::Profiler
