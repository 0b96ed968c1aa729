#include "profiler/meters/ProfilerMeter.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/MeterLevels.h"
#include "profiler/meters/ProfilerBusMeterArea.h"
#include "profiler/meters/ProfilerMeterSequencer.h"
#include "tests/profiler/meters/MeterRecords.h"
#include "tests/profiler/meters/MeterStoreFixture.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QSplitter>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr std::uint64_t kOneSecond = 1'000'000;
constexpr std::uint64_t kLogStart = 1'000'000;
constexpr std::uint64_t kNoTime = std::numeric_limits<std::uint64_t>::max();

MeterLogItem Item(std::uint8_t type, std::uint64_t time, std::uint8_t bus = 255, float momentary = 0.0F)
{
    MeterLogItem item;
    item.itemType = type;
    item.time = time;
    item.busNumber = bus;
    item.momentary = momentary;
    return item;
}

TEST(FindMeterLogItemAtTimeTest, LoudnessStrictlyBeforeBusesAtOrBefore)
{
    const std::uint8_t L = kLogItemLoudnessIntegrated;
    const std::uint8_t B = kLogItemBusPeaksAndRms;
    const std::vector<MeterLogItem> items = {Item(L, 100, 255, -1), Item(B, 100, 1), Item(B, 100, 0),
                                             Item(L, 200, 255, -2), Item(B, 200, 0), Item(B, 300, 1)};
    struct Case {
        std::uint64_t time;
        std::uint64_t loudnessTime; // all ones: the default item
        std::vector<std::pair<std::uint8_t, std::uint64_t>> buses;
    };
    for (const Case& c : std::vector<Case>{{50, kNoTime, {}},
                                           {100, kNoTime, {{0, 100}, {1, 100}}},
                                           {150, 100, {{0, 100}, {1, 100}}},
                                           {200, 100, {{0, 200}, {1, 100}}},
                                           {1000, 200, {{0, 200}, {1, 300}}}}) {
        const auto [loudness, buses] = FindMeterLogItemAtTime(items, c.time);
        EXPECT_EQ(loudness.time, c.loudnessTime) << c.time;
        ASSERT_EQ(buses.size(), c.buses.size()) << c.time;
        for (std::size_t i = 0; i < buses.size(); ++i) {
            EXPECT_EQ(buses[i].busNumber, c.buses[i].first) << c.time;
            EXPECT_EQ(buses[i].time, c.buses[i].second) << c.time;
        }
    }
    const auto [none, noBuses] = FindMeterLogItemAtTime({}, 10);
    EXPECT_EQ(none.itemType, 0);
    EXPECT_EQ(none.time, kNoTime);
    EXPECT_EQ(none.busNumber, 255);
    EXPECT_FALSE(none.object);
    EXPECT_TRUE(noBuses.empty());
}

