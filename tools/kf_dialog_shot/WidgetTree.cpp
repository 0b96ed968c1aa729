#include "tools/kf_dialog_shot/WidgetTree.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextBlock>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

namespace QivDialogShot {

namespace {

QJsonArray ModelRows(const QAbstractItemModel* model, const QModelIndex& parent, const QAbstractItemView* view)
{
    QJsonArray rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QJsonObject item{{"text", index.data(Qt::DisplayRole).toString()}};
        // A table's other columns, as they read.
        if (model->columnCount(parent) > 1) {
            QJsonArray columns;
            for (int column = 0; column < model->columnCount(parent); ++column)
                columns.append(model->index(row, column, parent).data(Qt::DisplayRole).toString());
            item["columns"] = columns;
        }
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QColor>())
            item["color"] = foreground.value<QColor>().name(QColor::HexArgb);
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid())
            item["checked"] = check.toInt() == Qt::Checked;
        if (view && view->selectionModel() && view->selectionModel()->isSelected(index))
            item["selected"] = true;
        if (model->rowCount(index) > 0) {
            item["children"] = ModelRows(model, index, view);
            if (const auto* tree = qobject_cast<const QTreeView*>(view))
                item["expanded"] = tree->isExpanded(index);
        }
        rows.append(item);
    }
    return rows;
}

QJsonArray Paragraphs(const QTextEdit* edit)
{
    QJsonArray paragraphs;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty() && !block.next().isValid() && paragraphs.isEmpty())
            break;
        QJsonObject paragraph{{"text", block.text()}};
        const auto fragment = block.begin();
        if (!fragment.atEnd())
            paragraph["color"] = fragment.fragment().charFormat().foreground().color().name(QColor::HexArgb);
        paragraphs.append(paragraph);
    }
    return paragraphs;
}

void DescribeContents(const QWidget* widget, QJsonObject& node)
{
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        node["title"] = box->title();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        node["text"] = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        node["text"] = button->text();
        if (button->isCheckable())
            node["checked"] = button->isChecked();
        if (const auto* push = qobject_cast<const QPushButton*>(widget); push && push->isDefault())
            node["default"] = true;
        if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->menu()) {
            QJsonArray entries;
            for (const QAction* action : tool->menu()->actions())
                entries.append(QJsonObject{{"text", action->text()}, {"enabled", action->isEnabled()}});
            node["menu"] = entries;
        }
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        node["text"] = line->text();
        node["fontWeight"] = line->font().weight();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        node["text"] = plain->toPlainText();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        node["text"] = edit->toPlainText();
        node["paragraphs"] = Paragraphs(edit);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        node["text"] = combo->currentText();
        node["currentIndex"] = combo->currentIndex();
        QJsonArray items;
        QJsonArray disabled;
        for (int i = 0; i < combo->count(); ++i) {
            items.append(combo->itemText(i));
            if (!(combo->model()->flags(combo->model()->index(i, combo->modelColumn())) & Qt::ItemIsEnabled))
                disabled.append(i);
        }
        node["items"] = items;
        if (!disabled.isEmpty())
            node["disabledItems"] = disabled;
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
        node["items"] = ModelRows(view->model(), view->rootIndex(), view);
        if (view->currentIndex().isValid())
            node["currentRow"] = view->currentIndex().row();
    }
    if (const auto* bar = qobject_cast<const QProgressBar*>(widget)) {
        node["value"] = bar->value();
        node["minimum"] = bar->minimum();
        node["maximum"] = bar->maximum();
        node["text"] = bar->text();
    }
    if (const auto* spin = qobject_cast<const QSpinBox*>(widget)) {
        node["value"] = spin->value();
        node["minimum"] = spin->minimum();
        node["maximum"] = spin->maximum();
    }
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(widget)) {
        node["value"] = spin->value();
        node["minimum"] = spin->minimum();
        node["maximum"] = spin->maximum();
    }
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget)) {
        node["value"] = slider->value();
        node["minimum"] = slider->minimum();
        node["maximum"] = slider->maximum();
    }
}

} // namespace

QJsonObject DescribeWidgetTree(const QWidget* widget)
{
    QJsonObject node{
        {"objectName", widget->objectName()},
        {"class", QString::fromLatin1(widget->metaObject()->className())},
        {"geometry", QJsonArray{widget->x(), widget->y(), widget->width(), widget->height()}},
        {"sizeHint", QJsonArray{widget->sizeHint().width(), widget->sizeHint().height()}},
        {"enabled", widget->isEnabled()},
        {"visible", widget->isVisible()},
    };
    if (widget->isWindow()) {
        node["title"] = widget->windowTitle();
        if (QToolTip::isVisible())
            node["shownToolTip"] = QToolTip::text();
    }
    if (widget->hasFocus())
        node["focus"] = true;
    if (!widget->toolTip().isEmpty())
        node["toolTip"] = widget->toolTip();
    if (!widget->styleSheet().isEmpty())
        node["styleSheet"] = widget->styleSheet();
    DescribeContents(widget, node);
    QJsonArray children;
    for (const QObject* child : widget->children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (!childWidget || childWidget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        children.append(DescribeWidgetTree(childWidget));
    }
    if (!children.isEmpty())
        node["children"] = children;
    return node;
}

} // namespace QivDialogShot
