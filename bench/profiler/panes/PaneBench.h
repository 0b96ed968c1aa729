#pragma once
// What the profiler panes' timing tools share: log folders recorded from the
// runtime's own record writer, the windowed profiler run offscreen over a
// log root, runs of the tool itself in a fresh process (so that one run's
// heap does not weigh on the next), the process's resident memory and the
// fastest of several timed runs.
#include "bench/WorkingFolders.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/ProfilerWindow.h"

#include <QDockWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QivPaneBench {

// The log records among the monitor's packet bytes, as a connector passes
// them on.
std::vector<std::vector<std::uint8_t>> LogRecords(const std::vector<std::uint8_t>& bytes);

// Records the records into a log folder `name` below `root` with a fresh
// profiler instance; its path, empty when it failed.
std::string RecordLogFolder(const std::string& root, const std::string& name,
                            const std::vector<std::vector<std::uint8_t>>& records);

// This program run again with the arguments; the lines it printed, or
// nothing when it did not end with 0.
std::optional<std::vector<std::string>> RunSelf(const char* self, const std::vector<std::string>& arguments);

// Resident memory of this process in KiB, from the kernel's status.
struct Memory {
    std::uint64_t resident = 0;
    // Heap and other private memory.
    std::uint64_t anonymous = 0;
    // Mapped files (the log's page file among them).
    std::uint64_t file = 0;
    // The resident memory at its height so far.
    std::uint64_t peak = 0;
};
Memory ReadMemory();

// The windowed profiler on the offscreen platform over the log root, with
// settings in a folder of their own and every question answered No.
class OffscreenProfiler {
public:
    explicit OffscreenProfiler(const std::string& root);
    ~OffscreenProfiler();
    OffscreenProfiler(const OffscreenProfiler&) = delete;
    OffscreenProfiler& operator=(const OffscreenProfiler&) = delete;

    Qivx::Zel2::Profiler::View::ProfilerWindow& Window() { return *window_; }
    // Opens the stored log `name` below the root, as the tool bar's load does.
    void Open(const std::string& name);

    template <typename Pane>
    Pane* Dock(const QString& title)
    {
        for (QDockWidget* dock : window_->GetDocks())
            if (dock->objectName() == title)
                return dynamic_cast<Pane*>(dock->widget());
        return nullptr;
    }

private:
    QTemporaryDir settings_;
    QivBench::RemovedOnInterrupt settingsRemoved_{settings_.path().toStdString()};
    std::string root_;
    Qivx::Zel2::Profiler::ProfilerImpl_v1_2 instance_;
    Qivx::Zel2::Profiler::View::ProfilerWindow* window_ = nullptr;
};

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of `runs` runs of `run`, in seconds.
template <typename F>
double FastestSeconds(int runs, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

} // namespace QivPaneBench
