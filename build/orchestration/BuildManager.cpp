#include "build/orchestration/BuildManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>

#include <QElapsedTimer>
#include <QThread>
#include <QTime>

#include "build/messages/KfBuildMessageList.h"
#include "build/orchestration/CueSheetBuildWorker.h"
#include "build/orchestration/DoPostProcess.h"
#include "build/orchestration/SoundProgramBuildWorker.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

std::atomic<BuildManager::WindowedRun> gWindowedRun{nullptr};

} // namespace

void BuildManager::SetWindowedRun(WindowedRun run) { gWindowedRun.store(run); }

BuildManager::WindowedRun BuildManager::GetWindowedRun() { return gWindowedRun.load(); }

BuildManager::BuildManager(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                           QList<KfCore::KfOoCueSheet*> cueSheets, QList<KfCore::KfOoTargetConfigBase*> targets,
                           QList<KfCore::KfOoLanguageSetting*> languages, KfCore::KfOoUserSettings* userSettings,
                           QObject* parent)
    : QObject(parent), core_(core), projectRoot_(projectRoot),
      worker_(new CueSheetBuildWorker(core, projectRoot, std::move(cueSheets), std::move(targets),
                                      std::move(languages), userSettings)),
      workerThread_(new QThread(this)), postProcess_(new DoPostProcess(core, parent))
{
}

BuildManager::~BuildManager()
{
    // The worker is never deleted while a thread still runs it.
    workerThread_->quit();
    workerThread_->wait();
    delete worker_;
    delete soundProgramWorker_;
    delete postProcess_;
}

QString BuildManager::ElapsedText(qint64 milliseconds)
{
    // The time of day wraps after 24 hours, as the format shows no days.
    return QTime(0, 0).addMSecs(static_cast<int>(milliseconds % (24LL * 3600 * 1000)))
        .toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool BuildManager::Build()
{
    core_->NotifyCommon(nullptr, kCommonBuildStarted);
    QElapsedTimer timer;
    timer.start();
    cueSheetResult_ = 0;
    logText_.clear();

    worker_->moveToThread(QThread::currentThread());
    worker_->disconnect();
    disconnect(this, &BuildManager::startBuild, worker_, nullptr);
    ConnectWorker();
    // Every progress message reaches the application log (and the console).
    const auto logProgress = [this](const QString& message) {
        if (!message.isEmpty())
            Log(0, message);
    };
    connect(worker_, &CueSheetBuildWorker::NotifyProgressMainLog, this, logProgress, Qt::DirectConnection);
    connect(worker_, &CueSheetBuildWorker::NotifyProgressSubLog, this, logProgress, Qt::DirectConnection);

    // The whole build runs inside this emission, on this thread.
    emit startBuild();

    if (cueSheetResult_ == 0)
        Log(0, tr("Canceled building CueSheet binaries."));
    Log(0, tr("Build Time : %1").arg(ElapsedText(timer.elapsed())));
    core_->NotifyCommon(nullptr, kCommonBuildEnded);
    return cueSheetResult_ == 1;
}

void BuildManager::ConnectWorker()
{
    // Direct within one thread: the build's encoding threads report through
    // the worker too, and a queued notification would wait for an event
    // loop that the windowless run never enters, losing their errors.
    const Qt::ConnectionType type =
        worker_->thread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    connect(worker_, &CueSheetBuildWorker::NotifyProgressMainLog, this, &BuildManager::progressReceivedMainMessage,
            type);
    connect(worker_, &CueSheetBuildWorker::NotifyProgressSubLog, this, &BuildManager::progressReceivedSubMessage,
            type);
    connect(worker_, &CueSheetBuildWorker::NotifyProgressCount, this, &BuildManager::progressReceivedRate, type);
    connect(worker_, &CueSheetBuildWorker::NotifyError, this, &BuildManager::errorReceived, type);
    connect(worker_, &CueSheetBuildWorker::NotifyWarning, this, &BuildManager::warningReceived, type);
    connect(worker_, &CueSheetBuildWorker::NotifySendLog, this, &BuildManager::buildLogReceived, type);
    connect(worker_, &CueSheetBuildWorker::NotifyBuildDetailLog, this, &BuildManager::buildAllLogReceived, type);
    connect(worker_, &CueSheetBuildWorker::NotifyResult, this, &BuildManager::resultReceived, type);
    connect(this, &BuildManager::startBuild, worker_, &CueSheetBuildWorker::BuildAll, Qt::AutoConnection);
}

// A step that builds reports its progress as it starts and as it ends: the
// lines before are complete, and reach the console's file now (the command
// line's console holds a build's information lines until a flush). Within a
// step, and across steps taken as current (a few lines each, in a fraction
// of a millisecond), a watcher sees them at most a tenth of a second late: a
// write a line, or a step, costs a build of many small steps more than some
// of their work.
void BuildManager::progressReceivedRate(double)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t kWaitingLinesMs = 100;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    if (KfBuildMessageList::ProgressReportMayWait() && now - lastFlushMs_.load() < kWaitingLinesMs)
        return;
    lastFlushMs_.store(now);
    std::cout.flush();
}

void BuildManager::progressReceivedMainMessage(QString progressMes)
{
    if (!progressMes.isEmpty())
        buildLogLines_.append(progressMes);
}

void BuildManager::progressReceivedSubMessage(QString progressMes)
{
    if (progressMes.isEmpty() || progressMes == lastSubMessage_)
        return;
    buildLogLines_.append(progressMes);
    lastSubMessage_ = progressMes;
}

void BuildManager::errorReceived(QString message) { Log(4, message); }

void BuildManager::warningReceived(QString message) { Log(3, message); }

void BuildManager::buildLogReceived(QStringList log)
{
    for (const QString& line : log) {
        if (line.isEmpty())
            continue;
        const int level = line.startsWith(QLatin1String("WARN#"))  ? 3
                          : line.startsWith(QLatin1String("ERR#")) ? 4
                                                                   : 0;
        Log(level, line);
        logText_ += line + QLatin1Char('\n');
    }
}

void BuildManager::buildAllLogReceived(QStringList log) { buildLogLines_.append(log); }

void BuildManager::resultReceived(int result)
{
    if (worker_)
        cueSheetResult_ = result;
    else if (soundProgramWorker_)
        soundProgramResult_ = result;
}

void BuildManager::callCancelCueSheetThread()
{
    workerThread_->requestInterruption();
    Log(0, tr("Canceling to build CueSheet binaries..."));
}

void BuildManager::callCancelSoundProgramThread()
{
    workerThread_->requestInterruption();
    Log(0, tr("Canceling to build SoundProgram binaries..."));
}

void BuildManager::Log(int level, const QString& text) { core_->SendLogs(nullptr, level, text.toStdString()); }

} // namespace Qivx::Zel2::QivKestoForge::KfView
