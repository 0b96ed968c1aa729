#include "profiler/meters/GraphViewer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Qivx::SprockQt {

namespace {

// Label boxes take int positions; an axis out of its domain must not wrap them.
int ToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9));
}

} // namespace

GraphViewer::GraphViewer(QWidget* parent) : QWidget(parent) {}

GraphViewer::~GraphViewer()
{
    graphs_.clear();
    postDrawHook_ = nullptr;
}

void GraphViewer::ClearGraphs()
{
    graphs_.clear();
}

void GraphViewer::AddGraph(const GraphDescriptor& graph)
{
    graphs_.push_back(graph);
}

const GraphViewer::Series& GraphViewer::GetGraphData(unsigned /*index*/)
{
    static const Series empty;
    return empty;
}

double GraphViewer::GetFunctionValue(double x, unsigned /*index*/)
{
    return x;
}

void GraphViewer::SetMargins(int left, int top, int right, int bottom)
{
    leftMargin_ = left;
    topMargin_ = top;
    rightMargin_ = right;
    bottomMargin_ = bottom;
}

void GraphViewer::SetGraphColor(int index, const QColor& color)
{
    if (index < 0 || std::size_t(index) >= graphs_.size())
        return;
    graphs_[std::size_t(index)].color = color;
}

void GraphViewer::SetCurrentX(double value)
{
    currentX_ = value;
    stepExtension_ = true;
}

double GraphViewer::ScreenX(const QRect& plot, double x) const
{
    if (xScale_ != 0)
        return plot.left() + plot.width() * std::log(x / xMin_) / std::log(xMax_ / xMin_);
    return plot.left() + (x - xMin_) * plot.width() / (xMax_ - xMin_);
}

double GraphViewer::ScreenY(const QRect& plot, double y) const
{
    if (yScale_ != 0)
        return plot.bottom() - plot.height() * std::log(y / yMin_) / std::log(yMax_ / yMin_);
    return plot.bottom() - (y - yMin_) * plot.height() / (yMax_ - yMin_);
}

double GraphViewer::XLabelValue(int i) const
{
    const double t = double(i) / xDivisions_;
    return xScale_ == 1 ? xMin_ * std::pow(xMax_ / xMin_, t) : xMin_ + (xMax_ - xMin_) * t;
}

double GraphViewer::YLabelValue(int i) const
{
    const double t = double(i) / yDivisions_;
    return yScale_ != 0 ? yMin_ * std::pow(yMax_ / yMin_, t) : yMin_ + (yMax_ - yMin_) * t;
}

QStringList GraphViewer::XLabels() const
{
    QStringList texts;
    for (int i = 0; i <= xDivisions_; ++i)
        texts << QString::number(XLabelValue(i), xFormat_, xPrecision_);
    return texts;
}

QStringList GraphViewer::YLabels() const
{
    QStringList texts;
    for (int i = 0; i <= yDivisions_; ++i) {
        const double v = YLabelValue(i);
        texts << QString::number(yScale_ == 2 ? std::log(v) * 8.68588963807 : v, yFormat_, yPrecision_);
    }
    return texts;
}

void GraphViewer::resizeEvent(QResizeEvent* event)
{
    update();
    QWidget::resizeEvent(event);
}

