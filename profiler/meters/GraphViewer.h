#pragma once
// Plot area inside fixed margins: linear or logarithmic axes, grid, labels,
// titles and any number of point-series or function graphs.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

class QPainter;
class QPainterPath;
class QPaintEvent;
class QResizeEvent;

namespace Qivx::SprockQt {

struct GraphDescriptor {
    bool fromData = true;
    std::uint8_t style = 0; // 1: steps, else a polyline
    bool visible = true;
    QColor color;
    std::int32_t penWidth = 1;
};

class GraphViewer : public QWidget {
    Q_OBJECT

public:
    using Point = std::pair<double, double>;
    using Series = std::deque<Point>;
    using PostDrawHook = std::function<void(QPainter&, const QPainterPath&)>;

    explicit GraphViewer(QWidget* parent = nullptr);
    ~GraphViewer() override;

    virtual void ClearGraphs();
    virtual void AddGraph(const GraphDescriptor& graph);
    virtual const Series& GetGraphData(unsigned index);
    virtual double GetFunctionValue(double x, unsigned index);

    void SetMargins(int left, int top, int right, int bottom);
    void SetXMin(double value) { xMin_ = value; }
    void SetXMax(double value) { xMax_ = value; }
    void SetYMin(double value) { yMin_ = value; }
    void SetYMax(double value) { yMax_ = value; }
    void SetYDivisions(int value) { yDivisions_ = value; }
    void SetYPrecision(int value) { yPrecision_ = value; }
    void SetYFormat(char value) { yFormat_ = value; }
    void SetYTitle(const QString& value) { yTitle_ = value; }
    void SetYTitleGap(int value) { yTitleGap_ = value; }
    void SetShowXTitle(bool value) { showXTitle_ = value; }
    void SetShowYTitle(bool value) { showYTitle_ = value; }
    void SetShowVerticalGrid(bool value) { showVerticalGrid_ = value; }
    void SetShowXLabels(bool value) { showXLabels_ = value; }
    void SetPlotColor(const QColor& value) { plotColor_ = value; }
    void SetBackgroundColor(const QColor& value) { backgroundColor_ = value; }
    void SetTextColor(const QColor& value) { textColor_ = value; }
    void SetGridColor(const QColor& value) { gridColor_ = value; }
    void SetGraphColor(int index, const QColor& color);
    void SetCurrentX(double value);
    void SetPostDrawHook(PostDrawHook hook) { postDrawHook_ = std::move(hook); }

    const std::deque<GraphDescriptor>& Graphs() const { return graphs_; }
    // The axis label texts the paint draws, from the minimum up.
    QStringList XLabels() const;
    QStringList YLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    double ScreenX(const QRect& plot, double x) const;
    double ScreenY(const QRect& plot, double y) const;

    int leftMargin_ = 34, topMargin_ = 10, rightMargin_ = 15, bottomMargin_ = 26;
    double xMin_ = -1.0, yMin_ = -1.0, xMax_ = 1.0, yMax_ = 1.0;
    int xDivisions_ = 10, yDivisions_ = 10;
    int xPrecision_ = 2, yPrecision_ = 2;
    QString xTitle_ = QStringLiteral("x");
    QString yTitle_ = QStringLiteral("y");
    int xLabelGap_ = 3, yLabelGap_ = 3;
    int xTitleBottomGap_ = 2, yTitleLeft_ = 2, yTitleGap_ = 0;
    char xFormat_ = 'f', yFormat_ = 'f';
    bool stepExtension_ = false;
    bool showXTitle_ = true, showYTitle_ = true;
    bool showVerticalGrid_ = true, showHorizontalGrid_ = true;
    bool showXLabels_ = true, showYLabels_ = true;
    std::uint8_t xScale_ = 0;
    std::uint8_t yScale_ = 0;
    QColor backgroundColor_ = QColor(240, 240, 248, 255);
    QColor plotColor_ = QColor(Qt::white);
    QColor textColor_ = QColor(Qt::black);
    QColor gridColor_ = QColor(192, 192, 192, 255);
    double currentX_ = 0.0;
    std::deque<GraphDescriptor> graphs_;
    PostDrawHook postDrawHook_;

private:
    double XLabelValue(int i) const;
    double YLabelValue(int i) const;
    void DrawGraph(QPainter& painter, const QRect& plot, const GraphDescriptor& graph, unsigned index);
    void BuildSeriesPath(QPainterPath& path, const QRect& plot, const Series& series, bool steps) const;
};

} // namespace Qivx::SprockQt
