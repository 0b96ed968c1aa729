// The window's hand-over from the logging thread: every stored batch crosses
// to the GUI thread with a blocking delivery, and a stop asked on the GUI
// thread while records pour in must neither wait for that delivery nor lose
// the window's state.
#include "profiler/window/ProfilerWindow.h"

#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::Hub;
using QivProfilerTest::NotedPane;

TEST(ProfilerWindowConcurrencyTest, AStopDuringHeavyLoggingReturns)
{
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window.IsLogging());

    std::atomic<bool> pushing{true};
    std::thread connector([&] {
        std::vector<std::vector<std::uint8_t>> batch{Hub::StartRecord(1, 1'000'000)};
        std::uint64_t logId = 2;
        while (pushing.load()) {
            for (int i = 0; i < 64; ++i, ++logId)
                batch.push_back(Hub::ErrorRecord(logId, 1'000'000 + logId, "W:busy"));
            std::vector<const QivTcpLogHeader*> records;
            for (const auto& record : batch)
                records.push_back(reinterpret_cast<const QivTcpLogHeader*>(record.data()));
            host.instance.PushRecords(records.data(), records.size());
            batch.clear();
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(pane.elapsedTimes.empty());
    EXPECT_GT(window.GetViewManager().GetSummary()->warningCount, 0);

    // The logging thread may be waiting inside a delivery right now.
    window.StopProfiler();
    EXPECT_FALSE(window.IsLogging());
    pushing = false;
    connector.join();
    clock.restart();
    while (clock.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(host.instance.GetCore().IsLogging());
    window.GetViewManager().RemoveListener(&pane);
}

} // namespace
