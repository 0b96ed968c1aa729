#include <gtest/gtest.h>

#include "runtime/base/QivEvent.h"
#include "runtime/base/QivThread.h"
#include "tests/runtime/ErrorCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    std::atomic<std::uint64_t> id{0};
    std::string systemName;
};

// The name as the system shows it, read by the thread itself.
std::string SystemThreadName()
{
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void RecordSelf(void* argument)
{
    auto* seen = static_cast<Seen*>(argument);
    seen->systemName = SystemThreadName();
    seen->id.store(qivThread_GetCurrentId());
}

} // namespace

TEST(QivThreadTest, RunsTheBodyUnderItsNameAndKnowsItsId)
{
    alignas(8) unsigned char area[QIV_THREAD_WORK_SIZE];
    Seen seen;
    QivThread* thread = qivThread_Create(area, sizeof area, RecordSelf, &seen, "Short Name");
    ASSERT_NE(thread, nullptr);
    const std::uint64_t id = thread->threadId.load();
    qivThread_Destroy(thread);
    EXPECT_EQ(seen.id.load(), id);
    EXPECT_NE(id, qivThread_GetCurrentId());
    EXPECT_EQ(seen.systemName, "Short Name");
}

TEST(QivThreadTest, LongNamesAreCutForTheSystemOnly)
{
    alignas(8) unsigned char area[QIV_THREAD_WORK_SIZE];
    Seen seen;
    const char* name = "KestoBounceWaveFileWriteThread";
    QivThread* thread = qivThread_Create(area, sizeof area, RecordSelf, &seen, name);
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->name, name);
    qivThread_Destroy(thread);
    EXPECT_EQ(seen.systemName, std::string(name).substr(0, 15));
}

TEST(QivThreadTest, APriorityTheSystemRefusesDoesNotFailTheThread)
{
    alignas(8) unsigned char area[QIV_THREAD_WORK_SIZE];
    Seen seen;
    QivThreadSettings settings;
    settings.priority = 15; // time-critical: refused to an ordinary user
    settings.stackSize = 256 * 1024;
    QivThread* thread =
        qivThread_CreateCore(area, sizeof area, RecordSelf, &seen, "Priority", settings);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->priority, 15);
    qivThread_SetPriority(thread, -2);
    EXPECT_EQ(thread->priority, -2);
    qivThread_Destroy(thread);
    EXPECT_NE(seen.id.load(), 0u);
}

TEST(QivThreadTest, ReportsAnAreaTooSmall)
{
    ErrorCapture capture;
    unsigned char area[16];
    EXPECT_EQ(qivThread_Create(area, sizeof area, RecordSelf, nullptr, "x"), nullptr);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E20231204207"});
}

namespace {

struct ServerSteps {
    alignas(8) unsigned char eventArea[QIV_EVENT_WORK_SIZE];
    QivEvent* event = nullptr;
    std::atomic<int> started{0};
    std::atomic<int> processed{0};
    std::atomic<int> waits{0};
    std::atomic<int> ended{0};
    int workLeft = 0; // process steps that report work left before idling
};

void Start(void* steps) { static_cast<ServerSteps*>(steps)->started += 1; }
int Process(void* steps)
{
    auto* s = static_cast<ServerSteps*>(steps);
    s->processed += 1;
    return s->workLeft-- > 0 ? 1 : 0;
}
void Wait(void* steps)
{
    auto* s = static_cast<ServerSteps*>(steps);
    s->waits += 1;
    qivEvent_WaitAndReset(s->event);
}
void Signal(void* steps) { qivEvent_Set(static_cast<ServerSteps*>(steps)->event); }
void End(void* steps) { static_cast<ServerSteps*>(steps)->ended += 1; }

QivServerThreadConfig ConfigFor(ServerSteps& steps)
{
    QivServerThreadConfig config;
    config.startFunc = Start;
    config.startArgument = &steps;
    config.processFunc = Process;
    config.processArgument = &steps;
    config.waitFunc = Wait;
    config.waitArgument = &steps;
    config.signalFunc = Signal;
    config.signalArgument = &steps;
    config.endFunc = End;
    config.endArgument = &steps;
    config.name = "Test Server Thread";
    return config;
}

} // namespace

