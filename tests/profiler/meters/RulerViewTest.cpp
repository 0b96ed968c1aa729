#include "profiler/meters/RulerView.h"

#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace Qivx::SprockQt {
namespace {

void SendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(RulerView, ScaleIsNeverBelowOneAndUnchangedValuesLeaveTheLayoutClean)
{
    RulerView ruler;
    EXPECT_DOUBLE_EQ(ruler.Scale(), 1600.0);
    EXPECT_FALSE(ruler.LayoutDirty());
    ruler.SetRangeStart(0);
    ruler.SetRangeEnd(0);
    ruler.SetScale(1600.0);
    EXPECT_FALSE(ruler.LayoutDirty());
    ruler.SetCursorValue(5);
    EXPECT_FALSE(ruler.LayoutDirty()) << "the cursor does not touch the layout";

    for (const auto& [given, stored] : std::vector<std::pair<double, double>>{
             {0.25, 1.0}, {0.0, 1.0}, {-3.0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {2.5, 2.5}}) {
        RulerView fresh;
        fresh.SetScale(given);
        EXPECT_DOUBLE_EQ(fresh.Scale(), stored) << given;
        EXPECT_TRUE(fresh.LayoutDirty()) << given;
    }
    ruler.SetRangeStart(10);
    EXPECT_TRUE(ruler.LayoutDirty());
}

TEST(RulerView, MajorStepFollowsScaleAndVisibleRange)
{
    struct Case {
        double scale;
        std::uint64_t start, end;
        std::uint64_t step;
    };
    const std::vector<Case> cases = {
        {1600.0, 0, 0, 200000},                  // default scale, empty range
        {1600.0, 0, 10000000, 200000},           // 10 s over 6250 px
        {1.0, 0, 0, 200},                        // finest scale
        {1.0, 0, 1000, 200},                     // range wider than 100 px
        {10.0, 0, 0, 2000},
        {1600.0, 5000, 100, 200000},             // end before start counts as empty
        {1.0e300, 0, 0, std::numeric_limits<std::uint64_t>::max()},  // saturates, no hang
    };
    for (const Case& c : cases) {
        RulerView ruler;
        ruler.SetScale(c.scale);
        ruler.SetRangeStart(c.start);
        ruler.SetRangeEnd(c.end);
        EXPECT_EQ(ruler.MajorStep(), c.step) << c.scale << " " << c.start << ".." << c.end;
    }
}

TEST(RulerView, LabelTexts)
{
    RulerView ruler;
    struct Case {
        std::uint64_t value;
        double step;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{61500000, 500000, "00:01:01.500"},
                                           {1500, 500, "1.500ms"},
                                           {2000, 500, "2ms"},
                                           {0, 200000, "0ms"},
                                           {360000000000ULL, 1000000, "100:00:00.000"},
                                           {3723004000ULL, 200001, "01:02:03.004"}})
        EXPECT_EQ(ruler.ValueToText(c.value, c.step).toStdString(), c.text);
}

TEST(RulerView, TicksAtFifthsAndLabelsKeptWhileScrolling)
{
    RulerView ruler;
    ruler.resize(400, 48);
    ruler.UpdateScaleMarks();
    // 200 ms per major tick at 1600 us/px: 125 px apart, minors every 25 px;
    // the walk ends with the first major tick right of the edge.
    const auto& ticks = ruler.Ticks();
    ASSERT_EQ(ticks.size(), 5u * 5u);
    EXPECT_EQ(ticks[0], std::make_pair(0, 9));
    EXPECT_EQ(ticks[1], std::make_pair(25, 4));
    EXPECT_EQ(ticks[4], std::make_pair(100, 4));
    EXPECT_EQ(ticks[5], std::make_pair(125, 9));
    EXPECT_EQ(ticks[20], std::make_pair(500, 9));

    const auto& labels = ruler.Labels();
    ASSERT_GE(labels.size(), 2u);
    const std::uint64_t step = labels[1].value - labels[0].value;
    EXPECT_EQ(step % 200000, 0u) << "labels sit on major ticks";
    EXPECT_EQ(labels[0].value, 0u);
    EXPECT_EQ(labels[0].text.text(), QStringLiteral("0ms"));
    for (const auto& label : labels) {
        EXPECT_EQ(label.value % step, 0u);
        EXPECT_EQ(label.x, int(label.value / 1600) + 2);
        EXPECT_EQ(label.y, 48 - 33);
        EXPECT_LE(label.x - 2, 400);
    }

    // Scrolling right by one label step drops the first label and moves the rest.
    const QString second = labels[1].text.text();
    ruler.SetRangeStart(step);
    ruler.UpdateScaleMarks();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().value, step);
    EXPECT_EQ(labels.front().x, 2);
    EXPECT_EQ(labels.front().text.text(), second);
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].value, labels[i - 1].value + step);

    // A coarser scale rebuilds the labels in the clock format.
    ruler.SetRangeStart(0);
    ruler.SetScale(16000.0);
    ruler.UpdateScaleMarks();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().text.text(), QStringLiteral("00:00:00.000"));
}

