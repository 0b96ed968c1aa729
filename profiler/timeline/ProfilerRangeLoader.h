#pragma once
// Loads the records just before or after an area's loaded range, in windows
// of at least ten seconds, and turns them into the pane's items. `Host` is
// the view manager (or a stand-in with the same three queries).
#include "profiler/core/LogTypes.h"
#include "profiler/objects/CommandBaseObject.h"
#include "profiler/timeline/ProfilerSequencerManager.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {

inline constexpr std::uint64_t kMinimumLoadWindowUs = 10'000'000;

template <typename Host, typename Item>
using RangeLoaderConverter = std::function<void(Host&, std::vector<Item>&, std::vector<Objects::CommandBaseObjectPtr>)>;

namespace RangeLoaderDetail {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

inline void SortByTime(std::vector<Objects::CommandBaseObjectPtr>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->GetTimeStamp() < b->GetTimeStamp(); });
}

inline void DropEmpty(std::vector<Objects::CommandBaseObjectPtr>& records)
{
    records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
}

template <typename Host, typename Item>
void Convert(Host& host, const RangeLoaderConverter<Host, Item>& converter, std::vector<Item>& out,
             std::vector<Objects::CommandBaseObjectPtr> records)
{
    std::vector<Item> items;
    items.reserve(records.size());
    converter(host, items, std::move(records));
    out.reserve(out.size() + items.size());
    for (Item& item : items)
        out.push_back(std::move(item));
}

} // namespace RangeLoaderDetail

// The records after `loaded`; `result` becomes (target start, time of the
// last record read) unless the loaded range already reaches the log's end.
template <typename Host, typename Item>
void LoadLogsForBack(std::vector<Item>& out, Host& host, const RangeLoaderConverter<Host, Item>& converter,
                     ProfilerTimeClass target, ProfilerTimeClass logRange, ProfilerTimeClass loaded,
                     ProfilerTimeClass& result)
{
    using namespace RangeLoaderDetail;
    if (logRange.second < loaded.second)
        return;
    const std::uint64_t a = std::max(RangeLength(target), kMinimumLoadWindowUs);
    const ProfilerTimeClass log = host.ToAbsoluteRange(logRange);
    const ProfilerTimeClass from = host.ToAbsoluteRange(loaded);
    std::uint64_t w0 = from.second == kAllOnes ? kAllOnes : from.second + 1;
    std::uint64_t w1 = SaturatingAdd(w0, a);
    std::uint64_t last = kAllOnes;
    for (;;) {
        std::vector<Objects::CommandBaseObjectPtr> records = host.GetLogsInRange(w0, w1, {});
        DropEmpty(records);
        if (records.empty())
            break;
        SortByTime(records);
        last = records.back()->GetTimeStamp();
        const std::uint64_t windowStart = w0;
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [windowStart](const auto& r) { return r->GetTimeStamp() < windowStart; }),
                      records.end());
        Convert(host, converter, out, std::move(records));
        // The log's end was reached, or a chunk already reached past the window.
        if (log.second <= w1 || w1 <= last)
            break;
        w0 = std::min(log.second, w1 + 1);
        w1 = std::min(log.second, SaturatingAdd(w0, a));
        if (w1 <= w0)
            break;
    }
    result = {target.first, host.ToRelativeTime(last)};
}

// The records before `loaded`; the window nearest the loaded range comes
// first in `out`. `result` becomes (time of the earliest record read, target
// end), or (0, target end) when nothing was read.
template <typename Host, typename Item>
void LoadLogsForFront(std::vector<Item>& out, Host& host, const RangeLoaderConverter<Host, Item>& converter,
                      ProfilerTimeClass target, ProfilerTimeClass logRange, ProfilerTimeClass loaded,
                      ProfilerTimeClass& result)
{
    using namespace RangeLoaderDetail;
    if (loaded.first < logRange.first)
        return;
    const std::uint64_t a = std::max(RangeLength(target), kMinimumLoadWindowUs);
    const ProfilerTimeClass log = host.ToAbsoluteRange(logRange);
    const ProfilerTimeClass from = host.ToAbsoluteRange(loaded);
    std::uint64_t w1 = from.first == 0 ? 0 : from.first - 1;
    std::uint64_t w0 = w1 < a ? 0 : w1 - a;
    bool read = false;
    std::uint64_t first = 0;
    for (;;) {
        std::vector<Objects::CommandBaseObjectPtr> records = host.GetLogsInRange(w0, w1, {});
        DropEmpty(records);
        if (records.empty())
            break;
        SortByTime(records);
        read = true;
        first = records.front()->GetTimeStamp();
        const std::uint64_t windowEnd = w1;
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [windowEnd](const auto& r) { return r->GetTimeStamp() > windowEnd; }),
                      records.end());
        Convert(host, converter, out, std::move(records));
        if (w0 <= log.first || first <= w0)
            break;
        w1 = std::max(log.first, w0 == 0 ? 0 : w0 - 1);
        w0 = std::max(log.first, w1 < a ? 0 : w1 - a);
        if (w1 <= w0)
            break;
    }
    result = {read ? host.ToRelativeTime(first) : 0, target.second};
}

} // namespace Qivx::Zel2::Profiler
