#pragma once
// Horizontal time ruler: major and minor ticks with time labels, an optional
// cursor marker, and mouse actions turned into times (microseconds).
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QMouseEvent;
class QPaintEvent;

namespace Qivx::SprockQt {

class RulerView : public QWidget {
    Q_OBJECT

public:
    struct Label {
        QStaticText text;
        std::uint64_t value = 0;
        int x = 0;
        int y = 0;
    };

    explicit RulerView(QWidget* parent = nullptr);
    ~RulerView() override;

    void SetRangeStart(std::uint64_t time);
    void SetRangeEnd(std::uint64_t time);
    void SetScale(double microsecondsPerPixel);
    void SetCursorValue(std::uint64_t time);
    void SetCursorVisible(bool visible);
    void UpdateScaleMarks();
    virtual QString ValueToText(std::uint64_t value, double majorStep);

    std::uint64_t RangeStart() const { return rangeStart_; }
    std::uint64_t RangeEnd() const { return rangeEnd_; }
    double Scale() const { return scale_; }
    std::uint64_t CursorValue() const { return cursorValue_; }
    bool CursorVisible() const { return cursorVisible_; }
    bool LayoutDirty() const { return layoutDirty_; }
    // The major step the current scale and range give.
    std::uint64_t MajorStep() const;
    const std::vector<std::pair<int, int>>& Ticks() const { return ticks_; }
    const std::vector<Label>& Labels() const { return labels_; }

signals:
    void RulerDragged(double value);
    void RulerMouseReleased(double value);
    void CallToHScroll(int hoffset);

private slots:
    void judgeDragScroll();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool layoutDirty_ = false;

private:
    std::uint64_t rangeStart_ = 0;
    std::uint64_t rangeEnd_ = 0;
    double scale_ = 1600.0;
    std::uint64_t cursorValue_ = 0;
    bool cursorVisible_ = false;
    bool dragging_ = false;
    std::uint64_t lastLabelStep_ = 0;
    QTimer dragScrollTimer_;
    std::vector<std::pair<int, int>> ticks_;
    std::vector<Label> labels_;
};

} // namespace Qivx::SprockQt
