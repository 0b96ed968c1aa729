#include "profiler/window/RangeSlider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Records what a slider emits.
struct Signals {
    explicit Signals(RangeSlider& slider)
    {
        QObject::connect(&slider, &RangeSlider::startEndRangeChange,
                         [this](quint64 s, quint64 e, RangeSlider::Direction) { changes.emplace_back(s, e); });
        QObject::connect(&slider, &RangeSlider::rangeMove,
                         [this](quint64 s, quint64 e, RangeSlider::Direction) { moves.emplace_back(s, e); });
        QObject::connect(&slider, &RangeSlider::rangeMovedWithDelta,
                         [this](quint64, quint64, qint64 delta) { deltas.push_back(delta); });
    }
    std::vector<Range> changes;
    std::vector<Range> moves;
    std::vector<qint64> deltas;
};

Range Of(const RangeSlider& slider) { return {slider.Start(), slider.End()}; }

void Key(RangeSlider& slider, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&slider, &event);
}

void Mouse(RangeSlider& slider, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, slider.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&slider, &event);
}

void Wheel(RangeSlider& slider, QPoint angle, Qt::KeyboardModifiers modifiers, QPoint at = {50, 10})
{
    QWheelEvent event(at, slider.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &event);
}

TEST(RangeSlider, KeysMoveTheRangeWithinTheBounds)
{
    struct Case {
        const char* label;
        Range from;
        std::uint64_t step;
        int key;
        Range to;
    } cases[] = {
        {"page up", {10, 20}, 1, Qt::Key_PageUp, {11, 21}},
        {"page up at the end", {95, 100}, 10, Qt::Key_PageUp, {95, 100}},
        {"page down at the start", {0, 10}, 5, Qt::Key_PageDown, {0, 10}},
        {"page down", {40, 50}, 5, Qt::Key_PageDown, {35, 45}},
        {"home", {40, 50}, 1, Qt::Key_Home, {0, 10}},
        {"end", {40, 50}, 1, Qt::Key_End, {90, 100}},
    };
    for (const Case& c : cases) {
        RangeSlider slider(Qt::Horizontal);
        slider.SetSingleStep(c.step);
        slider.setRange(c.from.first, c.from.second);
        Key(slider, c.key);
        EXPECT_EQ(Of(slider), c.to) << c.label;
    }
}

TEST(RangeSlider, NothingHappensWithoutAValueRange)
{
    RangeSlider slider(Qt::Vertical);
    slider.resize(20, 300);
    slider.SetBounds(7, 7);
    slider.setRange(7, 8);
    const Range before = Of(slider);
    Key(slider, Qt::Key_End);
    slider.SetStart(3);
    slider.SetEnd(9);
    EXPECT_EQ(Of(slider), before);
    EXPECT_EQ(slider.PixelOf(1000), 0);
}

TEST(RangeSlider, SelectionKeepsTheMinimumSpanAndSignalsOnce)
{
    RangeSlider slider(Qt::Horizontal);
    Signals seen(slider);
    slider.setRange(5, 5);
    EXPECT_EQ(Of(slider), Range(5, 6));
    EXPECT_EQ(seen.changes, (std::vector<Range>{{5, 6}}));
    slider.setRange(5, 6);
    EXPECT_EQ(seen.changes.size(), 1u) << "no change, no signal";
    slider.setRange(100, 100);
    EXPECT_EQ(Of(slider), Range(99, 100)) << "kept inside the maximum";
    slider.SetMaximumSpan(30);
    slider.setRange(10, 80);
    EXPECT_EQ(Of(slider), Range(10, 40));
}

TEST(RangeSlider, EndBelowTheStartStartsANewRangeThere)
{
    RangeSlider slider(Qt::Horizontal);
    slider.setRange(10, 20);
    slider.SetEnd(3);
    EXPECT_EQ(Of(slider), Range(3, 4));
    slider.SetStart(50);
    EXPECT_EQ(Of(slider), Range(50, 51)) << "a start past the end";
}

