#pragma once
// The items the timeline's tracks are made of: players, cue playbacks,
// voices, cue sheets, errors, warnings and user logs, each a span (or a
// point) on the relative time axis.
#include "profiler/window/ViewItems.h"

#include <cstdint>
#include <vector>

namespace Qivx::Zel2::Profiler {

struct TimelineLogItem : ViewItemBase {
    TextId cueSheetNameId = 0;
    TextId cueNameId = 0;
    std::uint64_t playerHandle = 0;
    std::uint64_t playbackId = kOpenTime;
    std::uint64_t voiceId = kOpenTime;

    std::uint64_t LogId() const { return object ? object->GetLogId() : kOpenTime; }
};

// Ordered sets of items sort by time, then by log id.
struct TimelineItemOrder {
    bool operator()(const TimelineLogItem& a, const TimelineLogItem& b) const
    {
        if (a.time != b.time)
            return a.time < b.time;
        return a.LogId() < b.LogId();
    }
};

// At most one item per object; spans of playbacks and voices come from the
// log core's playback book.
std::vector<TimelineLogItem> ConvertToTimelineLogItems(ItemConversionHost& host,
                                                       const Objects::CommandBaseObjectPtr& object);
// The objects are consumed; the items are appended in input order.
void ConvertToTimelineLogItems(ItemConversionHost& host, std::vector<Objects::CommandBaseObjectPtr> objects,
                               std::vector<TimelineLogItem>& items);
inline std::vector<TimelineLogItem> ToTimelineItems(ItemConversionHost& host,
                                                    const Objects::CommandBaseObjectPtr& object)
{
    return ConvertToTimelineLogItems(host, object);
}

} // namespace Qivx::Zel2::Profiler