void GraphViewer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), backgroundColor_);
    if (w <= leftMargin_ + rightMargin_ || h <= topMargin_ + bottomMargin_)
        return;
    const QRect plot(leftMargin_, topMargin_, w - rightMargin_ - leftMargin_, h - bottomMargin_ - topMargin_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(plot, plotColor_);
    if (!isEnabled())
        return;

    painter.setPen(gridColor_);
    if (showVerticalGrid_) {
        for (int i = 0; i <= xDivisions_; ++i) {
            const double x = plot.left() + double(i) / xDivisions_ * plot.width();
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
    if (showHorizontalGrid_) {
        for (int i = 0; i <= yDivisions_; ++i) {
            const double y = plot.top() + double(i) / yDivisions_ * plot.height();
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    painter.drawLine(plot.left(), plot.top(), plot.right(), plot.top());

    for (std::size_t n = graphs_.size(); n-- > 0;)
        DrawGraph(painter, plot, graphs_[n], unsigned(n));

    painter.setPen(QPen(QBrush(gridColor_), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    painter.drawLine(plot.right(), plot.top(), plot.right(), plot.bottom());

    painter.fillRect(QRect(0, 0, w, topMargin_ - 1), backgroundColor_);
    painter.fillRect(QRect(0, h - bottomMargin_ + 1, w, bottomMargin_), backgroundColor_);
    painter.fillRect(QRect(0, 0, leftMargin_ - 1, h), backgroundColor_);
    painter.fillRect(QRect(w - rightMargin_ + 1, 0, rightMargin_, h), backgroundColor_);

    painter.setPen(textColor_);
    if (showXLabels_) {
        const QStringList texts = XLabels();
        for (int i = 0; i < texts.size(); ++i) {
            const int x = ToInt(std::trunc(ScreenX(plot, XLabelValue(i)) - 100));
            painter.drawText(QRect(x, plot.bottom() + xLabelGap_, 200, 200), 0x1024, texts[i]);
        }
    }
    if (showYLabels_) {
        const QStringList texts = YLabels();
        for (int i = 0; i < texts.size(); ++i) {
            const int y = ToInt(std::trunc(ScreenY(plot, YLabelValue(i)) - 100));
            painter.drawText(QRect(0, y, plot.left() - yLabelGap_, 200), 0x1082, texts[i]);
        }
    }
    if (showXTitle_)
        painter.drawText(QRect(plot.left(), plot.bottom(), plot.width(), h - xTitleBottomGap_ - plot.bottom()), 0x10C4,
                         xTitle_);
    if (showYTitle_)
        painter.drawText(QRect(yTitleLeft_, plot.top(), plot.left() - yTitleGap_ - yTitleLeft_, plot.height()), 0x1081,
                         yTitle_);
}

void GraphViewer::DrawGraph(QPainter& painter, const QRect& plot, const GraphDescriptor& graph, unsigned index)
{
    if (!graph.visible)
        return;
    painter.setPen(QPen(QBrush(graph.color), graph.penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QPainterPath path;
    if (!graph.fromData) {
        double x = xMin_;
        path.moveTo(ScreenX(plot, x), ScreenY(plot, GetFunctionValue(x, index)));
        for (int i = 1; i <= plot.width(); ++i) {
            const double t = double(i) / plot.width();
            x = xScale_ == 1 ? xMin_ * std::pow(xMax_ / xMin_, t) : xMin_ + t * (xMax_ - xMin_);
            path.lineTo(ScreenX(plot, x), ScreenY(plot, GetFunctionValue(x, index)));
        }
    } else {
        const Series& series = GetGraphData(index);
        if (series.empty())
            return;
        BuildSeriesPath(path, plot, series, graph.style == 1);
    }
    painter.drawPath(path);
    if (postDrawHook_)
        postDrawHook_(painter, path);
}

void GraphViewer::BuildSeriesPath(QPainterPath& path, const QRect& plot, const Series& series, bool steps) const
{
    const std::size_t count = series.size();
    std::size_t first = 0;
    if (!(xMin_ < series.front().first)) {
        std::size_t lo = 0, hi = count - 1;
        while (hi - lo >= 2) {
            const std::size_t mid = (lo + hi) / 2;
            if (xMin_ > series[mid].first)
                lo = mid;
            else
                hi = mid;
        }
        first = lo;
    }
    std::size_t last = count - 1;
    if (!(xMax_ > series.back().first)) {
        std::size_t lo = 0, hi = count - 1;
        while (hi - lo >= 2) {
            const std::size_t mid = (lo + hi) / 2;
            if (xMax_ >= series[mid].first)
                lo = mid;
            else
                hi = mid;
        }
        last = hi;
    }
    const auto screen = [&](std::size_t k) { return QPointF(ScreenX(plot, series[k].first), ScreenY(plot, series[k].second)); };

    QPointF prev = screen(first);
    path.moveTo(prev);
    const auto stepTo = [&](const QPointF& p) {
        path.lineTo(p.x(), prev.y());
        path.lineTo(p);
        prev = p;
    };

    if (count - first < std::size_t(2) * std::size_t(std::max(plot.width(), 0))) {
        for (std::size_t k = first + 1; k <= last && k < count; ++k) {
            if (steps)
                stepTo(screen(k));
            else
                path.lineTo(screen(k));
        }
    } else if (first + 1 <= last) {
        // One column per pixel: keep its highest and lowest points so peaks stay visible.
        QPointF a = screen(first + 1), b = a;
        double columnX = a.x();
        int points = 1;
        bool aLast = true;
        const auto endColumn = [&]() {
            if (points == 1) {
                if (steps)
                    stepTo(a);
                else
                    path.lineTo(a);
            } else if (!steps) {
                path.lineTo(aLast ? b : a);
                path.lineTo(aLast ? a : b);
            } else if (aLast) {
                path.lineTo(b.x(), prev.y());
                path.lineTo(b);
                path.lineTo(a.x(), b.y());
                path.lineTo(a);
                prev = a;
            } else {
                path.lineTo(a.x(), prev.y());
                path.lineTo(a);
                path.lineTo(b.x(), a.y());
                path.lineTo(b);
                prev = b;
            }
        };
        for (std::size_t k = first + 2; k <= last; ++k) {
            const QPointF p = screen(k);
            if (p.x() <= columnX + 1.0) {
                ++points;
                if (p.y() < a.y()) {
                    a = p;
                    aLast = true;
                }
                if (p.y() > b.y()) {
                    b = p;
                    aLast = false;
                }
                continue;
            }
            endColumn();
            a = b = p;
            columnX = p.x();
            points = 1;
            aLast = true;
        }
        endColumn();
        if (steps)
            stepTo(screen(last));
        else
            path.lineTo(screen(last));
    }

    if (steps && stepExtension_ && last == count - 1 && currentX_ > series[last].first)
        path.lineTo(ScreenX(plot, currentX_), ScreenY(plot, series[last].second));
}

} // namespace Qivx::SprockQt
