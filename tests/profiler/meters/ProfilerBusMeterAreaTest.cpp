#include "profiler/meters/ProfilerBusMeterArea.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "tests/profiler/meters/MeterStoreFixture.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCheckBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

QList<double> EightSilent()
{
    QList<double> levels;
    for (int i = 0; i < 8; ++i)
        levels << -96.0;
    return levels;
}

class BusMeterAreaTest : public MeterStoreTest {
protected:
    MeterLogItem Bus(std::uint8_t number, const char* name, std::vector<std::pair<float, float>> peakRms)
    {
        MeterLogItem item;
        item.itemType = kLogItemBusPeaksAndRms;
        item.name = pool.Intern(std::string_view(name));
        item.busNumber = number;
        item.channelCount = std::uint8_t(peakRms.size());
        for (const auto& [peak, rms] : peakRms)
            item.channelLevels.push_back({peak, rms, 0.0F});
        return item;
    }
    std::shared_ptr<ProfilerMeterSettingManager> settings = std::make_shared<ProfilerMeterSettingManager>(pool);
};

TEST_F(BusMeterAreaTest, PeakColumnsShowDecibelsClampedAndTheLargestChannel)
{
    ProfilerBusMeterArea peak(MeterType::Peak, pool, settings, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    peak.ApplyLogItem(Bus(0, "MasterOut", {{0.5F, 0.1F}, {2.0F, 0.2F}, {0.0F, 0.0F}, {-1.0F, 0.0F}, {nan, nan}, {inf, 0.0F}, {1e30F, 0.0F}}));
    ASSERT_EQ(peak.Columns().size(), 1u);
    ProfilerBusMeter* column = peak.Columns()[0].meter;
    const QList<double> levels = column->Meter()->Levels();
    ASSERT_EQ(levels.size(), 7);
    EXPECT_NEAR(levels[0], 20.0 * std::log10(0.5), 1e-6);
    EXPECT_EQ(levels.mid(1), (QList<double>{0.0, -96.0, -96.0, -96.0, 0.0, 0.0}));
    EXPECT_EQ(column->Meter()->ChannelCount(), 7);
    EXPECT_EQ(column->Label()->ValueText(), "0.00");

    peak.ApplyLogItem(Bus(0, "MasterOut", {{0.0F, 0.0F}, {0.25F, 0.0F}}));
    EXPECT_EQ(column->Label()->ValueText(), QString::number(20.0 * std::log10(0.25), 'f', 2)) << "the largest channel";
    peak.ApplyLogItem(Bus(0, "MasterOut", {{0.0F, 0.0F}}));
    EXPECT_EQ(column->Label()->ValueText(), "---");
    EXPECT_EQ(peak.Columns().size(), 1u);
    EXPECT_EQ(settings->GetBusSettings().busColors.count(pool.Intern(std::string_view("MasterOut"))), 1u);
}

TEST_F(BusMeterAreaTest, ColumnsPerNumberAndNameAndPerView)
{
    ProfilerBusMeterArea peak(MeterType::Peak, pool, settings, nullptr);
    ProfilerBusMeterArea rms(MeterType::Rms, pool, settings, nullptr);
    peak.ApplyLogItems({Bus(1, "Reverb", {{0.5F, 0.1F}}), Bus(1, "Delay", {{0.5F, 0.1F}}), Bus(1, "Reverb", {{1.0F, 1.0F}})});
    ASSERT_EQ(peak.Columns().size(), 2u);
    EXPECT_EQ(peak.Columns()[0].meter->Meter()->Levels(), (QList<double>{0.0})) << "the last item of a bus wins";
    EXPECT_TRUE(rms.Columns().empty()) << "each view creates its own columns";
    rms.ApplyLogItem(Bus(1, "Reverb", {{0.5F, 0.1F}}));
    ASSERT_EQ(rms.Columns().size(), 1u);
    EXPECT_NEAR(rms.Columns()[0].meter->Meter()->Levels()[0], -20.0, 1e-5);
}

TEST_F(BusMeterAreaTest, LoudnessColumnsTakeAnyLoudnessItemUnchanged)
{
    ProfilerBusMeterArea loudness(MeterType::Loudness, pool, settings, nullptr);
    ASSERT_EQ(loudness.Columns().size(), 3u);
    for (const std::uint8_t type : {kLogItemLoudnessMomentary, kLogItemLoudnessShortTerm, kLogItemLoudnessIntegrated}) {
        MeterLogItem item;
        item.itemType = type;
        item.momentary = -23.5F + type;
        item.shortTerm = -120.0F;
        item.integrated = std::numeric_limits<float>::quiet_NaN();
        loudness.ApplyLogItem(item);
        EXPECT_EQ(loudness.Columns()[0].meter->Meter()->Levels(), (QList<double>{-23.5 + type})) << int(type);
        EXPECT_EQ(loudness.Columns()[1].meter->Meter()->Levels(), (QList<double>{-120.0})) << "not clamped";
        EXPECT_EQ(loudness.Columns()[2].meter->Label()->ValueText(), "---");
    }
    loudness.ApplyLogItem(Bus(0, "MasterOut", {{1.0F, 1.0F}}));
    EXPECT_EQ(loudness.Columns().size(), 3u) << "bus items belong to the peak and RMS views";
    EXPECT_EQ(loudness.Columns()[0].meter->Meter()->Levels(), (QList<double>{-23.5 + int(kLogItemLoudnessIntegrated)}));
}

TEST_F(BusMeterAreaTest, EmptyItemsResetAndClearGivesEightSilentLevels)
{
    ProfilerBusMeterArea peak(MeterType::Peak, pool, settings, nullptr);
    peak.ApplyLogItem(Bus(0, "MasterOut", {{0.5F, 0.0F}, {0.5F, 0.0F}}));
    peak.ApplyLogItems({});
    ProfilerBusMeter* column = peak.Columns()[0].meter;
    EXPECT_EQ(column->Meter()->Levels(), (QList<double>{-48.0, -48.0}));
    EXPECT_EQ(column->Label()->ValueText(), "---");
    peak.ClearLevels();
    EXPECT_EQ(column->Meter()->Levels(), EightSilent());

    peak.SetLiveUpdate(false);
    peak.ApplyNewLogItems({Bus(0, "MasterOut", {{1.0F, 0.0F}})});
    EXPECT_EQ(column->Meter()->Levels(), EightSilent()) << "not while a time is selected";
    peak.SetLiveUpdate(true);
    peak.ApplyNewLogItems({Bus(0, "MasterOut", {{1.0F, 0.0F}})});
    EXPECT_EQ(column->Meter()->Levels(), (QList<double>{0.0}));
}

TEST_F(BusMeterAreaTest, SettingsHideColumnsAndSetTheirRange)
{
    ProfilerBusMeterArea peak(MeterType::Peak, pool, settings, nullptr);
    ProfilerBusMeterArea loudness(MeterType::Loudness, pool, settings, nullptr);
    peak.ApplyLogItems({Bus(0, "MasterOut", {{0.5F, 0.0F}}), Bus(2, "Reverb", {{0.5F, 0.0F}})});
    ProfilerMeterSettingDialog& dialog = *settings->GetDialog();
    dialog.show();
    ASSERT_EQ(dialog.BusTable()->rowCount(), 2);
    dialog.BusTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    Spin(dialog, "peakRMS_yAxisMin")->setValue(-60);
    dialog.findChild<QCheckBox*>(QStringLiteral("isShowMoment"))->click();
    EXPECT_FALSE(peak.Columns()[1].meter->isHidden()) << "only the working copy changed";
    Click(dialog, "apply_button");
    EXPECT_FALSE(peak.Columns()[0].meter->isHidden());
    EXPECT_TRUE(peak.Columns()[1].meter->isHidden());
    EXPECT_EQ(peak.Columns()[0].meter->Meter()->RangeMinimum(), -60.0);
    EXPECT_TRUE(loudness.Columns()[0].meter->isHidden());
    EXPECT_FALSE(loudness.Columns()[1].meter->isHidden());
}

TEST_F(BusMeterAreaTest, LimitBandsAndHighlightedValue)
{
    ProfilerBusLevelMeterWrap meter;
    meter.resize(140, 200);
    MeterDisplaySettings display; // -48 .. 0
    display.isEnableHighlightMaxValue = true;
    display.highlightMaxValue = -12.0;
    display.isEnableHighlightMinValue = true;
    display.highlightMinValue = -36.0;
    meter.SetDisplay(display);
    EXPECT_EQ(meter.UpperBand(), QRect(4, 0, 132, 50));
    EXPECT_EQ(meter.LowerBand(), QRect(4, 150, 132, 50));
    display.highlightMaxValue = 6.0;
    meter.SetDisplay(display);
    EXPECT_EQ(meter.UpperBand().height(), 0) << "a limit at or above the top";

    ProfilerBusMeterLabelArea label(QStringLiteral("MasterOut [dB]"), nullptr);
    display.highlightMaxValue = -6.0;
    label.SetDisplay(display);
    label.SetValue(-6.5);
    EXPECT_FALSE(label.Highlighted());
    label.SetValue(-6.0);
    EXPECT_TRUE(label.Highlighted());
    label.SetValue(-40.0);
    EXPECT_TRUE(label.Highlighted()) << "at or below the lower limit";
}

TEST_F(BusMeterAreaTest, ShotShowsTheBusColourAndTitle)
{
    ProfilerBusMeterArea peak(MeterType::Peak, pool, settings, nullptr);
    peak.resize(400, 300);
    peak.ApplyLogItem(Bus(0, "MasterOut", {{0.7F, 0.0F}, {0.3F, 0.0F}}));
    const QImage shot = QivTest::SaveWidgetShot(peak, QStringLiteral("ProfilerBusMeterArea")).convertToFormat(QImage::Format_RGB32);
    int busColoured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            busColoured += shot.pixel(x, y) == qRgb(96, 240, 100);
    EXPECT_GT(busColoured, 100);
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
    EXPECT_EQ(peak.Columns()[0].meter->Label()->ValueText(), QString::number(20.0 * std::log10(0.7F), 'f', 2));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
