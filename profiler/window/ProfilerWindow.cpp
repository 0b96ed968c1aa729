#include "profiler/window/ProfilerWindow.h"
#include "profiler/window/ProfilerDebugLog.h"

#include "profiler/meters/ProfilerDetailLogViewer.h"
#include "profiler/meters/ProfilerMeter.h"
#include "profiler/meters/ProfilerLocationViewer.h"
#include "profiler/meters/ProfilerSummaryViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/timeline/ProfilerPerformance.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/window/ProfilerMasterBus.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/core/ProfilerManager.h"
#include "profiler/window/ProfilerConstants.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerRequests.h"
#include "profiler/window/ProfilerResources.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerItemFilterDialog.h"
#include "profiler/window/ProfilerToolBar.h"
#include "profiler/window/WindowLayout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QPushButton>
#include <QDebug>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QMenuBar>
#include <QMetaType>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolBar>

#include <chrono>

Q_DECLARE_METATYPE(Qivx::Zel2::Profiler::ProfilerEventInterface*)
Q_DECLARE_METATYPE(Qivx::Zel2::Profiler::EventArgs*)
Q_DECLARE_METATYPE(Qivx::Zel2::Profiler::LogDirectoryInfo)
Q_DECLARE_METATYPE(std::vector<void*>)
Q_DECLARE_METATYPE(std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr>)
Q_DECLARE_METATYPE(std::string)

namespace Qivx::Zel2::Profiler::View {
namespace {

constexpr int kTimerIntervalMs = 16;

void RegisterEventTypes()
{
    qRegisterMetaType<ProfilerEventInterface*>("Qivx::Zel2::Profiler::ProfilerEventInterface*");
    qRegisterMetaType<EventArgs*>("Qivx::Zel2::Profiler::EventArgs*");
    qRegisterMetaType<LogDirectoryInfo>("Qivx::Zel2::Profiler::LogDirectoryInfo");
    qRegisterMetaType<std::vector<void*>>("std::vector<void*>");
    qRegisterMetaType<std::vector<Objects::CommandBaseObjectPtr>>(
        "std::vector<Qivx::Zel2::Profiler::Objects::CommandBaseObjectPtr>");
    qRegisterMetaType<std::string>("std::string");
}

// Frames since the last "FPS: " line; touched by the GUI thread only.
struct FrameCounter {
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point lastReport = Qivx::Profiler::ProcessStartTime();

    void Count()
    {
        ++frames;
        const auto now = std::chrono::steady_clock::now();
        const auto passed = now - lastReport;
        if (passed <= std::chrono::nanoseconds(999'999'999))
            return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(passed).count();
        qCDebug(lcProfilerDebug).noquote() << "FPS: " + QString::number(frames / std::uint64_t(seconds));
        frames = 0;
        lastReport = now;
    }
};

FrameCounter& Frames()
{
    static FrameCounter counter;
    return counter;
}

// Stands where a pane of a later issue goes: named after the pane, it
// registers nothing.
QWidget* MakePanePlace(const char* paneName, QWidget* dock)
{
    auto* pane = new QWidget(dock);
    pane->setObjectName(paneName);
    return pane;
}

} // namespace

class ProfilerWindowPrivate {
public:
    ProfilerWindowPrivate(ProfilerManager* core, ProfilerWindow* window)
        : core(core)
        , viewManager(core)
        , menuBar(new QMenuBar(window))
        , baseTitle(ProfilerWindow::BaseTitle())
        , window(window)
        , event(window)
    {
    }

    ProfilerManager* core;
    ProfilerViewManager viewManager;
    QMenuBar* menuBar;
    std::unique_ptr<QElapsedTimer> elapsedTimer;
    QWidget* overview = nullptr;
    QWidget* textLog = nullptr;
    QWidget* masterBus = nullptr;
    QWidget* timeline = nullptr;
    QWidget* performance = nullptr;
    QWidget* meter = nullptr;
    QWidget* detailLog = nullptr;
    QWidget* summary = nullptr;
    QWidget* location = nullptr;
    ProfilerToolBar* toolBar = nullptr;
    // The item filter the hub's filter test reads; opened by "Filter...".
    ProfilerItemFilterDialog* itemFilter = nullptr;
    // The pane store the tool bar's dialogs write to; it outlives the tool bar.
    std::unique_ptr<QSettings> paneSettings = OpenProfilerSettings();
    std::int64_t previousElapsedUs = 0;
    bool layoutSaved = false;
    // The arrangement the window was built with, for "Reset View Layout".
    LayoutSnapshot layoutSnapshot;
    bool logging = false;
    QList<QDockWidget*> docks;
    QString baseTitle;
    ProfilerWindow* window;
    ProfilerEvent event;

