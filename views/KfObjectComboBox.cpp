#include "views/KfObjectComboBox.h"

#include <algorithm>
#include <cstdint>

#include <QColor>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/KfOoBase.h"
#include "views/DialogPopupTree.h"
#include "views/KfObjectIconCache.h"
#include "views/widgets/PushButtonWithArrow.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {


} // namespace

KfObjectComboBoxMenuItemModel::KfObjectComboBoxMenuItemModel(QObject* parent) : QAbstractItemModel(parent) {}

void KfObjectComboBoxMenuItemModel::SetObjects(std::vector<KfCore::KfOoBase*> objects)
{
    beginResetModel();
    objects_ = std::move(objects);
    endResetModel();
}

QModelIndex KfObjectComboBoxMenuItemModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= static_cast<int>(objects_.size()))
        return {};
    return createIndex(row, column, objects_[row]);
}

QModelIndex KfObjectComboBoxMenuItemModel::parent(const QModelIndex&) const { return {}; }

int KfObjectComboBoxMenuItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(objects_.size());
}

int KfObjectComboBoxMenuItemModel::columnCount(const QModelIndex&) const { return 1; }

QVariant KfObjectComboBoxMenuItemModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::ForegroundRole)
        return QColor(247, 247, 247, 255);
    if (index.row() < 0 || index.row() >= static_cast<int>(objects_.size()))
        return {};
    KfCore::KfOoBase* object = objects_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(object->GetName());
    case Qt::DecorationRole: return GetObjectIcon(object);
    case Qt::UserRole: return static_cast<qlonglong>(reinterpret_cast<std::intptr_t>(object));
    default: return {};
    }
}

Qt::ItemFlags KfObjectComboBoxMenuItemModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

KfObjectComboBox::KfObjectComboBox(QWidget* parent)
    : QWidget(parent), button_(new PushButtonWithArrow(QStringLiteral("Select an item"), this)),
      model_(new KfObjectComboBoxMenuItemModel(this)), popup_(new DialogPopupTree(model_, this))
{
    button_->setObjectName(QStringLiteral("pushButtonWithArrow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &KfObjectComboBox::OpenPopup);
    connect(popup_, &DialogPopupTree::selectedItem, this, &KfObjectComboBox::Picked);
}

void KfObjectComboBox::SetTextFunction(TextFunction function) { textFunction_ = std::move(function); }

void KfObjectComboBox::SetObjects(std::vector<KfCore::KfOoBase*> objects) { model_->SetObjects(std::move(objects)); }

KfCore::KfOoBase* KfObjectComboBox::CurrentObject() const
{
    const auto& objects = model_->Objects();
    return currentRow_ >= 0 && currentRow_ < static_cast<int>(objects.size()) ? objects[currentRow_] : nullptr;
}

void KfObjectComboBox::SetCurrentIndex(int row)
{
    const auto& objects = model_->Objects();
    if (row < 0 || row >= static_cast<int>(objects.size()))
        return;
    KfCore::KfOoBase* object = objects[row];
    button_->setIcon(GetObjectIcon(object));
    {
        // The button is quiet exactly when the combo box is.
        const bool wasBlocked = button_->blockSignals(signalsBlocked());
        button_->setText(textFunction_ ? textFunction_(object) : QString::fromStdString(object->GetDisplayName()));
        button_->blockSignals(wasBlocked);
    }
    // The row is the list's: a filter typed in the pop-up shows other rows.
    popup_->SelectSourceRow(row);
    currentRow_ = row;
}

void KfObjectComboBox::OpenPopup()
{
    const bool wasBlocked = button_->blockSignals(signalsBlocked());
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    button_->blockSignals(wasBlocked);
}

void KfObjectComboBox::Picked(const QModelIndex& index)
{
    // The pointer travels in the user role; an index without one (Return
    // with no current item) picks nothing.
    const auto address = static_cast<std::uintptr_t>(index.data(Qt::UserRole).toULongLong());
    auto* picked = reinterpret_cast<KfCore::KfOoBase*>(address);
    const auto& objects = model_->Objects();
    const auto found = std::find(objects.begin(), objects.end(), picked);
    const int row = picked != nullptr && found != objects.end() ? static_cast<int>(found - objects.begin()) : -1;
    SetCurrentIndex(row);
    emit changeSelectedObject(picked);
    if (row != -1)
        emit currentIndexChanged(row);
    popup_->hide();
}

void KfObjectComboBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    popup_->adjustSize();
    popup_->setBaseSize(std::max(popup_->width(), event->size().width()), popup_->height());
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
