#include "profiler/window/ProfilerItemFilterDialog.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/window/ItemFilter.h"
#include "profiler/window/ProfilerSettings.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace Qivx::Zel2::Profiler {

ProfilerItemFilterDialog::ProfilerItemFilterDialog(ProfilerViewManager* viewManager, QWidget* parent,
                                                   StoreOpener openStore)
    : QDialog(parent), viewManager_(viewManager),
      openStore_(openStore ? std::move(openStore) : StoreOpener(&OpenProfilerSettings)), contextMenu_(new QMenu(this))
{
    setObjectName(QStringLiteral("ProfilerFilterDialog"));
    setWindowTitle(tr("Filter Settings"));
    resize(473, 300);
    setMaximumSize(800, 800);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Filter Settings"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(2);
    groupLayout->setContentsMargins(4, 4, 4, 12);
    isEnableFilter = new QCheckBox(tr("Display only associated items with specified items"), group);
    isEnableFilter->setObjectName(QStringLiteral("isEnableFilter"));
    groupLayout->addWidget(isEnableFilter);
    tableWidget = new QTableWidget(0, 3, group);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels({tr("Type"), tr("Name"), tr("Match Type")});
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->verticalHeader()->hide();
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    groupLayout->addWidget(tableWidget);
    auto* entryRow = new QHBoxLayout();
    entryRow->setContentsMargins(4, -1, 4, -1);
    itemTypeBox = new SprockQt::ComboBoxIgnoreWheel(group);
    itemTypeBox->addItems({tr("Cue"), tr("CueSheet")});
    itemTypeBox->setMinimumWidth(100);
    itemNameBox = new QLineEdit(group);
    itemNameBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    itemNameBox->setMinimumWidth(100);
    itemCompareBox = new SprockQt::ComboBoxIgnoreWheel(group);
    itemCompareBox->addItems({tr("Partial match"), tr("Complete match")});
    itemCompareBox->setMinimumWidth(100);
    addItemButton = new QToolButton(group);
    addItemButton->setText(tr("Add"));
    addItemButton->setEnabled(false);
    entryRow->addWidget(itemTypeBox);
    entryRow->addWidget(itemNameBox);
    entryRow->addWidget(itemCompareBox);
    entryRow->addWidget(addItemButton);
    groupLayout->addLayout(entryRow);
    layout->addWidget(group, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    okButton = new QPushButton(tr("OK"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
    applyButton = new QPushButton(tr("Apply"), this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);
    layout->addLayout(buttons);
    QAction* remove = contextMenu_->addAction(tr("Remove"));
    setWindowFlags(Qt::Tool);
    if (viewManager_ != nullptr)
        viewManager_->SetFilterDialog(this);

    connect(okButton, &QPushButton::clicked, this, [this] {
        Apply();
        Save();
        emit accepted();
        hide();
    });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        Apply();
        Save();
        emit applied();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(isEnableFilter, &QCheckBox::toggled, this, &ProfilerItemFilterDialog::SetEditEnabled);
    connect(isEnableFilter, &QCheckBox::toggled, this, [this](bool on) {
        okButton->setEnabled(true);
        applyButton->setEnabled(true);
        addItemButton->setEnabled(on && !itemNameBox->text().isEmpty());
    });
    connect(itemNameBox, &QLineEdit::textChanged, this,
            [this](const QString& text) { addItemButton->setEnabled(!text.isEmpty()); });
    connect(addItemButton, &QToolButton::clicked, this, &ProfilerItemFilterDialog::Add);
    connect(remove, &QAction::triggered, this, &ProfilerItemFilterDialog::RemoveSelected);
    connect(tableWidget, &QTableWidget::customContextMenuRequested, this,
            [this] { contextMenu_->popup(QCursor::pos()); });
    connect(tableWidget, &QTableWidget::cellChanged, this, [this] {
        okButton->setEnabled(true);
        applyButton->setEnabled(true);
    });

    const std::unique_ptr<QSettings> store = openStore_();
    store->beginGroup(QStringLiteral("FilterSetting"));
    filterEnabled_ = store->value(QStringLiteral("enableFilter"), false).toBool();
    appliedItems_ = ParseFilterItemList(store->value(QStringLiteral("itemList")).toStringList());
    store->endGroup();
    FillTable(appliedItems_);
}

ProfilerItemFilterDialog::~ProfilerItemFilterDialog()
{
    if (viewManager_ != nullptr)
        viewManager_->SetFilterDialog(nullptr);
}

void ProfilerItemFilterDialog::SetEditEnabled(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{tableWidget, itemTypeBox, itemNameBox, itemCompareBox})
        widget->setEnabled(on);
}

void ProfilerItemFilterDialog::FillTable(const std::vector<FilterItem>& items)
{
    const bool blocked = tableWidget->blockSignals(true);
    tableWidget->setRowCount(int(items.size()));
    for (int row = 0; row < int(items.size()); ++row) {
        const FilterItem& item = items[std::size_t(row)];
        auto* type = new QTableWidgetItem(QString::fromStdString(ItemTypeToText(std::uint8_t(item.itemKind))));
        type->setFlags(type->flags() | Qt::ItemIsUserCheckable);
        type->setCheckState(item.enabled ? Qt::Checked : Qt::Unchecked);
        tableWidget->setItem(row, 0, type);
        tableWidget->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(item.text)));
        tableWidget->setItem(row, 2, new QTableWidgetItem(item.matchMode == FilterItem::CompleteMatch
                                                                ? tr("Complete match")
                                                                : tr("Partial match")));
    }
    tableWidget->blockSignals(blocked);
    const bool boxBlocked = isEnableFilter->blockSignals(true);
    isEnableFilter->setChecked(filterEnabled_);
    isEnableFilter->blockSignals(boxBlocked);
    if (!filterEnabled_)
        tableWidget->clearSelection();
    SetEditEnabled(filterEnabled_);
    addItemButton->setEnabled(filterEnabled_ && !itemNameBox->text().isEmpty());
}

void ProfilerItemFilterDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FillTable(appliedItems_);
    editItems_ = appliedItems_;
    okButton->setEnabled(false);
    applyButton->setEnabled(false);
}

void ProfilerItemFilterDialog::Apply()
{
    for (int row = 0; row < tableWidget->rowCount() && row < int(editItems_.size()); ++row)
        if (const QTableWidgetItem* item = tableWidget->item(row, 0))
            editItems_[std::size_t(row)].enabled = item->checkState() == Qt::Checked;
    appliedItems_ = editItems_;
    filterEnabled_ = isEnableFilter->isChecked();
    okButton->setEnabled(false);
    applyButton->setEnabled(false);
}

void ProfilerItemFilterDialog::Save()
{
    const std::unique_ptr<QSettings> store = openStore_();
    store->beginGroup(QStringLiteral("FilterSetting"));
    store->setValue(QStringLiteral("enableFilter"), isEnableFilter->isChecked());
    store->setValue(QStringLiteral("itemList"), FormatFilterItemList(appliedItems_));
    store->endGroup();
    store->sync();
}

void ProfilerItemFilterDialog::Add()
{
    FilterItem item;
    item.enabled = true;
    item.itemKind = itemTypeBox->currentIndex() == 0 ? 2 : 4;
    item.text = itemNameBox->text().toStdString();
    item.matchMode = itemCompareBox->currentIndex() == 1 ? FilterItem::CompleteMatch : FilterItem::PartialMatch;
    itemNameBox->clear();
    editItems_.push_back(item);
    FillTable(editItems_);
    okButton->setEnabled(true);
    applyButton->setEnabled(true);
}

void ProfilerItemFilterDialog::RemoveSelected()
{
    std::set<int> rows;
    for (const QTableWidgetItem* item : tableWidget->selectedItems())
        rows.insert(item->row());
    if (rows.empty())
        return;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (*row < int(editItems_.size()))
            editItems_.erase(editItems_.begin() + *row);
        tableWidget->removeRow(*row);
    }
    okButton->setEnabled(true);
    applyButton->setEnabled(true);
}

} // namespace Qivx::Zel2::Profiler
