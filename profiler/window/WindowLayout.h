#pragma once
// Keeping the main window's geometry and dock arrangement between runs, and
// going back to the arrangement the window was built with.
#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QSettings>

#include <utility>

namespace Qivx::Zel2::Profiler {

// The rectangle itself when its centre lies on a screen it overlaps, else one
// of its size centred in the primary screen's available area.
QRect PlaceOnScreen(const QRect& rectangle);

// "windowGeometry", "windowMaximized" and "windowState" at the top level.
void RestoreWindowGeometry(QMainWindow& window, QSettings& store);
void SaveWindowGeometry(const QMainWindow& window, QSettings& store);
// Six keys per dock under "windowLayout", named after the dock's object name.
void RestoreDockLayout(const QList<QDockWidget*>& docks, QSettings& store);
void SaveDockLayout(const QList<QDockWidget*>& docks, QSettings& store);

// The arrangement a window was built with; never stored.
class LayoutSnapshot {
public:
    void Capture(QMainWindow& window);
    // Docks back to the snapshot; a window that is neither maximised nor full
    // screen also gets a 1200 x 700 rectangle in the middle of the screen.
    void Reset();

private:
    struct DockState {
        QMainWindow* owner = nullptr;
        QByteArray geometry;
        Qt::WindowStates windowState;
        QDockWidget::DockWidgetFeatures features;
        QList<QDockWidget*> tabified;
        bool floating = false;
    };
    QMap<QMainWindow*, std::pair<QByteArray, QByteArray>> windows_;
    QMap<QDockWidget*, DockState> docks_;
};

} // namespace Qivx::Zel2::Profiler