// The loudness search runs on a worker while the caller walks the buses;
// run under ThreadSanitizer with the window's other concurrency tests.
TEST(ProfilerMeterConcurrencyTest, TheTwoSearchesAgreeAtEveryTime)
{
    std::vector<MeterLogItem> items;
    for (std::uint64_t k = 1; k <= 2000; ++k) {
        items.push_back(Item(kLogItemLoudnessIntegrated, k * 10, 255, -float(k)));
        items.push_back(Item(kLogItemBusPeaksAndRms, k * 10, std::uint8_t(k % 3)));
    }
    for (std::uint64_t time = 5; time < 20'100; time += 97) {
        const auto [loudness, buses] = FindMeterLogItemAtTime(items, time);
        const std::uint64_t before = (time - 1) / 10 * 10;
        EXPECT_EQ(loudness.time, before >= 10 ? std::min<std::uint64_t>(before, 20'000) : kNoTime) << time;
        EXPECT_EQ(buses.size(), std::min<std::size_t>(time / 10, 3)) << time;
    }
}

// A pane over a hub whose log holds, at every second k = 1..20, a loudness
// report (momentary -10 - k) and the reports of two buses (peaks k / 40 and
// k / 80).
class MeterPaneTest : public MeterStoreTest {
protected:
    void SetUp() override
    {
        MeterStoreTest::SetUp();
        pane = std::make_unique<ProfilerMeter>(&hub.hub);
        hub.hub.AddListener(pane.get());
    }
    void TearDown() override
    {
        hub.hub.RemoveListener(pane.get());
        pane.reset();
        MeterStoreTest::TearDown();
    }
    void Feed(int seconds = 20)
    {
        hub.StartLog();
        std::uint64_t logId = 1;
        hub.Push(QivProfilerTest::Hub::StartRecord(logId++, kLogStart));
        for (int k = 1; k <= seconds; ++k) {
            const std::uint64_t at = kLogStart + std::uint64_t(k) * kOneSecond;
            hub.Push(QivProfilerTest::LoudnessRecord(logId++, at, -10.0F - float(k), -30.0F, -40.0F));
            hub.Push(QivProfilerTest::BusRecord(logId++, at, 0, "MasterOut", {float(k) / 40, 0.01F}, {0.01F, 0.01F}));
            hub.Push(QivProfilerTest::BusRecord(logId++, at, 1, "Reverb", {float(k) / 80}, {0.01F}));
        }
        hub.hub.OnTimeElapsed(16'000);
    }
    double Label(MeterType type, std::size_t column) const
    {
        return pane->View(type)->BusMeterArea()->Columns().at(column).meter->Label()->Value();
    }
    void Select(std::uint64_t time) { hub.hub.BroadcastSelectTime(nullptr, {0, 10 * kOneSecond}, time); }

    QivProfilerTest::Hub hub;
    std::unique_ptr<ProfilerMeter> pane;
};

TEST_F(MeterPaneTest, TheColumnsShowTheLoudnessBeforeAndTheBusesAtTheSelectedTime)
{
    Feed();
    ASSERT_EQ(pane->LoadedItems().size(), 60u);
    EXPECT_EQ(pane->LoadedRange(), (TimeRange{0, 20 * kOneSecond}));
    const QTabWidget* tabs = pane->Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Loudness");
    EXPECT_EQ(tabs->tabText(2), "RMS");

    Select(5 * kOneSecond);
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -14.0F) << "the report at 4 s, strictly before";
    const auto& columns = pane->View(MeterType::Peak)->BusMeterArea()->Columns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_NEAR(Label(MeterType::Peak, 0), 20 * std::log10(5.0 / 40), 1e-5) << "the largest channel at 5 s";
    EXPECT_NEAR(Label(MeterType::Peak, 1), 20 * std::log10(5.0 / 80), 1e-5);
    EXPECT_NEAR(Label(MeterType::Rms, 0), -40.0, 1e-5);

    // Past every item: the last reports.
    Select(19 * kOneSecond + 500'000);
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -29.0F);
    EXPECT_NEAR(Label(MeterType::Peak, 1), 20 * std::log10(19.0 / 80), 1e-5);
    // Before the first: the loudness columns keep their values, the buses reset.
    Select(500'000);
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -29.0F);
    EXPECT_EQ(Label(MeterType::Peak, 0), kMeterSilence);
}

TEST_F(MeterPaneTest, ASelectionOutsideTheLoadedRangeReloadsARangeOfTheSameWidthAroundIt)
{
    // Nothing loaded: 0..0 becomes t..t.
    Select(7 * kOneSecond);
    EXPECT_EQ(pane->LoadedRange(), (TimeRange{7 * kOneSecond, 7 * kOneSecond}));
    pane->LogStarted(nullptr, nullptr);
    Feed();
    pane->LogStopped(nullptr, nullptr);
    ASSERT_EQ(pane->LoadedRange(), (TimeRange{0, 20 * kOneSecond}));
    const struct {
        std::uint64_t time;
        TimeRange range;
    } cases[] = {
        {12 * kOneSecond, {0, 20 * kOneSecond}},                              // inside: no query
        {25 * kOneSecond, {15 * kOneSecond, 35 * kOneSecond}},                   // centred on the time
        {3 * kOneSecond, {0, 13 * kOneSecond}},                               // half the width before 0
        {kNoTime - 5, {kNoTime - 5 - 6'500'000, kNoTime}},           // the end saturates
    };
    for (const auto& c : cases) {
        Select(c.time);
        EXPECT_EQ(pane->LoadedRange(), c.range) << c.time;
    }
    // The reloaded items are the log's meter records in the new range.
    Select(10 * kOneSecond);
    ASSERT_FALSE(pane->LoadedItems().empty());
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -19.0F);
}

TEST_F(MeterPaneTest, SelectionsChangeNothingWhileLogging)
{
    pane->LogStarted(nullptr, nullptr);
    Feed();
    const double peak = Label(MeterType::Peak, 0);
    Select(40 * kOneSecond);
    hub.hub.BroadcastSelection(nullptr, 3);
    EXPECT_EQ(pane->LoadedRange(), (TimeRange{0, 20 * kOneSecond}));
    EXPECT_EQ(Label(MeterType::Peak, 0), peak);
    EXPECT_NEAR(peak, 20 * std::log10(20.0 / 40), 1e-5) << "live update shows the newest report";
}

TEST_F(MeterPaneTest, ASelectedRecordShowsItsTime)
{
    Feed();
    // Log id 8 is the loudness report at 3 s; the columns show the one before.
    hub.hub.BroadcastSelection(nullptr, 8);
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -12.0F);
    EXPECT_NEAR(Label(MeterType::Peak, 0), 20 * std::log10(3.0 / 40), 1e-5);
    hub.hub.BroadcastSelection(nullptr, 999); // unknown: ignored
    EXPECT_FLOAT_EQ(Label(MeterType::Loudness, 0), -12.0F);
}

