#include "tests/profiler/textlog/ProviderTestSupport.h"

#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/window/WindowRecords.h"

#include <thread>

namespace QivProfilerTest {

namespace O = Qivx::Zel2::Profiler::Objects;

NumberedRecords::NumberedRecords(std::uint64_t count, std::vector<std::uint64_t> hidden)
{
    host.start = 0;
    for (std::uint64_t id = 1; id <= count; ++id) {
        const std::uint64_t time = id * 1000;
        if (std::find(hidden.begin(), hidden.end(), id) != hidden.end()) {
            records[id] = MakeCommand<O::CpuLoadAndUseVoicesObject>(138, id, time);
        } else {
            auto start = MakeCommand<O::ExPlayer_Start>(48, id, time);
            start->playerHn = id;
            records[id] = start;
        }
    }
}

std::vector<NumberedRecords::ObjectPtr> NumberedRecords::GetLogsByIndex(std::uint64_t first, std::uint64_t last)
{
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        queries.emplace_back(first, last);
        if (busyAnswers > 0) {
            --busyAnswers;
            return {};
        }
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    std::vector<ObjectPtr> found;
    for (auto it = records.lower_bound(first); it != records.end() && it->first <= last; ++it)
        found.push_back(it->second);
    return found;
}

NumberedRecords::ObjectPtr NumberedRecords::FindLog(std::uint64_t logId)
{
    const auto found = records.find(logId);
    return found != records.end() ? found->second : nullptr;
}

void NumberedRecords::Hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void NumberedRecords::Release()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

std::vector<std::uint64_t> RowTable::LogIds()
{
    std::lock_guard lock(mutex);
    std::vector<std::uint64_t> ids;
    for (const auto& row : rows)
        ids.push_back(row->LogId());
    return ids;
}

} // namespace QivProfilerTest