    void SetWindowTitle(const std::string& name)
    {
        if (name.empty())
            window->setWindowTitle(baseTitle);
        else
            window->setWindowTitle(QString("[%1] - ").arg(QString::fromStdString(name)) + baseTitle);
    }
};

QString ProfilerWindow::BaseTitle() { return tr("Profiler") + " QE" + QString(" Ver.%1").arg("2.0.3"); }

ProfilerWindow* ProfilerWindow::CreateProfilerWindow(Profiler* instance, QWidget* parent)
{
    auto* impl = dynamic_cast<ProfilerImpl_v1_2*>(instance);
    if (impl == nullptr)
        return nullptr;
    auto* window = new ProfilerWindow(&impl->GetCore(), parent);
    ConnectProfilerRequests(window, impl, parent);
    return window;
}

ProfilerWindow::ProfilerWindow(ProfilerManager* core, QWidget* parent)
    : SprockQt::FramelessMainWindow(parent)
{
    InitializeProfilerResources();
    RegisterEventTypes();
    d = std::make_unique<ProfilerWindowPrivate>(core, this);
    core->AddListener(&d->viewManager);
    core->AddListener(&d->event);

    if (objectName().isEmpty())
        setObjectName("ProfilerWindow");
    resize(1200, 700);
    setFocusPolicy(Qt::NoFocus);
    auto* central = new QWidget(this);
    central->setObjectName("centralwidget");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    central->setSizePolicy(policy);
    auto* grid = new QGridLayout(central);
    grid->setObjectName("gridLayout");
    setCentralWidget(central);
    auto* formMenuBar = new QMenuBar(this);
    formMenuBar->setObjectName("menubar");
    formMenuBar->setGeometry(0, 0, 1200, 21);
    formMenuBar->setNativeMenuBar(false);
    setMenuBar(formMenuBar);
    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName("statusbar");
    statusBar->setSizeGripEnabled(false);
    setStatusBar(statusBar);
    setWindowTitle(tr("ProfilerWindow"));

    setAttribute(Qt::WA_DeleteOnClose);
    d->SetWindowTitle({});
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));
    d->menuBar->setNativeMenuBar(false);
    SetMenuArea(d->menuBar);
    setMenuWidget(d->menuBar);

    connect(&d->event, &ProfilerEvent::OnLogStarted, this, &ProfilerWindow::NotifyLogStarted);
    connect(&d->event, &ProfilerEvent::OnLogStopped, this, &ProfilerWindow::NotifyLogStopped);
    connect(&d->event, &ProfilerEvent::OnPageLogLoaded, this, &ProfilerWindow::NotifyPageLogLoaded);
    connect(&d->event, &ProfilerEvent::OnAllReset, this, &ProfilerWindow::NotifyAllReset);
    connect(&d->event, &ProfilerEvent::OnRequestFromCommand, this, &ProfilerWindow::RequestFromCommand);
    // The core raises this on its logging thread only and waits until the
    // hub holds the objects; its stop delivers nothing more, so a stop on
    // this thread never waits for a delivery that waits for this thread.
    // Connected by name: no call object of this program's code crosses the
    // threads behind Qt's own (unchecked) lock.
    connect(&d->event, SIGNAL(OnStackedLogObjects()), this, SLOT(TakeStackedLogObjects()),
            Qt::BlockingQueuedConnection);
    connect(&d->event, &ProfilerEvent::OnLoadLogObjects, this, &ProfilerWindow::LoadLogObjects);

    InitializeToolBar();
    InitializeSubPanes();
    d->layoutSnapshot.Capture(*this);
    // A first run keeps the arrangement the window was built with.
    if (d->paneSettings->contains(QStringLiteral("windowGeometry")))
        RestoreWindowGeometry(*this, *d->paneSettings);
    if (d->paneSettings->childGroups().contains(QStringLiteral("windowLayout")))
        RestoreDockLayout(d->docks, *d->paneSettings);
    connect(d->toolBar, &ProfilerToolBar::PushResetViewLayout, this, [this] { d->layoutSnapshot.Reset(); });
    d->itemFilter = new ProfilerItemFilterDialog(&d->viewManager, d->toolBar, [this] {
        return std::make_unique<QSettings>(d->paneSettings->fileName(), d->paneSettings->format());
    });
    if (auto* filterButton = d->toolBar->findChild<QPushButton*>(QStringLiteral("filterButton")))
        connect(filterButton, &QPushButton::clicked, this, [this] {
            d->itemFilter->move(QCursor::pos());
            d->itemFilter->show();
            d->itemFilter->raise();
        });

    d->viewManager.SetSelectObjectsCallback([this](int kind, std::vector<std::uint64_t> ids) {
        // The pointers stay valid for the call; the host reads them there.
        std::vector<void*> parameters;
        parameters.reserve(ids.size());
        for (std::uint64_t& id : ids)
            parameters.push_back(&id);
        emit RequestPassingEventParameter(static_cast<ReceivedEventType>(kind), parameters);
    });
    startTimer(kTimerIntervalMs, Qt::CoarseTimer);
}

