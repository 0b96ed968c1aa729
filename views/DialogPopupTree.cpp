#include "views/DialogPopupTree.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QTreeView>
#include <QVBoxLayout>

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

// The entries' colour, whatever the palette.
const QColor kEntryColour(247, 247, 247, 255);

QFont FontOfSize(const QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    return font;
}

} // namespace

DialogPopupTreeItemModel::DialogPopupTreeItemModel(QObject* parent) : QAbstractItemModel(parent) {}

QModelIndex DialogPopupTreeItemModel::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

QModelIndex DialogPopupTreeItemModel::parent(const QModelIndex&) const { return {}; }

int DialogPopupTreeItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int DialogPopupTreeItemModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DialogPopupTreeItemModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < static_cast<int>(texts_.size()))
        return QString::fromStdString(texts_[index.row()]);
    if (role == Qt::ForegroundRole)
        return kEntryColour;
    return {};
}

Qt::ItemFlags DialogPopupTreeItemModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

DialogPopupTreeItemProxyModel::DialogPopupTreeItemProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void DialogPopupTreeItemProxyModel::SetFilterText(const QString& text) { filterText_ = text; }

bool DialogPopupTreeItemProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filterText_.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return sourceModel()->data(index, Qt::DisplayRole).toString().contains(filterText_, Qt::CaseSensitive);
}

DialogPopupTree::DialogPopupTree(QAbstractItemModel* sourceModel, QWidget* parent)
    : QWidget(parent), form_(new Form), sourceModel_(sourceModel), sizeGrip_(new QSizeGrip(this))
{
    setWindowFlags(Qt::Popup);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DialogPopupTree"));
    resize(235, 372);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QString());

    form_->verticalLayout = new QVBoxLayout(this);
    form_->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    form_->verticalLayout->setContentsMargins(2, 2, 2, 0);
    form_->dialogType_label = new QLabel(this);
    form_->dialogType_label->setObjectName(QStringLiteral("dialogType_label"));
    form_->dialogType_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    form_->dialogType_label->setMinimumSize(0, 18);
    form_->dialogType_label->setFont(FontOfSize(this, 12));
    form_->dialogType_label->setStyleSheet(QStringLiteral("background-color: #393939; padding 2px;"));
    form_->verticalLayout->addWidget(form_->dialogType_label);
    form_->horizontalLayout = new QHBoxLayout();
    form_->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    form_->filter_label = new QLabel(this);
    form_->filter_label->setObjectName(QStringLiteral("filter_label"));
    form_->filter_label->setFont(FontOfSize(this, 11));
    form_->filter_label->setText(QCoreApplication::translate("DialogPopupTree", "Filter"));
    form_->horizontalLayout->addWidget(form_->filter_label);
    form_->preset_searchbox = new QLineEdit(this);
    form_->preset_searchbox->setObjectName(QStringLiteral("preset_searchbox"));
    form_->preset_searchbox->setMaximumSize(16777215, 20);
    form_->horizontalLayout->addWidget(form_->preset_searchbox);
    form_->verticalLayout->addLayout(form_->horizontalLayout);
    form_->treeView = new QTreeView(this);
    form_->treeView->setObjectName(QStringLiteral("treeView"));
    form_->treeView->setMouseTracking(true);
    form_->treeView->setAlternatingRowColors(true);
    form_->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    form_->treeView->setItemsExpandable(false);
    form_->treeView->setHeaderHidden(true);
    form_->treeView->header()->setDefaultSectionSize(37);
    form_->verticalLayout->addWidget(form_->treeView);

    setAttribute(Qt::WA_InputMethodEnabled);
    form_->preset_searchbox->setAttribute(Qt::WA_InputMethodEnabled);
    form_->treeView->setAttribute(Qt::WA_InputMethodEnabled);
    installEventFilter(this);
    form_->treeView->installEventFilter(this);

    form_->dialogType_label->setText(QString());
    form_->treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    form_->treeView->setRootIsDecorated(false);
    form_->preset_searchbox->setClearButtonEnabled(true);

    if (!sourceModel_)
        sourceModel_ = new DialogPopupTreeItemModel(form_->treeView);
    proxy_ = new DialogPopupTreeItemProxyModel(form_->treeView);
    proxy_->setSourceModel(sourceModel_);
    form_->treeView->setModel(proxy_);

    connect(form_->treeView, &QTreeView::clicked, this, &DialogPopupTree::selectedItem, Qt::DirectConnection);
    connect(form_->treeView, &QTreeView::activated, this, &DialogPopupTree::selectedItem, Qt::DirectConnection);
    connect(
        form_->preset_searchbox, &QLineEdit::textChanged, this,
        [this](const QString& text) {
            proxy_->SetFilterText(text);
            proxy_->invalidate();
        },
        Qt::DirectConnection);

    form_->verticalLayout->addWidget(sizeGrip_, 0, Qt::AlignRight);
    sizeGrip_->raise();
    update();
}

