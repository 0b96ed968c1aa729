#include "profiler/meters/RulerView.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Qivx::SprockQt {

namespace {

constexpr int kMajorTick = 9;
constexpr int kMinorTick = 4;
constexpr double kTwoTo64 = 18446744073709551616.0;

// A double time turned into microseconds, saturating instead of wrapping.
std::uint64_t ToTime(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= kTwoTo64)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

int ToPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

} // namespace

RulerView::RulerView(QWidget* parent) : QWidget(parent)
{
    dragScrollTimer_.setInterval(133);
    connect(&dragScrollTimer_, &QTimer::timeout, this, &RulerView::judgeDragScroll);
    dragScrollTimer_.start();
}

RulerView::~RulerView()
{
    ticks_.clear();
    labels_.clear();
}

void RulerView::SetRangeStart(std::uint64_t time)
{
    if (time == rangeStart_)
        return;
    rangeStart_ = time;
    layoutDirty_ = true;
    update();
}

void RulerView::SetRangeEnd(std::uint64_t time)
{
    if (time == rangeEnd_)
        return;
    rangeEnd_ = time;
    layoutDirty_ = true;
    update();
}

void RulerView::SetScale(double microsecondsPerPixel)
{
    // NaN would poison every position; it counts as the smallest scale.
    const double scale = std::isnan(microsecondsPerPixel) ? 1.0 : std::max(microsecondsPerPixel, 1.0);
    if (std::fabs(scale - scale_) < DBL_EPSILON)
        return;
    scale_ = scale;
    layoutDirty_ = true;
    update();
}

void RulerView::SetCursorValue(std::uint64_t time)
{
    cursorValue_ = time;
    if (cursorVisible_)
        update();
}

void RulerView::SetCursorVisible(bool visible)
{
    if (visible == cursorVisible_)
        return;
    cursorVisible_ = visible;
    update();
}

std::uint64_t RulerView::MajorStep() const
{
    const double d = scale_ * 100.0;
    double e = std::pow(10.0, std::floor(std::log10(d)));
    if (d / e > 5.0)
        e *= 5.0;
    else if (d / e > 2.0)
        e *= 2.0;
    if (std::isinf(e)) {
        e = std::pow(10.0, std::floor(std::log10(160000.0)));
    } else {
        const std::uint64_t covered = ToTime(d);
        const std::uint64_t range = rangeEnd_ > rangeStart_ ? rangeEnd_ - rangeStart_ : 0;
        const std::uint64_t span = std::max(covered, range);
        if (span != 0) {
            const double pixels = std::ceil(double(span) / scale_);
            while ((std::trunc(double(span) / e) + 1.0) * 100.0 > pixels) {
                e *= 2.0;
                if (e > kTwoTo64) {
                    e = kTwoTo64;
                    break;
                }
            }
        }
    }
    return std::max<std::uint64_t>(ToTime(e), 1);
}

