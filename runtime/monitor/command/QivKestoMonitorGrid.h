#pragma once

#include <atomic>
#include <cstdint>

// When a periodic monitor record is due: on a grid of the log's time stamps
// that starts with the first record, so that each record waits for the
// first server step at or after its point and neither the steps' own period
// nor the time a step spends sending adds to the next. A stall that passes
// several points writes one record; a clock that goes back starts the grid
// again.
class QivKestoMonitorGrid {
public:
    explicit constexpr QivKestoMonitorGrid(std::uint64_t intervalUs) : interval_(intervalUs) {}

    bool IsDue(std::uint64_t now) const
    {
        const std::uint64_t next = next_.load();
        return next == 0 || now >= next || next - now > interval_;
    }
    // The record of the step at `now` was written.
    void Advance(std::uint64_t now)
    {
        const std::uint64_t next = next_.load();
        next_ = next == 0 || now < next ? now + interval_ : next + ((now - next) / interval_ + 1) * interval_;
    }
    // The next step writes at once.
    void Reset() { next_ = 0; }

private:
    const std::uint64_t interval_;
    std::atomic<std::uint64_t> next_{0};
};
