#include "profiler/window/ProfilerWindow.h"

#include "platform/file/MappedFile.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/window/ProfilerRequests.h"
#include "profiler/window/ProfilerResources.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerToolBar.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/support/Patience.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTranslator>
#include <QProgressDialog>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::Profiler;
using QivProfilerTest::NotedPane;
using QivProfilerTest::WindowHost;

void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ForeignProfiler : public Profiler {
public:
    void PushRecords(const QivTcpLogHeader* const*, std::uint64_t) override {}
    void PushRecord(const QivTcpLogHeader*) override {}
    bool Notify(unsigned, std::vector<void*>) override { return true; }
    void SetLogCallback(LogCallback) override {}
    void SetStatusCallback(StatusCallback) override {}
};

TEST(ProfilerWindowTest, OnlyTheProfilersOwnInstanceGetsAWindow)
{
    ForeignProfiler foreign;
    EXPECT_EQ(View::ProfilerWindow::CreateProfilerWindow(&foreign, nullptr), nullptr);
    EXPECT_EQ(CreateProfilerWindow(&foreign), nullptr);
    EXPECT_EQ(CreateProfilerWindow(nullptr), nullptr);
}

TEST(ProfilerWindowTest, BothResourceBundlesAreRegisteredFromTheLibrary)
{
    InitializeProfilerResources();
    EXPECT_FALSE(QImage(":/images/images/button_settings.png").isNull());
    EXPECT_TRUE(QFile::exists(":/images/images/icon_close.svg"));
    EXPECT_TRUE(QFile::exists(":/theme/theme/default.qss"));
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(":/language/language/profilerapp_ja"));
    EXPECT_EQ(catalogue.translate("Qivx::Zel2::Profiler::View::ProfilerWindow", "Tool language will change"),
              "言語が変更されます");
    EXPECT_EQ(catalogue.translate("Qivx::Zel2::Profiler::ProfilerToolBar", "View"), "表示");
    EXPECT_FALSE(QTranslator().load(":/language/language/profilerviewer_ja"));
}

TEST(ProfilerWindowTest, NineDocksWithLocationHiddenAndTheTitleRule)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    window.show();
    std::vector<std::string> names;
    int visible = 0;
    for (QDockWidget* dock : window.GetDocks()) {
        names.push_back(dock->objectName().toStdString());
        visible += dock->isVisible() ? 1 : 0;
        ASSERT_NE(dock->widget(), nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OverView", "Timeline", "Performance", "Meter", "TextLog", "Location",
                                               "DetailLog", "Summary", "MasterBus"}));
    EXPECT_EQ(visible, 8);
    EXPECT_FALSE(window.findChild<QDockWidget*>("Location")->isVisible());
    EXPECT_EQ(window.findChild<QDockWidget*>("TextLog")->widget()->objectName(), "ProfilerTextLog");
    EXPECT_NE(window.findChild<QToolBar*>("ProfilerToolBarBase"), nullptr);
    EXPECT_EQ(window.MenuArea(), window.menuWidget());
    EXPECT_TRUE(window.inherits("Qivx::SprockQt::FramelessMainWindow"));

    EXPECT_EQ(window.windowTitle(), "Profiler QE Ver.2.0.3");
    window.SetLogName("Log_20260101_1200");
    EXPECT_EQ(window.windowTitle(), "[Log_20260101_1200] - Profiler QE Ver.2.0.3");
    window.SetLogName("");
    EXPECT_EQ(window.windowTitle(), "Profiler QE Ver.2.0.3");
}

TEST(ProfilerWindowTest, TheTimerFeedsThePanesOnlyWhileLogging)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    Spin(80);
    EXPECT_TRUE(pane.elapsedTimes.empty());

    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window.IsLogging());
    // A tick comes when the timer's event is run, however late a busy
    // machine runs it.
    EXPECT_TRUE(QivProfilerTest::WaitFor([&] { return !pane.elapsedTimes.empty(); },
                                         int(std::chrono::milliseconds(QivTest::kPatience).count())));
    EXPECT_EQ(pane.events.front(), "AutoScroll on");
    EXPECT_NE(std::find(pane.events.begin(), pane.events.end(), "LogStarted"), pane.events.end());

    window.StopProfiler();
    EXPECT_FALSE(window.IsLogging());
    EXPECT_EQ(pane.events.back(), "LogStopped");
    const std::size_t ticks = pane.elapsedTimes.size();
    Spin(80);
    EXPECT_EQ(pane.elapsedTimes.size(), ticks);
    window.GetViewManager().RemoveListener(&pane);
}

