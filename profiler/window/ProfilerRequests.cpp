#include "profiler/window/ProfilerRequests.h"

#include "profiler/core/LogPaths.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerWindow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Qivx::Zel2::Profiler::View::ProfilerWindow", text); }

// The text after the last slash or backslash.
std::string LastComponent(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ResetEverything(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance)
{
    instance->Notify(7, {});
    window->GetViewManager().AllReset(nullptr, nullptr);
    window->GetViewManager().BroadcastAllReset(nullptr, nullptr);
}

void Start(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance, QWidget* parent, std::uint32_t logMode,
           const std::string& folder)
{
    std::uint32_t mode = logMode;
    // Without a connection the host has shown its connect dialog; the panes
    // start from nothing.
    if (!instance->Notify(10, {&mode, const_cast<char*>(folder.c_str())})) {
        ResetEverything(window, instance);
        return;
    }
    try {
        if (!instance->Notify(0, {}))
            return;
        const std::string path = instance->GetCore().GetCurrentLogFolderPath();
        window->SetLogName(LastComponent(path));
        window->EnterLogging();
    } catch (const Utility::MemoryMapException& failure) {
        const QString diskFull =
            failure.Code() == Utility::MemoryMapException::kDiskFull ? Tr("There is no disk space available.") : QString();
        AskUser({QMessageBox::Critical, parent, Tr("Profiling could not be started."),
                 QString("%1\n%2 (%3)").arg(QString::fromUtf8(failure.what()), diskFull).arg(failure.Code()),
                 QMessageBox::Ok, QMessageBox::Ok});
    }
}

void Stop(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance)
{
    if (!instance->Notify(1, {}))
        return;
    // Still connected: ask again (the host here always reports it closed).
    if (instance->Notify(11, {}))
        QMetaObject::invokeMethod(window, &View::ProfilerWindow::RequestProfilerStop, Qt::QueuedConnection);
}

// Runs the repair on a worker while the window-modal progress dialog runs;
// false when the user declined it.
bool Repair(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance, const std::string& folder,
            std::uint64_t bytes)
{
    const bool huge = bytes >= kHugeLogBytes;
    const auto answer =
        AskUser({huge ? QMessageBox::Warning : QMessageBox::Question, window, QString(),
                 huge ? Tr("To display this log, you need to repair it. \nDo you want to repair it ?\n"
                           "Note: Repairing will take time because the file size is huge.")
                      : Tr("You must repair this log to view it. Do you want to repair it?"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return false;

    auto* dialog = new QProgressDialog(window);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QProgressDialog> guard(dialog);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancelled] { cancelled->store(true); });
    // The dialog's delay is a span of time: a clock that steps does not move it.
    const auto started = std::chrono::steady_clock::now();
    auto visible = std::make_shared<std::atomic<bool>>(false);

    std::function<bool(std::uint64_t, std::uint64_t, std::string)> progress =
        [dialog, cancelled, started, visible](std::uint64_t current, std::uint64_t maximum, std::string text) {
            if (cancelled->load())
                return false;
            if (!visible->load() && std::chrono::steady_clock::now() - started > std::chrono::seconds(2)) {
                visible->store(true);
                QMetaObject::invokeMethod(dialog, "show", Qt::QueuedConnection);
                QMetaObject::invokeMethod(dialog, "raise", Qt::QueuedConnection);
            }
            QMetaObject::invokeMethod(dialog, "setMaximum", Qt::QueuedConnection, Q_ARG(int, int(maximum)));
            QMetaObject::invokeMethod(dialog, "setValue", Qt::QueuedConnection, Q_ARG(int, int(current)));
            QMetaObject::invokeMethod(dialog, "setLabelText", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromStdString(text)));
            return !cancelled->load();
        };
    std::future<bool> task = std::async(std::launch::async, [instance, folder, &progress, dialog, cancelled] {
        cancelled->store(false);
        const bool result = instance->Notify(12, {const_cast<char*>(folder.c_str()), &progress});
        // The task's last act: the modal loop ends with it.
        QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
        return result;
    });
    dialog->exec();
    const bool repaired = task.get();
    // Queued calls of the task may still be waiting for the dialog.
    if (guard)
        guard->deleteLater();
    return repaired;
}

void Load(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance, const std::string& folder)
{
    // The core's check takes a path; the request may give a name below the root.
    const auto [needsRepair, bytes] =
        instance->GetCore().CheckLogRepair(ResolveLogFolder(instance->GetLogRoot(), folder));
    if (needsRepair && !Repair(window, instance, folder, bytes))
        return;
    instance->Notify(7, {});
    instance->Notify(4, {const_cast<char*>(folder.c_str())});
    instance->Notify(2, {});
    window->SetLogName(folder);
    // A folder that holds no log leaves the window empty: it says why, as
    // the console does, instead of only the error stream.
    if (instance->GetCore().GetCurrentLog() == nullptr) {
        QStringList reasons;
        for (const std::string& line : instance->GetCore().GetMessages())
            reasons << QString::fromStdString(line);
        AskUser({QMessageBox::Warning, window, Tr("The log could not be opened."),
                 reasons.isEmpty() ? QString::fromStdString(folder) : reasons.join('\n'), QMessageBox::Ok,
                 QMessageBox::Ok});
    }
}

} // namespace

void ConnectProfilerRequests(View::ProfilerWindow* window, ProfilerImpl_v1_2* instance, QWidget* parent)
{
    using View::ProfilerWindow;
    QObject::connect(window, &ProfilerWindow::RequestProfilerStart, window,
                     [window, instance, parent](std::uint32_t logMode, std::string folder) {
                         Start(window, instance, parent, logMode, folder);
                         return false;
                     });
    QObject::connect(window, &ProfilerWindow::RequestProfilerStop, window,
                     [window, instance] { Stop(window, instance); });
    QObject::connect(window, &ProfilerWindow::RequestProfilerLoadLog, window,
                     [window, instance](std::string folder) { Load(window, instance, folder); });
    QObject::connect(window, &ProfilerWindow::RequestProfilerReset, window, [window, instance] {
        ResetEverything(window, instance);
        window->SetLogName({});
    });
    QObject::connect(window, &ProfilerWindow::RequestPassingEventParameter, window,
                     [instance](ReceivedEventType type, std::vector<void*> params) {
                         instance->InvokeLogCallback(type, std::move(params));
                         return true;
                     });
    QObject::connect(window, &ProfilerWindow::RequestSetLogFolderName, window,
                     [instance](std::string folder) { instance->Notify(4, {const_cast<char*>(folder.c_str())}); });
    // A code the instance does not handle comes straight back to its
    // listeners, the window's relay among them: passing that on again would
    // never end.
    auto forwarding = std::make_shared<bool>(false);
    QObject::connect(window, &ProfilerWindow::RequestFromCommand, window,
                     [instance, forwarding](RequestEventType eventType, std::vector<void*> parameters) {
                         if (*forwarding)
                             return;
                         *forwarding = true;
                         instance->Notify(static_cast<unsigned>(eventType), parameters);
                         *forwarding = false;
                     });
}

} // namespace Qivx::Zel2::Profiler
