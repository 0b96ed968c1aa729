#pragma once
// Values of the windowed profiler that exist before its entry runs: the
// load time (for the frame-rate line), the performance pane's settings
// group and the colours the panes offer.
#include <QColor>

#include <array>
#include <chrono>

namespace Qivx::Profiler {

// Taken once, when the program is loaded.
std::chrono::steady_clock::time_point ProcessStartTime();

inline constexpr const char* kPerformanceSettingsGroup = "performance";

// The text-log filter's colour choices and default rules.
const std::array<QColor, 12>& HighlightColors();
// The loudness and bus-meter graphs.
const std::array<QColor, 3>& MeterColors();

}  // namespace Qivx::Profiler
