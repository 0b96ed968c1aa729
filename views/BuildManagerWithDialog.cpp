// The windowed run of the build manager, here because it needs Qt Widgets:
// the console program, which does not link this library, cannot take it.
#include "build/orchestration/BuildManager.h"

#include <memory>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include "build/orchestration/CueSheetBuildWorker.h"
#include "build/orchestration/DoPostProcess.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "views/DialogBuildProgress.h"
#include "views/DialogLog.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {


} // namespace

bool BuildManager::BuildWithDialog()
{
    core_->NotifyCommon(nullptr, kCommonBuildStarted);
    QElapsedTimer timer;
    timer.start();
    const QDateTime started = QDateTime::currentDateTime();

    const QString banner = QStringLiteral("===================== %1 (%2)===================== ")
                               .arg(tr("Build Start"), started.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    buildLogLines_.append(banner);
    Log(0, banner);
    cueSheetResult_ = 0;
    logText_.clear();

    QWidget* window = qobject_cast<QWidget*>(parent());
    auto progress = std::make_unique<DialogBuildProgress>(window);

    worker_->moveToThread(workerThread_);
    worker_->disconnect();
    disconnect(this, &BuildManager::startBuild, worker_, nullptr);
    ConnectWorker();
    // After the manager's own connections, so that the manager holds the
    // result before the dialog closes on it.
    const Qt::ConnectionType blocking = Qt::BlockingQueuedConnection;
    connect(worker_, &CueSheetBuildWorker::NotifyProgressCount, progress.get(),
            &DialogBuildProgress::progressReceivedRate, blocking);
    connect(worker_, &CueSheetBuildWorker::NotifyProgressMainLog, progress.get(),
            &DialogBuildProgress::progressReceivedMainMessage, blocking);
    connect(worker_, &CueSheetBuildWorker::NotifyProgressSubLog, progress.get(),
            &DialogBuildProgress::progressReceivedSubMessage, blocking);
    connect(worker_, &CueSheetBuildWorker::NotifyResult, progress.get(), &DialogBuildProgress::resultReceived,
            blocking);
    connect(progress.get(), &DialogBuildProgress::CallCancel, this, &BuildManager::callCancelCueSheetThread);

    core_->BeginUpdate("Build");
    workerThread_->start(QThread::InheritPriority);
    emit startBuild();
    KfCore::IKfQuestionPrompt& prompt = core_->GetPrompt();
    prompt.RunDialog(*progress);

    if (cueSheetResult_ == 0) {
        const QString canceled = tr("Canceled building CueSheet binaries.");
        logText_ += canceled;
        buildLogLines_.append(canceled);
        Log(0, canceled);
    } else {
        const QString time = tr("Build Time : %1").arg(ElapsedText(timer.elapsed()));
        logText_ += time + QLatin1Char('\n');
        buildLogLines_.append(time + QLatin1Char('\n'));
        Log(0, time);
    }
    if (cueSheetResult_ == 1) {
        QString postProcessLog;
        QTextStream stream(&postProcessLog);
        postProcess_->Run(stream);
        stream.flush();
        if (!postProcessLog.isEmpty()) {
            logText_ += postProcessLog;
            buildLogLines_.append(postProcessLog);
            Log(0, postProcessLog);
        }
    }

    if (!buildLogLines_.isEmpty()) {
        Selka::Selka2Object* root = projectRoot_ ? projectRoot_ : core_->GetRootObject();
        const auto* project = KfCore::FindChildObject<KfCore::KfOoProjectV2>(root, false, false);
        DialogLog log(window);
        log.setWindowTitle(tr("Build Log"));
        log.SetPrompt(&prompt);
        log.SetDetailedLog(buildLogLines_, true);
        log.AddLog(logText_);
        const QString folder =
            project ? QString::fromStdString(SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath())) : QString();
        log.SetLogFilePath(folder + QStringLiteral("/BuildLog-%1.txt")
                                        .arg(started.toString(QStringLiteral("yyyy-MM-dd-hh-mm"))));
        if (const auto* settings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, false, true))
            log.SetOutputPath(QString::fromStdString(settings->GetBuildRootAbsolutePath()));
        prompt.RunDialog(log);
    }

    progress.reset();
    core_->EndUpdate();
    core_->NotifyCommon(nullptr, kCommonBuildEnded);
    return cueSheetResult_ == 1;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
