#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace Qivx::SprockQt {

// Input widgets that take the mouse wheel only while they have the keyboard
// focus, so that scrolling a form over them does not change them by
// accident: without the focus the wheel goes on to the parent widget. They
// take the focus by Tab and by click.
class ComboBoxIgnoreWheel : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxIgnoreWheel(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class SpinBoxIgnoreWheel : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinBoxIgnoreWheel(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class DoubleSpinBoxIgnoreWheel : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DoubleSpinBoxIgnoreWheel(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace Qivx::SprockQt