TEST(ProfilerWindowTest, WhileLoggingALoadedPageGivesOnlyObjectsFromItsFirstTime)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    pane.hub = &window.GetViewManager();
    window.GetViewManager().AddListener(&pane);
    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window.IsLogging());
    const auto early = QivProfilerTest::Hub::ErrorRecord(3, 50, "E");
    const auto late = QivProfilerTest::Hub::ErrorRecord(4, 150, "E");
    window.LoadLogObjects({"page", 100, 200, 2},
                          {Objects::CommandFactory::Create(early.data(), early.size()),
                           Objects::CommandFactory::Create(late.data(), late.size())});
    window.GetViewManager().OnTimeElapsed(16'000);
    ASSERT_FALSE(pane.batches.empty());
    EXPECT_EQ(pane.batches.back(), std::vector<std::uint64_t>{4});
    window.GetViewManager().RemoveListener(&pane);
}

TEST(ProfilerWindowTest, StartWhileDisconnectedResetsEveryPaneWithoutABox)
{
    WindowHost host;
    host.connectAnswer = false;
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    EXPECT_FALSE(window.IsLogging());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.requests, std::vector<ReceivedEventType>{ConnectRequest});
    EXPECT_EQ(pane.events, std::vector<std::string>{"AllReset"});
    window.GetViewManager().RemoveListener(&pane);
}

TEST(ProfilerWindowTest, StartNamesTheNewLogAndAStopWhileIdleStillDisconnects)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    window.StartProfiler(&host.instance, 0xFFFFFFFF);
    ASSERT_TRUE(window.IsLogging());
    const std::string folder = host.instance.GetCore().GetCurrentLogFolderPath();
    EXPECT_TRUE(fs::is_directory(folder));
    const std::string logName = fs::path(folder).filename().string();
    EXPECT_EQ(window.windowTitle().toStdString(), "[" + logName + "] - Profiler QE Ver.2.0.3");

    window.StopProfiler();
    EXPECT_EQ(host.requests, (std::vector<ReceivedEventType>{ConnectRequest, LogStart, LogStop, DisconnectRequest}));
    // Not logging any more: code 1 does nothing, code 11 finds no connection.
    host.requests.clear();
    ASSERT_TRUE(host.instance.Notify(10, {}));
    window.StopProfiler();
    EXPECT_EQ(host.requests, (std::vector<ReceivedEventType>{ConnectRequest, DisconnectRequest}));
}

TEST(ProfilerWindowTest, AFullDiskAtTheStartSaysSo)
{
    struct Case {
        int error;
        const char* secondLine;
    };
    for (const Case& c : {Case{ENOSPC, "\nThere is no disk space available. (112)"}, Case{EACCES, "\n (13)"}}) {
        WindowHost host;
        View::ProfilerWindow& window = host.Window();
        Qivx::Platform::SetMappedFileFaultForTests({"logs.profv4", c.error, 0});
        window.StartProfiler(&host.instance, 0xFFFFFFFF);
        Qivx::Platform::ClearMappedFileFaultForTests();
        EXPECT_FALSE(window.IsLogging());
        ASSERT_EQ(host.boxes.size(), 1U);
        EXPECT_EQ(host.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(host.boxes[0].title, "Profiling could not be started.");
        const std::string text = host.boxes[0].text.toStdString();
        EXPECT_NE(text.find("logs.profv4"), std::string::npos) << text;
        EXPECT_TRUE(text.size() > std::strlen(c.secondLine) &&
                    text.compare(text.size() - std::strlen(c.secondLine), std::string::npos, c.secondLine) == 0)
            << text;
    }
}

TEST(ProfilerWindowTest, LoadingAStoredLogReachesTheHubWithItsCounts)
{
    WindowHost host;
    host.Record("stored", 5);
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    window.LoadLog("stored", 6);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(pane.events, (std::vector<std::string>{"AllReset", "PageLogLoaded"}));
    EXPECT_EQ(window.GetViewManager().GetSummary()->totalLogCount, 5U);
    EXPECT_EQ(window.GetViewManager().GetSummary()->errorCount, 4);
    EXPECT_EQ(window.GetViewManager().GetStartTime(), 1'000'000U);
    EXPECT_EQ(window.windowTitle(), "[stored] - Profiler QE Ver.2.0.3");
    window.GetViewManager().RemoveListener(&pane);
}

// A stored log without its header, padded (sparsely) to `bytes` in all.
std::string BrokenLog(WindowHost& host, const std::string& name, std::uint64_t bytes)
{
    const std::string folder = host.Record(name, 3);
    fs::remove(folder + "/header.profhd");
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        total += entry.file_size();
    QFile filler(QString::fromStdString(folder + "/filler"));
    EXPECT_TRUE(filler.open(QIODevice::ReadWrite));
    EXPECT_TRUE(filler.resize(qint64(bytes - total)));
    return folder;
}

TEST(ProfilerWindowTest, TheRepairQuestionDependsOnTheLogsSizeAndNoLoadsNothing)
{
    struct Case {
        std::uint64_t bytes;
        QMessageBox::Icon icon;
        const char* opening;
    };
    const Case cases[] = {
        {kHugeLogBytes, QMessageBox::Warning, "To display this log, you need to repair it. \nDo you want to repair it ?\n"},
        {kHugeLogBytes - 1, QMessageBox::Question, "You must repair this log to view it."},
    };
    for (const Case& c : cases) {
        WindowHost host;
        BrokenLog(host, "broken", c.bytes);
        View::ProfilerWindow& window = host.Window();
        NotedPane pane;
        window.GetViewManager().AddListener(&pane);
        window.LoadLog("broken", 6);
        ASSERT_EQ(host.boxes.size(), 1U) << c.bytes;
        EXPECT_EQ(host.boxes[0].icon, c.icon);
        EXPECT_TRUE(host.boxes[0].text.startsWith(c.opening)) << host.boxes[0].text.toStdString();
        EXPECT_EQ(host.boxes[0].defaultButton, QMessageBox::No);
        // Declined: nothing reset, nothing loaded.
        EXPECT_TRUE(pane.events.empty());
        EXPECT_EQ(window.windowTitle(), "Profiler QE Ver.2.0.3");
        window.GetViewManager().RemoveListener(&pane);
    }
}

TEST(ProfilerWindowTest, ACancelledRepairStillLoadsTheLog)
{
    WindowHost host;
    BrokenLog(host, "broken", 1 << 20);
    View::ProfilerWindow& window = host.Window();
    NotedPane pane;
    window.GetViewManager().AddListener(&pane);
    host.answers = {QMessageBox::Yes};
    bool cancelled = false;
    // Cancel as soon as the progress dialog runs its loop.
    QTimer::singleShot(0, &window, [&] {
        if (auto* progress = window.findChild<QProgressDialog*>()) {
            progress->cancel();
            cancelled = true;
        }
    });
    window.LoadLog("broken", 6);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pane.events, (std::vector<std::string>{"AllReset", "PageLogLoaded"}));
    EXPECT_EQ(window.windowTitle(), "[broken] - Profiler QE Ver.2.0.3");
    window.GetViewManager().RemoveListener(&pane);
}

