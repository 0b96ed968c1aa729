#pragma once

#include "profiler/core/ProfilerEventInterface.h"

#include <cstdint>
#include <utility>

namespace Qivx::Zel2::Profiler {

// Two relative times in microseconds (first, second); all ones means none
// or an open end.
using TimeRange = std::pair<std::uint64_t, std::uint64_t>;

// A listener of the view manager: the panes and the tool bar. It adds the
// pane-to-pane events to the log events. Every handler does nothing by
// default; the slot order is fixed, since panes built apart rely on it.
class ProfilerViewEventInterface : public ProfilerEventInterface {
public:
    virtual void LogSelected(ProfilerViewEventInterface* /*sender*/, std::uint64_t /*logId*/) {}
    // Never raised.
    virtual void Reserved11() {}
    virtual void TimeSelected(ProfilerViewEventInterface* /*sender*/, TimeRange /*shownRange*/,
                              std::uint64_t /*time*/)
    {
    }
    // Never raised.
    virtual void Reserved13() {}
    virtual void Reserved14() {}
    // Every tick while logging: the relative time of the latest record and
    // the microseconds since the previous tick.
    virtual void TimeElapsed(std::uint64_t /*currentTime*/, std::uint64_t /*elapsed*/) {}
    virtual void AutoScrollChanged(ProfilerViewEventInterface* /*sender*/, bool /*enableAutoScroll*/) {}
    // Just before the view manager takes this listener off its list.
    virtual void Detached() {}
};

} // namespace Qivx::Zel2::Profiler
