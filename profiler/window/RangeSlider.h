#pragma once
// A slider over a selected range [start, end] of unsigned 64-bit values
// inside [minimum, maximum]: both ends have handles, the body between them
// drags the whole range, keys and the wheel move it and Ctrl with the wheel
// zooms it around the mouse. The panes' scroll bars derive from it.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace Qivx::Zel2::Profiler {

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    using valueType = std::uint64_t;
    enum Direction {
        DirectionNone = 0,
        DirectionBackward = 1,
        DirectionForward = 2,
        DirectionExpand = 3,
        DirectionShrink = 4,
        DirectionDrag = 5,
    };
    Q_ENUM(Direction)

    RangeSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetMinimum(valueType minimum);
    void SetMaximum(valueType maximum);
    void SetBounds(valueType minimum, valueType maximum);
    void SetMinimumSpan(valueType span);
    void SetMaximumSpan(valueType span) { maximumSpan_ = span; }
    void SetSingleStep(valueType step) { singleStep_ = step; }
    void SetHandlesEnabled(bool enabled) { handlesEnabled_ = enabled; }
    void SetMinimumHandleSize(int pixels) { minimumHandleSize_ = pixels; }

    valueType Start() const { return start_; }
    valueType End() const { return end_; }
    valueType Minimum() const { return minimum_; }
    valueType Maximum() const { return maximum_; }
    int MinimumHandleSize() const { return minimumHandleSize_; }
    bool IsCompact() const { return compact_; }
    Direction LastDirection() const { return lastDirection_; }

    void SetStart(valueType value);
    void SetEnd(valueType value);
    void SetSelection(valueType start, valueType end);

    // The text shown while the user drags, for the range's two ends.
    std::function<QString(std::uint64_t, std::uint64_t)> tooltipCallback;

    QSize sizeHint() const override;

    // The pixel of a value along the slider, and the value at a pixel.
    int PixelOf(valueType value) const;
    valueType ValueAt(int pixel) const;

    // The range moved by a signed delta within the bounds; unchanged when
    // the bounds are narrower than the range.
    static std::pair<valueType, valueType> ShiftRange(valueType start, valueType end, std::int64_t delta,
                                                      valueType minimum, valueType maximum);
    static Direction DirectionOf(valueType oldStart, valueType oldEnd, valueType newStart, valueType newEnd);

signals:
    void startEndRangeChange(quint64 start, quint64 end, Qivx::Zel2::Profiler::RangeSlider::Direction direction);
    void startEndRangeChanged(quint64 start, quint64 end, Qivx::Zel2::Profiler::RangeSlider::Direction direction);
    void rangeMove(quint64 start, quint64 end, Qivx::Zel2::Profiler::RangeSlider::Direction direction);
    void rangeMoved(quint64 start, quint64 end, Qivx::Zel2::Profiler::RangeSlider::Direction direction);
    void rangeMovedWithDelta(quint64 start, quint64 end, qint64 delta);

public slots:
    void setValue(quint64 value) { SetStart(value); }
    void setRange(quint64 start, quint64 end) { SetSelection(start, end); }

protected:
    virtual QRect AreaRect() const { return rect(); }
    virtual int AreaWidth() const { return width(); }
    virtual int AreaHeight() const { return height(); }
    virtual QRect RangeRect() const;
    virtual QRect StartHandleRect() const;
    virtual QRect EndHandleRect() const;
    virtual QRect BodyRect() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool IsHorizontal() const { return orientation_ == Qt::Horizontal; }
    bool HasRange() const { return maximum_ > minimum_; }
    bool MergedRangeHovered() const { return hoverRange_; }

private:
    enum class Hit { None, StartHandle, EndHandle, Body, MergedRange };

    int Length() const { return IsHorizontal() ? AreaWidth() : AreaHeight(); }
    QSize HandleSize() const;
    int AcrossOffset(int handleCross) const;
    // A rectangle given along and across the orientation.
    QRect Oriented(int along, int across, int alongSize, int acrossSize) const;
    QRect HandleRect(bool start) const;
    Hit HitTest(const QPoint& position) const;
    int Along(const QPoint& position) const { return IsHorizontal() ? position.x() : position.y(); }
    void UpdateCompact();
    void ClearMouseState();
    void StoreRange(valueType start, valueType end, bool record);
    void Zoom(int position, int length, int delta);
    void Scroll(int delta);

    bool dragStart_ = false, dragEnd_ = false, dragBody_ = false;
    bool hoverStart_ = false, hoverEnd_ = false, hoverRange_ = false, hoverBody_ = false;
    bool compact_ = false;
    bool moved_ = false;
    bool changed_ = false;
    bool handlesEnabled_ = true;
    Qt::Orientation orientation_;
    valueType start_ = 0, end_ = 0;
    valueType minimumSpan_ = 1;
    valueType maximumSpan_ = ~valueType(0);
    valueType minimum_ = 0, maximum_ = 100;
    valueType singleStep_ = 1;
    Direction lastDirection_ = DirectionNone;
    QPoint pressPosition_;
    std::pair<valueType, valueType> dragRange_{0, 0};
    std::pair<valueType, valueType> pressRange_{0, 0};
    int minimumHandleSize_ = 2;
};

} // namespace Qivx::Zel2::Profiler
