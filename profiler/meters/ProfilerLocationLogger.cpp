#include "profiler/meters/ProfilerLocationLogger.h"

#include "platform/thread/Processors.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/DetailLogFormatters.h"
#include "profiler/window/ProfilerViewManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace Qivx::Zel2::Profiler {

namespace O = Objects;

namespace {

constexpr std::uint32_t kListenerHandleCommand = 85;
constexpr std::uint32_t kVoiceVolumeCommand = 125;
constexpr std::uint32_t kVoiceFreeCommand = 126;
constexpr std::uint32_t kVoiceAllocateCommand = 131;
constexpr std::uint32_t kSourceUpdateCommand = 143;
constexpr std::uint32_t kListenerUpdateCommand = 144;
constexpr std::uint32_t kVoiceKillCommand = 151;
constexpr std::uint32_t kVoiceVirtualizeCommand = 152;
constexpr std::uint32_t kVoiceUnVirtualizeCommand = 153;

LocationVector ToArray(const O::Vector3& v) { return {v.x, v.y, v.z}; }

LocationVector Cross(const LocationVector& a, const LocationVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const LocationVector& a, const LocationVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The sample shown at `time`: the last one before it, or the first. A
// sample exactly at `time` is passed over unless it is the first.
template <typename Queue>
std::size_t MomentIndex(const Queue& samples, std::uint64_t time)
{
    const auto it = std::lower_bound(samples.begin(), samples.end(), time,
                                     [](const auto& sample, std::uint64_t t) { return sample.time < t; });
    return it == samples.begin() ? 0 : std::size_t(it - samples.begin()) - 1;
}

bool Contains(const LocationVoiceInfo& voice, std::uint64_t time)
{
    return voice.startTime <= time && time <= voice.endTime;
}

// Appends unless the queue's last sample is at the same time or later, so
// every queue stays sorted.
template <typename Queue, typename Sample>
void AppendNewer(Queue& queue, const Sample& sample)
{
    if (queue.empty() || queue.back().time < sample.time)
        queue.push_back(sample);
}

unsigned WorkerCount() { return Qivx::Platform::UsableProcessorCount(); }

} // namespace

LocationVector LocationMomentSource::GetPosition() const
{
    const std::shared_ptr<LocationVoiceInfo> owner = voice.lock();
    if (!owner || momentIndex < 0 || std::size_t(momentIndex) >= owner->positions.size())
        return {0.0F, 0.0F, 0.0F};
    const PositionSample& sample = owner->positions[std::size_t(momentIndex)];
    return {sample.x, sample.y, sample.z};
}

ListenerFrame ListenerFrame::MakeDefault(bool rightHanded)
{
    ListenerFrame frame;
    frame.front = {0.0F, 0.0F, 1.0F};
    frame.up = {0.0F, 1.0F, 0.0F};
    frame.side = {rightHanded ? -1.0F : 1.0F, 0.0F, 0.0F};
    return frame;
}

ListenerFrame ListenerFrame::FromListener(bool rightHanded, const ListenerSample& sample)
{
    ListenerFrame frame;
    frame.time = sample.time;
    frame.origin = sample.position;
    frame.front = sample.front;
    frame.up = sample.up;
    frame.side = rightHanded ? Cross(sample.front, sample.up) : Cross(sample.up, sample.front);
    return frame;
}

ProfilerLocationLogger::ProfilerLocationLogger(ProfilerViewManager* viewManager, QObject* parent)
    : QObject(parent), viewManager_(viewManager)
{
    voices_.max_load_factor(1.0F);
    voices_.rehash(256);
    pendingPositions_.max_load_factor(1.0F);
    listenerTracks_.max_load_factor(1.0F);
}

ProfilerLocationLogger::~ProfilerLocationLogger() = default;

void ProfilerLocationLogger::Ingest(const std::vector<LocationLogItem>& items)
{
    for (const LocationLogItem& item : items) {
        if (!item.object)
            continue;
        switch (item.object->GetCommandId()) {
        case kListenerHandleCommand: listenerTracks_.try_emplace(item.handle); break;
        case kListenerUpdateCommand: AddListenerSample(item); break;
        case kSourceUpdateCommand: AddSourcePosition(item); break;
        case kVoiceAllocateCommand: OnVoiceAllocated(item); break;
        case kVoiceFreeCommand: OnVoiceFreed(item); break;
        default: break;
        }
    }
}

void ProfilerLocationLogger::AddListenerSample(const LocationLogItem& item)
{
    const ListenerSample sample{item.time, ToArray(item.position), ToArray(item.forward), ToArray(item.upward)};
    AppendNewer(listenerTracks_[item.handle], sample);
}

LocationVoiceInfo* ProfilerLocationLogger::FindSoundingVoice(std::uint64_t sourceHandle, std::uint64_t time) const
{
    for (const auto& [id, voice] : voices_)
        if (voice->sourceHandle == sourceHandle && Contains(*voice, time))
            return voice.get();
    return nullptr;
}

void ProfilerLocationLogger::AddSourcePosition(const LocationLogItem& item)
{
    if (item.handle == 0)
        return;
    const PositionSample sample{item.time, item.position.x, item.position.y, item.position.z};
    if (LocationVoiceInfo* voice = FindSoundingVoice(item.handle, item.time)) {
        AppendNewer(voice->positions, sample);
        return;
    }
    AppendNewer(pendingPositions_[item.handle], sample);
}

std::shared_ptr<LocationVoiceInfo> ProfilerLocationLogger::MakeVoice(const LocationLogItem& item)
{
    auto voice = std::make_shared<LocationVoiceInfo>();
    voice->startTime = item.time;
    voice->endTime = item.endTime;
    voice->playbackId = item.playbackKey;
    voice->voiceId = item.voiceKey;
    voice->sourceHandle = item.handle;
    voices_.emplace(item.voiceKey, voice);
    return voice;
}

void ProfilerLocationLogger::OnVoiceAllocated(const LocationLogItem& item)
{
    if (const auto known = voices_.find(item.voiceKey); known != voices_.end()) {
        known->second->startTime = item.time;
        known->second->endTime = item.endTime;
        return;
    }
    const std::shared_ptr<LocationVoiceInfo> voice = MakeVoice(item);
    // The pending samples stay: another voice on the source may want them.
    if (const auto pending = pendingPositions_.find(item.handle); pending != pendingPositions_.end())
        for (const PositionSample& sample : pending->second)
            voice->positions.push_back(sample);
}

void ProfilerLocationLogger::OnVoiceFreed(const LocationLogItem& item)
{
    const auto known = voices_.find(item.voiceKey);
    if (known == voices_.end()) {
        MakeVoice(item);
        return;
    }
    known->second->startTime = item.time;
    known->second->endTime = item.endTime;
    if (item.handle != 0)
        pendingPositions_[item.handle].clear();
}

void ProfilerLocationLogger::Reset(bool full)
{
    selectedVoiceId_ = 0;
    voices_.clear();
    listenerTracks_.clear();
    pendingPositions_.clear();
    sources_.clear();
    if (full) {
        listenerId_ = 0;
        currentTime_ = 0;
        viewFrame_ = ListenerFrame::MakeDefault(rightHanded_);
        return;
    }
    // The chosen listener keeps its last pose, so the view does not jump
    // back to the default frame.
    if (listenerId_ != 0)
        listenerTracks_[listenerId_].push_back(
            ListenerSample{viewFrame_.time, viewFrame_.origin, viewFrame_.front, viewFrame_.up});
}

void ProfilerLocationLogger::PruneVoices(std::uint64_t start, std::uint64_t end)
{
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->second->endTime < start || it->second->startTime > end)
            it = voices_.erase(it);
        else
            ++it;
    }
}

