#include "profiler/timeline/ProfilerRangeLoader.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
namespace O = Qivx::Zel2::Profiler::Objects;

constexpr std::uint64_t kLoaderBase = 1'000'000;
constexpr std::uint64_t kLoaderSecond = 1'000'000;

// A stored log answering time queries with whole chunks, as pages do.
struct FakeLog {
    using Range = ProfilerTimeClass;

    Range ToAbsoluteRange(Range r) const { return {Add(r.first), Add(r.second)}; }
    std::uint64_t ToRelativeTime(std::uint64_t t) const { return t < kLoaderBase ? 0 : t - kLoaderBase; }
    std::vector<O::CommandBaseObjectPtr> GetLogsInRange(std::uint64_t first, std::uint64_t last, std::vector<int>)
    {
        queries.emplace_back(first, last);
        std::vector<O::CommandBaseObjectPtr> out;
        for (const auto& chunk : chunks) {
            bool overlaps = false;
            for (const auto& r : chunk)
                overlaps = overlaps || (r->GetTimeStamp() >= first && r->GetTimeStamp() <= last);
            if (overlaps)
                out.insert(out.end(), chunk.rbegin(), chunk.rend());
        }
        return out;
    }
    static std::uint64_t Add(std::uint64_t t) { return t > ~0ULL - kLoaderBase ? ~0ULL : t + kLoaderBase; }

    // One chunk per call, at relative times.
    void AddChunk(std::vector<std::uint64_t> times)
    {
        std::vector<O::CommandBaseObjectPtr> chunk;
        for (std::uint64_t t : times)
            chunk.push_back(QivProfilerTest::MakeCommand<O::CommandBaseObject>(149, ++logId, t + kLoaderBase));
        chunks.push_back(std::move(chunk));
    }

    std::vector<std::vector<O::CommandBaseObjectPtr>> chunks;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> queries;
    std::uint64_t logId = 0;
};

// Items are the records' relative times.
const RangeLoaderConverter<FakeLog, std::uint64_t> kTimes = [](FakeLog& log, std::vector<std::uint64_t>& out,
                                                               std::vector<O::CommandBaseObjectPtr> records) {
    for (const auto& r : records)
        out.push_back(log.ToRelativeTime(r->GetTimeStamp()));
};

TEST(ProfilerRangeLoaderTest, WindowsAreAtLeastTenSecondsAndGrowWithTheTarget)
{
    for (const auto& [target, window] : {std::pair{3 * kLoaderSecond, 10 * kLoaderSecond}, std::pair{25 * kLoaderSecond, 25 * kLoaderSecond}}) {
        FakeLog log;
        log.AddChunk({1 * kLoaderSecond});
        std::vector<std::uint64_t> items;
        ProfilerTimeClass result{77, 77};
        LoadLogsForBack(items, log, kTimes, {0, target}, {0, 100 * kLoaderSecond}, {0, 0}, result);
        ASSERT_FALSE(log.queries.empty());
        EXPECT_EQ(log.queries[0], (std::pair{kLoaderBase + 1, kLoaderBase + 1 + window})) << target;
        EXPECT_EQ(log.queries[1].second - log.queries[1].first, window) << target;
    }
}

TEST(ProfilerRangeLoaderTest, BackWalksToAGapAndReportsTheLastRecord)
{
    FakeLog log;
    log.AddChunk({2 * kLoaderSecond, 5 * kLoaderSecond});
    log.AddChunk({12 * kLoaderSecond});
    log.AddChunk({60 * kLoaderSecond}); // beyond a gap of more than one window
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForBack(items, log, kTimes, {1 * kLoaderSecond, 4 * kLoaderSecond}, {0, 90 * kLoaderSecond}, {0, 1 * kLoaderSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{2 * kLoaderSecond, 5 * kLoaderSecond, 12 * kLoaderSecond}));
    EXPECT_EQ(result, (ProfilerTimeClass{1 * kLoaderSecond, 12 * kLoaderSecond}));
    EXPECT_EQ(log.queries.size(), 3u) << "two windows with records, the empty one ends the walk";
}

