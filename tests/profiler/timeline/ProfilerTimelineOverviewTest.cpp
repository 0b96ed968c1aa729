#include "profiler/core/ProfilerImpl.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

// A stored log of `seconds` of CPU-load records every 100 ms whose voice
// count climbs and falls.
std::string RecordCpuLog(QivProfilerTest::WindowHost& host, const std::string& name, int seconds)
{
    ProfilerImpl_v1_2 recorder;
    std::string path = host.Root();
    recorder.Notify(8, {path.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    EXPECT_TRUE(recorder.Notify(0, {&mode, folder.data()}));
    std::vector<std::vector<std::uint8_t>> bytes{QivProfilerTest::Hub::StartRecord(1, 1'000'000)};
    for (int i = 0; i < seconds * 10; ++i)
        bytes.push_back(QivProfilerTest::RecordBuilder(2138)
                            .TimeStamp(1'000'000 + std::uint64_t(i) * 100'000)
                            .LogId(std::uint64_t(i) + 2)
                            .Float(136, float(i % 50))
                            .U32(137, std::uint32_t(i % 40))
                            .Bytes());
    for (const auto& record : bytes) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        recorder.PushRecords(&header, 1);
    }
    recorder.GetCore().Flush();
    recorder.Notify(1, {});
    return path + "/" + name;
}

ProfilerTimelineOverview* DockedOverview(View::ProfilerWindow& window)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == "OverView")
            return dynamic_cast<ProfilerTimelineOverview*>(dock->widget());
    return nullptr;
}

TEST(ProfilerTimelineOverviewTest, AStoredLogDrawsTheVoiceAndCpuGraphs)
{
    QivProfilerTest::WindowHost host;
    RecordCpuLog(host, "cpu", 30);
    View::ProfilerWindow& window = host.Window();
    ProfilerTimelineOverview* overview = DockedOverview(window);
    ASSERT_NE(overview, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("cpu", 3);
    overview->WaitForWorker();
    QCoreApplication::processEvents();

    const std::vector<int> bars = overview->VoiceBars();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(*std::max_element(bars.begin(), bars.end()), 39);
    EXPECT_EQ(overview->FrontImage().format(), QImage::Format_ARGB32_Premultiplied);
    const QImage voices = QivTest::SaveWidgetShot(*overview, QStringLiteral("ProfilerOverviewVoices"));
    EXPECT_GT(QivTest::DistinctColours(voices), 3);

    overview->SetMode(ProfilerTimelineOverview::CpuMode);
    overview->WaitForWorker();
    QCoreApplication::processEvents();
    const std::vector<QPoint> cpu = overview->CpuPoints();
    ASSERT_GT(cpu.size(), 2u);
    EXPECT_EQ(cpu.front(), QPoint(0, overview->height()));
    EXPECT_TRUE(std::any_of(cpu.begin(), cpu.end(), [](const QPoint& p) { return p.y() < 20; }))
        << "the peaks reach near the top (49 of 53)";
    const QImage shot = QivTest::SaveWidgetShot(*overview, QStringLiteral("ProfilerOverviewCpu"));
    EXPECT_GT(QivTest::DistinctColours(shot), 3);

    // A curve drawing shows its progress: with no wait between refreshes
    // every line shows a partial image, the last one the whole curve.
    const int before = overview->ProgressiveRefreshes();
    overview->SetProgressInterval(0);
    overview->SetMode(ProfilerTimelineOverview::CpuMode);
    overview->WaitForWorker();
    EXPECT_EQ(overview->ProgressiveRefreshes() - before, int(cpu.size()) - 1);
    EXPECT_EQ(overview->LoadState(), ProfilerTimelineOverview::Idle);
    EXPECT_EQ(overview->CpuPoints(), cpu);
}

TEST(ProfilerTimelineOverviewTest, ShowRangeFollowsTheSliderAndClicksSelectATime)
{
    QivProfilerTest::WindowHost host;
    RecordCpuLog(host, "cpu", 20);
    View::ProfilerWindow& window = host.Window();
    ProfilerTimelineOverview* overview = DockedOverview(window);
    ASSERT_NE(overview, nullptr);
    window.resize(1400, 900);
    window.show();
    window.LoadLog("cpu", 3);
    overview->WaitForWorker();
    auto manager = window.GetViewManager().GetSequencerManager();
    std::vector<int> moves;
    QObject::connect(manager.get(), &ProfilerSequencerManager::updateShowRange,
                     [&](ProfilerSequencerManager::ScrollDirection d) { moves.push_back(int(d)); });
    overview->setRange(2'000'000, 5'000'000);
    EXPECT_EQ(manager->GetShowRange(), (TimeRange{2'000'000, 5'000'000}));
    EXPECT_FALSE(moves.empty());

    // A press left of the shown range selects the time under it for every pane.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overview, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 40), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overview, &release);
    EXPECT_GT(manager->GetSelectedTime(), 0u);
    EXPECT_LT(manager->GetSelectedTime(), 2'000'000u);
    EXPECT_EQ(manager->GetShowRange(), (TimeRange{2'000'000, 5'000'000})) << "the range stays";

    overview->AllReset(nullptr, nullptr);
    moves.clear();
    manager->SetLogRange({0, 0});
    overview->setRange(1, 3);
    EXPECT_TRUE(moves.empty()) << "nothing is sent without a log";
    EXPECT_TRUE(overview->VoiceBars().empty());
}

// The pane goes while its worker still reads the log.
TEST(ProfilerTimelineOverviewConcurrencyTest, DestroyingOrResettingDuringALoadIsClean)
{
    QivProfilerTest::WindowHost host;
    RecordCpuLog(host, "cpu", 60);
    View::ProfilerWindow& window = host.Window();
    window.resize(1200, 800);
    window.show();
    window.LoadLog("cpu", 3);
    ProfilerViewManager& hub = window.GetViewManager();
    for (int round = 0; round < 5; ++round) {
        auto* overview = new ProfilerTimelineOverview(&hub);
        overview->resize(900, 80);
        overview->PageLogLoaded(nullptr, {});
        overview->SetMode(round % 3);
        if (round % 2 == 0)
            overview->AllReset(nullptr, nullptr);
        delete overview;
    }
    QCoreApplication::processEvents();
}

} // namespace
} // namespace Qivx::Zel2::Profiler