TEST_F(MeterPaneTest, TheFollowPathTakesTheReportBeforeOrTheFirst)
{
    Feed();
    struct Case {
        std::uint64_t time;
        std::uint64_t reportTime;
    };
    for (const Case& c : std::vector<Case>{{0, 1 * kOneSecond}, {5 * kOneSecond, 4 * kOneSecond}, {5 * kOneSecond + 1, 5 * kOneSecond}}) {
        const std::vector<MeterLogItem> buses = pane->GetItemsAtTime(c.time, MeterType::Peak);
        ASSERT_EQ(buses.size(), 2u) << c.time;
        EXPECT_EQ(buses[0].time, c.reportTime) << c.time;
        EXPECT_EQ(buses[1].time, c.reportTime) << c.time;
        const std::vector<MeterLogItem> loudness = pane->GetItemsAtTime(c.time, MeterType::Loudness);
        ASSERT_EQ(loudness.size(), 1u) << c.time;
        EXPECT_EQ(loudness[0].time, c.reportTime) << c.time;
    }
    EXPECT_TRUE(pane->GetItemsAtTime(21 * kOneSecond, MeterType::Rms).empty());

    // With auto scroll off the sequencer manager's select time moves the columns.
    auto manager = hub.hub.GetSequencerManager();
    manager->SetAutoScroll(false);
    manager->SetSelectedTime(7 * kOneSecond + 1);
    emit manager->updateValue();
    EXPECT_NEAR(Label(MeterType::Peak, 0), 20 * std::log10(7.0 / 40), 1e-5);
}

TEST_F(MeterPaneTest, TheOwnAutoScrollBroadcastLeavesTheOtherTabsAlone)
{
    auto live = [this](MeterType type) { return pane->View(type)->BusMeterArea()->IsLiveUpdate(); };
    emit pane->View(MeterType::Peak)->Sequencer()->ChangeAutoScrollState(false);
    EXPECT_FALSE(live(MeterType::Peak));
    EXPECT_TRUE(live(MeterType::Loudness));
    EXPECT_TRUE(live(MeterType::Rms));
    hub.hub.BroadcastFlag(nullptr, false);
    EXPECT_FALSE(live(MeterType::Loudness));
    EXPECT_FALSE(live(MeterType::Rms));
}

TEST_F(MeterPaneTest, SplitterDragsReachEveryTabButOnlyALoudnessDragStopsItsRefit)
{
    pane->resize(1200, 400);
    pane->show();
    for (const MeterType type : {MeterType::Peak, MeterType::Rms})
        pane->Tabs()->setCurrentIndex(int(type));
    pane->Tabs()->setCurrentIndex(0);
    QSplitter* peak = pane->View(MeterType::Peak)->Splitter();
    peak->setSizes({500, 300});
    emit peak->splitterMoved(500, 1);
    for (const MeterType type : {MeterType::Loudness, MeterType::Rms})
        EXPECT_EQ(pane->View(type)->Splitter()->sizes(), peak->sizes());
    pane->resize(1000, 400);
    EXPECT_EQ(pane->View(MeterType::Loudness)->Splitter()->sizes().at(1), 420);
}

