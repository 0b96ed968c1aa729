#pragma once
// The timeline's side panel: the players, the playbacks of cues with their
// voices, and the loaded cue sheets alive at the selected time. Selecting a
// row selects its record in every pane.
#include "profiler/timeline/ProfilerTimelineSettingDialog.h"
#include "profiler/window/TimelineItems.h"

#include <QWidget>

#include <vector>

class QShowEvent;
class QTabWidget;
class QTreeWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
class StringPool;

class ProfilerTimelinePropertiesViewer : public QWidget {
    Q_OBJECT
public:
    ProfilerTimelinePropertiesViewer(ProfilerViewManager* viewManager, const StringPool* pool,
                                     QWidget* parent = nullptr);

    QTreeWidget* CueTree() const { return cueTree_; }
    QTreeWidget* PlayerTree() const { return playerTree_; }
    QTreeWidget* CueSheetTree() const { return cueSheetTree_; }
    QTabWidget* Tabs() const { return tabs_; }

public slots:
    void SetData(Qivx::Zel2::Profiler::ProfilerTimelineSettingDialog::CueListOrder cueListOrder,
                 Qivx::Zel2::Profiler::ProfilerTimelineSettingDialog::CueSheetOrder cueSheetOrder,
                 std::vector<Qivx::Zel2::Profiler::TimelineLogItem> logList);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void OnSelectionChanged(QTreeWidget* tree);
    QString Text(TextId id) const;

    ProfilerViewManager* viewManager_;
    const StringPool* pool_;
    std::vector<TimelineLogItem> players_;
    std::vector<TimelineLogItem> playbacks_;
    std::vector<TimelineLogItem> voices_;
    std::vector<TimelineLogItem> cueSheets_;
    bool hasData_ = false;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* cueTree_ = nullptr;
    QTreeWidget* playerTree_ = nullptr;
    QTreeWidget* cueSheetTree_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler
