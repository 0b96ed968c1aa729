#pragma once

#include <map>
#include <memory>
#include <vector>

class QCoreApplication;
class QScreen;

namespace Qivx::SprockQt {

// One monitor while the table is built: its rectangle in pixels and its DPI.
struct MonitorRecord {
    bool primary = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double dpi = 0.0;
};

// The content scale of each screen (its DPI over 96), that a plug-in
// editor is sized for before it is shown. The monitors are Qt's screens,
// each with its logical DPI.
class ScreenScaleTable {
public:
    // From the application's screens; the application is not used otherwise.
    static std::unique_ptr<ScreenScaleTable> Build(QCoreApplication* application);
    // From the given monitors, each entered for the Qt screen of its pixel
    // size (the primary screen when none has it); a later monitor of the
    // same screen overwrites an earlier one.
    static std::unique_ptr<ScreenScaleTable> BuildFromMonitors(const std::vector<MonitorRecord>& monitors);
    // One record per screen; with no screen, one for the desktop at the
    // system DPI.
    static std::vector<MonitorRecord> EnumerateMonitors();

    // 1.0 for a screen not in the table; null stands for the primary screen.
    double GetScale(const QScreen* screen) const;
    // The primary screen's logical DPI (the mean of both directions); 96
    // without a screen.
    static double SystemDpi();

private:
    ScreenScaleTable() = default;
    // Qt reports each screen's logical DPI as it is: the process needs no
    // DPI awareness switched on, so there is nothing to do.
    static void EnsureDpiAwareness() {}

    std::map<const QScreen*, double> scales_;
};

} // namespace Qivx::SprockQt
