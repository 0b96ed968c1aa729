// The windowed profiler's start-up as the program runs it, with every message
// box answered by its default button and written to standard output. Once
// the window shows what QIV_PROBE_UNTIL asks for ("title": a log's name in
// the title; "time": nothing) or QIV_PROBE_WAIT_MS has passed, it writes the
// window to <QIV_SCREENSHOT_DIR or the temporary folder>/<QIV_PROBE_NAME>.png,
// reports the window's state and quits. QIV_PROBE_SCRIPT_CLIENT names another
// script-client library.
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerProgram.h"
#include "profiler/window/ProfilerWindow.h"

#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <memory>

using namespace Qivx::Zel2::Profiler;

namespace {

void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void Report(QMainWindow& window, ProfilerProgram& program)
{
    QString folder = qEnvironmentVariable("QIV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::temp().filePath("qiv-profiler-shots");
    QDir().mkpath(folder);
    const QString shot = QDir(folder).filePath(qEnvironmentVariable("QIV_PROBE_NAME", "profiler") + ".png");
    window.grab().save(shot);
    Say("SHOT " + shot);
    Say("TITLE " + window.windowTitle());
    Say(QString("TOOLBAR %1").arg(window.findChild<QToolBar*>("ProfilerToolBarBase") != nullptr &&
                                  window.findChild<QWidget*>("ProfilerToolBar") != nullptr));
    int visible = 0;
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        visible += dock->isVisible() ? 1 : 0;
    Say(QString("DOCKS %1").arg(visible));
    Say(QString("LOCATION %1").arg(window.findChild<QDockWidget*>("Location")->isVisible() ? "shown" : "hidden"));
    if (auto* profilerWindow = qobject_cast<View::ProfilerWindow*>(&window)) {
        const LogSummary& summary = *profilerWindow->GetViewManager().GetSummary();
        Say(QString("COUNT %1").arg(summary.totalLogCount));
        Say(QString("LOGGING %1").arg(profilerWindow->IsLogging()));
    }
    Say(QString("STATE %1").arg(program.State()));
    QStringList menus;
    if (auto* bar = qobject_cast<QMenuBar*>(window.menuWidget()))
        for (QAction* action : bar->actions())
            menus << action->text();
    Say("MENUS " + menus.join('|'));
}

} // namespace

int main(int argc, char** argv)
{
    SetMessageAsker([](const MessageBoxRequest& request) {
        Say(QString("BOX %1 %2 | %3").arg(int(request.icon)).arg(request.title, request.text));
        return request.defaultButton;
    });
    ProgramHooks hooks;
    hooks.scriptClientPath = qEnvironmentVariable("QIV_PROBE_SCRIPT_CLIENT");
    hooks.started = [](QMainWindow& window, ProfilerProgram& program) {
        const QString until = qEnvironmentVariable("QIV_PROBE_UNTIL", "time");
        const int waitMs = qEnvironmentVariableIntValue("QIV_PROBE_WAIT_MS");
        auto* poll = new QTimer(&window);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(poll, &QTimer::timeout, &window, [&window, &program, poll, clock, until, waitMs] {
            const bool reached = until == "title" && window.windowTitle().startsWith("[");
            if (!reached && clock->elapsed() < (waitMs > 0 ? waitMs : 1000))
                return;
            poll->stop();
            Report(window, program);
            window.close();
        });
        poll->start(50);
    };
    return RunProfilerProgram(argc, argv, hooks);
}