void RulerView::UpdateScaleMarks()
{
    const std::uint64_t major = MajorStep();
    const int w = width();
    const long long maxCount = 2LL * std::max(w, 0);

    ticks_.clear();
    std::uint64_t v = rangeStart_ - rangeStart_ % major;
    for (long long count = 1;; ++count) {
        const int x = ToPixel((double(v) - double(rangeStart_)) / scale_);
        if (x >= 0)
            ticks_.emplace_back(x, kMajorTick);
        for (int j = 1; j <= 4; ++j) {
            const int xm = ToPixel(double(x) + std::trunc(j * double(major) * (1.0 / scale_) * 0.2));
            if (xm >= 0)
                ticks_.emplace_back(xm, kMinorTick);
        }
        if (x > w || count > maxCount)
            break;
        if (v > std::numeric_limits<std::uint64_t>::max() - major)
            break;
        v += major;
    }

    const QFontMetrics metrics(font());
    const int widest = metrics.horizontalAdvance(ValueToText(std::numeric_limits<std::uint64_t>::max(), double(major)));
    std::uint64_t labelStep = major;
    while (double(widest) > double(labelStep) / scale_ && labelStep <= std::numeric_limits<std::uint64_t>::max() / 2)
        labelStep *= 2;

    const std::uint64_t first = rangeStart_ - rangeStart_ % labelStep;
    const int labelY = height() - 33;
    const auto pixelOf = [&](std::uint64_t value) { return ToPixel((double(value) - double(rangeStart_)) / scale_); };
    const bool reuse = labelStep == lastLabelStep_;
    if (!reuse) {
        labels_.clear();
    } else {
        labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                                     [&](const Label& label) { return label.value < first || pixelOf(label.value) > w; }),
                      labels_.end());
    }
    std::vector<Label> placed;
    placed.reserve(labels_.size() + 8);
    auto existing = labels_.begin();
    int last = -widest;
    v = first;
    for (long long count = 1;; ++count) {
        const int x = pixelOf(v);
        if (x > w || count > maxCount)
            break;
        while (reuse && existing != labels_.end() && existing->value < v)
            placed.push_back(std::move(*existing++));
        if (reuse && existing != labels_.end() && existing->value == v) {
            Label label = std::move(*existing++);
            label.x = x + 2;
            placed.push_back(std::move(label));
            last = x;
        } else if (x > last + 50) {
            Label label;
            label.text = QStaticText(ValueToText(v, double(major)));
            label.text.prepare(QTransform(), font());
            label.value = v;
            label.x = x + 2;
            label.y = labelY;
            placed.push_back(std::move(label));
            last = x;
        }
        if (v > std::numeric_limits<std::uint64_t>::max() - labelStep)
            break;
        v += labelStep;
    }
    while (existing != labels_.end())
        placed.push_back(std::move(*existing++));
    labels_ = std::move(placed);
    lastLabelStep_ = labelStep;
}

QString RulerView::ValueToText(std::uint64_t value, double majorStep)
{
    if (majorStep > 200000.0) {
        const QChar zero(u'0');
        return QStringLiteral("%1:%2:%3.%4")
            .arg(value / 3600000000ULL, 2, 10, zero)
            .arg((value / 60000000ULL) % 60, 2, 10, zero)
            .arg((value / 1000000ULL) % 60, 2, 10, zero)
            .arg((value / 1000ULL) % 1000, 3, 10, zero);
    }
    if (value % 1000 != 0)
        return QStringLiteral("%1.%2ms").arg(value / 1000).arg(value % 1000);
    return QStringLiteral("%1ms").arg(value / 1000);
}

void RulerView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::white));
    const int h = height();
    for (const auto& [x, length] : ticks_)
        painter.drawLine(x, h, x, h - length);
    for (const Label& label : labels_)
        painter.drawStaticText(label.x, label.y, label.text);
    if (cursorVisible_ && rangeStart_ < cursorValue_) {
        const double px = std::trunc(double(cursorValue_ - rangeStart_) / scale_);
        if (px >= 0.0 && px < double(width())) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath marker;
            marker.addPolygon(QPolygonF({QPointF(px, h), QPointF(px - 4, 0.66 * h), QPointF(px + 4, 0.66 * h)}));
            marker.closeSubpath();
            painter.fillPath(marker, QColor(Qt::white));
        }
    }
}

void RulerView::mousePressEvent(QMouseEvent* event)
{
    dragging_ = event->button() == Qt::LeftButton;
}

void RulerView::mouseMoveEvent(QMouseEvent* event)
{
    emit RulerDragged(event->pos().x() * scale_ + double(rangeStart_));
    QWidget::mouseMoveEvent(event);
    if (cursorVisible_)
        update();
}

void RulerView::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    cursorValue_ = ToTime(std::trunc(event->pos().x() * scale_ + double(rangeStart_)));
    emit RulerMouseReleased(double(cursorValue_));
    QWidget::mouseReleaseEvent(event);
    if (cursorVisible_)
        update();
}

void RulerView::judgeDragScroll()
{
    if (!dragging_)
        return;
    const int x = mapFromGlobal(QCursor::pos()).x();
    if (x < 0)
        emit CallToHScroll(x);
    else if (x > width())
        emit CallToHScroll(x - width());
}

} // namespace Qivx::SprockQt
