#include "profiler/window/RangeSlider.h"
#include "profiler/window/ProfilerDebugLog.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace Qivx::Zel2::Profiler {

namespace {

using valueType = RangeSlider::valueType;
constexpr valueType kLargestValue = ~valueType(0);

valueType Sub(valueType a, valueType b) { return a > b ? a - b : 0; }
valueType Add(valueType a, valueType b) { return a > kLargestValue - b ? kLargestValue : a + b; }
valueType Middle(valueType a, valueType b) { return Add(a, b) / 2; }

// Products in double precision stop at the largest finite double; the result
// is brought back into the value range.
valueType CeilProduct(double a, double b)
{
    const double product = std::min(std::ceil(a * b), DBL_MAX);
    if (!(product > 0))
        return 0;
    return product >= 18446744073709551615.0 ? kLargestValue : static_cast<valueType>(product);
}

// The style's slider takes 32-bit values.
QStyleOptionSlider SliderOption(const QWidget& widget, Qt::Orientation orientation, valueType step, valueType minimum,
                                valueType maximum)
{
    QStyleOptionSlider option;
    option.initFrom(&widget);
    option.orientation = orientation;
    option.singleStep = static_cast<int>(std::min<valueType>(step, INT_MAX));
    option.minimum = static_cast<int>(std::min<valueType>(minimum, INT_MAX));
    option.maximum = static_cast<int>(std::min<valueType>(maximum, INT_MAX));
    return option;
}

} // namespace

RangeSlider::RangeSlider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setSizePolicy(IsHorizontal() ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed)
                                 : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding));
    setMouseTracking(true);
}

void RangeSlider::SetMinimum(valueType minimum)
{
    minimum_ = minimum;
    update();
}

void RangeSlider::SetMaximum(valueType maximum)
{
    maximum_ = maximum;
    update();
}

void RangeSlider::SetBounds(valueType minimum, valueType maximum)
{
    SetMinimum(minimum);
    SetMaximum(maximum);
}

void RangeSlider::SetMinimumSpan(valueType span)
{
    minimumSpan_ = span;
    update();
}

RangeSlider::Direction RangeSlider::DirectionOf(valueType oldStart, valueType oldEnd, valueType newStart,
                                                valueType newEnd)
{
    if (newStart < oldStart && newEnd < oldEnd)
        return DirectionBackward;
    if (newStart > oldStart && newEnd > oldEnd)
        return DirectionForward;
    if (newStart <= oldStart && newEnd >= oldEnd)
        return DirectionExpand;
    return DirectionShrink;
}

int RangeSlider::PixelOf(valueType value) const
{
    if (maximum_ <= minimum_)
        return 0;
    const unsigned __int128 pixel =
        static_cast<unsigned __int128>(Sub(value, minimum_)) * static_cast<unsigned>(std::max(Length(), 0)) /
        (maximum_ - minimum_);
    return pixel > unsigned(INT_MAX) ? INT_MAX : static_cast<int>(pixel);
}

RangeSlider::valueType RangeSlider::ValueAt(int pixel) const
{
    const int length = Length();
    if (length <= 0 || maximum_ < minimum_)
        return minimum_;
    const unsigned __int128 offset =
        static_cast<unsigned __int128>(maximum_ - minimum_) * static_cast<unsigned>(std::max(pixel, 0)) / unsigned(length);
    return Add(minimum_, offset > kLargestValue ? kLargestValue : static_cast<valueType>(offset));
}

std::pair<valueType, valueType> RangeSlider::ShiftRange(valueType start, valueType end, std::int64_t delta,
                                                        valueType minimum, valueType maximum)
{
    const valueType span = Sub(end, start);
    if (Sub(maximum, minimum) < span)
        return {start, end};
    if (delta > 0) {
        const valueType s = std::min(Add(start, valueType(delta)), maximum);
        const valueType e = Add(s, span);
        if (e > maximum || end == maximum)
            return {maximum - span, maximum};
        return {s, e};
    }
    const valueType magnitude = delta == INT64_MIN ? valueType(1) << 63 : valueType(-delta);
    const valueType s = std::max(Sub(start, magnitude), minimum);
    return {s, std::min(Add(s, span), maximum)};
}

