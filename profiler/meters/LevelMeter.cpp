#include "profiler/meters/LevelMeter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {}

void LevelMeter::setLevels(const QList<double>& levels)
{
    levels_ = levels;
    update();
}

void LevelMeter::setChannelCount(int count)
{
    channelCount_ = std::max(count, 0);
    update();
}

void LevelMeter::setRange(double bottom, double top)
{
    bottom_ = bottom;
    top_ = top;
    update();
}

void LevelMeter::setDivisionCount(int count)
{
    divisions_ = std::max(count, 1);
    update();
}

void LevelMeter::setMargins(int left, int top, int right, int bottom)
{
    left_ = left;
    topMargin_ = top;
    right_ = right;
    bottomMargin_ = bottom;
    update();
}

void LevelMeter::setHeaderVisible(bool visible)
{
    headerVisible_ = visible;
    update();
}

void LevelMeter::setLabelDecimals(int decimals)
{
    decimals_ = std::max(decimals, 0);
    update();
}

void LevelMeter::setTextColor(const QColor& color)
{
    text_ = color;
    update();
}

void LevelMeter::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void LevelMeter::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    const QFontMetrics metrics(font());
    int left = left_;
    int top = topMargin_;
    if (headerVisible_) {
        left = std::max(left, metrics.horizontalAdvance(QStringLiteral("-99")));
        top += metrics.height();
    }
    const QRect area(left, top, width() - left - right_, height() - top - bottomMargin_);
    if (area.width() <= 0 || area.height() <= 0 || top_ <= bottom_)
        return;
    const auto yOf = [&](double db) {
        const double clamped = std::clamp(db, bottom_, top_);
        return area.bottom() - int((clamped - bottom_) / (top_ - bottom_) * area.height());
    };
    painter.setPen(text_);
    for (int division = 0; division <= divisions_; ++division) {
        const double db = top_ - (top_ - bottom_) * division / divisions_;
        const int y = yOf(db);
        painter.drawLine(area.left() - 3, y, area.left(), y);
        painter.drawText(QRect(0, y - metrics.height() / 2, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(db, 'f', decimals_));
    }
    if (channelCount_ == 0)
        return;
    const int slot = area.width() / channelCount_;
    const int bar = std::max(slot - 2, 1);
    for (int channel = 0; channel < channelCount_; ++channel) {
        const QRect cell(area.left() + channel * slot + 1, area.top(), bar, area.height());
        painter.fillRect(cell, background_.lighter(130));
        if (channel >= levels_.size())
            continue;
        const int y = yOf(levels_[channel]);
        const QRect level(cell.left(), y, bar, area.bottom() - y);
        // Green up to -12 dB, yellow to -3 dB, red above.
        const double db = levels_[channel];
        painter.fillRect(level, db > -3.0 ? QColor(220, 40, 40) : db > -12.0 ? QColor(230, 200, 40) : QColor(40, 200, 80));
    }
}

} // namespace Qivx::Zel2::Profiler