TEST(RulerView, DegenerateSizesAndExtremeRangesLayOutWithoutHanging)
{
    for (const QSize size : {QSize(0, 0), QSize(1, 48), QSize(400, 1)}) {
        RulerView ruler;
        ruler.resize(size);
        ruler.SetRangeStart(std::numeric_limits<std::uint64_t>::max() - 10);
        ruler.SetRangeEnd(std::numeric_limits<std::uint64_t>::max());
        ruler.UpdateScaleMarks();
        EXPECT_LE(ruler.Ticks().size(), std::size_t(5 * (2 * size.width() + 2)));
        EXPECT_LE(ruler.Labels().size(), std::size_t(2 * size.width() + 2));
    }
}

QImage Shot(RulerView& ruler, const QString& name)
{
    ruler.resize(300, 48);
    QPalette palette = ruler.palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 60));
    ruler.setPalette(palette);
    ruler.setAutoFillBackground(true);
    return QivTest::SaveWidgetShot(ruler, name).convertToFormat(QImage::Format_RGB32);
}

TEST(RulerView, CursorMarkerOnlyInsideTheRulerAndRightOfTheStart)
{
    const QRgb white = qRgb(255, 255, 255);
    struct Case {
        std::uint64_t cursor;
        bool marker;
    };
    // Start 1 s, 1600 us/px: 1.16 s maps to x = 100, 1.48 s to x = 300 (the width).
    for (const Case& c : std::vector<Case>{{1160000, true}, {1000000, false}, {1480000, false}, {500, false}}) {
        RulerView ruler;
        ruler.SetRangeStart(1000000);
        ruler.SetCursorVisible(true);
        ruler.SetCursorValue(c.cursor);
        const QImage shot = Shot(ruler, QStringLiteral("RulerViewCursor%1").arg(c.cursor));
        EXPECT_EQ(shot.pixel(100, 36) == white, c.marker) << c.cursor;
        int whiteAbove = 0;
        for (int x = 0; x < shot.width(); ++x)
            whiteAbove += shot.pixel(x, 36) == white;
        EXPECT_EQ(whiteAbove > 0, c.marker) << c.cursor;
    }
    RulerView hidden;
    hidden.SetRangeStart(1000000);
    hidden.SetCursorValue(1160000);
    EXPECT_NE(Shot(hidden, QStringLiteral("RulerViewCursorHidden")).pixel(100, 36), white);
}

TEST(RulerView, ShotOfALaidOutRulerShowsTicksAndLabels)
{
    RulerView ruler;
    ruler.SetRangeStart(60000000);
    ruler.resize(300, 48);
    ruler.UpdateScaleMarks();
    const QImage shot = Shot(ruler, QStringLiteral("RulerViewScale"));
    EXPECT_EQ(shot.pixel(0, 47), qRgb(255, 255, 255)) << "major tick at the start";
    EXPECT_EQ(shot.pixel(0, 38), qRgb(20, 20, 60)) << "a major tick is 9 px";
    EXPECT_GT(QivTest::DistinctColours(shot), 3) << "label text is antialiased";
}

TEST(RulerView, MouseMovesAndReleasesReportTimes)
{
    RulerView ruler;
    ruler.resize(300, 48);
    ruler.SetRangeStart(1000);
    ruler.SetScale(10.0);
    std::vector<double> dragged, released;
    QObject::connect(&ruler, &RulerView::RulerDragged, [&](double v) { dragged.push_back(v); });
    QObject::connect(&ruler, &RulerView::RulerMouseReleased, [&](double v) { released.push_back(v); });

    SendMouse(ruler, QEvent::MouseMove, QPoint(7, 5), Qt::LeftButton);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_DOUBLE_EQ(dragged[0], 1070.0);
    // A release without a press still sets the cursor.
    SendMouse(ruler, QEvent::MouseButtonRelease, QPoint(20, 5), Qt::LeftButton);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_DOUBLE_EQ(released[0], 1200.0);
    EXPECT_EQ(ruler.CursorValue(), 1200u);
    // Left of the start the time does not wrap around.
    ruler.SetRangeStart(0);
    SendMouse(ruler, QEvent::MouseButtonRelease, QPoint(-20, 5), Qt::LeftButton);
    EXPECT_EQ(ruler.CursorValue(), 0u);
}

TEST(RulerView, HeldButtonOutsideAsksToScroll)
{
    RulerView ruler;
    ruler.resize(300, 48);
    ruler.show();
    std::vector<int> offsets;
    QObject::connect(&ruler, &RulerView::CallToHScroll, [&](int offset) { offsets.push_back(offset); });
    const auto judgeAt = [&](int x) {
        offsets.clear();
        QCursor::setPos(ruler.mapToGlobal(QPoint(x, 10)));
        QMetaObject::invokeMethod(&ruler, "judgeDragScroll");
        return offsets;
    };
    EXPECT_TRUE(judgeAt(-7).empty()) << "not dragging";
    SendMouse(ruler, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(judgeAt(-7), std::vector<int>{-7});
    EXPECT_EQ(judgeAt(305), std::vector<int>{5});
    EXPECT_TRUE(judgeAt(300).empty());
    EXPECT_TRUE(judgeAt(0).empty());
    SendMouse(ruler, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton);
    EXPECT_TRUE(judgeAt(-7).empty()) << "any release ends the drag";
    SendMouse(ruler, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
    EXPECT_TRUE(judgeAt(-7).empty()) << "only the left button drags";
}

} // namespace
} // namespace Qivx::SprockQt