ProfilerWindow::~ProfilerWindow()
{
    // A running log is stopped and the connection closed before the panes go.
    emit RequestProfilerStop();
    // The logging thread may be waiting inside a delivery to this window:
    // it is answered and joined before the relay it calls goes.
    d->core->JoinLoggingThreads([this] { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); });
    d->core->RemoveListener(&d->viewManager);
    d->core->RemoveListener(&d->event);
    d->viewManager.RemoveListener(d->toolBar);
    if (auto* timeline = dynamic_cast<ProfilerTimeline*>(d->timeline)) {
        timeline->Unregister();
        delete timeline;
    }
    if (auto* performance = dynamic_cast<ProfilerPerformance*>(d->performance)) {
        performance->Unregister();
        delete performance;
    }
    for (QWidget* pane : {d->location, d->summary, d->detailLog, d->meter, d->masterBus, d->textLog, d->overview})
        if (auto* listener = dynamic_cast<ProfilerViewEventInterface*>(pane)) {
            d->viewManager.RemoveListener(listener);
            // Its loader threads ask the hub, which goes with the private data.
            delete pane;
        }
    // Before the pane store it writes to goes with the private data.
    delete d->toolBar;
}

void ProfilerWindow::TakeStackedLogObjects() { StackedLogObjects(d->event.TakeStackedLogObjects()); }

void ProfilerWindow::InitializeToolBar()
{
    d->toolBar = new ProfilerToolBar(&d->viewManager, this, *d->paneSettings);
    d->viewManager.AddListener(d->toolBar);
    auto* base = new QToolBar("ProfilerToolBar", this);
    base->setObjectName("ProfilerToolBarBase");
    base->addWidget(d->toolBar);
    base->setFloatable(false);
    base->setMovable(false);
    addToolBar(base);

    ProfilerToolBar* bar = d->toolBar;
    connect(bar, &ProfilerToolBar::ChangeWindowTitle, this, [this](std::string name) { d->SetWindowTitle(name); });
    connect(bar, &ProfilerToolBar::PushStartButton, this, [this](std::uint32_t flags, std::string folder) {
        return emit RequestProfilerStart(flags, folder);
    });
    connect(bar, &ProfilerToolBar::PushStopButton, this, &ProfilerWindow::RequestProfilerStop);
    connect(bar, &ProfilerToolBar::PushLoadButton, this, &ProfilerWindow::RequestProfilerLoadLog);
    connect(bar, &ProfilerToolBar::PushAutoScrollButton, this,
            [this, bar](bool on) { d->viewManager.BroadcastFlag(bar, on); });
    connect(bar, &ProfilerToolBar::PushReloadDllButton, this, &ProfilerWindow::RequestDllReload);
    // The layout reset comes with the layout store.
    connect(bar, &ProfilerToolBar::PushResetButton, this, &ProfilerWindow::RequestProfilerReset);
    connect(bar, &ProfilerToolBar::ChangeLanguage, this,
            [this](ProfilerLocalize::Locale locale) { OnLanguageChanged(locale); });
    bar->SetLanguage(StoredLanguage());
    d->menuBar->addMenu(bar->CaptureMenu());
    d->menuBar->addMenu(bar->ViewMenu());
}

QWidget* ProfilerWindow::MakePane(int index, const char* paneName, QWidget* dock)
{
    ProfilerViewManager* hub = &d->viewManager;
    QWidget* pane = nullptr;
    switch (index) {
    case 0: pane = new ProfilerTextLog(hub, dock); break;
    case 1: pane = new ProfilerMasterBus(hub, dock); break;
    case 2: pane = new ProfilerTimelineOverview(hub, dock); break;
    // Registers its sequencer itself.
    case 3: return new ProfilerTimeline(hub, dock);
    case 4: return new ProfilerPerformance(hub, dock);
    case 5: pane = new ProfilerMeter(hub, dock); break;
    case 6: pane = new ProfilerDetailLogViewer(hub, dock); break;
    case 7: pane = new ProfilerSummaryViewer(hub, dock); break;
    case 8: pane = new ProfilerLocationViewer(hub, dock); break;
    default: return MakePanePlace(paneName, dock);
    }
    hub->AddListener(dynamic_cast<ProfilerViewEventInterface*>(pane));
    return pane;
}

