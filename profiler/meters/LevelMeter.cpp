#include "profiler/meters/LevelMeter.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QResizeEvent>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

int ScaleLabelWidth(const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("-99"));
}

} // namespace

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent), scaleFont_(font()), lineHeight_(QFontMetrics(scaleFont_).height()),
      left_(ScaleLabelWidth(scaleFont_))
{
}

void LevelMeter::SetLevels(const QList<double>& levels)
{
    levels_ = levels;
    update();
}

void LevelMeter::Reset()
{
    for (double& level : levels_)
        level = minimum_;
    update();
}

void LevelMeter::SetRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void LevelMeter::SetMargins(const QMargins& margins)
{
    const int previousLeft = left_;
    left_ = margins.left();
    top_ = margins.top();
    right_ = margins.right();
    bottom_ = margins.bottom();
    // The labels live in the left margin, so it never gets narrower than one.
    if (scaleVisible_)
        left_ = std::max(ScaleLabelWidth(scaleFont_), previousLeft);
}

void LevelMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

QStringList LevelMeter::ScaleLabels() const
{
    QStringList texts;
    const int n = divisions_;
    if (!scaleVisible_ || n <= 0 || width() - right_ - left_ <= 0 || height() - bottom_ - top_ <= 0)
        return texts;
    for (int i = 0; i <= n; ++i) {
        const double value = ((n - i) * maximum_ + i * minimum_) / n;
        texts << QStringLiteral("%1").arg(value, 0, 'f', precision_, QChar(u' '));
    }
    return texts;
}

QList<int> LevelMeter::GridLines() const
{
    QList<int> lines;
    const int h = height() - bottom_ - top_;
    if (width() - right_ - left_ <= 0 || h <= 0)
        return lines;
    for (int i = 1; i < divisions_; ++i)
        lines << (i * h) / divisions_ + top_;
    return lines;
}

void LevelMeter::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width() - right_ - left_;
    const int h = height() - bottom_ - top_;
    if (w <= 0 || h <= 0)
        return;
    painter.fillRect(QRect(left_, top_, w, h), meterBackground_);

    painter.setPen(grid_);
    for (const int y : GridLines())
        painter.drawLine(left_, y, left_ + w - 1, y);
    const QStringList labels = ScaleLabels();
    if (!labels.isEmpty()) {
        painter.setPen(text_);
        painter.setFont(scaleFont_);
        for (int i = 0; i < labels.size(); ++i) {
            const int y = (i * h) / divisions_ + top_ - lineHeight_ / 2;
            painter.drawText(QRect(0, y, left_, lineHeight_), Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        }
    }

    const int k = channelCount_;
    if (k <= 0 || !(maximum_ > minimum_))
        return;
    const double c = (double(w) - double(k + 1) * barSpacing_) / k;
    if (c <= 0.0)
        return;
    const double yBottom = height() - bottom_;
    const double yTop = top_;
    QLinearGradient bar(0, yBottom, 0, yTop);
    bar.setColorAt(0, barBottom_);
    bar.setColorAt(1, barTop_);
    const double e = (threshold_ - minimum_) * (yTop - yBottom) / (maximum_ - minimum_) + yBottom;
    QLinearGradient hot(0, e, 0, yTop);
    hot.setColorAt(0, thresholdLow_);
    hot.setColorAt(1, thresholdHigh_);
    const int drawn = std::min<int>(levels_.size(), k);
    for (int i = 0; i < drawn; ++i) {
        const double v = levels_[i];
        // NaN compares false everywhere: it is no level, so no bar.
        if (!(v >= minimum_))
            continue;
        const double f = std::clamp((v - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
        const double x = (barSpacing_ + c) * i + left_ + barSpacing_;
        const double y = yTop * f + yBottom * (1 - f);
        if (thresholdEmphasis_ && v > threshold_ && e > y) {
            painter.fillRect(QRectF(x, e, c, yBottom - e), bar);
            painter.fillRect(QRectF(x, y, c, e - y), hot);
        } else {
            painter.fillRect(QRectF(x, y, c, yBottom - y), bar);
        }
    }
}
