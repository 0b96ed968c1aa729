#pragma once
// The arithmetic of a sequencer frame and its timeline area: time to pixel,
// zoom, load requests and resizing. Pure functions, so the widgets only
// apply what they return.
#include "profiler/timeline/ProfilerSequencerManager.h"

#include <cstdint>
#include <optional>

namespace Qivx::Zel2::Profiler {

// x = header + (time - shown start) / usPerPixel.
double TimeToPixel(double time, double usPerPixel, int headerWidth, profiler_time_t showStart);
// The time a click selects; none inside the header column or past the width.
std::optional<double> PixelToSelectedTime(int x, int widgetWidth, double usPerPixel, int headerWidth,
                                          profiler_time_t showStart);

// The shown range after zooming by `factor` about `anchor` (0 left .. 1
// right); none when the result would be empty. A zoom that would leave the
// time axis gives the range unchanged.
std::optional<ProfilerTimeClass> ZoomRange(ProfilerTimeClass range, double factor, double anchor);

enum class LoadRequest { None, Front, Back, Expand, Shrink, Range };
// What the frame asks its area to load after the shown range became `shown`
// by a move in `direction`; nothing while auto-scrolling.
LoadRequest LoadRequestFor(ProfilerTimeClass shown, ProfilerTimeClass loaded,
                           ProfilerSequencerManager::ScrollDirection direction, bool autoScroll);

// Columns of the log-end and selected-time lines; none when not drawn.
std::optional<int> LogEndLineX(profiler_time_t logEnd, double usPerPixel, int headerWidth, profiler_time_t showStart,
                               int rectWidth);
std::optional<int> SelectedTimeLineX(profiler_time_t selected, double usPerPixel, int headerWidth,
                                     profiler_time_t showStart, int rectWidth);

// A double converted to a time, truncating; values from 2^63 go through the
// unsigned range, negative ones give 0.
profiler_time_t ToProfilerTime(double value);

} // namespace Qivx::Zel2::Profiler
