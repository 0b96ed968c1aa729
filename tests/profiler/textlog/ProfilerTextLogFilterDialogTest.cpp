#include "profiler/textlog/ProfilerTextLogFilterDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

class FilterDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog_ = std::make_unique<ProfilerTextLogFilterDialog>(nullptr, nullptr, [path = directory_.filePath("pane.ini")] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        });
        dialog_->show();
    }
    QTreeWidgetItem* Group(QTreeWidget* tree)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toUInt() == 12)
                return tree->topLevelItem(i);
        return nullptr;
    }
    QStringList RuleNames()
    {
        QStringList names;
        for (int i = 0; i < dialog_->colorItemTree->topLevelItemCount(); ++i)
            names << dialog_->colorItemTree->topLevelItem(i)->text(0);
        return names;
    }
    void Remove(int row)
    {
        dialog_->colorItemTree->setCurrentItem(dialog_->colorItemTree->topLevelItem(row));
        ASSERT_EQ(dialog_->SelectedIndex(), row);
        for (QAction* action : dialog_->findChildren<QAction*>())
            if (action->text() == "Remove")
                action->trigger();
    }

    QTemporaryDir directory_;
    std::unique_ptr<ProfilerTextLogFilterDialog> dialog_;
};

TEST_F(FilterDialog, FirstShowListsTheDefaultRules)
{
    EXPECT_EQ(RuleNames(), (QStringList{"Error", "Warning", "Limitation", "User Log"}));
    EXPECT_EQ(dialog_->SelectedIndex(), 0);
    EXPECT_FALSE(dialog_->colorSettingProperties->isHidden());
    EXPECT_FALSE(dialog_->colorItemUp->isEnabled());
    EXPECT_TRUE(dialog_->colorItemDown->isEnabled());
}

TEST_F(FilterDialog, PerformanceGroupFollowsItsChildren)
{
    QTreeWidgetItem* group = Group(dialog_->typeTreeWidget);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 11);
    group->setCheckState(0, Qt::Checked);
    for (int i = 0; i < group->childCount(); ++i)
        EXPECT_EQ(group->child(i)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog_->Working().types.at(13), 1);
    group->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(group->text(0), "Performance (Some items are selected)");
    EXPECT_EQ(group->checkState(0), Qt::Unchecked);
    for (int i = 0; i < group->childCount(); ++i)
        group->child(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(group->text(0), "Performance");
}

TEST_F(FilterDialog, AllBoxes)
{
    dialog_->typeAll->click();
    QTreeWidget* types = dialog_->typeTreeWidget;
    for (int i = 0; i < types->topLevelItemCount(); ++i)
        EXPECT_EQ(types->topLevelItem(i)->checkState(0), Qt::Checked);
    EXPECT_FALSE(dialog_->typeAll->isChecked()) << "code 0 stays off";
    ASSERT_TRUE(dialog_->actionAll->isChecked());
    dialog_->actionAll->click();
    EXPECT_EQ(dialog_->actionTreeWidget->topLevelItem(0)->checkState(0), Qt::Unchecked);
    dialog_->cancelButton->click();
    dialog_->show();
    EXPECT_EQ(dialog_->actionTreeWidget->topLevelItem(0)->checkState(0), Qt::Checked) << "Cancel dropped the edit";
}

TEST_F(FilterDialog, AddingAndRemovingRules)
{
    Remove(3);
    dialog_->addColorItem->click();
    EXPECT_EQ(RuleNames().back(), "Color Setting 4");
    EXPECT_TRUE(dialog_->colorItemUp->isEnabled());
    EXPECT_FALSE(dialog_->colorItemDown->isEnabled());

    Remove(1);
    EXPECT_EQ(dialog_->SelectedIndex(), 0) << "the second of four: the first";
    EXPECT_EQ(RuleNames(), (QStringList{"Error", "Limitation", "Color Setting 4"}));
    dialog_->addColorItem->click();
    Remove(2);
    EXPECT_EQ(dialog_->SelectedIndex(), 2) << "the third of four: the one after it";
    while (!dialog_->Working().colorSettings.empty())
        Remove(0);
    EXPECT_TRUE(dialog_->colorSettingProperties->isHidden());
}

TEST_F(FilterDialog, CancelAfterApplyKeepsTheAppliedSettings)
{
    int applied = 0;
    QObject::connect(dialog_.get(), &ProfilerTextLogFilterDialog::applied, [&] { ++applied; });
    const FilterPropertiesPtr before = dialog_->GetFilterPropertiesPtr();
    dialog_->isWithCueSheetName->click();
    dialog_->applyButton->click();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(dialog_->GetFilterProperties().withCueSheetName);
    EXPECT_FALSE(before->withCueSheetName) << "a reader's copy is never changed";
    dialog_->isUseNumerical->click();
    dialog_->cancelButton->click();
    EXPECT_TRUE(dialog_->GetFilterProperties().withCueSheetName);
    EXPECT_FALSE(dialog_->GetFilterProperties().useNumerical);

    int accepted = 0;
    QObject::connect(dialog_.get(), &QDialog::accepted, [&] { ++accepted; });
    dialog_->show();
    dialog_->okButton->click();
    EXPECT_EQ(accepted, 1);
    QSettings store(directory_.filePath("pane.ini"), QSettings::IniFormat);
    EXPECT_TRUE(store.value("textLog/withCueSheetName").toBool());
}

} // namespace
} // namespace Qivx::Zel2::Profiler
