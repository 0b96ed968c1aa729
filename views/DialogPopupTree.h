#pragma once

#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QPoint>
#include <QSortFilterProxyModel>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSizeGrip;
class QTreeView;
class QVBoxLayout;

namespace Qivx::Zel2::QivKestoForge::KfView {

// The model a pop-up shows when it is given none: a flat list of texts,
// which nothing fills, so such a pop-up is empty.
class DialogPopupTreeItemModel : public QAbstractItemModel {
public:
    explicit DialogPopupTreeItemModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::string> texts_;
};

// Keeps the rows whose display text holds the filter text, compared with
// letter case; the rows keep the source's order. A row that fails hides its
// children with it, as rows are tested level by level from the top.
class DialogPopupTreeItemProxyModel : public QSortFilterProxyModel {
public:
    explicit DialogPopupTreeItemProxyModel(QObject* parent = nullptr);

    void SetFilterText(const QString& text);
    const QString& FilterText() const { return filterText_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString filterText_;
};

// A pop-up window from which one item of a model is picked: a title line
// (by which it is dragged), a filter line and a tree of the items whose text
// holds the filter. A pick (a click, an activation, or Return or Enter)
// emits `selectedItem` with an index of the tree's (proxy) model; the owner
// reads the item and hides the pop-up. A press outside hides it; a grip at
// the bottom-right corner resizes it.
class DialogPopupTree : public QWidget {
    Q_OBJECT
public:
    DialogPopupTree(QAbstractItemModel* sourceModel, QWidget* parent);
    ~DialogPopupTree() override;

    // Selects that row among the rows the filter leaves; -1 does nothing.
    void selectRow(int row);
    // Selects the source model's row where the filter shows it, and nothing
    // where the filter hides it.
    void SelectSourceRow(int sourceRow);

    QTreeView* TreeView() const;
    QLineEdit* FilterLine() const;
    QLabel* TitleLabel() const;
    // An input method's candidate window opens under the filter row.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void selectedItem(QModelIndex itemIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Form {
        QVBoxLayout* verticalLayout;
        QLabel* dialogType_label;
        QHBoxLayout* horizontalLayout;
        QLabel* filter_label;
        QLineEdit* preset_searchbox;
        QTreeView* treeView;
    };

    Form* form_;
    QAbstractItemModel* sourceModel_;
    DialogPopupTreeItemProxyModel* proxy_ = nullptr;
    QPoint dragOffset_;
    QSizeGrip* sizeGrip_;
    bool dragging_ = false;
    // The Return now reaching the pop-up came through the tree.
    bool returnInTree_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
