#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/timeline/SequencerGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Qivx::Zel2::Profiler;
using D = ProfilerSequencerManager::ScrollDirection;

TEST(ProfilerSequencerPropertiesTest, ScaleIsKeptUsableAndResetViewKeepsTheLayout)
{
    ProfilerSequencerProperties props;
    EXPECT_EQ(props.GetUsPerPixel(), 1600.0);
    EXPECT_EQ(props.GetVerticalScrollBarWidth(), 18);
    const struct {
        double in;
        double out;
    } scales[] = {{0.0, 1600.0}, {-3.0, 1600.0}, {1e-17, 1600.0}, {5.0, 16.0}, {16.0, 16.0}, {250.5, 250.5}};
    for (const auto& c : scales) {
        props.SetUsPerPixel(c.in);
        EXPECT_EQ(props.GetUsPerPixel(), c.out) << c.in;
    }

    props.SetTrackHeaderWidth(300);
    props.SetTrackHeightStep(-2);
    props.SetNoVerticalScrollBar(true);
    props.SetShowRange({5, 6});
    props.SetUsPerPixel(40.0);
    props.ResetView();
    EXPECT_EQ(props.GetUsPerPixel(), 1600.0);
    EXPECT_EQ(props.GetShowRange(), (ProfilerTimeClass{0, 10'000'000}));
    EXPECT_EQ(props.GetTrackHeaderWidth(), 300);
    EXPECT_EQ(props.GetTrackHeightStep(), -2);
    EXPECT_EQ(props.GetVerticalScrollBarWidth(), 0);
}

TEST(SequencerGeometryTest, Zoom)
{
    const struct {
        const char* label;
        ProfilerTimeClass range;
        double factor;
        double anchor;
        std::optional<ProfilerTimeClass> out;
    } cases[] = {
        {"plus", {0, 10'000'000}, 0.9, 0.5, ProfilerTimeClass{500'000, 9'500'000}},
        {"minus past the axis start keeps the range", {0, 10'000'000}, 1.1, 0.5, ProfilerTimeClass{0, 10'000'000}},
        {"minus", {1'000'000, 11'000'000}, 1.1, 0.5, ProfilerTimeClass{500'000, 11'500'000}},
        {"anchored left", {0, 1000}, 0.5, 0.0, ProfilerTimeClass{0, 500}},
        {"bad factor", {0, 1000}, 0.0, 0.5, ProfilerTimeClass{0, 1000}},
        {"bad anchor", {0, 1000}, 0.9, 1.5, ProfilerTimeClass{0, 1000}},
        {"past the axis end keeps the range", {~0ULL - 1000, ~0ULL - 10}, 2.0, 0.5,
         ProfilerTimeClass{~0ULL - 1000, ~0ULL - 10}},
        {"an empty range gives nothing", {7, 7}, 0.9, 0.5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomRange(c.range, c.factor, c.anchor), c.out) << c.label;
}

TEST(SequencerGeometryTest, LoadRequests)
{
    const ProfilerTimeClass fresh{~0ULL, ~0ULL};
    const ProfilerTimeClass loaded{10, 100};
    const struct {
        const char* label;
        ProfilerTimeClass shown;
        ProfilerTimeClass loaded;
        D direction;
        bool autoScroll;
        LoadRequest out;
    } cases[] = {
        {"a fresh area loads to the front", {0, 50}, fresh, D::Front, false, LoadRequest::Front},
        {"a fresh area never loads to the back", {0, 50}, fresh, D::Back, false, LoadRequest::None},
        {"front inside", {20, 50}, loaded, D::Front, false, LoadRequest::None},
        {"back past the end", {50, 101}, loaded, D::Back, false, LoadRequest::Back},
        {"expand past the loaded length", {0, 200}, loaded, D::Expand, false, LoadRequest::Expand},
        {"shrink below half", {20, 40}, loaded, D::Shrink, false, LoadRequest::Shrink},
        {"shrink to half stays", {20, 65}, loaded, D::Shrink, false, LoadRequest::None},
        {"drag", {20, 40}, loaded, D::Drag, false, LoadRequest::Range},
        {"none", {0, 500}, loaded, D::None, false, LoadRequest::None},
        {"nothing while auto-scrolling", {0, 50}, fresh, D::Front, true, LoadRequest::None},
        {"no drag load while auto-scrolling", {20, 40}, loaded, D::Drag, true, LoadRequest::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadRequestFor(c.shown, c.loaded, c.direction, c.autoScroll), c.out) << c.label;
}

TEST(SequencerGeometryTest, ClicksAndCursorLines)
{
    EXPECT_EQ(PixelToSelectedTime(180, 800, 1600.0, 180, 5000), 5000.0) << "the header's edge selects the start";
    EXPECT_EQ(PixelToSelectedTime(181, 800, 1600.0, 180, 5000), 6600.0);
    EXPECT_EQ(PixelToSelectedTime(179, 800, 1600.0, 180, 5000), std::nullopt) << "inside the header";
    EXPECT_EQ(PixelToSelectedTime(801, 800, 1600.0, 180, 5000), std::nullopt) << "past the width";
    EXPECT_DOUBLE_EQ(TimeToPixel(6600.0, 1600.0, 180, 5000), 181.0);

    EXPECT_EQ(LogEndLineX(0, 100.0, 10, 0, 200), std::nullopt) << "no log end, no line";
    EXPECT_EQ(LogEndLineX(5000, 100.0, 10, 0, 200), 60);
    EXPECT_EQ(LogEndLineX(1'000'000, 100.0, 10, 0, 200), 199) << "far right: the last column";
    EXPECT_EQ(LogEndLineX(100, 100.0, 0, 100'000, 200), std::nullopt) << "left of the area";
    EXPECT_EQ(SelectedTimeLineX(0, 100.0, 10, 0, 200), std::nullopt) << "time 0 draws nothing";
    EXPECT_EQ(SelectedTimeLineX(1'000'000, 100.0, 10, 0, 200), 200) << "clamped to the width";
    EXPECT_EQ(SelectedTimeLineX(100, 100.0, 10, 1000, 200), std::nullopt) << "inside the header";
}

} // namespace
