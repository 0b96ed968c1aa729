// The window's hand-over from the logging thread: every stored batch crosses
// to the GUI thread with a blocking delivery, and a stop asked on the GUI
// thread while records pour in must neither wait for that delivery nor lose
// the window's state.
#include "profiler/window/ProfilerWindow.h"

#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/support/Patience.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::Hub;
using QivProfilerTest::NotedPane;

// Warnings pushed as fast as the core takes them, as a busy connector does,
// until the pusher goes.
class Flood {
public:
    explicit Flood(Qivx::Zel2::Profiler::ProfilerImpl_v1_2& instance)
        : thread_([this, &instance] {
            std::vector<std::vector<std::uint8_t>> batch{Hub::StartRecord(1, 1'000'000)};
            std::uint64_t logId = 2;
            while (pushing_.load()) {
                for (int i = 0; i < 64; ++i, ++logId)
                    batch.push_back(Hub::ErrorRecord(logId, 1'000'000 + logId, "W:busy"));
                std::vector<const QivTcpLogHeader*> records;
                for (const auto& record : batch)
                    records.push_back(reinterpret_cast<const QivTcpLogHeader*>(record.data()));
                instance.PushRecords(records.data(), records.size());
                batch.clear();
            }
        })
    {
    }
    ~Flood()
    {
        pushing_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> pushing_{true};
    std::thread thread_;
};

// Runs the GUI thread's events until the condition holds (or the time for
// a hang is up).
bool RunEventsUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < std::chrono::milliseconds(QivTest::kPatience).count())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void RunEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(ProfilerWindowConcurrencyTest, AStopDuringHeavyLoggingReturns)
{
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window.IsLogging());
    {
        Flood flood(host.instance);
        EXPECT_TRUE(RunEventsUntil([&] {
            return !pane.elapsedTimes.empty() && window.GetViewManager().GetSummary()->warningCount > 0;
        }));

        // The logging thread may be waiting inside a delivery right now.
        window.StopProfiler();
        EXPECT_FALSE(window.IsLogging());
    }
    RunEventsFor(100);
    EXPECT_FALSE(host.instance.GetCore().IsLogging());
    window.GetViewManager().RemoveListener(&pane);
}

// A listener of the core ahead of the window's own two, slow to take a
// batch: it holds the logging thread inside a delivery, not yet at the
// window, until the log is being stopped.
class SlowListener : public ProfilerEventInterface {
public:
    explicit SlowListener(const ProfilerManager& core) : core_(core) {}
    void StackedLogObjects(const std::vector<Objects::CommandBaseObjectPtr>&) override
    {
        entered = true;
        const auto end = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (core_.IsLogging() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> entered{false};

private:
    const ProfilerManager& core_;
};

// Closing the window while the logging thread delivers a batch: the thread
// goes on to the window's view manager and relay, so the log is stopped and
// that thread ended before they go.
TEST(ProfilerWindowConcurrencyTest, ClosingTheWindowWhileItLogsStopsTheLogFirst)
{
    QivProfilerTest::WindowHost host;
    SlowListener slow(host.instance.GetCore());
    host.instance.GetCore().AddListener(&slow);
    QPointer<View::ProfilerWindow> window(&host.Window());
    window->show();
    window->StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window->IsLogging());
    {
        Flood flood(host.instance);
        ASSERT_TRUE(RunEventsUntil([&] { return slow.entered.load(); }));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(host.instance.GetCore().IsLogging());
    }
    // Records that arrive after the close are refused, not delivered.
    RunEventsFor(50);
    host.instance.GetCore().RemoveListener(&slow);
}

} // namespace