void ProfilerWindow::InitializeSubPanes()
{
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setDockNestingEnabled(true);
    auto* central = new QWidget(this);
    central->setContentsMargins(0, 0, 0, 0);
    central->setMinimumSize(0, 0);
    central->setMaximumSize(0, 0);
    central->hide();
    setCentralWidget(central);

    struct PaneSpec {
        const char* title;
        const char* paneName;
        QWidget** slot;
        Qt::DockWidgetArea area;
        bool vertical;
    };
    // Titles are translated here, one by one, so the catalogue tools see them.
    const QString titles[] = {tr("TextLog"),     tr("MasterBus"), tr("OverView"),  tr("Timeline"), tr("Performance"),
                              tr("Meter"),       tr("DetailLog"), tr("Summary"),   tr("Location")};
    const PaneSpec specs[] = {
        {"TextLog", "ProfilerTextLog", &d->textLog, Qt::RightDockWidgetArea, false},
        {"MasterBus", "ProfilerMasterBus", &d->masterBus, Qt::RightDockWidgetArea, false},
        {"OverView", "ProfilerTimelineOverview", &d->overview, Qt::TopDockWidgetArea, false},
        {"Timeline", "ProfilerTimeline", &d->timeline, Qt::LeftDockWidgetArea, false},
        {"Performance", "ProfilerPerformance", &d->performance, Qt::LeftDockWidgetArea, true},
        {"Meter", "ProfilerMeter", &d->meter, Qt::LeftDockWidgetArea, true},
        {"DetailLog", "ProfilerDetailLogViewer", &d->detailLog, Qt::RightDockWidgetArea, false},
        {"Summary", "ProfilerSummaryViewer", &d->summary, Qt::RightDockWidgetArea, true},
        {"Location", "ProfilerLocationViewer", &d->location, Qt::RightDockWidgetArea, false},
    };
    QDockWidget* made[9] = {};
    for (int i = 0; i < 9; ++i) {
        auto* dock = new ProfilerDockWidget(titles[i], this);
        *specs[i].slot = MakePane(i, specs[i].paneName, dock);
        dock->setWidget(*specs[i].slot);
        if (specs[i].vertical)
            addDockWidget(specs[i].area, dock, Qt::Vertical);
        else
            addDockWidget(specs[i].area, dock);
        made[i] = dock;
    }
    QDockWidget* textLog = made[0];
    QDockWidget* masterBus = made[1];
    QDockWidget* overview = made[2];
    QDockWidget* timeline = made[3];
    QDockWidget* performance = made[4];
    QDockWidget* meter = made[5];
    QDockWidget* detailLog = made[6];
    QDockWidget* summary = made[7];
    QDockWidget* location = made[8];
    location->hide();

    for (QDockWidget* dock : {overview, timeline, performance, meter, textLog, location, detailLog, summary, masterBus}) {
        dock->setMinimumHeight(1);
        dock->setObjectName(dock->windowTitle());
        d->docks.append(dock);
        d->toolBar->AddDockSwitch(dock);
        dock->setVisible(dock != location);
    }
    splitDockWidget(location, detailLog, Qt::Horizontal);
    splitDockWidget(detailLog, summary, Qt::Vertical);
    splitDockWidget(detailLog, masterBus, Qt::Horizontal);
    splitDockWidget(meter, performance, Qt::Vertical);
    splitDockWidget(timeline, performance, Qt::Vertical);
    resizeDocks({timeline, performance, meter}, {1, 1, 1}, Qt::Vertical);
}

void ProfilerWindow::StartProfiler(Profiler* instance, std::uint32_t logMode)
{
    auto* impl = dynamic_cast<ProfilerImpl_v1_2*>(instance);
    if (impl == nullptr)
        return;
    emit RequestProfilerStart(logMode, impl->GetCore().GetCurrentLogFolderPath());
}

void ProfilerWindow::StopProfiler() { emit RequestProfilerStop(); }

void ProfilerWindow::LoadLog(const char* path, std::size_t length)
{
    emit RequestProfilerLoadLog(std::string(path, length));
}