TEST(QivServerThreadConcurrencyTest, WaitsOnlyWhenNoWorkIsLeftAndEndsOnStop)
{
    ServerSteps steps;
    steps.event = qivEvent_Create(steps.eventArea, sizeof steps.eventArea);
    steps.workLeft = 2;
    alignas(8) unsigned char area[QIV_SERVER_THREAD_WORK_SIZE];
    QivServerThread* server = qivThread_CreateServerThread(area, sizeof area, ConfigFor(steps));
    ASSERT_NE(server, nullptr);
    EXPECT_NE(qivThread_GetServerThreadId(server), 0u);
    qivThread_WakeServerThread(server);
    // The first wait, then three process steps of which two had work left,
    // then the second wait.
    while (steps.waits.load() < 2)
        std::this_thread::yield();
    EXPECT_EQ(steps.processed.load(), 3);
    qivThread_SetServerThreadPriority(server, 1);
    qivThread_DestroyServerThread(server);
    EXPECT_EQ(steps.started.load(), 1);
    EXPECT_EQ(steps.ended.load(), 1);
    EXPECT_EQ(steps.processed.load(), 3);
    qivEvent_Destroy(steps.event);
}

namespace {

// A thread whose end takes a while: it ends once the stop has signalled it
// again, as the stop does until the thread has ended.
struct SlowEnd {
    ServerSteps steps;
    std::atomic<int> signals{0};
    std::atomic<int> signalsAtEnd{-1};
    std::atomic<bool> endDone{false};
};

void CountSignal(void* argument)
{
    auto* slow = static_cast<SlowEnd*>(argument);
    ++slow->signals;
    qivEvent_Set(slow->steps.event);
}

void EndAfterTwoMoreSignals(void* argument)
{
    auto* slow = static_cast<SlowEnd*>(argument);
    const int seen = slow->signals.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (slow->signals.load() < seen + 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    slow->signalsAtEnd = slow->signals.load();
    End(&slow->steps);
    slow->endDone = true;
}

} // namespace

// The stop wakes a thread that would otherwise wait for ever (nothing else
// signals it), keeps signalling it while its end runs, and returns once the
// thread has ended, never before.
TEST(QivServerThreadConcurrencyTest, AStopWakesTheThreadAndReturnsOnceItHasEnded)
{
    SlowEnd slow;
    slow.steps.event = qivEvent_Create(slow.steps.eventArea, sizeof slow.steps.eventArea);
    QivServerThreadConfig config = ConfigFor(slow.steps);
    config.signalFunc = CountSignal;
    config.signalArgument = &slow;
    config.endFunc = EndAfterTwoMoreSignals;
    config.endArgument = &slow;
    alignas(8) unsigned char area[QIV_SERVER_THREAD_WORK_SIZE];
    QivServerThread* server = qivThread_CreateServerThread(area, sizeof area, config);
    ASSERT_NE(server, nullptr);
    while (slow.steps.waits.load() < 1)
        std::this_thread::yield();
    std::future<void> stop = std::async(std::launch::async, [server] { qivThread_DestroyServerThread(server); });
    const bool returned = stop.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the stop neither woke the thread nor signalled it again";
    if (!returned) {
        // Let the thread and the stop go, so the test fails instead of hanging.
        slow.signals += 2;
        qivEvent_Set(slow.steps.event);
    }
    stop.get();
    EXPECT_TRUE(slow.endDone.load());
    EXPECT_EQ(slow.steps.ended.load(), 1);
    EXPECT_EQ(slow.steps.started.load(), 1);
    EXPECT_GE(slow.signalsAtEnd.load(), 3) << "one signal to wake it, two while it ended";
    qivEvent_Destroy(slow.steps.event);
}

TEST(QivServerThreadConcurrencyTest, ManyServerThreadsStartAndStopAtOnce)
{
    constexpr int Count = 4;
    std::vector<std::thread> owners;
    std::atomic<int> cleanStops{0};
    for (int i = 0; i < Count; ++i)
        owners.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                ServerSteps steps;
                steps.event = qivEvent_Create(steps.eventArea, sizeof steps.eventArea);
                alignas(8) unsigned char area[QIV_SERVER_THREAD_WORK_SIZE];
                QivServerThread* server =
                    qivThread_CreateServerThread(area, sizeof area, ConfigFor(steps));
                if (server == nullptr)
                    return;
                qivThread_SignalServerThread(server);
                qivThread_DestroyServerThread(server);
                cleanStops += steps.ended.load();
                qivEvent_Destroy(steps.event);
            }
        });
    for (std::thread& owner : owners)
        owner.join();
    EXPECT_EQ(cleanStops.load(), Count * 5);
}
