#include "profiler/timeline/OverviewGraph.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

// Very short logs give buckets of 0 µs; one of 1 µs keeps the walk finite.
std::uint64_t UsableLength(std::uint64_t length) { return length == 0 ? 1 : length; }

template <typename T>
auto FirstAtOrAfter(const std::vector<T>& items, std::uint64_t time)
{
    return std::lower_bound(items.begin(), items.end(), time,
                            [](const T& item, std::uint64_t t) { return item.time < t; });
}

// Calls `visit` (bucket start, largest value) for each non-empty bucket.
void ForEachBucketMaximum(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd,
                          const std::function<void(std::uint64_t, float)>& visit)
{
    step = UsableLength(step);
    auto it = items.begin();
    for (std::uint64_t start = 0; start < rangeEnd && it != items.end(); start += step) {
        it = std::lower_bound(it, items.end(), start, [](const TimedValue& item, std::uint64_t t) { return item.time < t; });
        bool any = false;
        float best = 0.0F;
        for (auto scan = it; scan != items.end() && scan->time <= start + step; ++scan) {
            best = any ? std::max(best, scan->value) : scan->value;
            any = true;
        }
        if (any)
            visit(start, best);
        if (start > ~std::uint64_t(0) - step)
            break;
    }
}

float LargestValue(const std::vector<TimedValue>& items)
{
    float top = items.front().value;
    for (const TimedValue& item : items)
        top = std::max(top, item.value);
    return top;
}

} // namespace

QString FormatOverviewTime(std::uint64_t us)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(us / 3'600'000'000ULL, 2, 10, QLatin1Char('0'))
        .arg(us / 60'000'000ULL % 60, 2, 10, QLatin1Char('0'))
        .arg(us / 1'000'000ULL % 60, 2, 10, QLatin1Char('0'))
        .arg(us / 1'000ULL % 1'000, 3, 10, QLatin1Char('0'));
}

std::vector<int> ComputeVoiceBars(const std::vector<VoiceSample>& samples, std::uint64_t usPerPixel,
                                  double pixelsPerUs, int barWidth, std::uint64_t rangeEnd)
{
    std::vector<int> bars;
    if (samples.empty())
        return bars;
    const std::uint64_t length = UsableLength(usPerPixel < std::uint64_t(barWidth)
                                                  ? std::uint64_t(pixelsPerUs > 0.0 ? pixelsPerUs : 0.0)
                                                  : usPerPixel * std::uint64_t(barWidth));
    int previous = 0;
    for (std::uint64_t start = 0; start < rangeEnd; start += length) {
        int value = -1;
        for (auto it = FirstAtOrAfter(samples, start); it != samples.end() && it->time <= start + length; ++it)
            value = std::max(value, int(it->count));
        previous = value < 0 ? previous : value;
        bars.push_back(previous);
        if (start > ~std::uint64_t(0) - length)
            break;
    }
    return bars;
}

namespace {

// A curve from the bucket maxima, starting at the bottom left; `yOf` maps a
// bucket's maximum to its height in pixels, given the curve's top value.
template <typename YOf>
CurvePoints ComputeCurve(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd, int height,
                         YOf yOf)
{
    CurvePoints curve;
    if (items.size() < 2)
        return curve;
    curve.top = LargestValue(items) + 4.0F;
    curve.points.emplace_back(0, height);
    const std::uint64_t usable = UsableLength(step);
    ForEachBucketMaximum(items, step, rangeEnd, [&](std::uint64_t start, float best) {
        curve.points.emplace_back(int(start / usable), int(yOf(best, curve.top)));
    });
    return curve;
}

} // namespace

CurvePoints ComputeCpuCurve(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd,
                            int height)
{
    return ComputeCurve(items, step, rangeEnd, height,
                        [height](float best, float top) { return float(height) - best / top * float(height); });
}

CurvePoints ComputeLoudnessCurve(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd,
                                 int height)
{
    return ComputeCurve(items, step, rangeEnd, height, [height](float best, float top) {
        return (best + 42.0F) * float(-height) / (top + 42.0F) + float(height);
    });
}

ProgressiveRefresh::ProgressiveRefresh(std::int64_t intervalUs, Clock clockUs)
    : intervalUs_(intervalUs), clockUs_(std::move(clockUs)), last_(clockUs_())
{
}

bool ProgressiveRefresh::Due()
{
    const std::int64_t now = clockUs_();
    if (now - last_ < intervalUs_)
        return false;
    last_ = now;
    return true;
}

} // namespace Qivx::Zel2::Profiler
