#include "profiler/timeline/SequencerGeometry.h"

#include <cmath>
#include <limits>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

} // namespace

profiler_time_t ToProfilerTime(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= kTwoTo64)
        return std::numeric_limits<profiler_time_t>::max();
    if (value >= kTwoTo63)
        return profiler_time_t(value - kTwoTo63) + (profiler_time_t(1) << 63);
    return profiler_time_t(value);
}

double TimeToPixel(double time, double usPerPixel, int headerWidth, profiler_time_t showStart)
{
    return headerWidth + time / usPerPixel - double(showStart) / usPerPixel;
}

std::optional<double> PixelToSelectedTime(int x, int widgetWidth, double usPerPixel, int headerWidth,
                                          profiler_time_t showStart)
{
    if (x < headerWidth || x > widgetWidth)
        return std::nullopt;
    return usPerPixel * double(x - headerWidth) + double(showStart);
}

std::optional<ProfilerTimeClass> ZoomRange(ProfilerTimeClass range, double factor, double anchor)
{
    auto [s, e] = range;
    if (s <= e && factor > 0.0 && anchor >= 0.0 && anchor <= 1.0) {
        const double length = double(e - s);
        const profiler_time_t a = ToProfilerTime(std::ceil(length * anchor)) + s;
        if (length * factor <= kTwoTo64) {
            const double left = double(a - s) * factor;
            const double right = double(e - a) * factor;
            const double roomRight = double(std::numeric_limits<profiler_time_t>::max() - a);
            if (left <= double(a) && right <= roomRight) {
                s = a - ToProfilerTime(std::ceil(left));
                e = a + ToProfilerTime(std::ceil(right));
            }
        }
    }
    if (s == e)
        return std::nullopt;
    return ProfilerTimeClass{s, e};
}

LoadRequest LoadRequestFor(ProfilerTimeClass shown, ProfilerTimeClass loaded,
                           ProfilerSequencerManager::ScrollDirection direction, bool autoScroll)
{
    if (autoScroll)
        return LoadRequest::None;
    using D = ProfilerSequencerManager::ScrollDirection;
    switch (direction) {
    case D::Front: return shown.first < loaded.first ? LoadRequest::Front : LoadRequest::None;
    case D::Back: return loaded.second < shown.second ? LoadRequest::Back : LoadRequest::None;
    case D::Expand: return RangeLength(loaded) < RangeLength(shown) ? LoadRequest::Expand : LoadRequest::None;
    case D::Shrink: return RangeLength(shown) < RangeLength(loaded) / 2 ? LoadRequest::Shrink : LoadRequest::None;
    case D::Drag: return LoadRequest::Range;
    case D::None: break;
    }
    return LoadRequest::None;
}

std::optional<int> LogEndLineX(profiler_time_t logEnd, double usPerPixel, int headerWidth, profiler_time_t showStart,
                               int rectWidth)
{
    if (logEnd == 0)
        return std::nullopt;
    const double x = headerWidth + std::floor(double(logEnd) / usPerPixel) - double(showStart) / usPerPixel;
    if (x < 0.0)
        return std::nullopt;
    const double last = double(rectWidth - 1);
    return int(x < last ? x : last);
}

std::optional<int> SelectedTimeLineX(profiler_time_t selected, double usPerPixel, int headerWidth,
                                     profiler_time_t showStart, int rectWidth)
{
    if (selected == 0)
        return std::nullopt;
    const double x = headerWidth + std::floor(double(selected) / usPerPixel) - double(showStart) / usPerPixel;
    if (x < double(headerWidth))
        return std::nullopt;
    return int(x < double(rectWidth) ? x : double(rectWidth));
}

} // namespace Qivx::Zel2::Profiler
