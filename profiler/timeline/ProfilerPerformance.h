#pragma once
// The performance pane: graphs of the runtime's performance figures over
// time (CPU load, voice counts, server times, streaming figures, per-name
// counts) in a sequencer frame, beside a viewer of the values at the
// selected time that a header switch shows and hides.
#include "profiler/timeline/ProfilerPerformanceTimelineArea.h"
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"
#include "profiler/timeline/ProfilerSequencer.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QWidget>

#include <memory>
#include <vector>

class QSplitter;
class QTreeWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerSwitchButton;
class ProfilerViewManager;
class ViewManagerItemHost;

class ProfilerPerformanceSequencer : public ProfilerSequencer, public ProfilerViewEventInterface {
    Q_OBJECT
public:
    ProfilerPerformanceSequencer(ProfilerViewManager* viewManager,
                                 std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
                                 QWidget* parent = nullptr);
    ~ProfilerPerformanceSequencer() override;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void TimeSelected(ProfilerViewEventInterface* sender, TimeRange shownRange, std::uint64_t time) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsed) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

    ProfilerPerformanceTimelineArea* Area() const { return area_; }
    ProfilerSequencerVerticalScrollBar* VerticalBar() const { return bar_; }
    ProfilerSwitchButton* PropertiesSwitch() const { return switch_; }
    QWidget* SettingsButton() const { return settingsButton_; }
    std::vector<ViewItemBase> Convert(std::vector<Objects::CommandBaseObjectPtr> records);

signals:
    void OnTimeSelected(Qivx::Zel2::Profiler::PerformanceValues values);
    void SwitchPropertiesView();
    void NotifyClear();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BroadcastTime(double timeUs);
    void LoadAfter();
    void LoadBefore();
    void LoadAround(ProfilerTimeClass range);
    void Trim();

    ProfilerViewManager* viewManager_;
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
    ProfilerSequencerVerticalScrollBar* bar_;
    ProfilerPerformanceTimelineArea* area_;
    ProfilerSwitchButton* switch_ = nullptr;
    QWidget* settingsButton_ = nullptr;
};

class ProfilerPerformancePropertiesViewer : public QWidget {
    Q_OBJECT
public:
    ProfilerPerformancePropertiesViewer(std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager,
                                        QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return tree_; }

signals:
    void ClearTree();

public slots:
    void OnTimeSelected(Qivx::Zel2::Profiler::PerformanceValues dataList);

private:
    void RebuildRows();

    QTreeWidget* tree_;
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager_;
};

class ProfilerPerformance : public QWidget, public SequencerHierarchicalParametersDeliver {
    Q_OBJECT
public:
    ProfilerPerformance(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerPerformance() override;

    void DeliverProperties(std::shared_ptr<ProfilerSequencerProperties> props) override;
    // Takes the sequencer off the hub's listeners; the window calls it
    // before the pane goes.
    void Unregister();

    ProfilerPerformanceSequencer* Sequencer() const { return sequencer_; }
    ProfilerPerformancePropertiesViewer* Viewer() const { return viewer_; }
    const std::shared_ptr<ProfilerPerformanceTrackPropertyManager>& PropertyManager() const { return propertyManager_; }

public slots:
    void SwitchShowProperties();

private:
    ProfilerViewManager* viewManager_;
    std::shared_ptr<ProfilerPerformanceTrackPropertyManager> propertyManager_;
    ProfilerPerformanceSequencer* sequencer_;
    ProfilerPerformancePropertiesViewer* viewer_;
    QSplitter* splitter_;
};

} // namespace Qivx::Zel2::Profiler
