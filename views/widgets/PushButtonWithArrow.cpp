#include "views/widgets/PushButtonWithArrow.h"

#include <QPainter>
#include <QPainterPath>

PushButtonWithArrow::PushButtonWithArrow(QWidget* parent) : QPushButton(parent) { Setup(); }

PushButtonWithArrow::PushButtonWithArrow(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    Setup();
}

void PushButtonWithArrow::Setup()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoDefault(false);
    setDefault(false);
    setStyleSheet(QStringLiteral("PushButtonWithArrow { text-align: left; padding-left: 5px; }"));
}

void PushButtonWithArrow::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // The triangle keeps its size and its place in the square at the right
    // end, whatever the height.
    const int h = height();
    const double left = width() - h;
    const double y = 0.5 * h - 3.0;
    QPainterPath triangle;
    triangle.moveTo(left + 9, y);
    triangle.lineTo(left + 17, y);
    triangle.lineTo(left + 13, y + 5);
    triangle.closeSubpath();
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillPath(triangle, QBrush(QColor(Qt::gray).darker(120), Qt::SolidPattern));
}
