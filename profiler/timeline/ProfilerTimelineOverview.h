#pragma once
// The strip over the whole log: a graph of voices, CPU load or loudness, the
// range the sequencer panes show (dragged like a range slider) and the
// selected time. The graph is rendered off-screen by one worker thread, which
// is cancelled and joined before every new load, on reset and on destruction.
#include "profiler/timeline/OverviewGraph.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"
#include "profiler/window/RangeSlider.h"
#include "profiler/window/ViewItems.h"

#include <QImage>
#include <QPoint>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class ViewManagerItemHost;

class ProfilerTimelineScrollBar : public RangeSlider {
    Q_OBJECT
public:
    explicit ProfilerTimelineScrollBar(QWidget* parent = nullptr) : RangeSlider(Qt::Horizontal, parent) {}
};

class ProfilerTimelineOverview : public ProfilerTimelineScrollBar, public ProfilerViewEventInterface {
    Q_OBJECT
public:
    enum Mode { VoiceMode = 0, CpuMode = 1, LoudnessMode = 2 };
    enum State { Idle = 0, FullLoadStarting = 1, AppendLoading = 2, FullLoading = 3, Swapping = 4 };

    ProfilerTimelineOverview(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerTimelineOverview() override;

    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsed) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

    void SetMode(int mode);
    int Mode() const { return mode_; }
    int LoadState() const { return state_.load(); }
    // Waits for a running load or render to end.
    void WaitForWorker();
    // What the last render drew, for checks.
    std::vector<int> VoiceBars() const;
    std::vector<QPoint> CpuPoints() const;
    std::size_t PendingCount() const { return pending_.size(); }
    QImage FrontImage() const;
    // How often a curve drawing shows its progress (every 0.5 s), and how
    // many partial images it has shown so far; for checks.
    void SetProgressInterval(std::int64_t intervalUs) { progressIntervalUs_ = intervalUs; }
    int ProgressiveRefreshes() const { return progressiveRefreshes_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Graph {
        std::vector<VoiceSample> voices;
        std::vector<TimedValue> cpu;
        std::vector<TimedValue> momentary;
        std::vector<TimedValue> shortTerm;
        std::vector<TimedValue> integrated;
    };
    struct Frame {
        TimeRange logRange;
        std::uint64_t usPerPixel = 0;
        double pixelsPerUs = 0.0;
        QSize size;
        int mode = 0;
    };

    void RecomputeScale();
    Frame CurrentFrame() const;
    void StartFullLoad();
    void StartAppendLoad(std::vector<Objects::CommandBaseObjectPtr> records);
    void StartRender();
    void StopWorker();
    template <typename Job>
    void Run(Job job);
    bool Cancelled() const { return cancel_.load(); }
    void LoadAll(const Frame& frame);
    void Append(const Frame& frame, std::vector<Objects::CommandBaseObjectPtr> records);
    void AppendItems(const std::vector<Objects::CommandBaseObjectPtr>& records, int mode);
    void Render(const Frame& frame);
    void SelectTimeAt(int x);
    void PostUpdate();

    ProfilerViewManager* viewManager_;
    std::shared_ptr<ProfilerSequencerManager> manager_;
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
    int mode_ = VoiceMode;
    // Owned by the worker while one runs.
    Graph graph_;
    std::uint64_t usPerPixel_ = 0;
    double pixelsPerUs_ = 0.0;
    std::uint64_t lastAppendedTime_ = 0;
    QAction* actions_[3] = {};
    bool selecting_ = false;
    bool autoScroll_ = false;
    std::vector<Objects::CommandBaseObjectPtr> pending_;

    std::atomic<bool> cancel_{false};
    std::atomic<int> state_{Idle};
    std::atomic<std::int64_t> loadingSinceMs_{0};
    std::int64_t progressIntervalUs_ = ProgressiveRefresh::kIntervalUs;
    std::atomic<int> progressiveRefreshes_{0};
    mutable std::mutex graphMutex_;
    std::vector<int> bars_;
    std::vector<QPoint> cpuPoints_;
    int cpuTop_ = 0;
    std::vector<QPoint> loudnessPoints_[3];
    QImage front_;
    std::thread worker_;
};

} // namespace Qivx::Zel2::Profiler
