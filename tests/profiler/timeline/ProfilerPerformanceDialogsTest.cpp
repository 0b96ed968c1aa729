#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"
#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/window/ProfilerSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace Qivx::Zel2::Profiler {
namespace {

// How often a signal fired.
template <typename Sender, typename Signal>
std::shared_ptr<int> Count(Sender* sender, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, [count] { ++*count; });
    return count;
}

using DialogsManager = ProfilerPerformanceTrackPropertyManager;

class PerformanceDialogs : public ::testing::Test {
protected:
    void SetUp() override { ClearStore(); }
    void TearDown() override
    {
        ClearStore();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void ClearStore()
    {
        const auto store = OpenProfilerSettings();
        store->remove("performance");
        store->sync();
    }
    QTreeWidgetItem* Row(ProfilerPerformanceFilterDialog& dialog, LogItemType type)
    {
        const QString text = QString::fromStdString(ItemTypeToText(type));
        for (int i = 0; i < dialog.Tree()->topLevelItemCount(); ++i)
            if (dialog.Tree()->topLevelItem(i)->text(0) == text)
                return dialog.Tree()->topLevelItem(i);
        return nullptr;
    }
    DialogsManager manager{nullptr};
};

// --- filter dialog -----------------------------------------------------------

TEST_F(PerformanceDialogs, AFreshManagerListsTheEightTypesWithoutNames)
{
    ProfilerPerformanceFilterDialog dialog(&manager);
    dialog.RebuildTree();
    ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 8);
    QStringList checked;
    for (int i = 0; i < 8; ++i)
        if (dialog.Tree()->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << dialog.Tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(checked, (QStringList{"CPU Load", "Voice Count", "Peak Server Executing Time"}));
    EXPECT_TRUE(dialog.CheckAll()->isChecked());

    for (const auto& record : manager.GeneralList())
        record->visible = false;
    dialog.RebuildTree();
    EXPECT_FALSE(dialog.CheckAll()->isChecked());
}

TEST_F(PerformanceDialogs, ACategoryRowFollowsItsChildren)
{
    ASSERT_TRUE(manager.AddNamedProperty(kLogItemCueCountInCategory, "A"));
    ASSERT_TRUE(manager.AddNamedProperty(kLogItemCueCountInCategory, "B"));
    const auto a = manager.FindProperty(kLogItemCueCountInCategory, "A");
    const auto b = manager.FindProperty(kLogItemCueCountInCategory, "B");
    b->visible = false;
    ProfilerPerformanceFilterDialog dialog(&manager);
    dialog.RebuildTree();
    QTreeWidgetItem* row = Row(dialog, kLogItemCueCountInCategory);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->childCount(), 2);
    EXPECT_EQ(row->checkState(0), Qt::Unchecked) << "not every child shown";

    row->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(b->visible);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    row->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(row->checkState(0), Qt::Checked) << "one child still shown";

