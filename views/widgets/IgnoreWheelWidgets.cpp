#include "views/widgets/IgnoreWheelWidgets.h"

#include <QWheelEvent>

namespace Qivx::SprockQt {

// Each takes the wheel with the keyboard focus only; otherwise it leaves
// the event for the parent.

ComboBoxIgnoreWheel::ComboBoxIgnoreWheel(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

void ComboBoxIgnoreWheel::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

SpinBoxIgnoreWheel::SpinBoxIgnoreWheel(QWidget* parent) : QSpinBox(parent) { setFocusPolicy(Qt::StrongFocus); }

void SpinBoxIgnoreWheel::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QSpinBox::wheelEvent(event);
    else
        event->ignore();
}

DoubleSpinBoxIgnoreWheel::DoubleSpinBoxIgnoreWheel(QWidget* parent) : QDoubleSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void DoubleSpinBoxIgnoreWheel::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QDoubleSpinBox::wheelEvent(event);
    else
        event->ignore();
}

} // namespace Qivx::SprockQt
