#pragma once
// The Location pane: where the 3D sources of sounding voices are, seen from
// a chosen listener, at one moment of the log. It fetches the location
// records through the view manager, feeds them to its logger and follows
// the other panes' broadcasts; the controller inside draws.
#include "profiler/meters/ProfilerLocationLogger.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"
#include "profiler/window/ViewItems.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QWheelEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class SpaceController;
class ViewManagerItemHost;

class ProfilerLocationViewer : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT

public:
    ProfilerLocationViewer(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerLocationViewer() override;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId) override;
    void TimeSelected(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsedUs) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

    // The window to load around a selected time: the loaded window's width,
    // centred on the time and kept inside the log's range.
    static TimeRange ComputeLoadWindow(std::uint64_t time, TimeRange logRange, TimeRange loadedWindow);

    ProfilerLocationLogger* Logger() const { return logger_; }
    SpaceController* Controller() const { return controller_; }
    TimeRange LoadedWindow() const { return loadedWindow_; }
    bool IsFollowing() const { return follow_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void LoadLogs(const std::vector<Objects::CommandBaseObjectPtr>& records);
    void LoadItems(std::vector<LocationLogItem> items);
    void ShowTime(std::uint64_t time);
    std::vector<LocationLogItem> FetchWindow(TimeRange window);
    void RepaintController();

    ProfilerLocationLogger* logger_;
    SpaceController* controller_;
    ProfilerViewManager* viewManager_;
    TimeRange loadedWindow_{0, 0};
    bool follow_ = true;
    // The location converter reads the hub through a host, which needs a pool.
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
};

} // namespace Qivx::Zel2::Profiler
