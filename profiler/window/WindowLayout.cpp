#include "profiler/window/WindowLayout.h"
#include "profiler/window/ProfilerDebugLog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace Qivx::Zel2::Profiler {

namespace {

QRect PrimaryAvailable()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->availableGeometry() : QRect();
}

QString DockKey(const QDockWidget* dock, const char* suffix) { return dock->objectName() + QLatin1String(suffix); }

} // namespace

QRect PlaceOnScreen(const QRect& rectangle)
{
    const QScreen* screen = QGuiApplication::screenAt(rectangle.center());
    if (screen != nullptr && rectangle.intersects(screen->geometry()))
        return rectangle;
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, rectangle.size(), PrimaryAvailable());
}

void RestoreWindowGeometry(QMainWindow& window, QSettings& store)
{
    window.setGeometry(PlaceOnScreen(store.value(QStringLiteral("windowGeometry"), QRect()).toRect()));
    // Maximised when shown; restoring does not show the window itself.
    if (store.value(QStringLiteral("windowMaximized"), false).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    qCDebug(lcProfilerDebug) << "geometry : " << window.geometry();
    window.restoreState(store.value(QStringLiteral("windowState")).toByteArray(), 0);
}

void SaveWindowGeometry(const QMainWindow& window, QSettings& store)
{
    store.setValue(QStringLiteral("windowGeometry"), window.geometry());
    store.setValue(QStringLiteral("windowMaximized"), window.isMaximized());
    qCDebug(lcProfilerDebug) << "geometry : " << window.geometry();
    store.setValue(QStringLiteral("windowState"), window.saveState(0));
    store.sync();
}

void RestoreDockLayout(const QList<QDockWidget*>& docks, QSettings& store)
{
    store.beginGroup(QStringLiteral("windowLayout"));
    for (QDockWidget* dock : docks) {
        dock->restoreGeometry(store.value(DockKey(dock, "/geometory")).toByteArray());
        dock->resize(store.value(DockKey(dock, "/size"), QSize()).toSize());
        dock->move(store.value(DockKey(dock, "/pos"), QPoint()).toPoint());
        dock->setHidden(store.value(DockKey(dock, "/hidden"), false).toBool());
        dock->setFloating(store.value(DockKey(dock, "/floating"), false).toBool());
        dock->setVisible(store.value(DockKey(dock, "/visible"), true).toBool());
    }
    store.endGroup();
}

void SaveDockLayout(const QList<QDockWidget*>& docks, QSettings& store)
{
    store.beginGroup(QStringLiteral("windowLayout"));
    for (const QDockWidget* dock : docks) {
        store.setValue(DockKey(dock, "/geometory"), dock->saveGeometry());
        store.setValue(DockKey(dock, "/pos"), dock->pos());
        store.setValue(DockKey(dock, "/size"), dock->size());
        store.setValue(DockKey(dock, "/hidden"), dock->isHidden());
        store.setValue(DockKey(dock, "/floating"), dock->isFloating());
        store.setValue(DockKey(dock, "/visible"), dock->isVisible());
    }
    store.endGroup();
    store.sync();
}

void LayoutSnapshot::Capture(QMainWindow& window)
{
    windows_[&window] = {window.saveGeometry(), window.saveState(0)};
    for (QObject* child : window.children())
        if (auto* dock = qobject_cast<QDockWidget*>(child))
            docks_[dock] = {&window,         dock->saveGeometry(),         dock->windowState(), dock->features(),
                            window.tabifiedDockWidgets(dock), dock->isFloating()};
}

void LayoutSnapshot::Reset()
{
    for (auto window = windows_.begin(); window != windows_.end(); ++window)
        window.key()->hide();
    for (auto entry = docks_.begin(); entry != docks_.end(); ++entry) {
        QDockWidget* dock = entry.key();
        const DockState& state = entry.value();
        dock->setFloating(state.floating);
        dock->restoreGeometry(state.geometry);
        dock->setWindowState(state.windowState);
        dock->setFeatures(state.features);
        for (QDockWidget* other : state.tabified)
            state.owner->tabifyDockWidget(dock, other);
    }
    for (auto window = windows_.begin(); window != windows_.end(); ++window) {
        QMainWindow* main = window.key();
        if (!main->isMaximized() && !main->isFullScreen())
            main->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(1200, 700), PrimaryAvailable()));
        main->restoreState(window.value().second, 0);
        main->show();
    }
}

} // namespace Qivx::Zel2::Profiler