ProfilerViewManager& ProfilerWindow::GetViewManager() { return d->viewManager; }

void ProfilerWindow::SetLogName(const std::string& name) { d->SetWindowTitle(name); }

void ProfilerWindow::SelectLanguageInToolBar(int language) { d->toolBar->SetLanguage(language); }

void ProfilerWindow::LeaveRunningStateInToolBar() { d->toolBar->LeaveRunningState(); }

void ProfilerWindow::EnterLogging()
{
    d->previousElapsedUs = 0;
    d->logging = true;
    d->toolBar->EnterRunningState();
    if (!d->elapsedTimer)
        d->elapsedTimer = std::make_unique<QElapsedTimer>();
    d->elapsedTimer->restart();
}

bool ProfilerWindow::IsLogging() const { return d->logging; }

ProfilerToolBar* ProfilerWindow::GetToolBar() const { return d->toolBar; }

const QList<QDockWidget*>& ProfilerWindow::GetDocks() const { return d->docks; }

void ProfilerWindow::NotifyLogStarted(ProfilerEventInterface* sender, EventArgs* e)
{
    // A new log starts unfiltered until the filter is applied again.
    if (d->itemFilter != nullptr)
        d->itemFilter->DisableFilter();
    d->viewManager.BroadcastLogStarted(sender, e);
}

void ProfilerWindow::NotifyLogStopped(ProfilerEventInterface* sender, EventArgs* args)
{
    d->logging = false;
    if (d->elapsedTimer) {
        d->elapsedTimer->invalidate();
        d->elapsedTimer.reset();
    }
    d->viewManager.BroadcastLogStopped(sender, args);
}

void ProfilerWindow::NotifyPageLogLoaded(ProfilerEventInterface* sender, LogDirectoryInfo args)
{
    d->viewManager.BroadcastPageLogLoaded(sender, args);
}

void ProfilerWindow::NotifyAllReset(ProfilerEventInterface* sender, EventArgs* args)
{
    d->viewManager.BroadcastAllReset(sender, args);
}

void ProfilerWindow::StackedLogObjects(std::vector<Objects::CommandBaseObjectPtr> objs)
{
    d->viewManager.AddPendingLogs(std::move(objs));
}

void ProfilerWindow::LoadLogObjects(LogDirectoryInfo info, std::vector<Objects::CommandBaseObjectPtr> objs)
{
    if (!d->logging) {
        d->viewManager.AddPendingLogs(std::move(objs));
        return;
    }
    for (Objects::CommandBaseObjectPtr& object : objs)
        if (object->GetTimeStamp() >= info.firstTime)
            d->viewManager.AddPendingLog(std::move(object));
}

void ProfilerWindow::OnLanguageChanged(qint64 locale)
{
    auto settings = OpenApplicationSettings();
    // Without a stored choice, the language start-up installed is in effect.
    const int stored = settings->value("language", DefaultLanguage()).toInt();
    if (stored == locale)
        return;
    const auto answer = AskUser({QMessageBox::Warning, this, tr("You are about to change language"),
                                 tr("You are about to change the tool language. Are you sure you want to proceed?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes) {
        SelectLanguageInToolBar(stored);
        return;
    }
    settings->setValue("language", int(locale));
    settings->sync();
    AskUser({QMessageBox::Information, this, tr("Tool language will change"),
             tr("The change will take effect the next time you launch the profiler."), QMessageBox::Ok,
             QMessageBox::Ok});
}

void ProfilerWindow::timerEvent(QTimerEvent* event)
{
    if (!d->elapsedTimer)
        return;
    QObject::timerEvent(event);
    Frames().Count();
    const std::int64_t now = d->elapsedTimer->nsecsElapsed() / 1000;
    d->viewManager.OnTimeElapsed(std::uint64_t(now - d->previousElapsedUs));
    d->previousElapsedUs = now;
}

void ProfilerWindow::closeEvent(QCloseEvent* event)
{
    if (!d->layoutSaved) {
        SaveDockLayout(d->docks, *d->paneSettings);
        SaveWindowGeometry(*this, *d->paneSettings);
    }
    d->layoutSaved = true;
    LeaveRunningStateInToolBar();
    QWidget::closeEvent(event);
}

void ProfilerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    d->layoutSaved = false;
}

} // namespace Qivx::Zel2::Profiler::View

extern "C" QObject* CreateProfilerWindow(Qivx::Zel2::Profiler::Profiler* instance)
{
    return Qivx::Zel2::Profiler::View::ProfilerWindow::CreateProfilerWindow(instance, nullptr);
}
