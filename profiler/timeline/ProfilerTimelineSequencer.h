#pragma once
// The timeline pane's sequencer: a frame around the track area that loads
// windows of the log as the shown range moves and follows the hub's events.
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"

#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class ViewManagerItemHost;

struct VerticalScrollRange {
    int minimum = 0;
    int maximum = 0;
    int pageStep = 0;
};
// The vertical bar's range for tracks of `totalHeight` in `drawHeight`
// pixels below the strip; it starts at minus the strip height.
VerticalScrollRange VerticalScrollRangeFor(int totalHeight, int drawHeight);

class ProfilerTimelineSequencer : public ProfilerSequencer, public ProfilerViewEventInterface {
    Q_OBJECT
public:
    ProfilerTimelineSequencer(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerTimelineSequencer() override;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId) override;
    void TimeSelected(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsed) override;

    ProfilerTimelineTrackArea* Area() const { return area_; }
    ProfilerSequencerVerticalScrollBar* VerticalBar() const { return bar_; }
    StringPool& Pool() { return pool_; }
    std::vector<TimelineLogItem> Convert(std::vector<Objects::CommandBaseObjectPtr> records);

signals:
    void OnVoiceDataSelected(Qivx::Zel2::Profiler::TimelineLogItem item);
    void SendDataOnSelectedTime(Qivx::Zel2::Profiler::ProfilerTimelineSettingDialog::CueListOrder cueListOrder,
                                Qivx::Zel2::Profiler::ProfilerTimelineSettingDialog::CueSheetOrder cueSheetOrder,
                                std::vector<Qivx::Zel2::Profiler::TimelineLogItem> logList);
    void SwitchPropertiesView();
    void ClearVoiceDetail();
    void RequestUpdateVoiceDetailView();
    void ChangeVoiceDetailMessage_Profiling();
    void ChangeVoiceDetailMessage_Disable();

public slots:
    void UpdatePropertyViewer(Qivx::Zel2::Profiler::profiler_time_t timeUs);

private:
    void LoadAfter();
    void LoadBefore();
    void LoadAround(ProfilerTimeClass reference);
    void Trim();
    void Reset();

    ProfilerViewManager* viewManager_;
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
    ProfilerTimelineTrackArea* area_;
    ProfilerSequencerVerticalScrollBar* bar_;
    profiler_time_t lastPropertyTime_ = 0;
};

} // namespace Qivx::Zel2::Profiler
