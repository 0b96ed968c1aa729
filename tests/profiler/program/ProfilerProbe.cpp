// The windowed profiler's start-up as the program runs it, with every message
// box answered by its default button and written to standard output. Once
// the window shows what QIV_PROBE_UNTIL asks for ("title": a log's name in
// the title; "recorded": see below; "time": nothing) or QIV_PROBE_WAIT_MS
// has passed, it writes the
// window to <QIV_SCREENSHOT_DIR or the temporary folder>/<QIV_PROBE_NAME>.png,
// reports the window's state and quits. QIV_PROBE_SCRIPT_CLIENT names another
// script-client library. QIV_PROBE_PANES=1 waits for the panes' loads first
// and reports what they show: the text log's rows (whether shown, the item
// type, then the cells), the summary's values, the timeline's tracks and
// boxes, the overview's voice and CPU graphs and where each dock sits in the
// screenshot.
// QIV_PROBE_BOXES=shown shows every box instead of answering it.
// QIV_PROBE_LIVE=1 reports every 0.5 s how many tracks the timeline holds
// and where the shown range and the log end are. "recorded" (with
// QIV_PROBE_LIVE=1) waits until the live log holds QIV_PROBE_RECORDS
// records (and QIV_PROBE_TEXT_ROWS rows of the text log where it is set)
// and QIV_PROBE_VOICES voice playbacks, the timeline cue and player
// tracks, and eight reports have been given, the log's end moving over the
// last four or more.
#include "profiler/meters/ProfilerSummaryViewer.h"
#include "profiler/textlog/ProfilerTextLog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/textlog/TextLogRows.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrack.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerProgram.h"
#include "profiler/window/ProfilerWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

using namespace Qivx::Zel2::Profiler;