void ProfilerLocationLogger::TrimToWindow(std::uint64_t start, std::uint64_t end)
{
    const auto trimTracks = [this, start, end] {
        for (auto& [handle, track] : listenerTracks_) {
            const auto byTime = [](const ListenerSample& sample, std::uint64_t t) { return sample.time < t; };
            track.erase(track.begin(), std::lower_bound(track.begin(), track.end(), start, byTime));
            const auto after = std::upper_bound(track.begin(), track.end(), end,
                                                [](std::uint64_t t, const ListenerSample& sample) { return t < sample.time; });
            track.erase(after, track.end());
        }
    };
    if (voices_.size() > kThreadedPruneVoices) {
        // The voice table and the listener tracks are separate tables.
        std::thread pruner([this, start, end] { PruneVoices(start, end); });
        trimTracks();
        pruner.join();
        return;
    }
    PruneVoices(start, end);
    trimTracks();
}

void ProfilerLocationLogger::SetCurrentTime(std::uint64_t time)
{
    currentTime_ = time;
    sources_ = ComputeMomentSources(time);
    viewFrame_ = GetListenerFrame(listenerId_, time, rightHanded_);
}

void ProfilerLocationLogger::CollectMomentSources(const std::vector<std::uint64_t>& ids, std::size_t first,
                                                  std::size_t last, std::uint64_t time,
                                                  std::vector<LocationMomentSourcePtr>& out) const
{
    for (std::size_t i = first; i < last; ++i) {
        const auto found = voices_.find(ids[i]);
        if (found == voices_.end() || !Contains(*found->second, time))
            continue;
        auto source = std::make_shared<LocationMomentSource>();
        source->momentIndex = std::int64_t(MomentIndex(found->second->positions, time));
        source->voice = found->second;
        out.push_back(std::move(source));
    }
}

std::vector<LocationMomentSourcePtr> ProfilerLocationLogger::ComputeMomentSources(std::uint64_t time) const
{
    return ComputeMomentSourcesOn(time, voices_.size() > kThreadedMomentVoices ? WorkerCount() : 1);
}