void RangeSlider::StoreRange(valueType start, valueType end, bool record)
{
    const Direction direction = DirectionOf(start_, end_, start, end);
    start_ = start;
    end_ = end;
    if (record)
        lastDirection_ = direction;
    UpdateCompact();
    update();
}

void RangeSlider::SetStart(valueType value)
{
    if (!HasRange())
        return;
    const valueType oldStart = start_, oldEnd = end_;
    if (value < end_) {
        if (maximum_ - minimum_ < end_ - start_)
            return;
        const valueType s = std::max(std::min(value, maximum_), minimum_);
        if (s == start_)
            return;
        start_ = s;
        if (end_ - start_ < minimumSpan_)
            end_ = Add(s, minimumSpan_);
    } else if (Add(value, minimumSpan_) < maximum_) {
        start_ = value;
        end_ = value + minimumSpan_;
    } else {
        start_ = Sub(maximum_, minimumSpan_);
        end_ = maximum_;
    }
    UpdateCompact();
    update();
    if (start_ != oldStart || end_ != oldEnd)
        emit startEndRangeChange(start_, end_, DirectionOf(oldStart, oldEnd, start_, end_));
}

void RangeSlider::SetEnd(valueType value)
{
    if (!HasRange())
        return;
    qCDebug(lcProfilerDebug) << "before " << end_ << " : after " << value;
    const valueType oldStart = start_, oldEnd = end_;
    if (value > start_) {
        const valueType e = std::max(std::min(value, maximum_), Sub(minimum_, minimumSpan_));
        if (e == end_)
            return;
        const valueType spanBefore = end_ - start_;
        end_ = e;
        if (spanBefore < minimumSpan_)
            start_ = Sub(e, minimumSpan_);
    } else if (Sub(value, minimumSpan_) > minimum_) {
        start_ = value;
        end_ = Add(value, minimumSpan_);
    } else {
        start_ = minimum_;
        end_ = Add(minimum_, minimumSpan_);
    }
    UpdateCompact();
    update();
    if (start_ != oldStart || end_ != oldEnd)
        emit startEndRangeChange(start_, end_, DirectionOf(oldStart, oldEnd, start_, end_));
}

void RangeSlider::SetSelection(valueType a, valueType b)
{
    const valueType length = Sub(b, a);
    const auto fit = [&](valueType span) {
        if (Add(a, span) > maximum_)
            a = Sub(b, span);
        else
            b = a + span;
    };
    if (length < minimumSpan_)
        fit(minimumSpan_);
    else if (length > maximumSpan_)
        fit(maximumSpan_);
    if (a < minimum_) {
        a = minimum_;
        b = Add(minimum_, length);
    }
    b = std::min(b, maximum_);
    if (a == start_ && b == end_)
        return;
    const Direction direction = DirectionOf(start_, end_, a, b);
    StoreRange(a, b, true);
    emit startEndRangeChange(start_, end_, direction);
}

QSize RangeSlider::HandleSize() const
{
    if (IsHorizontal()) {
        const int h = AreaHeight();
        return {static_cast<int>(std::max<double>(minimumHandleSize_, 0.88 * 0.74 * h)), static_cast<int>(0.88 * h)};
    }
    const int w = AreaWidth();
    return {static_cast<int>(0.74 * 0.88 * w), static_cast<int>(std::max<double>(minimumHandleSize_, 0.74 * w))};
}

int RangeSlider::AcrossOffset(int handleCross) const
{
    return ((IsHorizontal() ? AreaHeight() : AreaWidth()) - handleCross) / 2;
}

QRect RangeSlider::Oriented(int along, int across, int alongSize, int acrossSize) const
{
    return IsHorizontal() ? QRect(along, across, alongSize, acrossSize) : QRect(across, along, acrossSize, alongSize);
}

