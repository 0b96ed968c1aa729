#pragma once
// Where every time-based pane is looking: the shown range, the range the log
// covers, the selected time and whether the view follows a growing log.
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QObject>

#include <cstdint>

namespace Qivx::Zel2::Profiler {

// Microseconds since the log's start record.
using profiler_time_t = std::uint64_t;

// second minus first of a range, 0 when second lies before first.
inline std::uint64_t RangeLength(const TimeRange& range)
{
    return range.second > range.first ? range.second - range.first : 0;
}
using ProfilerTimeClass = TimeRange;

class ProfilerSequencerManager : public QObject {
    Q_OBJECT

public:
    // The same numbers as the range slider's directions, so a slider's
    // direction passes through unchanged.
    enum ScrollDirection { None = 0, Front = 1, Back = 2, Expand = 3, Shrink = 4, Drag = 5 };
    Q_ENUM(ScrollDirection)

    static constexpr std::uint64_t kDefaultShowEnd = 10'000'000;

    ProfilerSequencerManager() = default;

    void Reset()
    {
        showRange_ = {0, kDefaultShowEnd};
        logRange_ = {0, 0};
        selectedTime_ = 0;
        autoScroll_ = true;
    }

    // No setter signals: the writer emits what fits once it has written
    // everything it changes.
    TimeRange GetShowRange() const { return showRange_; }
    void SetShowRange(TimeRange range) { showRange_ = range; }
    // Keeps at least a second visible when the end is at least a second.
    void SetShowStart(profiler_time_t start)
    {
        const std::uint64_t latest = showRange_.second > 1'000'000 ? showRange_.second - 1'000'000 : 0;
        showRange_.first = start < latest ? start : latest;
    }
    TimeRange GetLogRange() const { return logRange_; }
    void SetLogRange(TimeRange range) { logRange_ = range; }
    profiler_time_t GetLogEndTime() const { return logRange_.second; }
    profiler_time_t GetSelectedTime() const { return selectedTime_; }
    void SetSelectedTime(profiler_time_t time) { selectedTime_ = time; }
    bool IsAutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool on) { autoScroll_ = on; }

    // The names the window's hub uses for the same operations.
    void SetWholeRange(TimeRange range) { SetLogRange(range); }
    void SetValue(int value) { SetShowStart(value < 0 ? 0 : profiler_time_t(value)); }
    bool IsAutoFollow() const { return IsAutoScroll(); }
    TimeRange GetShownRange() const { return GetShowRange(); }
    void SetShownRange(TimeRange range) { SetShowRange(range); }

signals:
    void updateValue();
    void updateShowRange(Qivx::Zel2::Profiler::ProfilerSequencerManager::ScrollDirection direction);
    void moveShowRange(Qivx::Zel2::Profiler::ProfilerSequencerManager::ScrollDirection direction);
    void updateSelectTime();

private:
    TimeRange showRange_{0, kDefaultShowEnd};
    TimeRange logRange_{0, 0};
    profiler_time_t selectedTime_ = 0;
    bool autoScroll_ = true;
};

} // namespace Qivx::Zel2::Profiler
