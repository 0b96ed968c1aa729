#include "profiler/meters/GraphViewer.h"

#include "tests/profiler/window/WidgetShot.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Qivx::SprockQt {
namespace {

// Feeds series from the test and exposes the axis state the setters do not reach.
class TestGraph : public GraphViewer {
public:
    std::vector<Series> series;
    std::vector<double> levels; // function graph n draws y = levels[n]

    const Series& GetGraphData(unsigned index) override
    {
        return index < series.size() ? series[index] : GraphViewer::GetGraphData(index);
    }
    double GetFunctionValue(double x, unsigned index) override
    {
        return index < levels.size() ? levels[index] : GraphViewer::GetFunctionValue(x, index);
    }
    void SetYScale(std::uint8_t scale) { yScale_ = scale; }
    QRect Plot() const
    {
        return QRect(leftMargin_, topMargin_, width() - rightMargin_ - leftMargin_, height() - bottomMargin_ - topMargin_);
    }
    double X(double x) const { return ScreenX(Plot(), x); }
    double Y(double y) const { return ScreenY(Plot(), y); }
};

GraphDescriptor Graph(QColor color, bool fromData = true, std::uint8_t style = 0)
{
    GraphDescriptor graph;
    graph.fromData = fromData;
    graph.style = style;
    graph.visible = true;
    graph.color = color;
    graph.penWidth = 3;
    return graph;
}

QImage Plain(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(GraphViewer, AxisLabelTexts)
{
    TestGraph graph;
    const QStringList x = graph.XLabels();
    ASSERT_EQ(x.size(), 11);
    EXPECT_EQ(x.front(), "-1.00");
    EXPECT_EQ(x[1], "-0.80");
    EXPECT_EQ(x[5], "0.00");
    EXPECT_EQ(x.back(), "1.00");

    graph.SetYScale(2);
    graph.SetYMin(1.0);
    graph.SetYMax(100.0);
    const QStringList db = graph.YLabels();
    ASSERT_EQ(db.size(), 11);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(db[i], QString::number(4.0 * i, 'f', 2)) << i;

    graph.SetYScale(1);
    graph.SetYDivisions(2);
    graph.SetYPrecision(0);
    EXPECT_EQ(graph.YLabels(), QStringList({"1", "10", "100"}));
}

TEST(GraphViewer, GraphColourOutsideTheListChangesNothing)
{
    TestGraph graph;
    graph.AddGraph(Graph(Qt::red));
    graph.AddGraph(Graph(Qt::green));
    for (const int index : {-1, 2, 100})
        graph.SetGraphColor(index, Qt::blue);
    EXPECT_EQ(graph.Graphs()[0].color, QColor(Qt::red));
    EXPECT_EQ(graph.Graphs()[1].color, QColor(Qt::green));
    graph.SetGraphColor(1, Qt::blue);
    EXPECT_EQ(graph.Graphs()[1].color, QColor(Qt::blue));
    graph.ClearGraphs();
    EXPECT_TRUE(graph.Graphs().empty());
}

TEST(GraphViewer, DegenerateSizesShowOnlyTheBackgroundAndDisabledOnlyThePlot)
{
    const QColor background(240, 240, 248);
    // Margins are 34 + 15 wide and 10 + 26 high.
    for (const QSize size : {QSize(49, 100), QSize(200, 36), QSize(10, 10)}) {
        TestGraph graph;
        graph.AddGraph(Graph(Qt::red, false));
        graph.resize(size);
        const QImage shot = QivTest::SaveWidgetShot(graph, QStringLiteral("GraphViewerDegenerate")).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot, Plain(size, background)) << size.width() << "x" << size.height();
    }

    TestGraph disabled;
    disabled.AddGraph(Graph(Qt::red, false));
    disabled.resize(200, 100);
    disabled.setEnabled(false);
    const QImage shot = QivTest::SaveWidgetShot(disabled, QStringLiteral("GraphViewerDisabled")).convertToFormat(QImage::Format_RGB32);
    QImage expected = Plain(shot.size(), background);
    QPainter(&expected).fillRect(disabled.Plot(), Qt::white);
    EXPECT_EQ(shot, expected);
}

TEST(GraphViewer, FirstGraphDrawnLastAndHookOnlyForDrawnGraphs)
{
    TestGraph graph;
    graph.resize(200, 100);
    graph.levels = {0.0, 0.0};
    graph.AddGraph(Graph(Qt::red, false));
    graph.AddGraph(Graph(Qt::blue, false));
    graph.series = {{}, {}, {}};
    graph.AddGraph(Graph(Qt::green)); // empty series: not drawn
    GraphDescriptor hidden = Graph(Qt::green, false);
    hidden.visible = false;
    graph.AddGraph(hidden);
    int hooked = 0;
    graph.SetPostDrawHook([&](QPainter&, const QPainterPath&) { ++hooked; });

    const QImage shot = QivTest::SaveWidgetShot(graph, QStringLiteral("GraphViewerOrder")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(hooked, 2);
    const int y = int(std::lround(graph.Y(0.0)));
    EXPECT_EQ(shot.pixel(100, y), QColor(Qt::red).rgb()) << "graph 0 ends on top";
    bool green = false;
    for (int py = 0; py < shot.height(); ++py)
        for (int px = 0; px < shot.width(); ++px)
            green = green || shot.pixel(px, py) == QColor(Qt::green).rgb();
    EXPECT_FALSE(green);
    EXPECT_GT(QivTest::DistinctColours(shot), 6) << "grid, frame and label text";
}

QPainterPath DrawnPath(TestGraph& graph)
{
    QPainterPath drawn;
    graph.SetPostDrawHook([&](QPainter&, const QPainterPath& path) { drawn = path; });
    graph.grab();
    return drawn;
}

TEST(GraphViewer, StepGraphExtendsToTheCurrentXOnlyFromTheLastPoint)
{
    struct Case {
        double xMax;
        bool setCurrent;
        double current;
        double endX, endY; // where the path ends
    };
    for (const Case& c : std::vector<Case>{{1.0, true, 0.8, 0.8, 0.5},
                                           {1.0, false, 0.8, 0.0, 0.5},
                                           {1.0, true, -0.2, 0.0, 0.5},
                                           {-0.1, true, 0.8, 0.8, 0.5},  // last point just right of the range
                                           {-0.3, true, 0.8, -0.25, 0.25}}) {
        TestGraph graph;
        graph.resize(200, 100);
        graph.SetXMax(c.xMax);
        graph.series = {{{-0.5, -0.5}, {-0.25, 0.25}, {0.0, 0.5}}};
        graph.AddGraph(Graph(Qt::red, true, 1));
        if (c.setCurrent)
            graph.SetCurrentX(c.current);
        const QPainterPath path = DrawnPath(graph);
        ASSERT_GT(path.elementCount(), 0);
        const QPointF end = path.elementAt(path.elementCount() - 1);
        EXPECT_DOUBLE_EQ(end.x(), graph.X(c.endX)) << c.xMax << " " << c.current;
        EXPECT_DOUBLE_EQ(end.y(), graph.Y(c.endY));
        // Steps: horizontal then vertical, so x changes before y.
        EXPECT_DOUBLE_EQ(path.elementAt(1).y, graph.Y(-0.5));
        EXPECT_DOUBLE_EQ(path.elementAt(1).x, graph.X(-0.25));
    }
}

TEST(GraphViewer, DenseSeriesReducedPerColumnKeepingPeaks)
{
    for (const std::uint8_t style : {std::uint8_t(0), std::uint8_t(1)}) {
        TestGraph graph;
        graph.resize(200, 100);
        GraphViewer::Series dense;
        const int n = 20000;
        for (int i = 0; i < n; ++i)
            dense.emplace_back(-1.0 + 2.0 * i / (n - 1), i == 7001 ? 0.9 : i == 13003 ? -0.9 : 0.1 * std::sin(i));
        graph.series = {dense};
        graph.AddGraph(Graph(Qt::red, true, style));
        const QPainterPath path = DrawnPath(graph);
        const int plotWidth = graph.Plot().width();
        EXPECT_LE(path.elementCount(), 4 * (plotWidth + 3) + 4) << int(style);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.top(), graph.Y(0.9), 1e-9) << "the single spike survives";
        EXPECT_NEAR(bounds.bottom(), graph.Y(-0.9), 1e-9);
        const QPointF end = path.elementAt(path.elementCount() - 1);
        EXPECT_DOUBLE_EQ(end.x(), graph.X(1.0));
    }
}

TEST(GraphViewer, VisiblePartFoundByBisection)
{
    TestGraph graph;
    graph.resize(200, 100);
    graph.SetXMin(10.0);
    graph.SetXMax(20.0);
    GraphViewer::Series series;
    for (int x = 0; x <= 100; ++x)
        series.emplace_back(double(x), 0.0);
    graph.series = {series};
    graph.AddGraph(Graph(Qt::red));
    const QPainterPath path = DrawnPath(graph);
    // From the point just left of the range to the one just right of it.
    ASSERT_EQ(path.elementCount(), 13);
    EXPECT_DOUBLE_EQ(path.elementAt(0).x, graph.X(9.0));
    EXPECT_DOUBLE_EQ(path.elementAt(12).x, graph.X(21.0));
}

} // namespace
} // namespace Qivx::SprockQt
