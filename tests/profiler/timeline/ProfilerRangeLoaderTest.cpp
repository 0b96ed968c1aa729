#include "profiler/timeline/ProfilerRangeLoader.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;
namespace O = Qivx::Zel2::Profiler::Objects;

constexpr std::uint64_t kBase = 1'000'000;
constexpr std::uint64_t kSecond = 1'000'000;

// A stored log answering time queries with whole chunks, as pages do.
struct FakeLog {
    using Range = ProfilerTimeClass;

    Range ToAbsoluteRange(Range r) const { return {Add(r.first), Add(r.second)}; }
    std::uint64_t ToRelativeTime(std::uint64_t t) const { return t < kBase ? 0 : t - kBase; }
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
    static std::uint64_t Add(std::uint64_t t) { return t > ~0ULL - kBase ? ~0ULL : t + kBase; }

    // One chunk per call, at relative times.
    void AddChunk(std::vector<std::uint64_t> times)
    {
        std::vector<O::CommandBaseObjectPtr> chunk;
        for (std::uint64_t t : times)
            chunk.push_back(QivProfilerTest::MakeCommand<O::CommandBaseObject>(149, ++logId, t + kBase));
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
    for (const auto& [target, window] : {std::pair{3 * kSecond, 10 * kSecond}, std::pair{25 * kSecond, 25 * kSecond}}) {
        FakeLog log;
        log.AddChunk({1 * kSecond});
        std::vector<std::uint64_t> items;
        ProfilerTimeClass result{77, 77};
        LoadLogsForBack(items, log, kTimes, {0, target}, {0, 100 * kSecond}, {0, 0}, result);
        ASSERT_FALSE(log.queries.empty());
        EXPECT_EQ(log.queries[0], (std::pair{kBase + 1, kBase + 1 + window})) << target;
        EXPECT_EQ(log.queries[1].second - log.queries[1].first, window) << target;
    }
}

TEST(ProfilerRangeLoaderTest, BackWalksToAGapAndReportsTheLastRecord)
{
    FakeLog log;
    log.AddChunk({2 * kSecond, 5 * kSecond});
    log.AddChunk({12 * kSecond});
    log.AddChunk({60 * kSecond}); // beyond a gap of more than one window
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForBack(items, log, kTimes, {1 * kSecond, 4 * kSecond}, {0, 90 * kSecond}, {0, 1 * kSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{2 * kSecond, 5 * kSecond, 12 * kSecond}));
    EXPECT_EQ(result, (ProfilerTimeClass{1 * kSecond, 12 * kSecond}));
    EXPECT_EQ(log.queries.size(), 3u) << "two windows with records, the empty one ends the walk";
}

TEST(ProfilerRangeLoaderTest, BackStopsAfterAChunkReachingPastTheWindow)
{
    FakeLog log;
    log.AddChunk({2 * kSecond, 15 * kSecond, 30 * kSecond});
    log.AddChunk({35 * kSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForBack(items, log, kTimes, {0, kSecond}, {0, 90 * kSecond}, {0, 0}, result);
    EXPECT_EQ(log.queries.size(), 1u);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{2 * kSecond, 15 * kSecond, 30 * kSecond}))
        << "the chunk's records past the window are kept, in time order";
    EXPECT_EQ(result.second, 30 * kSecond);
}

TEST(ProfilerRangeLoaderTest, EndOfLogAndEmptyAreas)
{
    FakeLog log;
    log.AddChunk({2 * kSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{77, 77};
    LoadLogsForBack(items, log, kTimes, {0, kSecond}, {0, 5 * kSecond}, {0, 6 * kSecond}, result);
    EXPECT_TRUE(log.queries.empty()) << "the loaded range already passes the log end";
    EXPECT_EQ(result, (ProfilerTimeClass{77, 77}));

    const ProfilerTimeClass nothing{~0ULL, ~0ULL};
    LoadLogsForBack(items, log, kTimes, {0, kSecond}, {0, 5 * kSecond}, nothing, result);
    EXPECT_TRUE(log.queries.empty()) << "an empty area never loads to the back";
    EXPECT_EQ(result, (ProfilerTimeClass{77, 77}));

    LoadLogsForFront(items, log, kTimes, {0, 9 * kSecond}, {0, 5 * kSecond}, nothing, result);
    ASSERT_EQ(log.queries.size(), 1u);
    EXPECT_EQ(log.queries[0].second, ~0ULL - 1) << "the front of an empty area is the far end of the axis";
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(result, (ProfilerTimeClass{0, 9 * kSecond}));
}

TEST(ProfilerRangeLoaderTest, FrontWalksBackwardsNearestWindowFirst)
{
    FakeLog log;
    log.AddChunk({5 * kSecond, 8 * kSecond});
    log.AddChunk({15 * kSecond, 18 * kSecond});
    log.AddChunk({25 * kSecond, 28 * kSecond, 31 * kSecond}); // its record inside the loaded range is dropped
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForFront(items, log, kTimes, {40 * kSecond, 50 * kSecond}, {0, 90 * kSecond},
                     {30 * kSecond, 50 * kSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{25 * kSecond, 28 * kSecond, 15 * kSecond, 18 * kSecond,
                                                 5 * kSecond, 8 * kSecond}));
    EXPECT_EQ(result, (ProfilerTimeClass{5 * kSecond, 50 * kSecond}));
    EXPECT_EQ(log.queries.size(), 3u) << "the walk ends at the log's start";
}

TEST(ProfilerRangeLoaderTest, FrontEndsAtAGap)
{
    FakeLog log;
    log.AddChunk({2 * kSecond});
    log.AddChunk({45 * kSecond});
    std::vector<std::uint64_t> items;
    ProfilerTimeClass result{};
    LoadLogsForFront(items, log, kTimes, {50 * kSecond, 60 * kSecond}, {0, 90 * kSecond},
                     {50 * kSecond, 60 * kSecond}, result);
    EXPECT_EQ(items, (std::vector<std::uint64_t>{45 * kSecond}));
    EXPECT_EQ(result.first, 45 * kSecond);
}

} // namespace
