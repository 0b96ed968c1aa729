// The log core's logging thread and queries.
#include "platform/file/MappedFile.h"
#include "profiler/core/LogPageFile.h"
#include "profiler/core/ProfilerImpl.h"
#include "tests/profiler/core/LogTestSupport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace {

using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::Record;

// Records 0 to count - 1, 1 ms apart from 1 s on, of which about 16 fill a
// page.
std::vector<Record> Bulk(std::size_t count, std::uint64_t firstId = 0)
{
    std::vector<Record> records;
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(QivProfilerTest::BulkRecord(firstId + i, 1000000 + 1000 * (firstId + i), QivProfilerTest::kBulkRecordBytes));
    return records;
}

using QivProfilerTest::Ids;
using QivProfilerTest::LogIdsOf;

// A listener that blocks its delivery until the stopping thread has come
// back, as a window's queued delivery to its own thread does.
class BlockingListener : public ProfilerEventInterface {
public:
    void StackedLogObjects(const std::vector<Objects::CommandBaseObjectPtr>&) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return released_; });
        ++deliveries_;
        wake_.notify_all();
    }
    void WaitUntilInside()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return entered_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    // The deliveries made, once at least `least` are done (or the time for
    // a hang is up).
    int Deliveries(int least)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, QivTest::kPatience, [&] { return deliveries_ >= least; });
        return deliveries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool entered_ = false;
    bool released_ = false;
    int deliveries_ = 0;
};

class ProfilerManagerTest : public testing::Test {
protected:
    void SetUp() override { folder_ = QivProfilerTest::RecordLog(root_.Path(), "bulk", Bulk(40)); }
    void Open()
    {
        std::string name = folder_;
        profiler_.Notify(4, {name.data()});
        profiler_.Notify(2, {});
    }
    ProfilerManager& Core() { return profiler_.GetCore(); }

    QivProfilerTest::TempFolder root_;
    std::string folder_;
    // Outlives the instance, whose threads may still be inside it.
    BlockingListener blocking_;
    ProfilerImpl_v1_2 profiler_;
};

TEST_F(ProfilerManagerTest, QueriesAnswerInWholePages)
{
    Open();
    const std::vector<LogPageInfo> pages = Core().GetLogPages();
    ASSERT_EQ(pages.size(), 3U);
    // The first id of each page, and each page's size in records.
    const std::uint64_t perPage = pages[0].count;
    EXPECT_EQ(pages[1].firstLogId, perPage);
    EXPECT_EQ(pages[0].count + pages[1].count + pages[2].count, 40U);

    EXPECT_EQ(LogIdsOf(Core().GetLogsByIdRange(perPage + 1, perPage + 2)), Ids(perPage, 2 * perPage - 1));
    EXPECT_EQ(LogIdsOf(Core().GetLogsByIdRange(perPage - 1, perPage)), Ids(0, 2 * perPage - 1));
    EXPECT_EQ(LogIdsOf(Core().GetLogsByIndex(1000, 2000)), std::vector<std::uint64_t>{});
    const std::uint64_t middle = 1000000 + 1000 * (perPage + 3);
    EXPECT_EQ(LogIdsOf(Core().GetLogsInTimeRange(middle, middle)), Ids(perPage, 2 * perPage - 1));
    EXPECT_EQ(LogIdsOf(Core().GetAllLogs()), Ids(0, 39));

    ASSERT_NE(Core().FindLogById(perPage + 3), nullptr);
    EXPECT_EQ(Core().FindLogById(perPage + 3)->GetTimeStamp(), middle);
    EXPECT_EQ(Core().FindLogs(99), nullptr);
    ASSERT_NE(Core().FindLogAtTime(middle), nullptr);
    EXPECT_EQ(Core().FindLogAtTime(middle)->GetLogId(), perPage + 3);
    EXPECT_EQ(Core().FindLogAtTime(middle + 1), nullptr);

    // The index set keeps the records of its commands only.
    EXPECT_EQ(Core().GetLogsByIdRange(0, 1, {290}).size(), perPage);
    EXPECT_TRUE(Core().GetLogsByIdRange(0, 1, {86}).empty());
    EXPECT_EQ(Core().FindLogById(3, {86}), nullptr);

    const std::vector<std::uint8_t> buffered = Core().ReadBufferedPage();
    EXPECT_EQ(buffered.size(), pages[2].bytes);
}

TEST_F(ProfilerManagerTest, AQueryWhileTheWriterHoldsThePagesGivesUpAfterAboutThreeTenthsOfASecond)
{
    Open();
    ASSERT_FALSE(Core().GetAllLogs().empty());
    auto pages = Core().HoldPagesForTests();
    // The query gives up while the pages are still held: it does not wait
    // for the writer, however long the machine takes to get there.
    std::future<bool> query = std::async(std::launch::async, [&] {
        const auto started = std::chrono::steady_clock::now();
        const bool empty = Core().GetLogsByIdRange(0, 5).empty();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(290));
        return empty;
    });
    const bool gaveUp = query.wait_for(QivTest::kPatience) == std::future_status::ready;
    EXPECT_TRUE(gaveUp) << "the query waited for the writer";
    if (!gaveUp)
        pages.unlock();
    EXPECT_TRUE(query.get());
    EXPECT_EQ(Core().FindLogById(1), nullptr);
}

