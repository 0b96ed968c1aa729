#pragma once
// The pane of the log's overall figures: times of the view and the server,
// record, error and warning counts, the highest load, player and playback
// counts and the log folder's size, copied from the view manager whenever it
// announces a change.
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QWidget>

class QTreeWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

class ProfilerSummaryViewer : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT

public:
    static constexpr int kRowCount = 14;

    ProfilerSummaryViewer(ProfilerViewManager* viewManager, QWidget* parent = nullptr);
    ~ProfilerSummaryViewer() override;

    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsedUs) override;

    QTreeWidget* Tree() const { return tree_; }

private:
    void RefreshSummary();

    ProfilerViewManager* viewManager_;
    QTreeWidget* tree_;
};

} // namespace Qivx::Zel2::Profiler
