#include "profiler/meters/ProfilerMeterGraph.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/ProfilerMeterSettingDialog.h"
#include "tests/profiler/meters/MeterStoreFixture.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using Series = SprockQt::GraphViewer::Series;

class MeterGraphTest : public MeterStoreTest {
protected:
    MeterLogItem Bus(std::uint64_t time, std::uint8_t number, std::vector<float> peaks, const char* name = "MasterOut")
    {
        MeterLogItem item;
        item.itemType = kLogItemBusPeaksAndRms;
        item.time = time;
        item.name = pool.Intern(std::string_view(name));
        item.busNumber = number;
        for (const float peak : peaks)
            item.channelLevels.push_back({peak, peak / 2, 0.0F});
        item.channelCount = std::uint8_t(peaks.size());
        return item;
    }
    std::unique_ptr<ProfilerMeterGraphBus> PeakGraph()
    {
        return std::make_unique<ProfilerMeterGraphBus>(manager, props, MeterType::Peak, settings, nullptr);
    }
    std::shared_ptr<ProfilerSequencerManager> manager = std::make_shared<ProfilerSequencerManager>();
    std::shared_ptr<ProfilerSequencerProperties> props = std::make_shared<ProfilerSequencerProperties>();
    std::shared_ptr<ProfilerMeterSettingManager> settings = std::make_shared<ProfilerMeterSettingManager>(pool);
};

TEST_F(MeterGraphTest, HighestChannelInDecibelsClampedToTheMeterRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> peaks;
        double decibels;
    };
    for (const Case& c : std::vector<Case>{{{0.0F}, -96.0},
                                           {{2.0F}, 0.0},
                                           {{1e-6F}, -96.0},
                                           {{0.25F, 0.5F, 0.1F}, double(float(20.0 * std::log10(0.5)))},
                                           {{nan, 0.5F}, double(float(20.0 * std::log10(0.5)))},
                                           {{inf}, 0.0},
                                           {{-1.0F}, -96.0}}) {
        auto graph = PeakGraph();
        graph->AddItemsToBack({Bus(1000, 0, c.peaks)});
        const Series& series = graph->GetGraphData(0);
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(series[0], std::make_pair(999.0, -96.0));
        EXPECT_EQ(series[1].first, 1000.0);
        EXPECT_DOUBLE_EQ(series[1].second, c.decibels) << c.peaks.front();
    }
}

TEST_F(MeterGraphTest, BackAndFrontAddsStepFromSilenceAndSkipOverlaps)
{
    auto graph = PeakGraph();
    EXPECT_TRUE(graph->Graphs().empty()) << "no bus graph before a bus reports";
    graph->AddItemsToBack({Bus(100, 0, {0.0F}), Bus(200, 0, {0.0F}), Bus(300, 0, {1.0F}), Bus(300, 0, {0.5F}),
                           Bus(250, 0, {0.5F}), Bus(400, 0, {0.0F})});
    EXPECT_EQ(graph->GetGraphData(0),
              (Series{{99, -96}, {100, -96}, {299, -96}, {300, 0}, {400, -96}}));
    EXPECT_EQ(graph->Graphs().size(), 1u);

    graph->AddItemsToFront({Bus(100, 0, {1.0F}), Bus(50, 0, {0.0F}), Bus(20, 0, {1.0F})});
    EXPECT_EQ(graph->GetGraphData(0).front(), std::make_pair(20.0, 0.0));
    EXPECT_EQ(graph->GetGraphData(0)[1], std::make_pair(50.0, -96.0));
    EXPECT_EQ(graph->GetDataRange(), ProfilerTimeClass(20, 400));

    auto fresh = PeakGraph();
    fresh->AddItemsToFront({Bus(500, 1, {1.0F})});
    EXPECT_EQ(fresh->GetGraphData(1), (Series{{500, 0}, {500, -96}}));
    EXPECT_EQ(fresh->GetDataRange(), ProfilerTimeClass(0, 0)) << "bus 0 is the reference";
    fresh->AddItemsToBack({Bus(600, 200, {1.0F}), Bus(600, 3, {})});
    EXPECT_EQ(fresh->Graphs().size(), 1u) << "out-of-range bus numbers and empty reports are ignored";
    EXPECT_TRUE(fresh->GetGraphData(200).empty());

    graph->KeepRange({100, 300});
    EXPECT_EQ(graph->GetGraphData(0), (Series{{100, -96}, {299, -96}, {300, 0}}));
    graph->ResetGraphs();
    EXPECT_TRUE(graph->Graphs().empty());
    EXPECT_TRUE(graph->GetGraphData(0).empty());
}

