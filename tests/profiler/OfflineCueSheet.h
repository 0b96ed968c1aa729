#pragma once

#include "runtime/data/QivKestoExKcb.h"
#include "tests/runtime/OfflineHarness.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qivx::Zel2::Profiler {
class Profiler;
}

// The BGM fixture's cue sheet, loaded into the library started offline with
// a wave voice pool; released, and the library stopped, with the object.
namespace QivProfilerTest {

// The monitor's waiting packets, taken out; the log records among them go to
// the instance as a connector passes them on. Returns how many went.
std::size_t MoveMonitorRecords(Qivx::Zel2::Profiler::Profiler& profiler);

class OfflineCueSheet {
public:
    explicit OfflineCueSheet(std::int32_t voices);
    ~OfflineCueSheet();
    OfflineCueSheet(const OfflineCueSheet&) = delete;
    OfflineCueSheet& operator=(const OfflineCueSheet&) = delete;

    // Null when the fixture or the library failed (the test has failed then).
    QivKestoExKcbHn Kcb() const { return kcb_; }
    OfflineHarness& Harness() { return harness_; }

private:
    // Before the harness, whose teardown releases what the library still
    // holds of them.
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    OfflineHarness harness_;
    QivKestoExKcbHn kcb_ = nullptr;
};

} // namespace QivProfilerTest
