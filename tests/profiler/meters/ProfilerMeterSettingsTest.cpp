#include "profiler/meters/ProfilerMeterSettings.h"

#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "profiler/window/ProfilerSettings.h"
#include "tests/profiler/meters/MeterStoreFixture.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace Qivx::Zel2::Profiler {
namespace {

const QColor kFirstBus(96, 240, 100);
const QColor kLaterBus(0, 217, 255);

void ExpectDefaults(const MeterDisplaySettings& s)
{
    EXPECT_EQ(s.yMinValue, -48.0);
    EXPECT_EQ(s.yMaxValue, 0.0);
    EXPECT_EQ(s.yTicCount, 4);
    EXPECT_FALSE(s.isEnableHighlightMinValue);
    EXPECT_FALSE(s.isEnableHighlightMaxValue);
    EXPECT_EQ(s.highlightMinValue, -48.0);
    EXPECT_EQ(s.highlightMaxValue, 0.0);
}

TEST_F(MeterStoreTest, FirstStartAndJunkInTheStoreGiveTheDefaults)
{
    {
        ProfilerMeterSettingManager manager(pool);
        ExpectDefaults(manager.GetLoudnessSettings());
        ExpectDefaults(manager.GetBusSettings());
        EXPECT_TRUE(manager.GetLoudnessSettings().isShowMoment);
        EXPECT_TRUE(manager.GetLoudnessSettings().isShowShortTerm);
        EXPECT_TRUE(manager.GetLoudnessSettings().isShowIntegrated);
        EXPECT_TRUE(manager.GetBusSettings().busColors.empty());
    }
    {
        const auto store = OpenProfilerSettings();
        store->beginGroup(QStringLiteral("meter"));
        for (const char* key : {"loudnes-yMaxValue", "loudnes-yTicCount", "loudnes-isShowMoment", "bus-yMinValue",
                                "bus-highlightMaxValue", "bus-isEnableHighlightMinValue"})
            store->setValue(QLatin1String(key), QStringLiteral("junk"));
        store->setValue(QStringLiteral("bus-yTicCount"), -3);
        store->setValue(QStringLiteral("loudnes-yMinValue"), QStringLiteral("nan"));
        store->setValue(QStringLiteral("bus-meterColor-Reverb"), QStringLiteral("not a colour"));
        store->endGroup();
        store->sync();
    }
    ProfilerMeterSettingManager manager(pool);
    ExpectDefaults(manager.GetLoudnessSettings());
    ExpectDefaults(manager.GetBusSettings());
    EXPECT_TRUE(manager.GetLoudnessSettings().isShowMoment);
    EXPECT_TRUE(manager.GetBusSettings().busColors.empty());
}

TEST_F(MeterStoreTest, OkStoresEveryKeyAndABusColourSurvivesARestart)
{
    const TextId master = pool.Intern(std::string_view("MasterOut"));
    const TextId reverb = pool.Intern(std::string_view("Reverb"));
    {
        ProfilerMeterSettingManager manager(pool);
        int updates = 0;
        QObject::connect(&manager, &ProfilerMeterSettingManager::UpdateProperties, [&] { ++updates; });
        manager.AddBusSetting(0, master);
        manager.AddBusSetting(1, reverb);
        ProfilerMeterSettingDialog& dialog = *manager.GetDialog();
        dialog.show();
        Spin(dialog, "peakRMS_yDivNum")->setValue(7);
        Click(dialog, "ok_button");
        EXPECT_EQ(updates, 1);
        EXPECT_FALSE(dialog.isVisible()) << "the manager closes the dialog on OK";
        EXPECT_EQ(manager.GetBusSettings().yTicCount, 7);
        EXPECT_EQ(StoredKeys().size(), 17 + 2);
        EXPECT_TRUE(StoredKeys().contains(QStringLiteral("bus-meterColor-MasterOut")));
    }
    StringPool restarted;
    ProfilerMeterSettingManager manager(restarted);
    const TextId again = restarted.Intern(std::string_view("MasterOut"));
    const auto& colors = manager.GetBusSettings().busColors;
    ASSERT_EQ(colors.count(again), 1u);
    EXPECT_EQ(colors.at(again), kFirstBus);
    EXPECT_FALSE(manager.GetBusSettings().busVisible.at(again)) << "not shown before a log reports the bus";
    EXPECT_EQ(manager.GetBusSettings().yTicCount, 7);
}

TEST_F(MeterStoreTest, CancelDropsTheEditsAndApplyKeepsTheDialogOpen)
{
    ProfilerMeterSettingManager manager(pool);
    ProfilerMeterSettingDialog& dialog = *manager.GetDialog();
    dialog.show();
    Spin(dialog, "loudness_yDivNum")->setValue(9);
    EXPECT_EQ(dialog.GetLoudnessSettings().yTicCount, 9);
    Click(dialog, "cancel_button");
    EXPECT_EQ(dialog.GetLoudnessSettings().yTicCount, 4);
    EXPECT_EQ(manager.GetLoudnessSettings().yTicCount, 4);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(StoredKeys().isEmpty()) << "cancel writes nothing";

    dialog.show();
    EXPECT_EQ(Spin(dialog, "loudness_yDivNum")->value(), 4) << "reopening shows the working copy";
    Spin(dialog, "loudness_yDivNum")->setValue(12);
    Click(dialog, "apply_button");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(manager.GetLoudnessSettings().yTicCount, 12);
    EXPECT_EQ(StoredKeys().size(), 17);
}

TEST_F(MeterStoreTest, ReloadClearsShownFlagsUntilTheDialogsFlagIsCopied)
{
    ProfilerMeterSettingManager manager(pool);
    const TextId bus = pool.Intern(std::string_view("Bus1"));
    manager.AddBusSetting(3, bus);
    EXPECT_TRUE(manager.GetBusSettings().busVisible.at(bus));
    manager.Reload();
    EXPECT_FALSE(manager.GetBusSettings().busVisible.at(bus));
    EXPECT_EQ(manager.GetBusSettings().busColors.at(bus), kFirstBus);
    manager.UpdateBusVisible(bus);
    EXPECT_TRUE(manager.GetBusSettings().busVisible.at(bus));
}

TEST_F(MeterStoreTest, DialogGivesBusColoursAndKeepsKnownOnes)
{
    ProfilerMeterSettingDialog dialog(pool);
    const TextId reverb = pool.Intern(std::string_view("Reverb"));
    const TextId master = pool.Intern(std::string_view("MasterOut"));
    const TextId delay = pool.Intern(std::string_view("Delay"));
    dialog.AddBus(2, reverb);
    dialog.AddBus(5, delay);
    dialog.AddBus(0, master);
    EXPECT_EQ(dialog.GetBusColor(reverb), kFirstBus) << "the first bus, whatever its name";
    EXPECT_EQ(dialog.GetBusColor(delay), kLaterBus);
    EXPECT_EQ(dialog.GetBusColor(master), kFirstBus);
    EXPECT_FALSE(dialog.GetBusColor(pool.Intern(std::string_view("Unknown"))).isValid());
    EXPECT_TRUE(dialog.IsBusVisible(pool.Intern(std::string_view("Unknown"))));

    QTableWidget* table = dialog.BusTable();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->text(), "5");
    EXPECT_EQ(table->item(1, 1)->text(), "Delay");
    EXPECT_EQ(table->item(1, 2)->data(Qt::UserRole).value<QColor>(), kLaterBus);

