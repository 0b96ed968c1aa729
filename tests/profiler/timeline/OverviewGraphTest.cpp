#include "profiler/timeline/OverviewGraph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace Qivx::Zel2::Profiler;

TEST(OverviewGraphTest, FormatOverviewTime)
{
    EXPECT_EQ(FormatOverviewTime(3'723'004'999), "01:02:03.004");
    EXPECT_EQ(FormatOverviewTime(0), "00:00:00.000");
    EXPECT_EQ(FormatOverviewTime(100ULL * 3'600'000'000ULL + 59'999'999), "100:00:59.999");
}

TEST(OverviewGraphTest, VoiceBarsHoldTheirLastValueAndStartAtZero)
{
    // Buckets of 10 µs x 8 = 80 µs over [0, 400).
    const std::vector<VoiceSample> samples{{100, 3}, {150, 5}, {330, 2}};
    EXPECT_EQ(ComputeVoiceBars(samples, 10, 0.1, 8, 400), (std::vector<int>{0, 5, 5, 5, 2}))
        << "before the first sample 0; an empty bucket repeats; both bucket ends count";
    EXPECT_TRUE(ComputeVoiceBars({}, 10, 0.1, 8, 400).empty());
    // A pixel shorter than a bar: buckets of the truncated pixels per µs, never 0.
    EXPECT_EQ(ComputeVoiceBars({{1, 4}}, 2, 0.5, 8, 3).size(), 3u);
}

TEST(OverviewGraphTest, CurvesNeedTwoItemsAndScaleToTheirTop)
{
    EXPECT_TRUE(ComputeCpuCurve({{10, 50.0F}}, 10, 100, 80).points.empty());
    EXPECT_TRUE(ComputeLoudnessCurve({{10, -20.0F}}, 10, 100, 80).points.empty());

    const CurvePoints cpu = ComputeCpuCurve({{5, 36.0F}, {25, 16.0F}, {27, 12.0F}}, 10, 100, 80);
    EXPECT_EQ(cpu.top, 40.0F);
    EXPECT_EQ(cpu.points, (std::vector<QPoint>{{0, 80}, {0, 8}, {2, 48}}));

    const CurvePoints loud = ComputeLoudnessCurve({{0, -42.0F}, {50, 0.0F}}, 10, 100, 92);
    EXPECT_EQ(loud.top, 4.0F);
    ASSERT_GE(loud.points.size(), 3u);
    EXPECT_EQ(loud.points[1].y(), 92) << "-42 at the bottom edge";
    EXPECT_EQ(loud.points.back().y(), 8);
    EXPECT_FALSE(ComputeCpuCurve({{0, 1.0F}, {1, 2.0F}}, 0, 5, 10).points.empty()) << "a 0 µs step still ends";
}

TEST(OverviewGraphTest, ProgressIsDueEveryHalfSecondCountedFromTheLastRefresh)
{
    std::int64_t now = 1'000;
    ProgressiveRefresh refresh(ProgressiveRefresh::kIntervalUs, [&now] { return now; });
    // (clock, due): the first wait runs from the start of drawing.
    const std::pair<std::int64_t, bool> steps[] = {{1'000, false},   {500'999, false}, {501'000, true},
                                                   {501'001, false}, {900'000, false}, {1'001'000, true}};
    for (const auto& [at, due] : steps) {
        now = at;
        EXPECT_EQ(refresh.Due(), due) << at;
    }
}

} // namespace