QList<QAction*> LanguageEntries(View::ProfilerWindow& window)
{
    QList<QAction*> entries;
    for (QAction* action : window.GetToolBar()->ViewMenu()->actions())
        if (QMenu* menu = action->menu())
            for (QAction* entry : menu->actions())
                if (entry->property("lang_id").isValid())
                    entries << entry;
    return entries;
}

int CheckedLanguage(View::ProfilerWindow& window)
{
    for (QAction* action : LanguageEntries(window))
        if (action->isChecked())
            return action->property("lang_id").toInt();
    return -1;
}

void CheckLanguage(View::ProfilerWindow& window, int language)
{
    for (QAction* action : LanguageEntries(window))
        if (action->property("lang_id").toInt() == language)
            action->setChecked(true);
}

TEST(ProfilerWindowTest, PanesAskTheHostToSelectObjects)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    ASSERT_TRUE(window.GetViewManager().HasSelectObjectsCallback());
    window.GetViewManager().RequestSelectObjects(SelectObject, {0x51});
    EXPECT_EQ(host.requests, std::vector<ReceivedEventType>{SelectObject});
}

TEST(ProfilerWindowTest, APanesRequestReachesTheInstanceOnceEvenWhenItComesBack)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    std::vector<RequestEventType> seen;
    QObject::connect(&window, &View::ProfilerWindow::RequestFromCommand, &window,
                     [&](RequestEventType type, std::vector<void*>) { seen.push_back(type); });
    // 77 is no code of the instance's: it hands it to its listeners again.
    window.GetViewManager().ForwardRequestFromCommand(77, {});
    EXPECT_EQ(seen, (std::vector<RequestEventType>{77, 77}));
}

TEST(ProfilerWindowTest, TheLanguageCommandAsksAndStoresOnlyOnYes)
{
    WindowHost host;
    View::ProfilerWindow& window = host.Window();
    // Nothing stored: the language start-up installed is in effect.
    window.OnLanguageChanged(DefaultLanguage());
    EXPECT_TRUE(host.boxes.empty());

    const int other = 1 - DefaultLanguage();
    EXPECT_EQ(CheckedLanguage(window), DefaultLanguage());
    CheckLanguage(window, other);
    window.OnLanguageChanged(other);
    ASSERT_EQ(host.boxes.size(), 1U);
    EXPECT_EQ(host.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(host.boxes[0].title, "You are about to change language");
    EXPECT_FALSE(OpenApplicationSettings()->contains("language"));
    EXPECT_EQ(CheckedLanguage(window), DefaultLanguage()) << "No puts the check back";

    host.answers = {QMessageBox::Yes};
    window.OnLanguageChanged(other);
    ASSERT_EQ(host.boxes.size(), 3U);
    EXPECT_EQ(host.boxes[2].title, "Tool language will change");
    EXPECT_EQ(OpenApplicationSettings()->value("language").toInt(), other);
    window.OnLanguageChanged(other);
    EXPECT_EQ(host.boxes.size(), 3U);
}

} // namespace
