#pragma once
// The profiler's main window: the nine dock panes, the tool bar, the hub
// that feeds the panes, and the requests it sends the profiler instance.
#include "profiler/core/LogTypes.h"
#include "profiler/core/Profiler.h"
#include "profiler/core/ProfilerEventInterface.h"
#include "profiler/window/FramelessMainWindow.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QDockWidget>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QCloseEvent;
class QElapsedTimer;
class QMenuBar;
class QShowEvent;
class QTimerEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerImpl_v1_2;
class ProfilerManager;
class ProfilerToolBar;

namespace View {

// What the start-up code asks of the window.
class ProfilerWindowInterface {
public:
    virtual ~ProfilerWindowInterface() = default;
    virtual void StartProfiler(Profiler* instance, std::uint32_t logMode) = 0;
    // Callable from any thread.
    virtual void StopProfiler() = 0;
    virtual void LoadLog(const char* path, std::size_t length) = 0;
};

// Relays the log core's events as signals, so the window's slots run on the
// GUI thread whichever thread raised them.
class ProfilerEvent : public QObject, public ProfilerEventInterface {
    Q_OBJECT

public:
    explicit ProfilerEvent(QObject* parent) : QObject(parent) {}

    void LogStarted(ProfilerEventInterface* sender, EventArgs* e) override { emit OnLogStarted(sender, e); }
    void LogStopped(ProfilerEventInterface* sender, EventArgs* e) override { emit OnLogStopped(sender, e); }
    void PageLogLoaded(ProfilerEventInterface* sender, const LogDirectoryInfo& info) override
    {
        emit OnPageLogLoaded(sender, info);
    }
    void AllReset(ProfilerEventInterface* sender, EventArgs* args) override { emit OnAllReset(sender, args); }
    void RequestFromCommand(RequestEventType eventType, std::vector<void*> parameters) override
    {
        emit OnRequestFromCommand(eventType, parameters);
    }
    // The objects wait here, under a lock of ours, while the signal crosses
    // to the GUI thread: a blocking delivery would otherwise hand over a
    // vector on this thread's stack, guarded only by Qt's own semaphore.
    void StackedLogObjects(const std::vector<Objects::CommandBaseObjectPtr>& objs) override
    {
        {
            std::lock_guard lock(stackedMutex_);
            stacked_.insert(stacked_.end(), objs.begin(), objs.end());
        }
        emit OnStackedLogObjects();
    }
    // The objects of every StackedLogObjects not taken yet.
    std::vector<Objects::CommandBaseObjectPtr> TakeStackedLogObjects()
    {
        std::lock_guard lock(stackedMutex_);
        return std::exchange(stacked_, {});
    }
    void LoadLogObjects(const LogDirectoryInfo& info, const std::vector<Objects::CommandBaseObjectPtr>& objs) override
    {
        emit OnLoadLogObjects(info, objs);
    }

signals:
    void OnLogStarted(Qivx::Zel2::Profiler::ProfilerEventInterface* sender, Qivx::Zel2::Profiler::EventArgs* e);
    void OnLogStopped(Qivx::Zel2::Profiler::ProfilerEventInterface* sender, Qivx::Zel2::Profiler::EventArgs* e);
    void OnPageLogLoaded(Qivx::Zel2::Profiler::ProfilerEventInterface* sender,
                         Qivx::Zel2::Profiler::LogDirectoryInfo info);
    void OnAllReset(Qivx::Zel2::Profiler::ProfilerEventInterface* sender, Qivx::Zel2::Profiler::EventArgs* args);
    void OnRequestFromCommand(Qivx::Zel2::Profiler::RequestEventType eventType, std::vector<void*> parameters);
    void OnStackedLogObjects();
    void OnLoadLogObjects(Qivx::Zel2::Profiler::LogDirectoryInfo info,
                          std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr> objs);

private:
    std::mutex stackedMutex_;
    std::vector<Objects::CommandBaseObjectPtr> stacked_;
};

class ProfilerDockWidget : public QDockWidget {
    Q_OBJECT

public:
    ProfilerDockWidget(const QString& title, QWidget* parent) : QDockWidget(title, parent) {}
};

class ProfilerWindowPrivate;

class ProfilerWindow : public SprockQt::FramelessMainWindow, public ProfilerWindowInterface {
    Q_OBJECT

public:
    // Null, making nothing, when `instance` is not one CreateProfilerInstance
    // made. The window is not shown.
    static ProfilerWindow* CreateProfilerWindow(Profiler* instance, QWidget* parent);
    ~ProfilerWindow() override;

    void StartProfiler(Profiler* instance, std::uint32_t logMode) override;
    void StopProfiler() override;
    void LoadLog(const char* path, std::size_t length) override;

    ProfilerViewManager& GetViewManager();
    // The title with a log's name ("[name] - " before the base title), or the
    // base title for an empty name.
    void SetLogName(const std::string& name);
    // The log began: the tool bar shows Stop and the timer drives the panes
    // from now on.
    void EnterLogging();
    bool IsLogging() const;
    ProfilerToolBar* GetToolBar() const;
    const QList<QDockWidget*>& GetDocks() const;

    static QString BaseTitle();

signals:
    bool RequestProfilerConnection(std::uint32_t logMode);
    bool RequestProfilerStart(std::uint32_t logMode, std::string logFileRootFolderName);
    void RequestProfilerStop();
    void RequestProfilerLoadLog(std::string folderName);
    void RequestProfilerReset();
    void RequestDllReload();
    bool RequestPassingEventParameter(Qivx::Zel2::Profiler::ReceivedEventType type, std::vector<void*> params);
    void RequestSetLogFolderName(std::string folderName);
    void RequestFromCommand(Qivx::Zel2::Profiler::RequestEventType eventType, std::vector<void*> parameters);

public slots:
    void NotifyLogStarted(Qivx::Zel2::Profiler::ProfilerEventInterface* sender, Qivx::Zel2::Profiler::EventArgs* e);
    void NotifyLogStopped(Qivx::Zel2::Profiler::ProfilerEventInterface* sender,
                          Qivx::Zel2::Profiler::EventArgs* args);
    void NotifyPageLogLoaded(Qivx::Zel2::Profiler::ProfilerEventInterface* sender,
                             Qivx::Zel2::Profiler::LogDirectoryInfo args);
    void NotifyAllReset(Qivx::Zel2::Profiler::ProfilerEventInterface* sender, Qivx::Zel2::Profiler::EventArgs* args);
    void StackedLogObjects(std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr> objs);
    void LoadLogObjects(Qivx::Zel2::Profiler::LogDirectoryInfo info,
                        std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr> objs);
    // The tool bar's language command: asks, then stores the choice for the
    // next start.
    void OnLanguageChanged(qint64 locale);

private slots:
    // The relay's objects, taken on this thread while the logging thread
    // waits in its delivery.
    void TakeStackedLogObjects();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ProfilerWindow(ProfilerManager* core, QWidget* parent);
    void InitializeToolBar();
    void InitializeSubPanes();
    // The pane of dock `index` (the docks' order), registered with the hub.
    QWidget* MakePane(int index, const char* paneName, QWidget* dock);
    void SelectLanguageInToolBar(int language);
    void LeaveRunningStateInToolBar();

    std::unique_ptr<ProfilerWindowPrivate> d;
};

} // namespace View
} // namespace Qivx::Zel2::Profiler

// Exported from the program for a host: the window around an instance, or
// null for an instance of another class.
extern "C" QObject* CreateProfilerWindow(Qivx::Zel2::Profiler::Profiler* instance);