DialogPopupTree::~DialogPopupTree() { delete form_; }

QTreeView* DialogPopupTree::TreeView() const { return form_->treeView; }
QLineEdit* DialogPopupTree::FilterLine() const { return form_->preset_searchbox; }
QLabel* DialogPopupTree::TitleLabel() const { return form_->dialogType_label; }

void DialogPopupTree::selectRow(int row)
{
    if (row == -1)
        return;
    QItemSelectionModel* selection = form_->treeView->selectionModel();
    selection->clearSelection();
    selection->select(proxy_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DialogPopupTree::SelectSourceRow(int sourceRow)
{
    QItemSelectionModel* selection = form_->treeView->selectionModel();
    const QModelIndex shown = proxy_->mapFromSource(sourceModel_->index(sourceRow, 0));
    if (shown.isValid())
        selection->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
}

bool DialogPopupTree::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyPress = event->type() == QEvent::KeyPress;
    const int key = keyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == form_->treeView && keyPress)
        returnInTree_ = returnKey;
    if (watched == this) {
        if (event->type() == QEvent::MouseButtonRelease) {
            dragOffset_ = QPoint(0, 0);
            dragging_ = false;
        }
        // Presses only: a key's press and its release both reach the pop-up
        // when the child leaves them, and one key is one pick.
        if (keyPress) {
            if (returnKey) {
                // Return in the tree has picked its current item already
                // (`activated`); the key then only travels on to here.
                const bool pickedByTree = returnInTree_ && form_->treeView->currentIndex().isValid();
                if (!pickedByTree)
                    emit selectedItem(form_->treeView->currentIndex());
            } else if (key == Qt::Key_Tab) {
                focusNextChild();
            } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
                form_->treeView->setFocus();
            } else if (!static_cast<QKeyEvent*>(event)->text().isEmpty()) {
                form_->preset_searchbox->setFocus();
            }
            returnInTree_ = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DialogPopupTree::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint position = event->pos();
    const QRect titleArea(QPoint(0, 0), form_->dialogType_label->size());
    if (titleArea.contains(position)) {
        dragging_ = true;
        dragOffset_ = position;
    } else if (!rect().contains(position)) {
        hide();
    }
}

void DialogPopupTree::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - dragOffset_);
}

void DialogPopupTree::mouseReleaseEvent(QMouseEvent*) {}

void DialogPopupTree::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Four short diagonals mark the grip corner.
    const int w = sizeGrip_->width();
    const int h = sizeGrip_->height();
    const int right = rect().right();
    const int bottom = rect().bottom();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(0, 0, 0, 128));
    for (int k = 0; k < 4; ++k)
        painter.drawLine(QPoint(right, bottom - h + 5 * k), QPoint(right - w + 5 * k, bottom));
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void DialogPopupTree::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    form_->treeView->setFocus();
    // Kept on the primary screen by its size hint, measured from the
    // screen's size alone.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const QSize hint = sizeHint();
    QPoint position = pos();
    if (position.x() + hint.width() > screen.width())
        position.setX(screen.width() - hint.width());
    if (position.y() + hint.height() > screen.height())
        position.setY(screen.height() - hint.height());
    move(position);
}

QVariant DialogPopupTree::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return true;
    if (query == Qt::ImCursorRectangle) {
        // Under the filter row, so that a candidate window does not cover it.
        const QLabel* caption = form_->filter_label;
        return QRect(caption->x(), caption->y() + caption->height(), 1, 1);
    }
    return QWidget::inputMethodQuery(query);
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