TEST(RangeSlider, DraggingTheBodyMovesTheRangeAndReportsItsDelta)
{
    RangeSlider slider(Qt::Horizontal);
    slider.resize(1000, 20);
    slider.setRange(40, 60);
    Signals seen(slider);
    Mouse(slider, QEvent::MouseButtonPress, {500, 10});
    Mouse(slider, QEvent::MouseMove, {300, 10});
    Mouse(slider, QEvent::MouseButtonRelease, {300, 10});
    EXPECT_EQ(Of(slider), Range(20, 40));
    EXPECT_EQ(seen.moves, (std::vector<Range>{{20, 40}}));
    EXPECT_EQ(seen.deltas, (std::vector<qint64>{0})) << "a move to the left reports 0";

    Mouse(slider, QEvent::MouseButtonPress, {300, 10});
    Mouse(slider, QEvent::MouseMove, {450, 10});
    Mouse(slider, QEvent::MouseButtonRelease, {450, 10});
    EXPECT_EQ(Of(slider), Range(35, 55));
    EXPECT_EQ(seen.deltas.back(), 15);
}

TEST(RangeSlider, DraggingTheEndHandleBelowTheStart)
{
    RangeSlider slider(Qt::Horizontal);
    slider.resize(1000, 20);
    slider.setRange(10, 50);
    Mouse(slider, QEvent::MouseButtonPress, {490, 10});
    Mouse(slider, QEvent::MouseMove, {30, 10});
    Mouse(slider, QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(Of(slider), Range(3, 4));
}

TEST(RangeSlider, WheelScrollsWithShiftOrSidewaysAndZoomsWithCtrl)
{
    const auto slider = [] {
        auto made = std::make_unique<RangeSlider>(Qt::Horizontal);
        made->resize(100, 20);
        made->SetBounds(0, 1000000);
        made->setRange(400000, 500000);
        return made;
    };
    {
        auto plain = slider();
        Wheel(*plain, {0, -120}, Qt::NoModifier);
        EXPECT_EQ(Of(*plain), Range(400000, 500000)) << "a plain vertical wheel";
    }
    {
        auto shifted = slider();
        Signals seen(*shifted);
        Wheel(*shifted, {0, -120}, Qt::ShiftModifier);
        EXPECT_GT(shifted->Start(), 400000u);
        EXPECT_EQ(shifted->End() - shifted->Start(), 100000u);
        EXPECT_EQ(seen.moves.size(), 1u);
    }
    {
        auto sideways = slider();
        Wheel(*sideways, {120, 0}, Qt::NoModifier);
        EXPECT_LT(sideways->Start(), 400000u);
    }
    {
        auto zoomed = slider();
        Wheel(*zoomed, {0, 120}, Qt::ControlModifier, {50, 10});
        EXPECT_EQ(Of(*zoomed), Range(405000, 495000)) << "zooms in around the middle";
        Wheel(*zoomed, {0, -120}, Qt::ControlModifier, {0, 10});
        EXPECT_EQ(zoomed->Start(), 405000u) << "anchored at the mouse";
        EXPECT_NEAR(double(zoomed->End()), 504000.0, 1.0);
    }
}

class HoverSlider : public RangeSlider {
public:
    HoverSlider() : RangeSlider(Qt::Horizontal) {}
    using RangeSlider::MergedRangeHovered;
};

TEST(RangeSlider, HoverOfTheMergedRangeEndsWhenTheMouseLeaves)
{
    HoverSlider slider;
    slider.resize(200, 20);
    slider.SetBounds(0, 1000);
    slider.setRange(500, 501);
    slider.show();
    const int at = slider.PixelOf(500);
    Mouse(slider, QEvent::MouseMove, {at + 6, 10});
    ASSERT_TRUE(slider.IsCompact());
    EXPECT_TRUE(slider.MergedRangeHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider, &leave);
    EXPECT_FALSE(slider.MergedRangeHovered());
}

} // namespace
} // namespace Qivx::Zel2::Profiler
