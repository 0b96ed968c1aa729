#include "views/plugins/ScreenScaleTable.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace Qivx::SprockQt {

namespace {

constexpr double kBaseDpi = 96.0;

double LogicalDpi(const QScreen* screen)
{
    return (screen->logicalDotsPerInchX() + screen->logicalDotsPerInchY()) / 2.0;
}

int Pixels(double length, double ratio) { return static_cast<int>(std::lround(length * ratio)); }

} // namespace

std::unique_ptr<ScreenScaleTable> ScreenScaleTable::Build(QCoreApplication*)
{
    return BuildFromMonitors(EnumerateMonitors());
}

std::vector<MonitorRecord> ScreenScaleTable::EnumerateMonitors()
{
    std::vector<MonitorRecord> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        MonitorRecord record;
        record.primary = screen == primary;
        record.left = Pixels(geometry.x(), ratio);
        record.top = Pixels(geometry.y(), ratio);
        record.right = record.left + Pixels(geometry.width(), ratio);
        record.bottom = record.top + Pixels(geometry.height(), ratio);
        record.dpi = LogicalDpi(screen);
        monitors.push_back(record);
    }
    if (monitors.empty()) {
        MonitorRecord desktop;
        desktop.primary = true;
        desktop.dpi = SystemDpi();
        monitors.push_back(desktop);
    }
    return monitors;
}

std::unique_ptr<ScreenScaleTable> ScreenScaleTable::BuildFromMonitors(const std::vector<MonitorRecord>& monitors)
{
    std::unique_ptr<ScreenScaleTable> table(new ScreenScaleTable);
    EnsureDpiAwareness();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const MonitorRecord& monitor : monitors) {
        const QScreen* found = primary;
        for (const QScreen* screen : screens) {
            const double ratio = screen->devicePixelRatio();
            if (Pixels(screen->geometry().width(), ratio) == monitor.right - monitor.left &&
                Pixels(screen->geometry().height(), ratio) == monitor.bottom - monitor.top) {
                found = screen;
                break;
            }
        }
        // A monitor whose DPI is unknown is taken at the system's, not at 0.
        const double scale = (monitor.dpi > 0 ? monitor.dpi : SystemDpi()) / kBaseDpi;
        table->scales_[found] = scale;
        if (found == primary)
            table->scales_[nullptr] = scale;
    }
    return table;
}

double ScreenScaleTable::GetScale(const QScreen* screen) const
{
    auto found = scales_.find(screen);
    return found == scales_.end() ? 1.0 : found->second;
}

double ScreenScaleTable::SystemDpi()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? LogicalDpi(primary) : kBaseDpi;
}

} // namespace Qivx::SprockQt
