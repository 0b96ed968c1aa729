#pragma once

#include "profiler/window/ProfilerLocalize.h"
#include "profiler/window/ProfilerViewEventInterface.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QDockWidget;
class QMenu;
class QSettings;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;
struct ProfilerToolBarPrivate;

// The row of controls at the top of the main window (Start or Stop, Load,
// AutoScroll, one switch per dock, Filter...) with the "Capture" and "View"
// menus the window puts into its menu bar. It turns user actions into its
// signals; the window registers it with the view manager so that logging
// start and stop, loaded logs and the shared auto-scroll state reach it.
// The pane store (the record settings) must outlive it.
class ProfilerToolBar : public QWidget, public ProfilerViewEventInterface {
    Q_OBJECT
public:
    ProfilerToolBar(ProfilerViewManager* viewManager, QWidget* window, QSettings& paneSettings);
    ~ProfilerToolBar() override;

    // One switch and one "Viewer" entry per dock, in the window's dock order.
    void AddDockSwitch(QDockWidget* dock);
    void AddViewerToggle(QDockWidget* dock) { AddDockSwitch(dock); }
    // After logging was started: Stop takes Start's place on the next turn
    // of the event loop.
    void EnterRunningState();
    void MarkCaptureStarted() { EnterRunningState(); }
    // Start takes Stop's place again (and Load is enabled) on the next turn.
    void LeaveRunningState();
    void MarkCaptureStopped() { LeaveRunningState(); }
    bool IsRunning() const;
    QMenu* CaptureMenu() const;
    QMenu* GetCaptureMenu() const { return CaptureMenu(); }
    QMenu* ViewMenu() const;
    QMenu* GetViewMenu() const { return ViewMenu(); }
    // Checks the "Language" entry of that id; an unknown id changes nothing.
    void SetLanguage(int id);
    void CheckLanguageAction(int language) { SetLanguage(language); }

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override;
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override;
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override;
    void AutoScrollChanged(ProfilerViewEventInterface* sender, bool enableAutoScroll) override;

signals:
    bool PushStartButton(std::uint32_t recordFlags, std::string logFileRootFolderName);
    void PushStopButton();
    void PushPauseButton();
    void PushResumeButton();
    void PushLoadButton(std::string folderName);
    void PushResetButton();
    void PushReloadDllButton();
    void PushResetViewLayout();
    void PushAutoScrollButton(bool enableAutoScroll);
    void ChangeWindowTitle(std::string title);
    void ChangeLanguage(ProfilerLocalize::Locale locale);

private:
    struct Form;

    void OpenLoadLogDialog();
    void RefreshFilterButton();

    std::unique_ptr<Form> ui;
    std::unique_ptr<ProfilerToolBarPrivate> d;
    ProfilerViewManager* viewManager;
};

} // namespace Qivx::Zel2::Profiler
