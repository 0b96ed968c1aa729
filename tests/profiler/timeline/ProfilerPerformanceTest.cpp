#include "profiler/timeline/ProfilerPerformance.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/core/ProfilerCsvLog.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"
#include "profiler/timeline/ProfilerPerformanceTimelineTrack.h"
#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"
#include "profiler/window/ProfilerButtons.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::RecordBuilder;
namespace Id = QivProfilerTest::Id;

constexpr std::uint64_t kSessionStart = 1'000'000;
constexpr int kSamples = 40;

// A performance sample every 100 ms, and a category "Music" whose cue count
// changes every 300 ms.
std::string RecordPerformanceSession(QivProfilerTest::WindowHost& host, const std::string& name)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = host.Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    std::uint64_t logId = 1;
    std::vector<std::vector<std::uint8_t>> bytes{QivProfilerTest::Hub::StartRecord(logId++, kSessionStart)};
    bytes.push_back(RecordBuilder(2150)
                        .TimeStamp(kSessionStart + 1000)
                        .LogId(logId++)
                        .Text(156, "Music")
                        .U16(115, 3)
                        .U32(43, 3)
                        .Bytes());
    for (int k = 0; k < kSamples; ++k) {
        const std::uint64_t at = kSessionStart + 10'000 + std::uint64_t(k) * 100'000;
        bytes.push_back(RecordBuilder(2138)
                            .TimeStamp(at)
                            .LogId(logId++)
                            .Float(Id::kCpuLoad, float(k % 9) * 2.5F)
                            .U32(Id::kNumUsedVoices, std::uint32_t((k * 7) % 13))
                            .U32(Id::kAverageServerTime, 1500)
                            .U32(Id::kAverageServerInterval, 16500)
                            .U32(Id::kMaxServerTime, std::uint32_t(1000 + 250 * (k % 5)))
                            .U32(Id::kMaxServerInterval, 17000)
                            .Bytes());
        if (k % 3 == 0)
            bytes.push_back(RecordBuilder(2123)
                                .TimeStamp(at + 5'000)
                                .LogId(logId++)
                                .U16(115, 3)
                                .U16(200, std::uint16_t(k % 4 + 1))
                                .Bytes());
    }
    for (const auto& record : bytes) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
    return path + "/" + name;
}

QTreeWidgetItem* ViewerRow(ProfilerPerformance& pane, const QString& name)
{
    QTreeWidget* tree = pane.Viewer()->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    return nullptr;
}

