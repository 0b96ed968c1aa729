#pragma once
// The markers above the timeline's tracks: one lettered box per error,
// warning, user log, limitation or voice-limit event, kept in time order
// and free of repeats when windows of the log are loaded again.
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/window/TimelineItems.h"

#include <QChar>
#include <QColor>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <deque>
#include <vector>

namespace Qivx::Zel2::Profiler {

struct MarkerEntry {
    TimelineLogItem item;
    bool selected = false;
};

struct MarkerStyle {
    QChar letter;
    QColor color;
    // Wins over the others on the same spot.
    bool priority = false;
};

// What the strip needs of its area.
struct MarkerGeometry {
    int headerWidth = 0;
    int width = 0;
    int height = 0;
    double usPerPixel = 1.0;
    ProfilerTimeClass showRange{0, 0};
};

// One box as the strip paints it.
struct MarkerPaint {
    const MarkerEntry* entry = nullptr;
    QRect box;
    QColor color;
    QChar letter;
    bool selected = false;
    // Drawn only where the next marker leaves room, and on the last one.
    bool lettered = false;
};

bool IsMarkerItem(const TimelineLogItem& item);
MarkerStyle MarkerStyleOf(const TimelineLogItem& item);
// The marker's box, false when it is not shown.
bool GetMarkerRect(const MarkerGeometry& geometry, const TimelineLogItem& item, QRect& rect);

class TimelineMarkerList {
public:
    static constexpr int kStripHeight = 24;
    static constexpr int kBoxWidth = 20;

    void PushBack(const TimelineLogItem& item);
    void PushFront(const TimelineLogItem& item);
    // Erase every entry at or before / at or after the time.
    void RemoveBefore(profiler_time_t time);
    void RemoveAfter(profiler_time_t time);
    void ClearSelection();
    void SelectByLogId(std::uint64_t logId);
    void Clear() { entries_.clear(); }

    // One representative per bucket of the shown range, in time order.
    std::vector<MarkerPaint> Layout(const MarkerGeometry& geometry) const;
    // A press in the strip: clears the selection and selects the box under
    // the point (an Error or Warning first, else the latest); null when the
    // press is below the strip or on no box.
    const MarkerEntry* Press(const MarkerGeometry& geometry, QPoint point);

    const std::deque<MarkerEntry>& Entries() const { return entries_; }

private:
    std::deque<MarkerEntry> entries_;
};

} // namespace Qivx::Zel2::Profiler
