#pragma once
// The meter pane: three tabs (loudness, peak, RMS), each a graph of the
// values over time beside the meter columns at one instant. It keeps the
// meter items of the loaded page or of the log being recorded, moves the
// columns to a selected time and keeps the three tabs alike.
#include "profiler/meters/ProfilerMeterSettings.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"
#include "profiler/window/ViewItems.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QResizeEvent;
class QShowEvent;
class QSplitter;
class QTabWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerBusMeterArea;
class ProfilerMeter;
class ProfilerMeterSequencer;
class ProfilerViewManager;

// The loudness item strictly before `time` (a default item when there is
// none) and, per bus in ascending number, the last bus item at or before it.
std::pair<MeterLogItem, std::vector<MeterLogItem>> FindMeterLogItemAtTime(const std::vector<MeterLogItem>& items,
                                                                          std::uint64_t time);

class ProfilerMeterView : public QWidget, public SequencerHierarchicalParametersBase {
    Q_OBJECT

public:
    ProfilerMeterView(MeterType type, ViewManagerItemHost& host, std::shared_ptr<ProfilerMeterSettingManager> settings,
                      ProfilerMeter* parent);

    MeterType Type() const { return type_; }
    ProfilerMeterSequencer* Sequencer() const { return sequencer_; }
    ProfilerBusMeterArea* BusMeterArea() const { return busMeters_; }
    QSplitter* Splitter() const { return splitter_; }
    std::shared_ptr<ProfilerSequencerProperties> Properties() const { return properties; }

signals:
    void ChangeSplitterSize(QSplitter* splitter);
    void SelectedTime(double timeUs);
    void notifyResize(QSize newSize);

public slots:
    void OnChangeSplitterSize(QSplitter* splitter);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FollowSelectTime();

    MeterType type_;
    ProfilerViewManager* viewManager_;
    std::shared_ptr<ProfilerMeterSettingManager> settings_;
    ProfilerMeter* pane_;
    ProfilerMeterSequencer* sequencer_;
    ProfilerBusMeterArea* busMeters_;
    QSplitter* splitter_;
    std::uint64_t lastAppliedSelectTime_ = 0;
    bool shownOnce_ = false;
    bool splitterMovedByUser_ = false;
};

class ProfilerMeter : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT

public:
    // While logging the pane keeps this many windows of the shown width (at
    // least ten seconds each) back from the newest item.
    static constexpr std::uint64_t kLiveWindows = 3;

    explicit ProfilerMeter(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerMeter() override;

    std::vector<MeterLogItem> GetItemsAtTime(std::uint64_t time, MeterType type);

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void LogSelected(ProfilerViewEventInterface* sender, std::uint64_t logId) override;
    void TimeSelected(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsed) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

    ProfilerMeterView* View(MeterType type) const { return views_[std::size_t(type)]; }
    QTabWidget* Tabs() const { return tabs_; }
    const std::vector<MeterLogItem>& LoadedItems() const { return items_; }
    TimeRange LoadedRange() const { return loadedRange_; }
    ProfilerMeterSettingManager& Settings() const { return *settings_; }
    StringPool& Pool() { return pool_; }
    // The span back from the newest item that live logging keeps.
    std::uint64_t LiveKeepSpan() const;

private slots:
    void OnChangedSplitterSizes(QSplitter* splitter);

private:
    void ShowTime(std::uint64_t time);
    void ClearAll();
    void DropOldLiveItems();
    std::vector<MeterLogItem> Convert(std::vector<Objects::CommandBaseObjectPtr> records);

    ProfilerViewManager* viewManager_;
    StringPool pool_;
    ViewManagerItemHost host_;
    std::shared_ptr<ProfilerMeterSettingManager> settings_;
    std::array<ProfilerMeterView*, 3> views_{};
    TimeRange loadedRange_{0, 0};
    std::vector<MeterLogItem> items_;
    bool logging_ = false;
    QTabWidget* tabs_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler
