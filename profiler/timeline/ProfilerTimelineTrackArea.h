#pragma once
// The timeline's drawing surface: one track per cue and one per player, of
// which one group is shown, stacked under a 24-pixel strip.
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/timeline/ProfilerTimelineSettingDialog.h"
#include "profiler/timeline/ProfilerTimelineTrack.h"
#include "profiler/timeline/TimelineMarkers.h"

#include <QChar>
#include <QPoint>
#include <QStaticText>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class StringPool;

class ProfilerTimelineTrackArea : public ProfilerSequencerTimelineBase {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 24;
    static constexpr std::uint8_t kCueTracks = 2;
    static constexpr std::uint8_t kPlayerTracks = 1;

    struct TimelineTrackGroup {
        std::vector<ProfilerTimelineTrack*> tracks;
        std::uint8_t kind = 0;
        bool isShown = false;
        int top = kStripHeight;
        std::function<bool(const TimelineLogItem&, const ProfilerTimelineTrack*)> matches;
        std::function<QString(const TimelineLogItem&)> makeTitle;
    };

    ProfilerTimelineTrackArea(ProfilerViewManager* viewManager, StringPool* pool,
                              std::shared_ptr<ProfilerSequencerProperties> props, QWidget* sequencer);
    ~ProfilerTimelineTrackArea() override;

    void AddLogsForBack(std::vector<TimelineLogItem> items) { AddLogs(std::move(items), false); }
    void AddLogsForFront(std::vector<TimelineLogItem> items) { AddLogs(std::move(items), true); }
    void ResetLogs(std::vector<TimelineLogItem> items);
    void RemoveLogsBefore();
    void RemoveLogsAfter();
    void ClearAll();
    void ClearSelection();
    void SelectLogItem(const TimelineLogItem& item);
    std::vector<TimelineLogItem> GetLogsAtTime(profiler_time_t time) const;
    int GetHeaderWidth() const { return headerWidth_; }
    int GetMarkerStripHeight() const { return kStripHeight; }
    const ProfilerTimelineSettingDialog::TimelineSettings& GetSettings() const { return settingDialog_->GetSettings(); }
    ProfilerTimelineSettingDialog* SettingDialog() const { return settingDialog_; }
    std::uint8_t TrackType() const { return trackType_; }
    const TimelineTrackGroup& CueTracks() const { return cueTracks_; }
    const TimelineTrackGroup& PlayerTracks() const { return playerTracks_; }
    std::size_t PlayerLogCount() const { return playerLogs_.size(); }
    std::size_t CueSheetLogCount() const { return cueSheetLogs_.size(); }
    // A header drag to x: never below the minimum, else never past half the width.
    static int ClampHeaderWidth(int x, int areaWidth, int minimum);
    void DragHeaderTo(QPoint pos);

    // The marker strip above the tracks.
    void PushMarkerBack(const TimelineLogItem& item) { markers_.PushBack(item); }
    void PushMarkerFront(const TimelineLogItem& item) { markers_.PushFront(item); }
    void RemoveMarkersBefore(profiler_time_t time) { markers_.RemoveBefore(time); }
    void RemoveMarkersAfter(profiler_time_t time) { markers_.RemoveAfter(time); }
    void ClearMarkerSelection() { markers_.ClearSelection(); }
    void SelectMarkerByLogId(const TimelineLogItem& item) { markers_.SelectByLogId(item.LogId()); }
    void ClearMarkers() { markers_.Clear(); }
    bool GetMarkerRect(const TimelineLogItem& item, QRect& rect) const;
    const TimelineMarkerList& Markers() const { return markers_; }
    MarkerGeometry GetMarkerGeometry() const;

    void ApplyTrackHeightStep() override;
    void RefreshView() override;
    void TrimToLoadedRange() override;
    void ScrollVertically(int value) override;

signals:
    void ShowFilterDialog();
    void selectedItem(Qivx::Zel2::Profiler::TimelineLogItem args);
    void RequestUpdatePropertyViewer();
    void RequestUpdateVoiceDetailView();
    void selectedFlag(const Qivx::Zel2::Profiler::ProfilerTimelineTrack* track,
                      Qivx::Zel2::Profiler::TimelineLogItem item);
    void changeHeaderWidthEvent(QPoint pos);
    void notifyItemToTool(Qivx::Zel2::Profiler::TimelineLogItem item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddLogs(std::vector<TimelineLogItem> items, bool front);
    TimelineTrackGroup& Shown() { return trackType_ == kCueTracks ? cueTracks_ : playerTracks_; }
    const TimelineTrackGroup& Shown() const { return trackType_ == kCueTracks ? cueTracks_ : playerTracks_; }
    void ArrangeTracks();
    void ScrollTracksTo(int top);
    void ApplySettings();
    void ShowSettingDialog();
    void PaintMarkers(QPainter& painter);
    void DrawMarkerLetter(QPainter& painter, const QRect& box, QChar letter, const QColor& color);
    void PressMarkerStrip(QPoint pos);
    void SendItemToTool(const TimelineLogItem& item);
    ProfilerTimelineTrack* FindTrack(TimelineTrackGroup& group, const TimelineLogItem& item) const;
    bool FindOrAddTrack(TimelineTrackGroup& group, const TimelineLogItem& item);
    ProfilerTimelineTrack* CreateTrack(TimelineTrackGroup& group, const TimelineLogItem& item);
    bool MoveTrackToTop(TimelineTrackGroup& group, ProfilerTimelineTrack* track);
    bool AddCueLog(TimelineTrackGroup& group, const TimelineLogItem& item, bool front);
    bool AddVoiceLog(TimelineTrackGroup& group, const TimelineLogItem& item, bool front);
    bool AddTavenLog(TimelineTrackGroup& group, const TimelineLogItem& item);
    static void ClearTracks(TimelineTrackGroup& group);
    int ShownHeight() const;
    template <typename Call>
    void ForEachTrack(Call call)
    {
        for (auto* group : {&cueTracks_, &playerTracks_})
            for (ProfilerTimelineTrack* track : group->tracks)
                call(track);
    }

    ProfilerViewManager* viewManager_;
    StringPool* pool_;
    TimelineTrackGroup cueTracks_;
    TimelineTrackGroup playerTracks_;
    ProfilerTimelineSettingDialog* settingDialog_;
    std::uint8_t trackType_ = kCueTracks;
    bool isDraggingHeader_ = false;
    bool isDraggingTime_ = false;
    int headerWidth_;
    int minHeaderWidth_;
    int headerShadowWidth_ = 5;
    std::set<TimelineLogItem, TimelineItemOrder> playerLogs_;
    std::set<TimelineLogItem, TimelineItemOrder> cueSheetLogs_;
    QRect headerHandleRect_;
    TimelineMarkerList markers_;
    std::map<QChar, QStaticText> markerLetters_;
};

} // namespace Qivx::Zel2::Profiler