QRect RangeSlider::HandleRect(bool start) const
{
    const QSize size = HandleSize();
    const int handleAlong = IsHorizontal() ? size.width() : size.height();
    const int handleCross = IsHorizontal() ? size.height() : size.width();
    const int a = PixelOf(start_), b = PixelOf(end_);
    const int offset = AcrossOffset(handleCross);
    if (static_cast<unsigned>(b - a) < static_cast<unsigned>(handleAlong)) {
        int from = a, to = b;
        if (a == b) {
            from = a - 1;
            to = start ? a : a + 1;
        }
        const int length = std::max(to - from, minimumHandleSize_);
        return Oriented(from, offset, length, handleCross);
    }
    const int along = start ? std::min(a, b) : std::max(a, b - handleAlong - 1);
    return Oriented(along, offset, handleAlong, handleCross);
}

QRect RangeSlider::StartHandleRect() const { return HandleRect(true); }
QRect RangeSlider::EndHandleRect() const { return HandleRect(false); }

QRect RangeSlider::RangeRect() const
{
    const QSize size = HandleSize();
    const int handleAlong = IsHorizontal() ? size.width() : size.height();
    const int handleCross = IsHorizontal() ? size.height() : size.width();
    const int a = PixelOf(start_), b = PixelOf(end_);
    const QRect area = AreaRect();
    const int c = std::max((IsHorizontal() ? area.right() : area.bottom()) - handleAlong - 1, 1);
    return Oriented(std::min(a, c), AcrossOffset(handleCross), std::max(handleAlong, b - a), handleCross);
}

QRect RangeSlider::BodyRect() const
{
    const QSize size = HandleSize();
    const int handleAlong = IsHorizontal() ? size.width() : size.height();
    const int handleCross = IsHorizontal() ? size.height() : size.width();
    const int a = PixelOf(start_), b = PixelOf(end_);
    const int n = std::max(b - a, handleAlong);
    const QRect area = AreaRect();
    const int c = std::max((IsHorizontal() ? area.right() : area.bottom()) - n - 1, 1);
    return Oriented(std::max(std::min(a, c), 0), AcrossOffset(handleCross), n,
                    IsHorizontal() ? AreaHeight() : AreaWidth());
}

void RangeSlider::UpdateCompact()
{
    QRect end = EndHandleRect();
    end = IsHorizontal() ? end.adjusted(-1, 0, 1, 0) : end.adjusted(0, -1, 0, 1);
    compact_ = StartHandleRect().intersects(end);
}

