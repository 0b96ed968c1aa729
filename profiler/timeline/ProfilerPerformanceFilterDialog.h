#pragma once
// Which performance tracks are shown: a tree of check boxes, one row per
// graphed type with the category, voice-pool and game-variable names below
// their type, and an "All" box. The boxes edit the shared records at once;
// Cancel puts the lists of the last Apply (or of the opening) back.
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Qivx::Zel2::Profiler {

class ProfilerPerformanceFilterDialog : public QDialog {
    Q_OBJECT
public:
    ProfilerPerformanceFilterDialog(ProfilerPerformanceTrackPropertyManager* manager, QWidget* parent = nullptr);
    ~ProfilerPerformanceFilterDialog() override;

    QTreeWidget* Tree() const { return tree_; }
    QCheckBox* CheckAll() const { return checkAll_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    // Fills the tree from the manager's current lists; every show does it.
    void RebuildTree();

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using PropertyList = ProfilerPerformanceTrackPropertyManager::PropertyList;
    struct Snapshot {
        PropertyList general, categories, voicePools, gameVariables;
    };

    void TakeSnapshot();
    ProfilerPerformanceTrackPropertyManager::TrackPropertiesPtr FindRecord(const QString& text) const;
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnCheckAll();
    void UpdateCheckAll();
    void Apply();
    void Cancel();

    ProfilerPerformanceTrackPropertyManager* manager_;
    Snapshot snapshot_;
    QTreeWidget* tree_;
    QCheckBox* checkAll_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

} // namespace Qivx::Zel2::Profiler