TEST(ProfilerRangeLoaderTest, BackStopsAfterAChunkReachingPastTheWindow)
{
    FakeLog log;
    log.AddChunk({2 * kLoaderSecond, 15 * kLoaderSecond, 30 * kLoaderSecond});
    log.AddChunk({35 * kLoaderSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForBack(items, log, kTimes, {0, kLoaderSecond}, {0, 90 * kLoaderSecond}, {0, 0}, result);
    EXPECT_EQ(log.queries.size(), 1u);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{2 * kLoaderSecond, 15 * kLoaderSecond, 30 * kLoaderSecond}))
        << "the chunk's records past the window are kept, in time order";
    EXPECT_EQ(result.second, 30 * kLoaderSecond);
}

TEST(ProfilerRangeLoaderTest, EndOfLogAndEmptyAreas)
{
    FakeLog log;
    log.AddChunk({2 * kLoaderSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{77, 77};
    LoadLogsForBack(items, log, kTimes, {0, kLoaderSecond}, {0, 5 * kLoaderSecond}, {0, 6 * kLoaderSecond}, result);
    EXPECT_TRUE(log.queries.empty()) << "the loaded range already passes the log end";
    EXPECT_EQ(result, (ProfilerTimeClass{77, 77}));

    const ProfilerTimeClass nothing{~0ULL, ~0ULL};
    LoadLogsForBack(items, log, kTimes, {0, kLoaderSecond}, {0, 5 * kLoaderSecond}, nothing, result);
    EXPECT_TRUE(log.queries.empty()) << "an empty area never loads to the back";
    EXPECT_EQ(result, (ProfilerTimeClass{77, 77}));

    LoadLogsForFront(items, log, kTimes, {0, 9 * kLoaderSecond}, {0, 5 * kLoaderSecond}, nothing, result);
    ASSERT_EQ(log.queries.size(), 1u);
    EXPECT_EQ(log.queries[0].second, ~0ULL - 1) << "the front of an empty area is the far end of the axis";
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(result, (ProfilerTimeClass{0, 9 * kLoaderSecond}));
}

TEST(ProfilerRangeLoaderTest, FrontWalksBackwardsNearestWindowFirst)
{
    FakeLog log;
    log.AddChunk({5 * kLoaderSecond, 8 * kLoaderSecond});
    log.AddChunk({15 * kLoaderSecond, 18 * kLoaderSecond});
    log.AddChunk({25 * kLoaderSecond, 28 * kLoaderSecond, 31 * kLoaderSecond}); // its record inside the loaded range is dropped
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForFront(items, log, kTimes, {40 * kLoaderSecond, 50 * kLoaderSecond}, {0, 90 * kLoaderSecond},
                     {30 * kLoaderSecond, 50 * kLoaderSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{25 * kLoaderSecond, 28 * kLoaderSecond, 15 * kLoaderSecond, 18 * kLoaderSecond,
                                                 5 * kLoaderSecond, 8 * kLoaderSecond}));
    EXPECT_EQ(result, (ProfilerTimeClass{5 * kLoaderSecond, 50 * kLoaderSecond}));
    EXPECT_EQ(log.queries.size(), 3u) << "the walk ends at the log's start";
}

TEST(ProfilerRangeLoaderTest, FrontEndsAtAGap)
{
    FakeLog log;
    log.AddChunk({2 * kLoaderSecond});
    log.AddChunk({45 * kLoaderSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForFront(items, log, kTimes, {50 * kLoaderSecond, 60 * kLoaderSecond}, {0, 90 * kLoaderSecond},
                     {50 * kLoaderSecond, 60 * kLoaderSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{45 * kLoaderSecond}));
    EXPECT_EQ(result.first, 45 * kLoaderSecond);
}

} // namespace
