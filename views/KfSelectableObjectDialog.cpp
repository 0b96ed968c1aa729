#include "views/KfSelectableObjectDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "registry/KfLocalizeMessageSets.h"
#include "views/KfColorQt.h"
#include "views/KfObjectIconCache.h"
#include "views/KfPromptedDialog.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

QString TranslateIn(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

QHBoxLayout* SelectionButtonRow(std::initializer_list<QPushButton*> left, std::initializer_list<QPushButton*> right)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* button : left)
        row->addWidget(button);
    row->addStretch();
    for (QPushButton* button : right)
        row->addWidget(button);
    return row;
}

} // namespace

KfSelectableObjectDialog::KfSelectableObjectDialog(QWidget* parent)
    : QDialog(parent), treeWidget_(new QTreeWidget(this)), labelCount_(MakeLabel(this, "labelCount", QString())),
      pushButtonOk_(MakeButton(this, "pushButtonOk", TranslateIn("KfSelectableObjectDialog", "OK")))
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    treeWidget_->setObjectName(QStringLiteral("treeWidget"));
    treeWidget_->setHeaderHidden(true);
    connect(pushButtonOk_, &QPushButton::clicked, this, &KfSelectableObjectDialog::onAccepting);
}

void KfSelectableObjectDialog::onAccepting()
{
    acceptedByButton_ = true;
    QDialog::accept();
}

void KfSelectableObjectDialog::onUncheckAll()
{
    for (int group = 0; group < treeWidget_->topLevelItemCount(); ++group) {
        QTreeWidgetItem* item = treeWidget_->topLevelItem(group);
        for (int child = 0; child < item->childCount(); ++child)
            item->child(child)->setCheckState(0, Qt::Unchecked);
    }
}

void KfSelectableObjectDialog::UpdateSelectedCount(int selected, int limit)
{
    labelCount_->setText(TranslateIn("Qivx::Zel2::QivKestoForge::KfView::KfSelectableObjectDialog", "Selected: %1 / %2")
                             .arg(selected)
                             .arg(limit));
    const bool allowed = selected <= limit;
    pushButtonOk_->setEnabled(allowed);
    // Not even the one the dialog makes default when it shows.
    pushButtonOk_->setAutoDefault(allowed);
    pushButtonOk_->setDefault(allowed);
}

