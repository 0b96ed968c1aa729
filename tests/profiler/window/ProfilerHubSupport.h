#pragma once
// A view manager over a real profiler instance logging into a temporary
// root, and a pane that notes what reaches it.
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace QivProfilerTest {

struct NotedPane : Qivx::Zel2::Profiler::ProfilerViewEventInterface {
    using Sender = Qivx::Zel2::Profiler::ProfilerViewEventInterface*;
    std::vector<std::string> events;
    std::vector<Sender> selectionSenders;
    std::vector<std::uint64_t> elapsedTimes;
    // The log ids of the batch as the pane saw it during TimeElapsed.
    std::vector<std::vector<std::uint64_t>> batches;
    Qivx::Zel2::Profiler::ProfilerViewManager* hub = nullptr;

    void LogStarted(Qivx::Zel2::Profiler::ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override
    {
        events.push_back("LogStarted");
    }
    void LogStopped(Qivx::Zel2::Profiler::ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override
    {
        events.push_back("LogStopped");
    }
    void PageLogLoaded(Qivx::Zel2::Profiler::ProfilerEventInterface*,
                       const Qivx::Zel2::Profiler::LogDirectoryInfo&) override
    {
        events.push_back("PageLogLoaded");
    }
    void AllReset(Qivx::Zel2::Profiler::ProfilerEventInterface*, Qivx::Zel2::Profiler::EventArgs*) override
    {
        events.push_back("AllReset");
    }
    void LogSelected(Sender sender, std::uint64_t) override { selectionSenders.push_back(sender); }
    void TimeElapsed(std::uint64_t current, std::uint64_t) override;
    void AutoScrollChanged(Sender, bool on) override { events.push_back(on ? "AutoScroll on" : "AutoScroll off"); }
    void Detached() override { events.push_back("Detached"); }
};

// A record's bytes, pushed into the instance's log (which gives the hub its
// latest time) and queued as an object for the hub's next tick.
class Hub {
public:
    Hub();
    ~Hub();

    void StartLog();
    void Push(const std::vector<std::uint8_t>& record);
    // The start-of-logging record at `time`.
    static std::vector<std::uint8_t> StartRecord(std::uint64_t logId, std::uint64_t time);
    static std::vector<std::uint8_t> ErrorRecord(std::uint64_t logId, std::uint64_t time, const std::string& text);
    static std::vector<std::uint8_t> PlayerRecord(std::uint32_t index, std::uint64_t logId, std::uint64_t time,
                                                  std::uint64_t player);

    QTemporaryDir root;
    Qivx::Zel2::Profiler::ProfilerImpl_v1_2 instance;
    Qivx::Zel2::Profiler::ProfilerViewManager hub;
    NotedPane pane;
};

} // namespace QivProfilerTest
