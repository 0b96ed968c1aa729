#pragma once
// The handlers that turn the main window's request signals into the profiler
// instance's notifications: start, stop, reset, loading a stored log (with
// its repair) and the pass-through requests.
#include <cstdint>

class QWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerImpl_v1_2;

namespace View {
class ProfilerWindow;
}

// Logs of this many bytes and more get the warning that repairing takes time.
inline constexpr std::uint64_t kHugeLogBytes = 524'288'000;

// Connects the window's requests to `instance`; the connections live as long
// as the window. `parent` is the parent of the start failure's box.
void ConnectProfilerRequests(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance, QWidget* parent);

} // namespace Qivx::Zel2::Profiler