DialogEditCategories::DialogEditCategories(Selka::Selka2Object* root, const std::vector<KfOoCategory*>& selected,
                                           int limit, QWidget* parent)
    : KfSelectableObjectDialog(parent)
{
    constexpr const char* kContext = "DialogEditCategories";
    setObjectName(QStringLiteral("DialogEditCategories"));
    setWindowTitle(TranslateIn(kContext, "Edit Categories"));
    resize(360, 420);
    firstEntryIsNone_ = true;
    limit_ = limit;

    auto* none = new QTreeWidgetItem(treeWidget_, {TranslateIn(kContext, "None")});
    none->setCheckState(0, selected.empty() ? Qt::Checked : Qt::Unchecked);
    auto* folder = FindChildObject<KfOoCategoryFolder>(FindChildObject<KfOoGlobalFolder>(root, false, false), false,
                                                       false);
    for (KfOoCategoryGroup* group : FindChildObjects<KfOoCategoryGroup>(folder, false, false)) {
        auto* groupItem = new QTreeWidgetItem(treeWidget_, {QString::fromStdString(group->GetName())});
        groupItem->setIcon(0, GetObjectIcon(group));
        for (KfOoCategory* category : FindChildObjects<KfOoCategory>(group, false, false)) {
            auto* item = new QTreeWidgetItem(groupItem, {QString::fromStdString(category->GetName())});
            item->setIcon(0, MakeColorIcon(category->GetObjectColor()));
            const bool checked = std::find(selected.begin(), selected.end(), category) != selected.end();
            item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            item->setData(0, Qt::UserRole, static_cast<int>(categories_.size()));
            categories_.push_back(category);
        }
    }
    treeWidget_->expandAll();

    QPushButton* uncheck = MakeButton(this, "pushButtonUncheckAll", TranslateIn(kContext, "Uncheck All"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TranslateIn(kContext, "Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeWidget_);
    layout->addWidget(labelCount_);
    layout->addLayout(SelectionButtonRow({uncheck}, {pushButtonOk_, cancel}));
    connect(uncheck, &QPushButton::clicked, this, [this] {
        onUncheckAll();
        UpdateSelectedCount(CountSelected(), limit_);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(treeWidget_, &QTreeWidget::itemChanged, this, &DialogEditCategories::itemChanged);
    UpdateSelectedCount(CountSelected(), limit_);
}

void DialogEditCategories::itemChanged(QTreeWidgetItem* item, int)
{
    {
        const QSignalBlocker blocker(treeWidget_);
        QTreeWidgetItem* none = treeWidget_->topLevelItem(0);
        if (firstEntryIsNone_ && item == none) {
            onUncheckAll();
        } else {
            if (firstEntryIsNone_ && none)
                none->setCheckState(0, Qt::Unchecked);
            // One category per group.
            QTreeWidgetItem* group = item ? item->parent() : nullptr;
            if (group && item->checkState(0) == Qt::Checked)
                for (int i = 0; i < group->childCount(); ++i)
                    if (group->child(i) != item && group->child(i)->checkState(0) == Qt::Checked)
                        group->child(i)->setCheckState(0, Qt::Unchecked);
        }
    }
    UpdateSelectedCount(CountSelected(), limit_);
}

int DialogEditCategories::CountSelected() const
{
    QTreeWidgetItem* none = treeWidget_->topLevelItem(0);
    if (firstEntryIsNone_ && none && none->checkState(0) == Qt::Checked)
        return 0;
    int count = 0;
    for (int group = 0; group < treeWidget_->topLevelItemCount(); ++group) {
        QTreeWidgetItem* item = treeWidget_->topLevelItem(group);
        for (int child = 0; child < item->childCount(); ++child)
            if (item->child(child)->checkState(0) == Qt::Checked)
                ++count;
    }
    return count;
}

std::vector<KfOoCategory*> DialogEditCategories::GetSelectedCategories() const
{
    std::vector<KfOoCategory*> chosen;
    if (CountSelected() == 0)
        return chosen;
    for (int group = 0; group < treeWidget_->topLevelItemCount(); ++group) {
        QTreeWidgetItem* item = treeWidget_->topLevelItem(group);
        for (int child = 0; child < item->childCount(); ++child)
            if (item->child(child)->checkState(0) == Qt::Checked)
                chosen.push_back(categories_.at(item->child(child)->data(0, Qt::UserRole).toUInt()));
    }
    return chosen;
}

DialogLanguageSelector::DialogLanguageSelector(const std::vector<KfOoLanguageSetting*>& languages,
                                               const std::vector<KfOoLanguageSetting*>& checked, QWidget* parent)
    : QDialog(parent), tableWidget_(new QTableWidget(static_cast<int>(languages.size()), 2, this)),
      languages_(languages)
{
    constexpr const char* kContext = "DialogLanguageSelector";
    setObjectName(QStringLiteral("DialogLanguageSelector"));
    setWindowTitle(TranslateIn(kContext, "Select Languages"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(360, 300);
    tableWidget_->setObjectName(QStringLiteral("tableWidget"));
    const auto header = [](int id) {
        return SprockQt::Attributes::LocalizeTextAttribute::GetText(KfLocalize::KfLocalizeViews::ListColumnTextLanguageSelectorType, id);
    };
    tableWidget_->setHorizontalHeaderLabels({header(0), header(1)});
    tableWidget_->verticalHeader()->setVisible(false);
    tableWidget_->horizontalHeader()->setStretchLastSection(true);
    tableWidget_->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < tableWidget_->rowCount(); ++row) {
        KfOoLanguageSetting* language = languages_[static_cast<std::size_t>(row)];
        auto* box = new QCheckBox(tableWidget_);
        box->setObjectName(QStringLiteral("checkBox_%1").arg(row));
        box->setChecked(std::find(checked.begin(), checked.end(), language) != checked.end());
        tableWidget_->setCellWidget(row, 0, box);
        auto* name = new QTableWidgetItem(GetObjectIcon(language), QString::fromStdString(language->GetName()));
        name->setFlags(Qt::ItemIsEnabled);
        tableWidget_->setItem(row, 1, name);
    }

    QPushButton* clear = MakeButton(this, "pushButtonClearAll", TranslateIn(kContext, "Clear All"));
    QPushButton* invert = MakeButton(this, "pushButtonInvertSelection", TranslateIn(kContext, "Invert Selection"));
    QPushButton* ok = MakeButton(this, "pushButtonOk", TranslateIn(kContext, "OK"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TranslateIn(kContext, "Cancel"));
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableWidget_);
    layout->addLayout(SelectionButtonRow({clear, invert}, {ok, cancel}));
    connect(clear, &QPushButton::clicked, this, &DialogLanguageSelector::onClearAll);
    connect(invert, &QPushButton::clicked, this, &DialogLanguageSelector::onInvertSelection);
    connect(ok, &QPushButton::clicked, this, &DialogLanguageSelector::onAccepting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<KfOoLanguageSetting*> DialogLanguageSelector::GetSelectedLanguages() const
{
    std::vector<KfOoLanguageSetting*> chosen;
    for (int row = 0; row < tableWidget_->rowCount(); ++row)
        if (auto* box = qobject_cast<QCheckBox*>(tableWidget_->cellWidget(row, 0)); box && box->isChecked())
            chosen.push_back(languages_[static_cast<std::size_t>(row)]);
    return chosen;
}

void DialogLanguageSelector::onAccepting()
{
    acceptedByButton_ = true;
    QDialog::accept();
}

void DialogLanguageSelector::onClearAll()
{
    for (int row = 0; row < tableWidget_->rowCount(); ++row)
        if (auto* box = qobject_cast<QCheckBox*>(tableWidget_->cellWidget(row, 0)))
            box->setChecked(false);
}

void DialogLanguageSelector::onInvertSelection()
{
    for (int row = 0; row < tableWidget_->rowCount(); ++row)
        if (auto* box = qobject_cast<QCheckBox*>(tableWidget_->cellWidget(row, 0)))
            box->setChecked(!box->isChecked());
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