TEST_F(ProfilerManagerTest, AStoredLogOpensWithItsFirstTwentySecondsAndItsRangeAndCount)
{
    // Records 1 ms apart: the first 20 s are all of them, so a log of
    // records 1 s apart is made for the cut.
    std::vector<Record> records;
    for (std::uint64_t i = 0; i < 30; ++i)
        records.push_back(QivProfilerTest::BulkRecord(i, 1000000 + 1000000 * i, 64));
    const std::string folder = QivProfilerTest::RecordLog(root_.Path(), "seconds", records);
    QivProfilerTest::EventLog events;
    Core().AddListener(&events);
    std::string name = folder;
    profiler_.Notify(4, {name.data()});
    profiler_.Notify(2, {});
    Core().RemoveListener(&events);
    ASSERT_EQ(events.Names(), (std::vector<std::string>{"AllReset", "LoadLogObjects", "PageLogLoaded"}));
    const auto all = events.Events();
    EXPECT_EQ(all[1].objects, 20U);
    EXPECT_EQ(all[2].info.folder, folder);
    EXPECT_EQ(all[2].info.firstTime, 1000000U);
    EXPECT_EQ(all[2].info.endTime, 30000000U);
    EXPECT_EQ(all[2].info.recordCount, 30U);
    EXPECT_EQ(Core().GetLogHeader()->recordCount, 30U);
    EXPECT_EQ(Core().GetLatestRecordTime(), 30000000U);
}

// Pushes from two threads while two others query, then stops: the
// logging thread, the page lock and the books meet every thread.
TEST_F(ProfilerManagerTest, ConcurrencyOfPushesQueriesAndAStop)
{
    QivProfilerTest::EventLog events;
    Core().AddListener(&events);
    std::string root = root_.Path();
    profiler_.Notify(8, {root.data()});
    std::string name = "concurrent";
    ASSERT_TRUE(profiler_.Notify(0, {nullptr, name.data()}));
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < 200; ++i)
                QivProfilerTest::Push(profiler_, {QivProfilerTest::BulkRecord(std::uint64_t(t) * 1000 + i, 1000000 + i, 4096)});
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            while (!done) {
                Core().GetLogsByIdRange(0, 5);
                Core().FindLogById(1001);
                Core().GetLogPages();
                Core().GetPlaybackManager();
                Core().GetLatestRecordTime();
            }
        });
    threads[0].join();
    threads[1].join();
    ASSERT_TRUE(profiler_.Notify(1, {}));
    done = true;
    threads[2].join();
    threads[3].join();
    Core().RemoveListener(&events);
    EXPECT_EQ(Core().GetLogFolderInfo().recordCount, 400U);
    EXPECT_EQ(Core().GetAllLogs().size(), 400U);
    EXPECT_LE(events.StackedObjects(), 400U);
}

TEST_F(ProfilerManagerTest, ConcurrencyAStopWhileAListenerWaitsForTheStoppingThreadReturns)
{
    BlockingListener& listener = blocking_;
    Core().AddListener(&listener);
    std::string root = root_.Path();
    profiler_.Notify(8, {root.data()});
    std::string name = "blocked";
    ASSERT_TRUE(profiler_.Notify(0, {nullptr, name.data()}));
    QivProfilerTest::Push(profiler_, Bulk(3));
    listener.WaitUntilInside();
    QivProfilerTest::Push(profiler_, Bulk(3, 3));
    ASSERT_TRUE(profiler_.Notify(1, {}));
    // Stopped while the delivery still waits: every record is stored.
    EXPECT_EQ(Core().GetLogFolderInfo().recordCount, 6U);
    EXPECT_FALSE(Core().IsLogging());
    listener.Release();
    EXPECT_EQ(listener.Deliveries(1), 1);
    Core().RemoveListener(&listener);
    // Nothing more is delivered once stopping; the next start joins the
    // thread that was left in the listener.
    name = "after";
    ASSERT_TRUE(profiler_.Notify(0, {nullptr, name.data()}));
    ASSERT_TRUE(profiler_.Notify(1, {}));
    EXPECT_EQ(listener.Deliveries(1), 1);
}

TEST_F(ProfilerManagerTest, AFullDiskWhileLoggingKeepsWhatWasStoredAndGoesOn)
{
    const QivProfilerTest::QuietReports quiet;
    std::string root = root_.Path();
    profiler_.Notify(8, {root.data()});
    std::string name = "full";
    ASSERT_TRUE(profiler_.Notify(0, {nullptr, name.data()}));
    // The first 64 MiB step is reserved; the next one cannot be.
    Qivx::Platform::SetMappedFileFaultForTests({"logs.profv4", ENOSPC, LogPageFile::kGrowBytes});
    const std::size_t fitting = 16 * 15;
    QivProfilerTest::Push(profiler_, Bulk(fitting + 40));
    profiler_.GetCore().Flush();
    const std::optional<Utility::MemoryMapException> failure = Core().GetStoreFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Code(), 112U);
    // Later records are dropped, the stop still finishes the folder.
    QivProfilerTest::Push(profiler_, Bulk(2, 1000));
    ASSERT_TRUE(profiler_.Notify(1, {}));
    Qivx::Platform::ClearMappedFileFaultForTests();
    const std::uint64_t stored = Core().GetLogFolderInfo().recordCount;
    EXPECT_GE(stored, fitting);
    EXPECT_LT(stored, fitting + 40);
    EXPECT_EQ(LogIdsOf(Core().GetAllLogs()), Ids(0, stored - 1));
    EXPECT_FALSE(Core().GetMessages().empty());
    EXPECT_FALSE(Core().CheckLogRepair(Core().GetCurrentLogFolderPath()).first);
}

} // namespace
