#pragma once
// The overview strip's graphs, bucketed per pixel over the whole log: voice
// bars, the CPU curve and the three loudness curves.
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace Qivx::Zel2::Profiler {

struct VoiceSample {
    std::uint64_t time = 0;
    std::uint16_t count = 0;
};

struct TimedValue {
    std::uint64_t time = 0;
    float value = 0.0F;
};

// "h:mm:ss.mmm" with hours zero-filled to two digits.
QString FormatOverviewTime(std::uint64_t us);

// One value per bucket of `usPerPixel` x `barWidth` µs (of the truncated
// pixels per µs when a pixel is shorter than a bar); the largest count of the
// samples in [start, start + length], else the previous bar's value. Samples
// are sorted by time.
std::vector<int> ComputeVoiceBars(const std::vector<VoiceSample>& samples, std::uint64_t usPerPixel,
                                  double pixelsPerUs, int barWidth, std::uint64_t rangeEnd);

struct CurvePoints {
    std::vector<QPoint> points;
    float top = 0.0F;
};
// The CPU curve: (0, height), then a point per non-empty bucket at its
// largest value against top = largest value + 4. Fewer than 2 items: none.
CurvePoints ComputeCpuCurve(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd,
                            int height);
// A loudness curve: -42 at the bottom edge, top = largest value + 4 at the top.
CurvePoints ComputeLoudnessCurve(const std::vector<TimedValue>& items, std::uint64_t step, std::uint64_t rangeEnd,
                                 int height);

// Long drawings show what they have drawn so far: `Due` is true, and the
// wait starts again, once `intervalUs` has passed since the last refresh,
// the first counted from construction (the start of drawing).
class ProgressiveRefresh {
public:
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t kIntervalUs = 500'000;

    ProgressiveRefresh(std::int64_t intervalUs, Clock clockUs);
    bool Due();

private:
    std::int64_t intervalUs_;
    Clock clockUs_;
    std::int64_t last_;
};

} // namespace Qivx::Zel2::Profiler