namespace {

void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <typename Pane>
Pane* DockPane(View::ProfilerWindow& window, const QString& name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return dynamic_cast<Pane*>(dock->widget());
    return nullptr;
}

// Lets the queued hand-overs of the loaders reach the panes.
void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void WaitForPanes(View::ProfilerWindow& window)
{
    Settle(300);
    if (auto* textLog = DockPane<ProfilerTextLog>(window, "TextLog"))
        textLog->Provider()->WaitForLoad();
    if (auto* overview = DockPane<ProfilerTimelineOverview>(window, "OverView"))
        overview->WaitForWorker();
    Settle(300);
}

ProfilerTimelineTrackArea* TrackArea(View::ProfilerWindow& window)
{
    auto* timeline = DockPane<ProfilerTimeline>(window, "Timeline");
    return timeline != nullptr ? timeline->Sequencer()->Area() : nullptr;
}

// What the live reports have shown so far, for "recorded".
struct LiveSeen {
    int reports = 0;
    int withLogEnd = 0;
    std::uint64_t firstLogEnd = 0;
    std::uint64_t lastLogEnd = 0;
    bool tracks = false;
};

void ReportLive(View::ProfilerWindow& window, qint64 elapsedMs, LiveSeen& seen)
{
    const ProfilerTimelineTrackArea* area = TrackArea(window);
    const auto manager = window.GetViewManager().GetSequencerManager();
    const TimeRange shown = manager->GetShowRange();
    const TimeRange log = manager->GetLogRange();
    const std::size_t cueTracks = area != nullptr ? area->CueTracks().tracks.size() : 0;
    const std::size_t playerTracks = area != nullptr ? area->PlayerTracks().tracks.size() : 0;
    Say(QString("LIVE %1 %2 %3 %4 %5 %6 %7")
            .arg(elapsedMs)
            .arg(cueTracks)
            .arg(playerTracks)
            .arg(shown.first)
            .arg(shown.second)
            .arg(log.second)
            .arg(manager->IsAutoFollow()));
    ++seen.reports;
    seen.tracks = cueTracks > 0 && playerTracks > 0;
    if (log.second != 0) {
        if (seen.withLogEnd++ == 0)
            seen.firstLogEnd = log.second;
        seen.lastLogEnd = log.second;
    }
}

// Rows of the text log pane, at least QIV_PROBE_TEXT_ROWS where it is set.
bool HoldsTextRows(View::ProfilerWindow& window)
{
    const int wanted = qEnvironmentVariableIntValue("QIV_PROBE_TEXT_ROWS");
    if (wanted <= 0)
        return true;
    auto* textLog = DockPane<ProfilerTextLog>(window, "TextLog");
    if (textLog == nullptr)
        return false;
    ProfilerTextLogTable& table = *textLog->Table();
    std::lock_guard<std::mutex> lock(table.TableMutex());
    return table.Rows().size() >= std::size_t(wanted);
}

bool Recorded(View::ProfilerWindow& window, const LiveSeen& seen)
{
    ProfilerViewManager& hub = window.GetViewManager();
    // The records counted last, once the rest holds: it reads them all.
    return seen.reports >= 8 && seen.withLogEnd >= 4 && seen.lastLogEnd > seen.firstLogEnd && seen.tracks &&
           hub.GetSummary()->voicePlaybackCount >= qEnvironmentVariableIntValue("QIV_PROBE_VOICES") &&
           hub.GetAllLogs().size() >= std::size_t(qEnvironmentVariableIntValue("QIV_PROBE_RECORDS")) &&
           HoldsTextRows(window);
}

void ReportPanes(View::ProfilerWindow& window)
{
    for (const char* name : {"TextLog", "Summary", "Timeline", "OverView"})
        for (QDockWidget* dock : window.GetDocks())
            if (dock->objectName() == name && dock->isVisible()) {
                const QRect r(dock->mapTo(&window, QPoint(0, 0)), dock->size());
                Say(QString("DOCK %1 %2 %3 %4 %5").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
            }
    if (auto* textLog = DockPane<ProfilerTextLog>(window, "TextLog")) {
        ProfilerTextLogTable& table = *textLog->Table();
        std::lock_guard<std::mutex> lock(table.TableMutex());
        const RowList& rows = table.Rows();
        const auto shown = table.LayoutRows(rows.size(), table.viewport()->height() - table.HeaderHeight());
        for (std::uint64_t i = 0; i < rows.size(); ++i) {
            const bool visible = i >= shown.first && i < shown.end;
            QStringList cells{QString::number(visible), QString::number(rows[i]->item->itemType)};
            for (TextId id : rows[i]->textIds)
                cells << textLog->Pool().GetQString(id);
            Say("ROW " + cells.join('\t'));
        }
    }
    if (auto* summary = DockPane<ProfilerSummaryViewer>(window, "Summary"))
        for (int i = 0; i < summary->Tree()->topLevelItemCount(); ++i)
            Say(QString("SUMMARY %1 %2").arg(i).arg(summary->Tree()->topLevelItem(i)->text(1)));
    ProfilerViewManager& hub = window.GetViewManager();
    if (const ProfilerTimelineTrackArea* area = TrackArea(window)) {
        for (const ProfilerTimelineTrack* track : area->CueTracks().tracks) {
            Say(QString("CUETRACK %1").arg(track->name));
            for (const TimelineLogItem& item : track->PlaybackItems())
                Say(QString("BOX cue %1 %2").arg(item.playbackId).arg(hub.ToAbsoluteTime(item.time)));
            for (const TimelineLogItem& item : track->VoiceItems())
                Say(QString("BOX voice %1 %2").arg(item.voiceId).arg(hub.ToAbsoluteTime(item.time)));
        }
        for (const ProfilerTimelineTrack* track : area->PlayerTracks().tracks) {
            Say(QString("PLAYERTRACK %1").arg(track->GetKey()));
            for (const TimelineLogItem& item : track->PlaybackItems())
                Say(QString("BOX player %1 %2").arg(item.playbackId).arg(hub.ToAbsoluteTime(item.time)));
        }
    }
    if (auto* overview = DockPane<ProfilerTimelineOverview>(window, "OverView")) {
        Say(QString("VOICEBARS %1").arg(overview->VoiceBars().size()));
        const int mode = overview->Mode();
        overview->SetMode(ProfilerTimelineOverview::CpuMode);
        overview->WaitForWorker();
        Say(QString("CPUPOINTS %1").arg(overview->CpuPoints().size()));
        overview->SetMode(mode);
        overview->WaitForWorker();
        Settle(100);
    }
}

void Report(QMainWindow& window, ProfilerProgram& program)
{
    auto* profilerWindow = qobject_cast<View::ProfilerWindow*>(&window);
    const bool panes = qEnvironmentVariableIntValue("QIV_PROBE_PANES") != 0 && profilerWindow != nullptr;
    if (panes)
        WaitForPanes(*profilerWindow);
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
    if (panes)
        ReportPanes(*profilerWindow);
    if (profilerWindow != nullptr) {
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
    // QIV_PROBE_BOXES=shown: each box is shown as the program shows it once
    // its line is out, and its answer follows as "ANSWER <button>".
    const bool showBoxes = qEnvironmentVariable("QIV_PROBE_BOXES") == "shown";
    SetMessageAsker([showBoxes](const MessageBoxRequest& request) {
        Say(QString("BOX %1 %2 | %3").arg(int(request.icon)).arg(request.title, request.text));
        if (!showBoxes)
            return request.defaultButton;
        QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
        if (request.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(request.defaultButton);
        const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
        Say(QString("ANSWER %1").arg(int(answer)));
        return answer;
    });
    ProgramHooks hooks;
    hooks.scriptClientPath = qEnvironmentVariable("QIV_PROBE_SCRIPT_CLIENT");
    hooks.started = [](QMainWindow& window, ProfilerProgram& program) {
        const QString until = qEnvironmentVariable("QIV_PROBE_UNTIL", "time");
        const int waitMs = qEnvironmentVariableIntValue("QIV_PROBE_WAIT_MS");
        const bool live = qEnvironmentVariableIntValue("QIV_PROBE_LIVE") != 0;
        auto nextLive = std::make_shared<qint64>(0);
        auto seen = std::make_shared<LiveSeen>();
        auto* poll = new QTimer(&window);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        const auto tick = [&window, &program, poll, clock, until, waitMs, live, nextLive, seen] {
            auto* profilerWindow = qobject_cast<View::ProfilerWindow*>(&window);
            if (live && profilerWindow != nullptr && clock->elapsed() >= *nextLive) {
                ReportLive(*profilerWindow, clock->elapsed(), *seen);
                *nextLive += 500;
            }
            const bool reached = (until == "title" && window.windowTitle().startsWith("[")) ||
                                 (until == "recorded" && profilerWindow != nullptr && Recorded(*profilerWindow, *seen));
            if (!reached && clock->elapsed() < (waitMs > 0 ? waitMs : 1000))
                return;
            poll->stop();
            Report(window, program);
            window.close();
        };
        QObject::connect(poll, &QTimer::timeout, &window, tick);
        poll->start(50);
        // Before the event loop runs: what the window shows as logging begins.
        tick();
    };
    return RunProfilerProgram(argc, argv, hooks);
}
