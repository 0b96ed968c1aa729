#pragma once
// A profiler instance with a host that answers its connection requests, a
// settings folder of its own, and an asker that notes every message box.
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerWindow.h"

#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace QivProfilerTest {

class WindowHost {
public:
    WindowHost();
    ~WindowHost();

    // The window around `instance`, deleted with the host unless it was
    // closed (it deletes itself on close).
    Qivx::Zel2::Profiler::View::ProfilerWindow& Window();
    // A stored log of `records` error records named `name` below the root.
    std::string Record(const std::string& name, int records);
    // `records` (monitor records, in log order) stored as the log `name`
    // below the root; returns the log's folder.
    std::string Store(const std::string& name, const std::vector<std::vector<std::uint8_t>>& records);
    std::string Root() const { return root.path().toStdString(); }

    QTemporaryDir settings;
    QTemporaryDir root;
    Qivx::Zel2::Profiler::ProfilerImpl_v1_2 instance;
    // The host's answer to a connect request.
    bool connectAnswer = true;
    std::vector<Qivx::Zel2::Profiler::ReceivedEventType> requests;
    std::vector<Qivx::Zel2::Profiler::MessageBoxRequest> boxes;
    // Answers in order; No once they run out.
    std::deque<QMessageBox::StandardButton> answers;
    // Called while a box is "shown".
    std::function<void(const Qivx::Zel2::Profiler::MessageBoxRequest&)> onBox;

private:
    QPointer<Qivx::Zel2::Profiler::View::ProfilerWindow> window_;
};

// The settings folder of the whole run, set by the test program's main: a
// host points the stores back at it as it ends, so that a later test's
// settings never make the host's removed folder again.
void UseRunSettings(const QString& folder);

// Runs the event loop until `done` holds or `ms` have passed; returns done().
bool WaitFor(const std::function<bool()>& done, int ms);
inline void Settle(int ms) { WaitFor([] { return false; }, ms); }

// The window's dock of that object name, or null.
inline QDockWidget* FindDock(Qivx::Zel2::Profiler::View::ProfilerWindow& window, const QString& name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return dock;
    return nullptr;
}

// The pane the named dock holds, if it is a `Pane`.
template <typename Pane>
Pane* DockPane(Qivx::Zel2::Profiler::View::ProfilerWindow& window, const QString& name)
{
    QDockWidget* dock = FindDock(window, name);
    return dock != nullptr ? dynamic_cast<Pane*>(dock->widget()) : nullptr;
}

} // namespace QivProfilerTest
