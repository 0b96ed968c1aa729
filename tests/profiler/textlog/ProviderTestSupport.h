#pragma once
// A record source of numbered records and a table that only keeps rows, for
// the text-log provider's tests.
#include "profiler/textlog/ProfilerTextlogDataProvidor.h"
#include "tests/profiler/window/FakeConversionHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace QivProfilerTest {

class NumberedRecords : public Qivx::Zel2::Profiler::TextLogRecordSource {
public:
    using ObjectPtr = Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr;

    // Log ids 1 to `count`, one player start each, 1 ms apart; the ids in
    // `hidden` are performance samples, which the default filter hides.
    explicit NumberedRecords(std::uint64_t count, std::vector<std::uint64_t> hidden = {});

    std::vector<ObjectPtr> GetLogsByIndex(std::uint64_t first, std::uint64_t last) override;
    ObjectPtr FindLog(std::uint64_t logId) override;
    std::vector<ObjectPtr> GetNewLogs() override { return newLogs; }
    Qivx::Zel2::Profiler::ItemConversionHost& ConversionHost() override { return host; }

    // Queries wait while held.
    void Hold();
    void Release();

    FakeConversionHost host;
    std::map<std::uint64_t, ObjectPtr> records;
    std::vector<ObjectPtr> newLogs;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> queries;
    std::chrono::milliseconds delay{0};
    // Empty answers given before the real ones, as a busy log gives them.
    int busyAnswers = 0;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

class RowTable : public Qivx::Zel2::Profiler::TextLogRowTable {
public:
    std::mutex& TableMutex() override { return mutex; }
    Qivx::Zel2::Profiler::RowList& Rows() override { return rows; }
    void ReplaceRows(Qivx::Zel2::Profiler::RowList list) override
    {
        std::lock_guard lock(mutex);
        rows = std::move(list);
    }
    std::uint64_t DrawStartIndex() const override { return drawStart; }
    void SetDrawStartIndex(std::uint64_t index, bool force) override
    {
        if (force || !replacementLock)
            drawStart = index;
    }
    void SetRowReplacementLock(bool locked) override { replacementLock = locked; }
    void SetLoading(bool on) override { loading = on; }
    void Refresh() override {}
    void ScrollToEnd() override { ++scrolledToEnd; }

    // The log ids of the rows, in order.
    std::vector<std::uint64_t> LogIds();

    std::mutex mutex;
    Qivx::Zel2::Profiler::RowList rows;
    std::atomic<std::uint64_t> drawStart{0};
    std::atomic<bool> replacementLock{false};
    std::atomic<bool> loading{false};
    int scrolledToEnd = 0;
};

} // namespace QivProfilerTest