    // Unchecking a row hides the bus in the working copy only.
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.IsBusVisible(delay));
    // Added again: visible, its colour and its row unchanged.
    BusMeterSettings bus = dialog.GetBusSettings();
    bus.busColors[delay] = Qt::magenta;
    dialog.SetSettings(bus, dialog.GetLoudnessSettings());
    dialog.AddBus(5, delay);
    EXPECT_TRUE(dialog.IsBusVisible(delay));
    EXPECT_EQ(dialog.GetBusColor(delay), QColor(Qt::magenta));
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
}

// A bus is listed by the bus itself: one whose name reads as another row's
// bus number has a row of its own.
TEST_F(MeterStoreTest, ABusNamedLikeAnotherRowsNumberHasItsOwnRow)
{
    ProfilerMeterSettingDialog dialog(pool);
    const TextId master = pool.Intern(std::string_view("MasterOut"));
    const TextId zero = pool.Intern(std::string_view("0"));
    dialog.AddBus(0, master);
    dialog.AddBus(3, zero);
    QTableWidget* table = dialog.BusTable();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), "3");
    EXPECT_EQ(table->item(1, 1)->text(), "0");
    // Added again, it keeps its one row.
    dialog.AddBus(3, zero);
    EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(MeterStoreTest, RangeBoxesAreCoupledAndOkAloneLeavesTheDialogOpen)
{
    ProfilerMeterSettingDialog dialog(pool);
    dialog.show();
    Spin(dialog, "peakRMS_yAxisMax")->setValue(-10);
    EXPECT_EQ(Spin(dialog, "peakRMS_yAxisMin")->maximum(), -11);
    EXPECT_EQ(dialog.GetBusSettings().yMaxValue, -10.0);
    Spin(dialog, "peakRMS_yAxisMin")->setValue(-40);
    EXPECT_EQ(Spin(dialog, "peakRMS_yAxisMax")->minimum(), -39);
    EXPECT_EQ(dialog.GetBusSettings().yMinValue, -40.0);
    EXPECT_EQ(Spin(dialog, "loudness_yAxisMin")->maximum(), 0) << "the other tab is untouched";
    struct Range {
        const char* name;
        int minimum, maximum;
    };
    for (const Range& r : {Range{"peakRMS_limitMaxVal", -95, 96}, Range{"peakRMS_limitMinVal", -96, 95},
                           Range{"loudness_limitMaxVal", -95, 96}, Range{"loudness_limitMinVal", -96, 95}}) {
        EXPECT_EQ(Spin(dialog, r.name)->minimum(), r.minimum) << r.name;
        EXPECT_EQ(Spin(dialog, r.name)->maximum(), r.maximum) << r.name;
    }
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    Click(dialog, "ok_button");
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(dialog.isVisible());
    dialog.AddBus(0, pool.Intern(std::string_view("MasterOut")));
    const QImage shot = QivTest::SaveWidgetShot(dialog, QStringLiteral("ProfilerMeterSettingDialog"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