// Levels a meter never sees from a healthy mixer: the graphs and columns
// stay within range and nothing crashes (the sanitizers watch).
TEST_F(MeterPaneTest, JunkLevelsDrawWithinRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    hub.StartLog();
    hub.Push(QivProfilerTest::Hub::StartRecord(1, kLogStart));
    hub.Push(QivProfilerTest::LoudnessRecord(2, kLogStart + kOneSecond, nan, inf, -1e30F));
    hub.Push(QivProfilerTest::BusRecord(3, kLogStart + kOneSecond, 0, "MasterOut", {nan, -1.0F, inf, 1e30F}, {nan, inf}));
    std::vector<float> many(40, 0.5F);
    hub.Push(QivProfilerTest::BusRecord(4, kLogStart + 2 * kOneSecond, 1, "Wide", many, many));
    hub.Push(QivProfilerTest::BusRecord(5, kLogStart + 3 * kOneSecond, 250, "Far", {0.5F}, {0.5F}));
    hub.hub.OnTimeElapsed(16'000);
    pane->resize(900, 300);
    for (int tab = 0; tab < 3; ++tab) {
        pane->Tabs()->setCurrentIndex(tab);
        QivTest::SaveWidgetShot(*pane, QStringLiteral("meter_junk_%1").arg(tab));
    }
    EXPECT_EQ(Label(MeterType::Peak, 0), 0.0) << "the largest channel, clamped to 0 dB";
    Select(2 * kOneSecond);
    EXPECT_EQ(pane->View(MeterType::Peak)->BusMeterArea()->Columns().size(), 3u);
}

// Ten minutes of reports every 500 ms, fed at full speed with a tick of the
// hub every two seconds of log time.
TEST_F(MeterPaneTest, LiveLoggingKeepsABoundedTailAndEndsWithTheCurvesOfTheStoredLog)
{
    constexpr std::uint64_t kReport = 500'000;
    pane->LogStarted(nullptr, nullptr);
    hub.StartLog();
    std::uint64_t logId = 1;
    hub.Push(QivProfilerTest::Hub::StartRecord(logId++, kLogStart));
    std::vector<std::size_t> counts;
    std::uint64_t report = 0;
    for (int minute = 1; minute <= 10; ++minute) {
        for (int r = 0; r < 120; ++r) {
            ++report;
            const std::uint64_t at = kLogStart + report * kReport;
            const float wave = float(report % 17);
            hub.Push(QivProfilerTest::LoudnessRecord(logId++, at, -20.0F - wave, -25.0F, -30.0F));
            hub.Push(QivProfilerTest::BusRecord(logId++, at, 0, "MasterOut", {0.05F + wave / 40}, {0.02F}));
            hub.Push(QivProfilerTest::BusRecord(logId++, at, 1, "Reverb", {0.01F + wave / 80}, {0.01F}));
            if (report % 4 == 0)
                hub.hub.OnTimeElapsed(2'000'000);
        }
        counts.push_back(pane->LoadedItems().size());
        // Three items a report over the span the rule keeps.
        EXPECT_LE(counts.back(), 3 * (pane->LiveKeepSpan() / kReport + 1)) << minute;
        EXPECT_EQ(pane->LoadedRange().second, report * kReport);
    }
    EXPECT_EQ(counts[2], counts[9]) << "a steady tail";
    EXPECT_EQ(pane->LoadedItems().back().time, report * kReport);
    pane->LogStopped(nullptr, nullptr);
    hub.hub.LogStopped(nullptr, nullptr);
    const std::string folder = hub.instance.GetCore().GetLogFolderInfo().folder;
    ASSERT_TRUE(hub.instance.Notify(1, {}));

    // The same log opened from its folder, its peak tab paged to where the
    // live one followed.
    const ProfilerTimeClass shown = pane->View(MeterType::Peak)->Properties()->GetShowRange();
    ASSERT_GT(shown.first, 500 * kOneSecond);
    QivProfilerTest::WindowHost stored;
    View::ProfilerWindow& window = stored.Window();
    window.LoadLog(folder.data(), folder.size());
    QCoreApplication::processEvents();
    QDockWidget* dock = nullptr;
    for (QDockWidget* candidate : window.GetDocks())
        dock = candidate->objectName() == "Meter" ? candidate : dock;
    ASSERT_NE(dock, nullptr);
    auto* opened = dynamic_cast<ProfilerMeter*>(dock->widget());
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(opened->LoadedItems().empty());
    for (const MeterType type : {MeterType::Loudness, MeterType::Peak}) {
        ProfilerMeterSequencer* sequencer = opened->View(type)->Sequencer();
        opened->View(type)->Properties()->SetShowRange(shown);
        sequencer->Area()->loadedFront = sequencer->Area()->loadedBack = shown.first - 1;
        emit sequencer->Area()->RequestLoadForBack();
        const auto& live = pane->View(type)->Sequencer()->Area()->Graph()->GetGraphData(0);
        const auto& paged = sequencer->Area()->Graph()->GetGraphData(0);
        std::vector<std::pair<double, double>> a, b;
        for (const auto& [x, y] : live)
            if (x >= double(shown.first + kOneSecond))
                a.emplace_back(x, y);
        for (const auto& [x, y] : paged)
            if (x >= double(shown.first + kOneSecond) && x <= double(report * kReport))
                b.emplace_back(x, y);
        EXPECT_GT(a.size(), 50u) << int(type);
        EXPECT_EQ(a, b) << int(type);
    }
}

} // namespace
} // namespace Qivx::Zel2::Profiler