RangeSlider::Hit RangeSlider::HitTest(const QPoint& position) const
{
    if (!compact_) {
        if (handlesEnabled_) {
            if (EndHandleRect().contains(position))
                return Hit::EndHandle;
            if (StartHandleRect().contains(position))
                return Hit::StartHandle;
        }
        return BodyRect().contains(position) ? Hit::Body : Hit::None;
    }
    const QRect range = RangeRect();
    const int first = IsHorizontal() ? range.left() : range.top();
    const int last = IsHorizontal() ? range.right() : range.bottom();
    const int n = IsHorizontal() ? range.width() : range.height();
    const int across = IsHorizontal() ? range.top() : range.left();
    const int cross = IsHorizontal() ? range.height() : range.width();
    QRect startArea, endArea;
    if (n > 10) {
        startArea = Oriented(first - n / 4, across, 2 * (n / 4), cross);
        endArea = Oriented(last - n / 4, across, 2 * (n / 4), cross);
    } else {
        startArea = Oriented(first - 6, across, 5, cross);
        endArea = Oriented(last + 1, across, 5, cross);
    }
    if (handlesEnabled_) {
        if (startArea.contains(position))
            return Hit::StartHandle;
        if (endArea.contains(position))
            return Hit::EndHandle;
    }
    return range.contains(position) ? Hit::MergedRange : Hit::None;
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (!HasRange())
        return;
    UpdateCompact();
    const Hit hit = HitTest(event->pos());
    switch (hit) {
    case Hit::StartHandle:
    case Hit::EndHandle:
        (hit == Hit::StartHandle ? dragStart_ : dragEnd_) = true;
        pressPosition_ = event->pos();
        setCursor(IsHorizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        break;
    case Hit::Body:
    case Hit::MergedRange:
        setCursor(Qt::ClosedHandCursor);
        dragBody_ = true;
        pressPosition_ = event->pos();
        dragRange_ = pressRange_ = {start_, end_};
        break;
    case Hit::None: break;
    }
    update();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!HasRange())
        return;
    hoverStart_ = hoverEnd_ = hoverRange_ = hoverBody_ = false;
    const int along = std::clamp(Along(event->pos()), 0, IsHorizontal() ? width() : height());
    if (dragEnd_) {
        SetEnd(ValueAt(along));
        changed_ = true;
    } else if (dragStart_) {
        SetStart(ValueAt(along));
        changed_ = true;
    } else if (dragBody_) {
        const valueType now = ValueAt(along) - minimum_;
        const valueType then = ValueAt(Along(pressPosition_)) - minimum_;
        const std::int64_t delta =
            now >= then ? std::int64_t(std::min<valueType>(now - then, INT64_MAX)) : -std::int64_t(std::min<valueType>(then - now, INT64_MAX));
        const auto shifted = ShiftRange(dragRange_.first, dragRange_.second, delta, minimum_, maximum_);
        if (shifted != std::pair(start_, end_)) {
            StoreRange(shifted.first, shifted.second, false);
            emit rangeMove(start_, end_, DirectionDrag);
        }
        moved_ = true;
        dragRange_ = {start_, end_};
        setCursor(Qt::ClosedHandCursor);
        (IsHorizontal() ? pressPosition_.rx() : pressPosition_.ry()) = along;
    } else {
        const Hit hit = HitTest(event->pos());
        switch (hit) {
        case Hit::StartHandle:
        case Hit::EndHandle:
            (hit == Hit::StartHandle ? hoverStart_ : hoverEnd_) = true;
            setCursor(IsHorizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
            break;
        case Hit::Body:
            hoverBody_ = true;
            setCursor(Qt::OpenHandCursor);
            break;
        case Hit::MergedRange:
            hoverRange_ = true;
            setCursor(Qt::OpenHandCursor);
            break;
        case Hit::None: unsetCursor(); break;
        }
    }
    UpdateCompact();
    if ((dragStart_ || dragEnd_ || dragBody_) && tooltipCallback)
        QToolTip::showText(event->globalPos(), tooltipCallback(start_, end_), this);
    update();
}

void RangeSlider::ClearMouseState()
{
    dragStart_ = dragEnd_ = dragBody_ = false;
    hoverStart_ = hoverEnd_ = hoverRange_ = hoverBody_ = false;
    dragRange_ = pressRange_ = {0, 0};
    pressPosition_ = QPoint();
    unsetCursor();
    update();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    const std::pair<valueType, valueType> pressRange = pressRange_;
    ClearMouseState();
    UpdateCompact();
    if (moved_) {
        emit rangeMoved(start_, end_, lastDirection_);
        const valueType now = Middle(start_, end_), then = Middle(pressRange.first, pressRange.second);
        emit rangeMovedWithDelta(start_, end_, now >= then ? qint64(std::min<valueType>(now - then, INT64_MAX)) : 0);
        moved_ = false;
    }
    if (changed_) {
        emit startEndRangeChanged(start_, end_, lastDirection_);
        changed_ = false;
    }
    lastDirection_ = DirectionNone;
    update();
}

void RangeSlider::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    ClearMouseState();
}

void RangeSlider::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    ClearMouseState();
}

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    if (!HasRange())
        return;
    const valueType span = end_ - start_;
    switch (event->key()) {
    case Qt::Key_Home:
        SetStart(minimum_);
        SetEnd(Add(minimum_, span));
        break;
    case Qt::Key_End:
        SetEnd(maximum_);
        SetStart(Sub(maximum_, span));
        break;
    case Qt::Key_PageUp:
        if (Add(end_, singleStep_) > maximum_) {
            SetStart(Sub(maximum_, span));
            SetEnd(maximum_);
        } else {
            SetStart(start_ + singleStep_);
            SetEnd(end_ + singleStep_);
        }
        break;
    case Qt::Key_PageDown:
        if (start_ < Add(minimum_, singleStep_)) {
            SetStart(minimum_);
            SetEnd(Add(minimum_, span));
        } else {
            SetStart(start_ - singleStep_);
            SetEnd(Sub(end_, singleStep_));
        }
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    UpdateCompact();
}

