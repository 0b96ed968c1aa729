#pragma once

#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCategory;
class KfOoLanguageSetting;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Picks objects from a checkable tree: the top-level items are groups,
// their children the objects, each with a check box in column 0. With the
// none entry, the first top-level item stands for "no selection" and
// excludes every other. More selections than the limit disable OK.
class KfSelectableObjectDialog : public QDialog {
    Q_OBJECT
public:
    explicit KfSelectableObjectDialog(QWidget* parent = nullptr);

    // "Selected: <selected> / <limit>"; over the limit OK is disabled and no
    // longer the default button.
    void UpdateSelectedCount(int selected, int limit);
    bool IsAcceptedByButton() const { return acceptedByButton_; }

protected Q_SLOTS:
    void onAccepting();
    // Unchecks every child of every group; the groups keep their state.
    void onUncheckAll();

protected:
    QTreeWidget* treeWidget_;
    QLabel* labelCount_;
    QPushButton* pushButtonOk_;
    bool acceptedByButton_ = false;
    bool firstEntryIsNone_ = false;
    int limit_ = 1;
};

// The project's categories by group, at most one per group, up to the
// limit; the none entry clears them. OK reports the checked categories.
class DialogEditCategories : public KfSelectableObjectDialog {
    Q_OBJECT
public:
    // The category groups below `root`, with `selected` checked (none
    // checked: the none entry).
    DialogEditCategories(Selka::Selka2Object* root, const std::vector<KfCore::KfOoCategory*>& selected, int limit,
                         QWidget* parent = nullptr);

    // Checked categories over all groups; 0 while the none entry is checked.
    int CountSelected() const;
    std::vector<KfCore::KfOoCategory*> GetSelectedCategories() const;

private Q_SLOTS:
    void itemChanged(QTreeWidgetItem* item, int column);

private:
    std::vector<KfCore::KfOoCategory*> categories_;
};

// The project's language settings as a table of check boxes.
class DialogLanguageSelector : public QDialog {
    Q_OBJECT
public:
    DialogLanguageSelector(const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                           const std::vector<KfCore::KfOoLanguageSetting*>& checked, QWidget* parent = nullptr);

    std::vector<KfCore::KfOoLanguageSetting*> GetSelectedLanguages() const;
    bool IsAcceptedByButton() const { return acceptedByButton_; }

private Q_SLOTS:
    void onAccepting();
    void onClearAll();
    void onInvertSelection();

private:
    QTableWidget* tableWidget_;
    std::vector<KfCore::KfOoLanguageSetting*> languages_;
    bool acceptedByButton_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
