#pragma once
// The base of the profiler's main window: a main window of its own type,
// with the widget that serves as its menu area.
#include <QMainWindow>

namespace Qivx::SprockQt {

class FramelessMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit FramelessMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : QMainWindow(parent, flags)
    {
    }

    QWidget* MenuArea() const { return menuArea_; }

protected:
    void SetMenuArea(QWidget* widget) { menuArea_ = widget; }

private:
    QWidget* menuArea_ = nullptr;
};

} // namespace Qivx::SprockQt