void RangeSlider::Zoom(int position, int length, int delta)
{
    const double factor = delta < 0 ? 1.1 : 0.9;
    const double r = double(position) / double(std::max(length, 1));
    if (start_ > end_ || r < 0.0 || r > 1.0)
        return;
    const valueType span = end_ - start_;
    const valueType anchor = Add(start_, CeilProduct(r, double(span)));
    const valueType newLength = CeilProduct(double(span), factor);
    valueType newStart = Sub(anchor, CeilProduct(double(Sub(anchor, start_)), factor));
    valueType newEnd = Add(anchor, CeilProduct(double(Sub(end_, anchor)), factor));
    if (newStart < minimum_) {
        newStart = minimum_;
        newEnd = std::min(Add(minimum_, newLength), maximum_);
    } else if (newEnd > maximum_) {
        newEnd = maximum_;
        newStart = std::max(Sub(maximum_, newLength), minimum_);
    }
    if (newStart != newEnd)
        SetSelection(newStart, newEnd);
}

void RangeSlider::Scroll(int delta)
{
    const double d = std::clamp(delta, -10800, 10800);
    const double span = double(end_ - start_);
    const double amount = (-d / std::sqrt(double(maximum_) / span)) * std::floor(double(maximum_) / 10000.0);
    if (!std::isfinite(amount) || std::trunc(amount) == 0.0)
        return;
    const std::int64_t step = amount >= 9.2e18 ? INT64_MAX : amount <= -9.2e18 ? INT64_MIN : std::int64_t(amount);
    const auto shifted = ShiftRange(start_, end_, step, minimum_, maximum_);
    if (shifted == std::pair(start_, end_))
        return;
    const Direction direction = DirectionOf(start_, end_, shifted.first, shifted.second);
    StoreRange(shifted.first, shifted.second, true);
    emit rangeMove(start_, end_, direction);
}

void RangeSlider::wheelEvent(QWheelEvent* event)
{
    if (maximum_ == minimum_)
        return;
    const QPoint angle = event->angleDelta();
    if (angle.isNull())
        return;
    const bool real = event->source() == Qt::MouseEventNotSynthesized;
    const int sum = angle.x() + angle.y();
    if (real && sum == 0)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (real && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
        const QPoint position = event->position().toPoint();
        Zoom(Along(position), Length(), sum);
        return;
    }
    int d = angle.x();
    if (d == 0 && (modifiers & Qt::ShiftModifier))
        d = angle.y();
    Scroll(d);
}

void RangeSlider::paintEvent(QPaintEvent* /*event*/)
{
    if (!HasRange())
        return;
    QPainter painter(this);
    const QPalette palette = QApplication::palette();
    painter.fillRect(rect(), palette.color(QPalette::Window));
    QStyleOptionSlider option = SliderOption(*this, orientation_, singleStep_, minimum_, maximum_);
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);

    const int a = PixelOf(start_), b = PixelOf(end_);
    const QColor highlight = palette.color(QPalette::Highlight);
    painter.setPen(highlight);
    painter.setBrush(highlight.lighter(hoverBody_ ? 150 : 100));
    if (IsHorizontal())
        painter.drawRect(a, AreaHeight() - 5, b - a - 1, 4);
    else
        painter.drawRect(AreaWidth() - 5, a, 4, b - a - 1);

    const QColor handle = palette.color(QPalette::Light).lighter(150);
    painter.setPen(handle.darker(200));
    if (compact_) {
        painter.setBrush(handle.lighter(hoverRange_ ? 150 : 100));
        painter.drawRect(RangeRect());
    } else {
        painter.setBrush(handle.lighter(hoverStart_ ? 150 : 100));
        painter.drawRect(StartHandleRect());
        painter.setBrush(handle.lighter(hoverEnd_ ? 150 : 100));
        painter.drawRect(EndHandleRect());
    }
}

void RangeSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateCompact();
}

QSize RangeSlider::sizeHint() const
{
    QStyleOptionSlider option = SliderOption(*this, orientation_, singleStep_, minimum_, maximum_);
    const QSize contents = IsHorizontal() ? QSize(INT_MAX, 30) : QSize(30, INT_MAX);
    return style()->sizeFromContents(QStyle::CT_Slider, &option, contents, this);
}

} // namespace Qivx::Zel2::Profiler