void Press(QWidget& widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
{
    QMouseEvent event(type, QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

struct TimeListener : ProfilerViewEventInterface {
    std::vector<std::uint64_t> times;
    std::vector<bool> flags;
    void TimeSelected(ProfilerViewEventInterface*, TimeRange, std::uint64_t time) override { times.push_back(time); }
    void AutoScrollChanged(ProfilerViewEventInterface*, bool on) override { flags.push_back(on); }
};

class PerformancePane : public ::testing::Test {
protected:
    void SetUp() override { ClearStore(); }
    void TearDown() override { ClearStore(); }
    static void ClearStore()
    {
        const auto store = OpenProfilerSettings();
        store->remove("performance");
        store->sync();
    }
};

TEST_F(PerformancePane, TheViewerStartsHiddenAndTheHeaderSwitchTogglesIt)
{
    QivProfilerTest::Hub hub;
    ProfilerPerformance pane(&hub.hub);
    pane.resize(900, 600);
    pane.show();
    EXPECT_TRUE(pane.Viewer()->isHidden());
    pane.Sequencer()->PropertiesSwitch()->click();
    EXPECT_FALSE(pane.Viewer()->isHidden());
    pane.Sequencer()->PropertiesSwitch()->click();
    EXPECT_TRUE(pane.Viewer()->isHidden());
    EXPECT_EQ(pane.Viewer()->Tree()->topLevelItemCount(), 11);

    // The frame's bar scrolls the column of tracks, which is taller than the pane.
    QCoreApplication::processEvents();
    QScrollBar* bar = pane.Sequencer()->VerticalBar()->ScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* cpu = pane.Sequencer()->Area()->TypeTrack(kLogItemCpuLoad);
    const int top = cpu->mapTo(pane.Sequencer()->Area(), QPoint(0, 0)).y();
    bar->setValue(bar->maximum());
    EXPECT_EQ(cpu->mapTo(pane.Sequencer()->Area(), QPoint(0, 0)).y(), top - bar->maximum());
    pane.Unregister();
}

TEST_F(PerformancePane, AutoScrollIsBroadcastAndTheOwnEchoIgnored)
{
    QivProfilerTest::Hub hub;
    ProfilerPerformance pane(&hub.hub);
    TimeListener other;
    hub.hub.AddListener(&other);
    auto manager = hub.hub.GetSequencerManager();
    manager->SetAutoScroll(true);
    emit pane.Sequencer()->ChangeAutoScrollState(false);
    ASSERT_EQ(other.flags, std::vector<bool>{false});
    manager->SetAutoScroll(true);
    // The echo of its own broadcast changes nothing; another pane's does.
    pane.Sequencer()->AutoScrollChanged(pane.Sequencer(), false);
    EXPECT_TRUE(manager->IsAutoScroll());
    pane.Sequencer()->AutoScrollChanged(&other, false);
    EXPECT_FALSE(manager->IsAutoScroll());
    hub.hub.RemoveListener(&other);
    pane.Unregister();
}

TEST_F(PerformancePane, PerNameRowsGetAChildOnTheirFirstValue)
{
    QivProfilerTest::Hub hub;
    ProfilerPerformance pane(&hub.hub);
    ProfilerPerformancePropertiesViewer& viewer = *pane.Viewer();
    const QString category = QString::fromStdString(ItemTypeToText(kLogItemCueCountInCategory));
    viewer.OnTimeSelected({{"CPU Load", {kLogItemCpuLoad, 12.5}}, {"Music", {kLogItemCueCountInCategory, 3}},
                           {category, {kLogItemCueCountInCategory, 0}}});
    QTreeWidgetItem* cpu = ViewerRow(pane, "CPU Load");
    QTreeWidgetItem* categories = ViewerRow(pane, category);
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(cpu->text(1), "12.50%");
    ASSERT_EQ(categories->childCount(), 1) << "its own name is no child";
    EXPECT_EQ(categories->child(0)->text(0), "Music");
    EXPECT_EQ(categories->child(0)->text(1), "3");
    EXPECT_EQ(categories->text(1), "");

    viewer.OnTimeSelected({{"Music", {kLogItemCueCountInCategory, 5}}, {category, {kLogItemCueCountInCategory, 0}}});
    ASSERT_EQ(categories->childCount(), 1);
    EXPECT_EQ(categories->child(0)->text(1), "5");
    EXPECT_EQ(cpu->text(1), "12.50%") << "no entry: the old text stays";
    pane.Unregister();
}

std::vector<std::uint8_t> Sample(std::uint64_t logId, std::uint64_t time, float cpu, std::uint32_t voices)
{
    return RecordBuilder(2138)
        .TimeStamp(time)
        .LogId(logId)
        .Float(Id::kCpuLoad, cpu)
        .U32(Id::kNumUsedVoices, voices)
        .Bytes();
}

TEST_F(PerformancePane, WhileLoggingEachTickAddsTheNewSamplesAndAStartClearsTheNames)
{
    QivProfilerTest::Hub hub;
    ProfilerPerformance pane(&hub.hub);
    pane.resize(900, 600);
    pane.show();
    hub.StartLog();
    hub.Push(QivProfilerTest::Hub::StartRecord(1, kSessionStart));
    hub.Push(Sample(2, kSessionStart + 100'000, 10.0F, 3));
    hub.Push(Sample(3, kSessionStart + 200'000, 20.0F, 4));
    hub.hub.OnTimeElapsed(16'000);
    hub.Push(Sample(4, kSessionStart + 300'000, 30.0F, 5));
    hub.Push(Sample(5, kSessionStart + 400'000, 40.0F, 6));
    hub.hub.OnTimeElapsed(16'000);
    ProfilerPerformanceTimelineArea* area = pane.Sequencer()->Area();
    const auto& points = area->TypeTrack(kLogItemCpuLoad)->Points();
    std::vector<double> values;
    for (const auto& point : points)
        values.push_back(point.second);
    EXPECT_EQ(values, (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(area->TypeTrack(kLogItemCpuLoad)->LatestValue(), 40.0);
    // The viewer follows the log's end: the value before it.
    EXPECT_EQ(hub.hub.GetSequencerManager()->GetLogEndTime(), 400'000u);
    EXPECT_EQ(ViewerRow(pane, "CPU Load")->text(1), "30.00%");
    EXPECT_EQ(ViewerRow(pane, "Voice Count")->text(1), "5");

    ASSERT_TRUE(pane.PropertyManager()->AddNamedProperty(kLogItemCueCountInCategory, "Music"));
    pane.Sequencer()->LogStarted(nullptr, nullptr);
    EXPECT_TRUE(pane.PropertyManager()->CategoryList().empty());
    EXPECT_EQ(area->Tracks().size(), 11u);
    EXPECT_EQ(area->TypeTrack(kLogItemCpuLoad)->Points().size(), 1u);
    pane.Unregister();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PerformancePane, TheDialogsChangeTheTracksOnOkAndForgetThemselves)
{
    QivProfilerTest::Hub hub;
    ProfilerPerformance pane(&hub.hub);
    pane.resize(900, 600);
    pane.show();
    ProfilerPerformanceTimelineArea* area = pane.Sequencer()->Area();
    ProfilerPerformanceTimelineTrack* cpu = area->TypeTrack(kLogItemCpuLoad);

    static_cast<QAbstractButton*>(pane.Sequencer()->SettingsButton())->click();
    ProfilerPerformanceFilterDialog* filter = area->FilterDialog();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisible());
    filter->Tree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(cpu->isHidden()) << "the tracks follow on OK or Apply";
    filter->OkButton()->click();
    EXPECT_TRUE(cpu->isHidden());
    EXPECT_EQ(area->FilterDialog(), nullptr);
    EXPECT_EQ(OpenProfilerSettings()->value("performance/showSettings").toStringList().value(0), "CPU Load,0,1,10,0");

    ProfilerPerformanceTimelineTrack* voices = area->TypeTrack(kLogItemVoiceCount);
    voices->ShowTrackValuePropertyDialog();
    ProfilerPerformanceTrackValueDialog* range = voices->ValueDialog();
    ASSERT_NE(range, nullptr);
    range->FixButton()->click();
    qobject_cast<QSpinBox*>(range->UpperBox())->setValue(50);
    range->ApplyButton()->click();
    EXPECT_EQ(voices->YMaximum(), 50.0);
    EXPECT_EQ(voices->ValueDialog(), range) << "Apply keeps it open";
    range->OkButton()->click();
    EXPECT_EQ(voices->ValueDialog(), nullptr);
    pane.Unregister();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::map<std::uint64_t, QStringList> ReadCsv(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    std::map<std::uint64_t, QStringList> rows;
    QTextStream in(&file);
    in.readLine();
    std::uint64_t line = 0;
    while (!in.atEnd())
        rows[line++] = in.readLine().split(',');
    return rows;
}

TEST_F(PerformancePane, AStoredSessionGraphsTheValuesOfItsCsvRows)
{
    QivProfilerTest::WindowHost host;
    const std::string folder = RecordPerformanceSession(host, "perf");
    View::ProfilerWindow& window = host.Window();
    auto* pane = window.findChild<ProfilerPerformance*>("ProfilerPerformance");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->parentWidget()->objectName(), "Performance");
    ASSERT_NE(pane, nullptr);
    window.resize(1400, 1200);
    window.show();
    window.LoadLog("perf", 4);
    QCoreApplication::processEvents();
    ProfilerViewManager& hub = window.GetViewManager();
    ProfilerPerformanceTimelineArea* area = pane->Sequencer()->Area();

    // The category the game made has its own shown track.
    ProfilerPerformanceTimelineTrack* music = nullptr;
    for (auto* track : area->Tracks())
        if (track->GetType() == kLogItemCueCountInCategory && track->GetTrackProperties()->name == "Music")
            music = track;
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->isHidden());
    EXPECT_GT(music->Points().size(), 2u);

    // A click in the CPU track selects a time; every pane hears it, and the
    // viewer shows the values of the last samples before it.
    pane->Sequencer()->PropertiesSwitch()->click();
    QCoreApplication::processEvents();
    TimeListener other;
    hub.AddListener(&other);
    ProfilerPerformanceTimelineTrack* cpu = area->TypeTrack(kLogItemCpuLoad);
    ASSERT_NE(cpu, nullptr);
    const int header = area->GetTrackHeaderWidth();
    ASSERT_GT(cpu->width(), header + 20);
    const QPoint at((cpu->width() + header) / 2, cpu->height() / 2);
    Press(*cpu, at);
    Press(*cpu, at, QEvent::MouseButtonRelease);
    hub.RemoveListener(&other);
    ASSERT_FALSE(other.times.empty());
    const std::uint64_t selected = other.times.back();
    EXPECT_EQ(selected, hub.GetSequencerManager()->GetSelectedTime());
    ASSERT_GT(selected, 100'000u) << "inside the samples";
    ASSERT_LT(selected, std::uint64_t(kSamples) * 100'000);

    QTemporaryDir output;
    CsvExportRequest request;
    request.logFolder = folder;
    request.outputFolder = output.path().toStdString();
    const auto written = ExportLogToCsv(host.instance.GetCore(), request);
    ASSERT_TRUE(written);
    const auto rows = ReadCsv(QString::fromStdString(*written));
    for (const LogItemType type : {kLogItemCpuLoad, kLogItemVoiceCount, kLogItemPeakServerTime}) {
        const QString text = QString::fromStdString(ItemTypeToText(type));
        std::uint64_t bestTime = 0;
        QString expected;
        for (const auto& [line, cells] : rows) {
            if (cells.size() < 7 || cells[2] != text)
                continue;
            const auto record = hub.FindLogs(cells[0].toULongLong());
            ASSERT_NE(record, nullptr) << cells[0].toStdString();
            const std::uint64_t time = hub.ToRelativeTime(record->GetTimeStamp());
            if (time < selected && time >= bestTime) {
                bestTime = time;
                expected = ProfilerPerformanceTrackPropertyManager::ValueToText(type, cells[6].toDouble(), true);
            }
        }
        ASSERT_FALSE(expected.isEmpty()) << text.toStdString();
        QTreeWidgetItem* row = ViewerRow(*pane, text);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(1), expected) << text.toStdString();
    }
    QTreeWidgetItem* categories = ViewerRow(*pane, QString::fromStdString(ItemTypeToText(kLogItemCueCountInCategory)));
    ASSERT_NE(categories, nullptr);
    ASSERT_EQ(categories->childCount(), 1);
    EXPECT_EQ(categories->child(0)->text(0), "Music");

    const QImage shot = QivTest::SaveWidgetShot(*pane->parentWidget(), QStringLiteral("ProfilerPerformanceDock"));
    EXPECT_GT(QivTest::DistinctColours(shot), 8);
}

TEST_F(PerformancePane, TrimmingAndLoadingAroundKeepEverySampleOnce)
{
    QivProfilerTest::WindowHost host;
    RecordPerformanceSession(host, "perf");
    View::ProfilerWindow& window = host.Window();
    auto* pane = window.findChild<ProfilerPerformance*>("ProfilerPerformance");
    ASSERT_NE(pane, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("perf", 4);
    QCoreApplication::processEvents();
    ProfilerPerformanceTimelineArea* area = pane->Sequencer()->Area();
    const auto& points = area->TypeTrack(kLogItemCpuLoad)->Points();
    ASSERT_EQ(points.size(), std::size_t(kSamples) + 1);

    area->properties->SetShowRange({1'000'000, 2'000'000});
    emit area->ShrinkShowRange();
    ASSERT_FALSE(points.empty());
    EXPECT_GE(points.front().first, 1'000'000.0);
    EXPECT_LE(points.back().first, 2'000'000.0);
    EXPECT_EQ(area->loadedFront, 1'000'000u);
    EXPECT_EQ(area->loadedBack, 2'000'000u);

    emit area->LoadRange({0, 4'000'000});
    EXPECT_EQ(points.size(), std::size_t(kSamples)) << "every sample back once";
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_LT(points[i - 1].first, points[i].first) << i;
}

} // namespace
} // namespace Qivx::Zel2::Profiler
