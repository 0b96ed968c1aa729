#include "profiler/window/ProfilerItemFilterDialog.h"

#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

class ItemFilterDialog : public ::testing::Test {
protected:
    ProfilerItemFilterDialog::StoreOpener Opener()
    {
        return [path = directory_.filePath("pane.ini")] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        };
    }
    void Store(bool enabled, QStringList items)
    {
        const auto store = Opener()();
        store->setValue("FilterSetting/enableFilter", enabled);
        store->setValue("FilterSetting/itemList", items);
    }
    QTemporaryDir directory_;
    ProfilerViewManager hub_{nullptr};
};

TEST_F(ItemFilterDialog, TheHubKeepsOnlyItemsOfTheStoredEntries)
{
    Store(true, {"2,BGM_Title,1,1", "4,Battle_Sheet,0,1", "2,a,b,0,1"});
    ProfilerItemFilterDialog dialog(&hub_, nullptr, Opener());
    ASSERT_EQ(dialog.GetAppliedItems().size(), 2u);
    EXPECT_FALSE(hub_.IsFilteredOut(2, "BGM_Title"));
    EXPECT_TRUE(hub_.IsFilteredOut(2, "BGM"));
    EXPECT_FALSE(hub_.IsFilteredOut(4, "Battle")) << "a partial match: the entry contains the name";
    dialog.DisableFilter();
    EXPECT_FALSE(hub_.IsFilteredOut(2, "BGM"));
}

TEST_F(ItemFilterDialog, EditsReachTheFilterOnlyWithApplyOrOk)
{
    ProfilerItemFilterDialog dialog(&hub_, nullptr, Opener());
    dialog.show();
    dialog.isEnableFilter->setChecked(true);
    dialog.itemNameBox->setText("Battle");
    dialog.itemCompareBox->setCurrentIndex(1);
    dialog.itemTypeBox->setCurrentIndex(1);
    dialog.addItemButton->click();
    EXPECT_FALSE(dialog.isEnableFilter->isChecked()) << "the table shows the applied switch again";
    EXPECT_TRUE(dialog.applyButton->isEnabled());
    EXPECT_TRUE(dialog.GetAppliedItems().empty());
    dialog.isEnableFilter->setChecked(true);
    dialog.applyButton->click();
    ASSERT_EQ(dialog.GetAppliedItems().size(), 1u);
    EXPECT_EQ(dialog.GetAppliedItems()[0].itemKind, 4);
    EXPECT_EQ(dialog.GetAppliedItems()[0].matchMode, FilterItem::CompleteMatch);
    EXPECT_EQ(Opener()()->value("FilterSetting/itemList").toStringList(), QStringList{"4,Battle,1,1"});

    dialog.tableWidget->item(0, 0)->setCheckState(Qt::Unchecked);
    dialog.cancelButton->click();
    EXPECT_TRUE(dialog.GetAppliedItems()[0].enabled) << "Cancel keeps the applied entry";
    dialog.show();
    EXPECT_EQ(dialog.tableWidget->item(0, 0)->checkState(), Qt::Checked);
}

TEST_F(ItemFilterDialog, RemovingSeveralSelectedRows)
{
    Store(true, {"2,A,0,1", "2,B,0,1", "2,C,0,1", "2,D,0,1"});
    ProfilerItemFilterDialog dialog(&hub_, nullptr, Opener());
    dialog.show();
    dialog.tableWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    dialog.tableWidget->selectRow(1);
    dialog.tableWidget->selectRow(3);
    dialog.RemoveSelected();
    ASSERT_EQ(dialog.EditItems().size(), 2u);
    EXPECT_EQ(dialog.EditItems()[0].text, "A");
    EXPECT_EQ(dialog.EditItems()[1].text, "C");
    EXPECT_EQ(dialog.tableWidget->rowCount(), 2);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
