#pragma once
// The item filter's dialog: a switch that keeps only items associated with
// listed cues and cue sheets, and the list. The applied list is what the
// view manager's filter test and the store see; the table edits a copy
// that OK and Apply put in effect.
#include "profiler/window/ProfilerViewManager.h"

#include <QDialog>
#include <QList>
#include <QSettings>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace Qivx::SprockQt {
class ComboBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerItemFilterDialog : public QDialog, public ProfilerFilterDialog {
    Q_OBJECT

public:
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;

    // Registers itself with the view manager; the store defaults to the
    // panes' settings store.
    ProfilerItemFilterDialog(ProfilerViewManager* viewManager, QWidget* parent, StoreOpener openStore = {});
    ~ProfilerItemFilterDialog() override;

    bool IsFilterEnabled() const override { return filterEnabled_; }
    const std::vector<FilterItem>& GetFilterItems() const override { return appliedItems_; }
    const std::vector<FilterItem>& GetAppliedItems() const { return appliedItems_; }
    const std::vector<FilterItem>& EditItems() const { return editItems_; }
    // Logging started: the filter is off until applied again.
    void DisableFilter() { filterEnabled_ = false; }

    QCheckBox* isEnableFilter;
    QTableWidget* tableWidget;
    SprockQt::ComboBoxIgnoreWheel* itemTypeBox;
    QLineEdit* itemNameBox;
    SprockQt::ComboBoxIgnoreWheel* itemCompareBox;
    QToolButton* addItemButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPushButton* applyButton;

signals:
    void applied();

public slots:
    void RemoveSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTable(const std::vector<FilterItem>& items);
    void Apply();
    void Save();
    void Add();
    void SetEditEnabled(bool on);

    ProfilerViewManager* viewManager_;
    StoreOpener openStore_;
    QMenu* contextMenu_;
    std::vector<FilterItem> appliedItems_;
    std::vector<FilterItem> editItems_;
    bool filterEnabled_ = false;
};

} // namespace Qivx::Zel2::Profiler
