// A stored log longer than the shown range, in the window: resizing the
// window leaves the overview's range box and the time panes on one range.
#include "profiler/timeline/ProfilerPerformance.h"
#include "profiler/timeline/ProfilerPerformanceTimelineArea.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using QivProfilerTest::RecordBuilder;
namespace Id = QivProfilerTest::Id;

constexpr std::uint64_t kStart = 1'000'000;

// A performance sample every 100 ms for 15 s.
std::string StoreFifteenSeconds(QivProfilerTest::WindowHost& host, const std::string& name)
{
    std::uint64_t logId = 1;
    std::vector<std::vector<std::uint8_t>> records{QivProfilerTest::Hub::StartRecord(logId++, kStart)};
    for (std::uint64_t at = 100'000; at <= 15'000'000; at += 100'000)
        records.push_back(RecordBuilder(2138)
                              .TimeStamp(kStart + at)
                              .LogId(logId++)
                              .Float(Id::kCpuLoad, 10.0F)
                              .U32(Id::kNumUsedVoices, 1)
                              .Bytes());
    return host.Store(name, records);
}

TEST(SequencerResizeInWindow, TheOverviewAndThePanesShowOneRangeAfterTheWindowGrows)
{
    QivProfilerTest::WindowHost host;
    StoreFifteenSeconds(host, "long");
    View::ProfilerWindow& window = host.Window();
    auto* timeline = window.findChild<ProfilerTimeline*>();
    auto* performance = window.findChild<ProfilerPerformance*>();
    auto* overview = window.findChild<ProfilerTimelineOverview*>();
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(performance, nullptr);
    ASSERT_NE(overview, nullptr);
    window.resize(1000, 800);
    window.show();
    window.LoadLog("long", 4);
    QCoreApplication::processEvents();
    const auto manager = window.GetViewManager().GetSequencerManager();
    ASSERT_GE(manager->GetLogRange().second, 14'000'000u);
    const auto ranges = [&] {
        return std::vector<TimeRange>{TimeRange{overview->Start(), overview->End()},
                                      timeline->Sequencer()->Area()->properties->GetShowRange(),
                                      performance->Sequencer()->Area()->properties->GetShowRange(),
                                      manager->GetShowRange()};
    };
    const std::vector<TimeRange> before = ranges();
    for (std::size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(before[i], before[0]) << i;
    ASSERT_LT(RangeLength(before[0]), 15'000'000u) << "the log is longer than what is shown";

    for (const int width : {1700, 1300, 1900}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        QCoreApplication::processEvents();
        const std::vector<TimeRange> after = ranges();
        for (std::size_t i = 1; i < after.size(); ++i)
            EXPECT_EQ(after[i], after[0]) << "range " << i << ": " << after[i].first << " to " << after[i].second
                                          << ", the overview's box " << after[0].first << " to " << after[0].second;
    }
}

} // namespace
} // namespace Qivx::Zel2::Profiler
