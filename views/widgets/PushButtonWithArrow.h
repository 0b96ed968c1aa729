#pragma once

#include <QPushButton>

// A push button with its caption at the left and a small downward triangle
// at its right end: the face of a drop-down chooser.
class PushButtonWithArrow : public QPushButton {
    Q_OBJECT
public:
    explicit PushButtonWithArrow(QWidget* parent = nullptr);
    PushButtonWithArrow(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Setup();
};