TEST_F(MeterGraphTest, LoudnessStartsFlatAndTakesTheThreeValues)
{
    ProfilerMeterGraphLoudness graph(manager, props, settings, nullptr);
    ASSERT_EQ(graph.Graphs().size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(graph.GetGraphData(i), (Series{{0, -96}}));
    EXPECT_TRUE(graph.GetGraphData(3).empty());
    MeterLogItem item;
    item.itemType = kLogItemLoudnessShortTerm;
    item.time = 500;
    item.momentary = -20.0F;
    item.shortTerm = -23.0F;
    item.integrated = -120.0F;
    graph.AddItemsToBack({item});
    EXPECT_EQ(graph.GetGraphData(1).back(), std::make_pair(500.0, -23.0));
    EXPECT_EQ(graph.GetGraphData(2).back(), std::make_pair(500.0, -120.0)) << "loudness is not clamped";
    item.time = 0;
    graph.AddItemsToFront({item});
    EXPECT_EQ(graph.GetGraphData(0).front(), std::make_pair(0.0, -20.0)) << "equal time is let in at the front";
    EXPECT_EQ(graph.GetDataRange(), ProfilerTimeClass(0, 500));
}

TEST_F(MeterGraphTest, LimitBands)
{
    auto graph = PeakGraph();
    graph->resize(400, 216); // plot height 200
    props->SetTrackHeaderWidth(70);
    BusMeterSettings bus = settings->GetBusSettings();
    bus.isEnableHighlightMaxValue = true;
    bus.highlightMaxValue = -12.0;
    bus.isEnableHighlightMinValue = true;
    bus.highlightMinValue = -36.0;
    ProfilerMeterSettingDialog& dialog = *settings->GetDialog();
    dialog.SetSettings(bus, settings->GetLoudnessSettings());
    emit dialog.applied();
    EXPECT_EQ(graph->MaxHighlightRect(), QRect(70, 8, 330, 50));
    EXPECT_EQ(graph->MinHighlightRect(), QRect(70, 8 + 150, 330, 50));

    bus.highlightMaxValue = 6.0;
    bus.yMinValue = bus.yMaxValue = 0.0;
    dialog.SetSettings(bus, settings->GetLoudnessSettings());
    emit dialog.applied();
    EXPECT_EQ(graph->MaxHighlightRect().height(), 0);
    EXPECT_EQ(graph->MinHighlightRect().height(), 0) << "a flat range divides by 1";
}

TEST_F(MeterGraphTest, NewBusColourRedrawsTheGraphAndTheShotShowsIt)
{
    auto graph = PeakGraph();
    graph->resize(400, 200);
    props->SetShowRange({0, 1000});
    graph->UpdateGraphViewArea(ProfilerSequencerManager::None);
    graph->AddItemsToBack({Bus(100, 0, {0.5F}), Bus(500, 0, {0.9F}), Bus(900, 0, {0.2F})});
    EXPECT_EQ(graph->Graphs()[0].color, QColor::fromHsv(140, 255, 255, 255)) << "no stored colour yet";

    settings->AddBusSetting(0, pool.Intern(std::string_view("MasterOut")));
    BusMeterSettings bus = settings->GetDialog()->GetBusSettings();
    bus.busColors[pool.Intern(std::string_view("MasterOut"))] = QColor(250, 20, 200);
    settings->GetDialog()->SetSettings(bus, settings->GetLoudnessSettings());
    emit settings->GetDialog()->applied();
    EXPECT_EQ(graph->Graphs()[0].color, QColor(250, 20, 200));

    graph->show();
    const QImage shot = QivTest::SaveWidgetShot(*graph, QStringLiteral("ProfilerMeterGraphPeak")).convertToFormat(QImage::Format_RGB32);
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel(shot.pixel(x, y));
            coloured += pixel.red() > 200 && pixel.blue() > 150 && pixel.green() < 80;
        }
    EXPECT_GT(coloured, 50);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