std::vector<LocationMomentSourcePtr> ProfilerLocationLogger::ComputeMomentSourcesOn(std::uint64_t time,
                                                                                    unsigned threadCount) const
{
    std::vector<LocationMomentSourcePtr> result;
    if (voices_.empty())
        return result;
    std::vector<std::uint64_t> ids;
    ids.reserve(voices_.size());
    for (const auto& entry : voices_)
        ids.push_back(entry.first);
    if (threadCount <= 1) {
        CollectMomentSources(ids, 0, ids.size(), time, result);
        return result;
    }
    const std::size_t slice = ids.size() / threadCount;
    std::mutex resultMutex;
    std::vector<std::thread> workers;
    workers.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i) {
        const std::size_t first = slice * i;
        const std::size_t last = i + 1 == threadCount ? ids.size() : first + slice;
        workers.emplace_back([&, first, last] {
            std::vector<LocationMomentSourcePtr> local;
            CollectMomentSources(ids, first, last, time, local);
            const std::lock_guard<std::mutex> lock(resultMutex);
            result.insert(result.end(), local.begin(), local.end());
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return result;
}

ListenerFrame ProfilerLocationLogger::GetListenerFrame(std::uint64_t listenerHandle, std::uint64_t time,
                                                       bool rightHanded) const
{
    const auto track = listenerTracks_.find(listenerHandle);
    if (track == listenerTracks_.end() || track->second.empty() || time < track->second.front().time)
        return ListenerFrame::MakeDefault(rightHanded);
    return ListenerFrame::FromListener(rightHanded, track->second[MomentIndex(track->second, time)]);
}

void ProfilerLocationLogger::SelectByLog(const O::CommandBaseObjectPtr& record)
{
    if (!record) {
        selectedVoiceId_ = 0;
        return;
    }
    switch (record->GetCommandId()) {
    case kVoiceVolumeCommand:
        selectedVoiceId_ = static_cast<const O::SoundVoice_Volume&>(*record).soundVoiceIdUnique64;
        return;
    case kVoiceFreeCommand:
    case kVoiceAllocateCommand:
    case kVoiceKillCommand:
    case kVoiceVirtualizeCommand:
    case kVoiceUnVirtualizeCommand: selectedVoiceId_ = GetVoiceEventIds(record).second; return;
    case kSourceUpdateCommand: {
        const std::uint64_t stamp = record->GetTimeStamp();
        const std::uint64_t time = viewManager_ != nullptr ? viewManager_->ToRelativeTime(stamp) : stamp;
        const auto& update = static_cast<const O::Ex3dSourceUpdate&>(*record);
        const LocationVoiceInfo* voice = FindSoundingVoice(update.sourceHn, time);
        selectedVoiceId_ = voice != nullptr ? voice->voiceId : kOpenTime;
        return;
    }
    default: selectedVoiceId_ = 0; return;
    }
}

LocationVector ProfilerLocationLogger::ToViewFrame(const LocationVector& v, const ListenerFrame& frame)
{
    return {Dot(v, frame.side), Dot(v, frame.up), Dot(v, frame.front)};
}

void ProfilerLocationLogger::UpdateViewPositions(const LocationViewPropertiesPtr& properties, const ListenerFrame& frame)
{
    const LocationViewControllProperties settings = properties ? *properties : LocationViewControllProperties{};
    const float cell = settings.Cell();
    for (const LocationMomentSourcePtr& source : sources_) {
        const std::shared_ptr<LocationVoiceInfo> voice = source->voice.lock();
        source->selected = voice && selectedVoiceId_ != 0 && selectedVoiceId_ != kOpenTime &&
                           voice->voiceId == selectedVoiceId_;
        const LocationVector world = source->GetPosition();
        const LocationVector d{world[0] - frame.origin[0], world[1] - frame.origin[1], world[2] - frame.origin[2]};
        source->viewPosition = ToViewFrame(d, frame);
        const float x = source->viewPosition[0];
        const float y = source->viewPosition[1];
        const float z = source->viewPosition[2];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            // Neither inside nor on any side of the box.
            source->clipFlags = kClipNotPlaced;
            continue;
        }
        std::int32_t flags = 0;
        if (z < 0.0F)
            flags |= kClipBehind;
        else if (z > float(settings.depthCells) * cell)
            flags |= kClipBeyond;
        if (x < -4.0F * cell)
            flags |= kClipLeft;
        else if (x > 4.0F * cell)
            flags |= kClipRight;
        if (y < 0.0F)
            flags |= kClipBelow;
        else if (y > float(settings.heightCells) * cell)
            flags |= kClipAbove;
        flags |= y >= 0.0F ? kClipOnOrAbovePlane : kClipBelowPlane;
        source->clipFlags = flags;
    }
}

void ProfilerLocationLogger::SetRightHanded(bool rightHanded)
{
    rightHanded_ = rightHanded;
    viewFrame_ = GetListenerFrame(listenerId_, currentTime_, rightHanded_);
}

void ProfilerLocationLogger::SetListener(std::uint64_t listenerHandle)
{
    listenerId_ = listenerHandle;
    viewFrame_ = GetListenerFrame(listenerId_, currentTime_, rightHanded_);
}

void ProfilerLocationLogger::ClearHovered()
{
    for (const LocationMomentSourcePtr& source : sources_)
        source->hovered = false;
}

void ProfilerLocationLogger::ClearSelection()
{
    for (const LocationMomentSourcePtr& source : sources_) {
        source->selected = false;
        source->hovered = false;
    }
}

} // namespace Qivx::Zel2::Profiler
