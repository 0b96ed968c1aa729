#pragma once
// The model behind the Location pane: voices that sound through a 3D
// source with the positions their source had meanwhile, source positions no
// voice has claimed yet, and every listener's pose history, for a window of
// time. For the shown time it locates the sounding voices' sources in the
// chosen listener's frame.
#include "profiler/objects/CommandBaseObject.h"
#include "profiler/objects/CommandFieldTypes.h"
#include "profiler/window/ViewItems.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

using LocationVector = std::array<float, 3>;

struct PositionSample {
    std::uint64_t time = 0;
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

struct ListenerSample {
    std::uint64_t time = 0;
    LocationVector position{};
    LocationVector front{};
    LocationVector up{};
};

struct LocationVoiceInfo {
    std::deque<PositionSample> positions;
    std::uint64_t startTime = 0;
    // All ones while the voice still sounds.
    std::uint64_t endTime = kOpenTime;
    std::uint64_t playbackId = 0;
    std::uint64_t voiceId = 0;
    std::uint64_t sourceHandle = 0;
};

// Where a located source lies relative to the visible box.
enum LocationClipFlag : std::int32_t {
    kClipBehind = 0x01,
    kClipBeyond = 0x02,
    kClipLeft = 0x04,
    kClipRight = 0x08,
    kClipAbove = 0x10,
    kClipBelow = 0x20,
    kClipOnOrAbovePlane = 0x40,
    kClipBelowPlane = 0x80,
    // The position is not a finite number: the views leave it out.
    kClipNotPlaced = 0x100,
};

class LocationMomentSource {
public:
    // Index into the voice's positions of the sample shown.
    std::int64_t momentIndex = -1;
    std::weak_ptr<LocationVoiceInfo> voice;
    // In the listener frame: side, up, front.
    LocationVector viewPosition{};
    std::int32_t clipFlags = 0;
    bool selected = false;
    bool hovered = false;

    // The world position of the sample shown; (0, 0, 0) once the voice has
    // gone or when the index is outside its positions.
    LocationVector GetPosition() const;
};
using LocationMomentSourcePtr = std::shared_ptr<LocationMomentSource>;

struct ListenerFrame {
    std::uint64_t time = 0;
    LocationVector origin{};
    LocationVector front{};
    LocationVector up{};
    LocationVector side{};

    static ListenerFrame MakeDefault(bool rightHanded);
    static ListenerFrame FromListener(bool rightHanded, const ListenerSample& sample);
};

// The location views' parameters, made by the space controller and shared
// with the views and the logger.
struct LocationViewControllProperties {
    std::int32_t depthCells = 8;
    std::int32_t heightCells = 6;
    std::int32_t gridCount = 5;
    // Half the side of the map square in world units.
    float range = 100.0F;

    float Cell() const { return range / float(gridCount); }
};
using LocationViewPropertiesPtr = std::shared_ptr<LocationViewControllProperties>;

class ProfilerLocationLogger : public QObject {
    Q_OBJECT

public:
    // Above these counts the source computation and the voice pruning run on
    // worker threads.
    static constexpr std::size_t kThreadedMomentVoices = 300;
    static constexpr std::size_t kThreadedPruneVoices = 5000;

    // Reads the relative time of a selected source update through the view
    // manager; without one the record's own time stamp is taken.
    explicit ProfilerLocationLogger(ProfilerViewManager* viewManager = nullptr, QObject* parent = nullptr);
    ~ProfilerLocationLogger() override;

    void Ingest(const std::vector<LocationLogItem>& itemsSortedByTime);
    void Reset(bool full);
    void TrimToWindow(std::uint64_t start, std::uint64_t end);
    void SetCurrentTime(std::uint64_t time);
    void SelectByLog(const Objects::CommandBaseObjectPtr& record);
    void UpdateViewPositions(const LocationViewPropertiesPtr& properties, const ListenerFrame& frame);
    void SetRightHanded(bool rightHanded);
    void SetListener(std::uint64_t listenerHandle);
    void ClearHovered();
    void ClearSelection();

    static LocationVector ToViewFrame(const LocationVector& vector, const ListenerFrame& frame);
    ListenerFrame GetListenerFrame(std::uint64_t listenerHandle, std::uint64_t time, bool rightHanded) const;
    std::vector<LocationMomentSourcePtr> ComputeMomentSources(std::uint64_t time) const;
    // The same on `threadCount` threads (1: the calling thread alone, in
    // table order).
    std::vector<LocationMomentSourcePtr> ComputeMomentSourcesOn(std::uint64_t time, unsigned threadCount) const;

    const std::vector<LocationMomentSourcePtr>& Sources() const { return sources_; }
    const ListenerFrame& ViewFrame() const { return viewFrame_; }
    bool IsRightHanded() const { return rightHanded_; }
    std::uint64_t ListenerId() const { return listenerId_; }
    std::uint64_t CurrentTime() const { return currentTime_; }
    std::uint64_t SelectedVoiceId() const { return selectedVoiceId_; }
    const std::unordered_map<std::uint64_t, std::shared_ptr<LocationVoiceInfo>>& Voices() const { return voices_; }
    const std::unordered_map<std::uint64_t, std::deque<PositionSample>>& PendingPositions() const
    {
        return pendingPositions_;
    }
    const std::unordered_map<std::uint64_t, std::deque<ListenerSample>>& ListenerTracks() const
    {
        return listenerTracks_;
    }

private:
    void AddListenerSample(const LocationLogItem& item);
    void AddSourcePosition(const LocationLogItem& item);
    void OnVoiceAllocated(const LocationLogItem& item);
    void OnVoiceFreed(const LocationLogItem& item);
    std::shared_ptr<LocationVoiceInfo> MakeVoice(const LocationLogItem& item);
    LocationVoiceInfo* FindSoundingVoice(std::uint64_t sourceHandle, std::uint64_t time) const;
    void CollectMomentSources(const std::vector<std::uint64_t>& ids, std::size_t first, std::size_t last,
                              std::uint64_t time, std::vector<LocationMomentSourcePtr>& out) const;
    void PruneVoices(std::uint64_t start, std::uint64_t end);

    ProfilerViewManager* viewManager_;
    std::unordered_map<std::uint64_t, std::shared_ptr<LocationVoiceInfo>> voices_;
    std::unordered_map<std::uint64_t, std::deque<PositionSample>> pendingPositions_;
    std::unordered_map<std::uint64_t, std::deque<ListenerSample>> listenerTracks_;
    std::vector<LocationMomentSourcePtr> sources_;
    bool rightHanded_ = false;
    std::uint64_t listenerId_ = 0;
    std::uint64_t currentTime_ = 0;
    ListenerFrame viewFrame_ = ListenerFrame::MakeDefault(false);
    // 0 and all ones: none.
    std::uint64_t selectedVoiceId_ = 0;
};

} // namespace Qivx::Zel2::Profiler
