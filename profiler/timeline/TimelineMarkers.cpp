#include "profiler/timeline/TimelineMarkers.h"

#include "profiler/core/LogVocabulary.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Qivx::Zel2::Profiler {

namespace {

bool EarlierThan(const MarkerEntry& entry, profiler_time_t time) { return entry.item.time < time; }
bool LaterThan(profiler_time_t time, const MarkerEntry& entry) { return time < entry.item.time; }

bool IsVoiceLimit(std::uint8_t action)
{
    return action == kLogActionKillByVoiceLimitation || action == kLogActionCancelByVoiceLimitation;
}

} // namespace

bool IsMarkerItem(const TimelineLogItem& item)
{
    switch (item.itemType) {
    case kLogItemError:
    case kLogItemUserLog:
    case kLogItemWarning: return true;
    case kLogItemCue:
        return item.actionType == kLogActionStopByLimitation || item.actionType == kLogActionCancelByLimitation;
    case kLogItemVoice: return IsVoiceLimit(item.actionType);
    default: return false;
    }
}

MarkerStyle MarkerStyleOf(const TimelineLogItem& item)
{
    if (item.itemType == kLogItemError)
        return {QChar('E'), QColor::fromHsv(10, 255, 255, 255), true};
    if (item.itemType == kLogItemUserLog)
        return {QChar('U'), QColor::fromHsv(110, 255, 120, 255), false};
    if (item.itemType == kLogItemWarning)
        return {QChar('W'), QColor::fromHsv(52, 170, 196, 255), true};
    if (IsVoiceLimit(item.actionType))
        return {QChar('V'), QColor(Qt::gray), false};
    return {QChar('L'), QColor(Qt::gray), false};
}

bool GetMarkerRect(const MarkerGeometry& geometry, const TimelineLogItem& item, QRect& rect)
{
    // A time before the start wraps to a huge offset and is never shown.
    const double offset = double(item.time - geometry.showRange.first) / geometry.usPerPixel;
    const long long pixels = std::isfinite(offset) && offset >= double(INT_MIN) && offset <= double(INT_MAX)
                                 ? static_cast<long long>(offset)
                                 : INT_MIN;
    const long long x = geometry.headerWidth + pixels;
    if (x + TimelineMarkerList::kBoxWidth < geometry.headerWidth || x > geometry.width)
        return false;
    rect = QRect(QPoint(int(std::max<long long>(x, geometry.headerWidth)), 0),
                 QPoint(int(std::min<long long>(x + TimelineMarkerList::kBoxWidth, geometry.width - 1)), 22));
    return true;
}

void TimelineMarkerList::PushBack(const TimelineLogItem& item)
{
    if (!entries_.empty() && (item.time < entries_.back().item.time || entries_.back().item.LogId() >= item.LogId()))
        return;
    entries_.push_back({item, false});
}

void TimelineMarkerList::PushFront(const TimelineLogItem& item)
{
    if (!entries_.empty() && (entries_.front().item.time < item.time || item.LogId() >= entries_.front().item.LogId()))
        return;
    entries_.push_front({item, false});
}

void TimelineMarkerList::RemoveBefore(profiler_time_t time)
{
    entries_.erase(entries_.begin(), std::upper_bound(entries_.begin(), entries_.end(), time, LaterThan));
}

void TimelineMarkerList::RemoveAfter(profiler_time_t time)
{
    entries_.erase(std::lower_bound(entries_.begin(), entries_.end(), time, EarlierThan), entries_.end());
}

void TimelineMarkerList::ClearSelection()
{
    for (MarkerEntry& entry : entries_)
        entry.selected = false;
}

void TimelineMarkerList::SelectByLogId(std::uint64_t logId)
{
    for (MarkerEntry& entry : entries_)
        if (entry.item.LogId() == logId) {
            entry.selected = true;
            return;
        }
}

std::vector<MarkerPaint> TimelineMarkerList::Layout(const MarkerGeometry& geometry) const
{
    std::vector<MarkerPaint> paints;
    if (entries_.empty() || geometry.width <= 0)
        return paints;
    const ProfilerTimeClass shown = geometry.showRange;
    // A range narrower than the widget in microseconds still steps forward.
    const auto bucket = std::max<std::uint64_t>(1, std::uint64_t(double(RangeLength(shown)) / geometry.width));
    auto from = std::lower_bound(entries_.begin(), entries_.end(), shown.first, EarlierThan);
    for (profiler_time_t t0 = shown.first; t0 < shown.second;) {
        const profiler_time_t end = t0 + bucket < t0 ? kOpenTime : t0 + bucket;
        from = std::lower_bound(from, entries_.end(), t0, EarlierThan);
        const auto to = std::lower_bound(from, entries_.end(), end, EarlierThan);
        const MarkerEntry* chosen = nullptr;
        MarkerStyle style;
        for (auto it = from; it != to; ++it) {
            chosen = &*it;
            style = MarkerStyleOf(it->item);
            if (style.priority)
                break;
        }
        if (chosen != nullptr) {
            t0 = chosen->item.time;
            QRect box;
            if (GetMarkerRect(geometry, chosen->item, box)) {
                if (!paints.empty() && box.left() - paints.back().box.left() > kBoxWidth)
                    paints.back().lettered = true;
                paints.push_back({chosen, box, style.color, style.letter, chosen->selected, false});
            }
        }
        if (t0 + bucket < t0)
            break;
        t0 += bucket;
    }
    if (!paints.empty())
        paints.back().lettered = true;
    return paints;
}

const MarkerEntry* TimelineMarkerList::Press(const MarkerGeometry& geometry, QPoint point)
{
    if (point.y() < 0 || point.y() > kStripHeight)
        return nullptr;
    ClearSelection();
    if (entries_.empty())
        return nullptr;
    const double at = double(point.x() - geometry.headerWidth) * geometry.usPerPixel + double(geometry.showRange.first);
    const profiler_time_t t = at > 0.0 ? profiler_time_t(at) : 0;
    // A box reaches its width to the right of its time, so every entry up to
    // that far before the press may lie under it, not only the one before.
    const double reach = double(kBoxWidth + 1) * geometry.usPerPixel;
    const profiler_time_t earliest = double(t) > reach ? profiler_time_t(double(t) - reach) : 0;
    auto lower = std::lower_bound(entries_.begin(), entries_.end(), earliest, EarlierThan);
    if (lower != entries_.begin())
        --lower;
    auto upper = std::upper_bound(lower, entries_.end(), t, LaterThan);
    if (upper != entries_.end())
        ++upper;
    MarkerEntry* choice = nullptr;
    for (auto it = lower; it != upper; ++it) {
        QRect box;
        if (!GetMarkerRect(geometry, it->item, box) || !box.contains(point))
            continue;
        choice = &*it;
        if (MarkerStyleOf(it->item).priority)
            break;
    }
    if (choice != nullptr)
        choice->selected = true;
    return choice;
}

} // namespace Qivx::Zel2::Profiler
