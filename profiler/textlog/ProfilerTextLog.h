#pragma once
// The text-log pane: the log as rows of seven columns with a position bar,
// a filter settings button, CSV export and a jump to the selected time. It
// turns the view manager's broadcasts into work for its row provider and
// tells the other panes which record the user selected.
#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "profiler/window/ProfilerViewEventInterface.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class QToolButton;
class QPushButton;

namespace Qivx::Zel2::Profiler {

class ProfilerTextLogFilterDialog;
class ProfilerTextLogScrollBar;
class ProfilerTextLogTable;
class ProfilerViewManager;

class ProfilerTextLog : public QWidget, public ProfilerViewEventInterface, private TextLogRecordSource {
    Q_OBJECT

public:
    // What the pane asks of the user and the program; tests replace them.
    struct Hooks {
        // The folder to export into, empty when the user cancels.
        std::function<QString(QWidget* parent, const QString& start)> chooseFolder;
        // The file was written.
        std::function<void(const QString& path)> exported;
        // Sends a request to the profiler instance (by default through the
        // view manager).
        std::function<void(int eventType, std::vector<void*> parameters)> request;
        // The filter in effect; by default the pane's filter dialog's.
        ProfilerTextlogDataProvidor::FilterSource filter;
    };

    ProfilerTextLog(ProfilerViewManager* viewManager, QWidget* parent = nullptr, Hooks hooks = {});
    ~ProfilerTextLog() override;

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override;
    void TimeElapsed(std::uint64_t currentTime, std::uint64_t elapsedUs) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;
    void Detached() override;

    void ExportCsv();
    void MoveToSelectedTime();

    ProfilerTextLogTable* Table() const { return table_; }
    ProfilerTextLogFilterDialog* FilterDialog() const { return filterDialog_; }
    ProfilerTextLogScrollBar* PositionBar() const { return positionBar_; }
    ProfilerTextlogDataProvidor* Provider() const { return provider_.get(); }
    StringPool& Pool() { return pool_; }
    bool IsAutoScroll() const { return autoScroll_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<Objects::CommandBaseObjectPtr> GetLogsByIndex(std::uint64_t first, std::uint64_t last) override;
    Objects::CommandBaseObjectPtr FindLog(std::uint64_t logId) override;
    std::vector<Objects::CommandBaseObjectPtr> GetNewLogs() override;
    ItemConversionHost& ConversionHost() override { return *host_; }

    void ResetPane();
    void SetBarLimits(std::uint64_t first, std::uint64_t last);
    void FollowTable();
    void Select(const RowPtr& row);
    std::uint64_t NewestLogId() const;
    // The record at the relative time, else the first one after it.
    Objects::CommandBaseObjectPtr RecordAtOrAfter(std::uint64_t relativeTime) const;

    ProfilerViewManager* viewManager_;
    Hooks hooks_;
    // The pane's texts; ids stay valid for the pane's life.
    StringPool pool_;
    std::unique_ptr<ViewManagerItemHost> host_;
    ProfilerTextLogFilterDialog* filterDialog_ = nullptr;
    ProfilerTextLogTable* table_;
    ProfilerTextLogScrollBar* positionBar_;
    QPushButton* settingsButton_;
    QToolButton* exportButton_;
    QToolButton* moveButton_;
    std::unique_ptr<ProfilerTextlogDataProvidor> provider_;
    bool autoScroll_ = true;
    std::mutex resetMutex_;
};

} // namespace Qivx::Zel2::Profiler
