#pragma once
// The window in which the user edits the text log's filter: item types and
// actions shown, the numeric limit, cue names with their cue sheet, and the
// colour rules. OK and Apply put the edited copy in effect and store it.
#include "profiler/textlog/TextLogFilter.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Qivx::SprockQt {
class ComboBoxIgnoreWheel;
class DoubleSpinBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

class ProfilerTextLogFilterDialog : public QDialog {
    Q_OBJECT

public:
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;

    // The store defaults to the panes' settings store.
    ProfilerTextLogFilterDialog(ProfilerViewManager* viewManager, QWidget* parent, StoreOpener openStore = {});
    ~ProfilerTextLogFilterDialog() override;

    // GUI thread only; other threads take GetFilterPropertiesPtr.
    const FilterProperties& GetFilterProperties() const { return *current_; }
    // The settings in effect as one object that is never changed: readers on
    // other threads keep the one they took while OK or Apply replace it.
    FilterPropertiesPtr GetFilterPropertiesPtr() const;
    const FilterProperties& Working() const { return working_; }
    int SelectedIndex() const { return selectedIndex_; }

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildItemTypeTree(QTreeWidget* tree, const FilterStates& states);
    void BuildActionTree(QTreeWidget* tree, const FilterStates& states);
    void OnItemTypeItemChanged(QTreeWidgetItem* item, FilterStates* states, QTreeWidget* tree);
    void OnActionItemChanged(QTreeWidgetItem* item, FilterStates* states, QTreeWidget* tree);
    void SetAll(QTreeWidget* tree, FilterStates& states, bool on);
    void RefreshWidgets();
    void AddColorRuleItem(const ColorFilter& rule, bool selected);
    void ShowColorRule(const ColorFilter& rule);
    void UpdateUpDownButtons();
    void AddRule();
    void RemoveRule();
    void MoveRule(int offset);
    void ShowSample(const ColorFilter& rule);
    ColorFilter* Selected();
    QWidget* ColourRow(bool text);
    void Save();

    ProfilerViewManager* viewManager_;
    StoreOpener openStore_;
    // Guards current_ itself: loaders take it while OK or Apply replace it.
    mutable std::mutex currentMutex_;
    std::shared_ptr<const FilterProperties> current_;
    FilterProperties working_;
    int selectedIndex_ = 0;
    QMenu* colorMenu_;
    QAction* removeAction_;

public:
    // The form; tests drive it by these.
    QTreeWidget* typeTreeWidget;
    QTreeWidget* actionTreeWidget;
    QCheckBox* typeAll;
    QCheckBox* actionAll;
    QCheckBox* isUseNumerical;
    SprockQt::DoubleSpinBoxIgnoreWheel* compareValue;
    SprockQt::ComboBoxIgnoreWheel* compareType;
    QCheckBox* isWithCueSheetName;
    QToolButton* addColorItem;
    QTreeWidget* colorItemTree;
    QToolButton* colorItemUp;
    QToolButton* colorItemDown;
    QWidget* colorSettingProperties;
    QLineEdit* colorSettingName;
    QLabel* colorSample;
    QCheckBox* isMatchName;
    SprockQt::ComboBoxIgnoreWheel* itemTypeBox;
    QLineEdit* itemNameBox;
    SprockQt::ComboBoxIgnoreWheel* itemMatchBox;
    QCheckBox* isIncludeRelationalItem;
    QCheckBox* isMatchItemType;
    QTreeWidget* colorItemTypeMatchTree;
    QCheckBox* isMatchActions;
    QTreeWidget* colorActionMatchTree;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPushButton* applyButton;
};

} // namespace Qivx::Zel2::Profiler
