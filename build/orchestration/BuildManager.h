#pragma once

#include <atomic>
#include <cstdint>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Qivx::Selka {
class Selka2Object;
}

class QThread;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

class CueSheetBuildWorker;
class DoPostProcess;
class SoundProgramBuildWorker;

// Runs one cue-sheet build for one request: owns the worker, turns its
// notifications into log lines and tells whether the build succeeded. `Build`
// runs without a window on the calling thread; `BuildWithDialog` runs the
// worker on the manager's thread behind a modal progress dialog, then the
// post-build command and the log dialog. The windowed run needs Qt Widgets:
// it is defined in the views library, which only the windowed programs link,
// so the console program cannot reach it.
class BuildManager : public QObject {
    Q_OBJECT
public:
    // Common notifications sent, without a sender, around every run.
    static constexpr int kCommonBuildStarted = 36;
    static constexpr int kCommonBuildEnded = 37;

    BuildManager(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                 QList<KfCore::KfOoCueSheet*> cueSheets, QList<KfCore::KfOoTargetConfigBase*> targets,
                 QList<KfCore::KfOoLanguageSetting*> languages, KfCore::KfOoUserSettings* userSettings,
                 QObject* parent = nullptr);
    ~BuildManager() override;

    // Runs the worker to its end on the calling thread; true when every
    // step that was not skipped succeeded.
    bool Build();
    // The run with the progress and log dialogs; true as for Build.
    bool BuildWithDialog();

    // How a caller that cannot link the views reaches the windowed run: the
    // views register it at start-up; null in a program without them.
    using WindowedRun = bool (*)(BuildManager& manager);
    static void SetWindowedRun(WindowedRun run);
    static WindowedRun GetWindowedRun();

    // "hh:mm:ss.zzz" of the time since `started`, wrapping after a day.
    static QString ElapsedText(qint64 milliseconds);

    int GetCueSheetResult() const { return cueSheetResult_; }
    int GetSoundProgramResult() const { return soundProgramResult_; }
    // The build-log lines of the run, each followed by a line feed.
    const QString& GetLogText() const { return logText_; }
    // The detailed log of the run: progress messages, detail lines, summary.
    const QStringList& GetBuildLogLines() const { return buildLogLines_; }

Q_SIGNALS:
    void startBuild();
    void startSoundProgramBuild();

public Q_SLOTS:
    void progressReceivedRate(double progressRate);
    void progressReceivedMainMessage(QString progressMes);
    void progressReceivedSubMessage(QString progressMes);
    void errorReceived(QString message);
    void warningReceived(QString message);
    void buildLogReceived(QStringList log);
    void buildAllLogReceived(QStringList log);
    void resultReceived(int result);
    void callCancelCueSheetThread();
    void callCancelSoundProgramThread();

private:
    // Connects the worker's notifications to this manager and this
    // manager's start to the worker: direct when both live in one thread,
    // else blocking, so that the worker waits for every notification.
    void ConnectWorker();
    void Log(int level, const QString& text);


    KfCore::KfCoreManager* core_;
    Selka::Selka2Object* projectRoot_;
    CueSheetBuildWorker* worker_;
    int cueSheetResult_ = 0;
    // No request of this program builds sound programs through a manager.
    SoundProgramBuildWorker* soundProgramWorker_ = nullptr;
    int soundProgramResult_ = 0;
    QThread* workerThread_;
    QString logText_;
    QStringList buildLogLines_;
    QString lastSubMessage_;
    // Steady-clock milliseconds of the last flush of the console; encoding
    // threads report progress too.
    std::atomic<std::int64_t> lastFlushMs_{0};
    DoPostProcess* postProcess_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