    const bool typeVisible = manager.FindTypeProperty(kLogItemCueCountInCategory)->visible;
    row->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(row->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(row->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(b->visible);
    EXPECT_EQ(manager.FindTypeProperty(kLogItemCueCountInCategory)->visible, typeVisible);
    // The voice-pool list is empty, so it counts as fully shown.
    EXPECT_TRUE(dialog.CheckAll()->isChecked());
}

TEST_F(PerformanceDialogs, AllOffHidesEverythingButTheTypesWithNames)
{
    ASSERT_TRUE(manager.AddNamedProperty(kLogItemVoiceCountPerVoicePool, "Pool"));
    manager.FindTypeProperty(kLogItemGameVariable)->visible = true;
    ProfilerPerformanceFilterDialog dialog(&manager);
    dialog.RebuildTree();
    dialog.CheckAll()->click();
    EXPECT_FALSE(dialog.CheckAll()->isChecked());
    for (const auto& record : manager.GeneralList()) {
        if (record->type == kLogItemGameVariable) {
            EXPECT_TRUE(record->visible) << "a type with names keeps its flag";
        } else if (!record->hasNamedTracks) {
            EXPECT_FALSE(record->visible) << record->name;
        }
    }
    EXPECT_FALSE(manager.FindProperty(kLogItemVoiceCountPerVoicePool, "Pool")->visible);
    for (int i = 0; i < dialog.Tree()->topLevelItemCount(); ++i)
        EXPECT_EQ(dialog.Tree()->topLevelItem(i)->checkState(0), Qt::Unchecked);
}

TEST_F(PerformanceDialogs, CancelPutsTheListsOfTheLastApplyBackAndApplySaves)
{
    ProfilerPerformanceFilterDialog* dialog = manager.CreateFilterDialog();
    const auto rejected = Count(dialog, &QDialog::rejected);
    dialog->RebuildTree();
    ASSERT_TRUE(manager.AddNamedProperty(kLogItemCueCountInCategory, "Late"));
    Row(*dialog, kLogItemCpuLoad)->setCheckState(0, Qt::Unchecked);
    dialog->CancelButton()->click();
    EXPECT_EQ(*rejected, 1);
    EXPECT_TRUE(manager.CategoryList().empty()) << "the list of the opening";
    EXPECT_FALSE(manager.FindTypeProperty(kLogItemCpuLoad)->visible) << "the flag stays as toggled";

    dialog->ApplyButton()->click();
    const QStringList saved = OpenProfilerSettings()->value("performance/showSettings").toStringList();
    ASSERT_EQ(saved.size(), 11);
    EXPECT_EQ(saved[0], "CPU Load,0,1,10,0");
    delete dialog;
}

// --- track value dialog ------------------------------------------------------

TEST_F(PerformanceDialogs, TheRangeDialogShowsTheTrackNameUnitAndBoxKind)
{
    const struct {
        LogItemType type;
        const char* label;
        bool decimals;
        double upperMaximum;
    } cases[] = {
        {kLogItemCpuLoad, "Graph Name :CPU Load [%]", true, 1000},
        {kLogItemVoiceCount, "Graph Name :Voice Count", false, 1000},
        {kLogItemStreamingTotalMbps, "Graph Name :Streaming total Mbps [Mbps]", true, 100},
    };
    for (const auto& c : cases) {
        ProfilerPerformanceTrackValueDialog dialog(&manager, manager.FindTypeProperty(c.type));
        EXPECT_EQ(dialog.GraphName()->text(), c.label);
        auto* real = qobject_cast<QDoubleSpinBox*>(dialog.UpperBox());
        auto* whole = qobject_cast<QSpinBox*>(dialog.UpperBox());
        ASSERT_EQ(real != nullptr, c.decimals) << c.label;
        ASSERT_EQ(whole == nullptr, c.decimals) << c.label;
        EXPECT_EQ(real != nullptr ? real->maximum() : double(whole->maximum()), c.upperMaximum) << c.label;
        if (real != nullptr) {
            EXPECT_EQ(real->decimals(), 2);
        }
        EXPECT_TRUE(dialog.FullRangeButton()->isChecked());
        EXPECT_FALSE(dialog.LowerBox()->isEnabled());
        EXPECT_FALSE(dialog.UpperBox()->isEnabled());
    }
}

TEST_F(PerformanceDialogs, TheRangeBoxesKeepTheirOrderAndFixClearsFullRange)
{
    const auto record = manager.FindTypeProperty(kLogItemCpuLoad);
    ProfilerPerformanceTrackValueDialog dialog(&manager, record);
    dialog.FixButton()->click();
    EXPECT_TRUE(dialog.LowerBox()->isEnabled());
    EXPECT_FALSE(dialog.Working().fullRange);
    auto* lower = qobject_cast<QDoubleSpinBox*>(dialog.LowerBox());
    auto* upper = qobject_cast<QDoubleSpinBox*>(dialog.UpperBox());
    ASSERT_NE(lower, nullptr);
    lower->setValue(4);
    EXPECT_EQ(upper->minimum(), 4.0);
    upper->setValue(8);
    EXPECT_EQ(lower->maximum(), 8.0);
    lower->setValue(20);
    EXPECT_EQ(lower->value(), 8.0) << "never above the upper value";
    EXPECT_TRUE(record->fullRange) << "nothing reaches the record before OK or Apply";

    const auto applied = Count(&dialog, &ProfilerPerformanceTrackValueDialog::applied);
    const auto accepted = Count(&dialog, &QDialog::accepted);
    dialog.ApplyButton()->click();
    dialog.OkButton()->click();
    EXPECT_EQ(*applied, 1);
    EXPECT_EQ(*accepted, 1);
    EXPECT_FALSE(record->fullRange);
    EXPECT_EQ(record->lower, 8.0);
    EXPECT_EQ(record->upper, 8.0);
}

TEST_F(PerformanceDialogs, CancelLeavesTheRecordAndAMissingRecordOpensNothing)
{
    const auto record = manager.FindTypeProperty(kLogItemVoiceCount);
    ProfilerPerformanceTrackValueDialog* dialog = manager.CreateTrackValueDialog(kLogItemVoiceCount, "");
    ASSERT_NE(dialog, nullptr);
    const auto rejected = Count(dialog, &QDialog::rejected);
    dialog->FixButton()->click();
    qobject_cast<QSpinBox*>(dialog->UpperBox())->setValue(3);
    dialog->CancelButton()->click();
    EXPECT_EQ(*rejected, 1);
    EXPECT_TRUE(record->fullRange);
    EXPECT_EQ(record->upper, 10.0);
    EXPECT_EQ(manager.CreateTrackValueDialog(kLogItemCueCountInCategory, "nobody"), nullptr);
    delete dialog;
}

} // namespace
} // namespace Qivx::Zel2::Profiler
