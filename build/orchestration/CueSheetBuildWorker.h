#pragma once

#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class KfMakeKestoFile;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Runs one whole build of configuration and cue-sheet binaries for a fixed
// selection, one build item at a time, and reports through its signals. It
// runs on the thread it belongs to when `BuildAll` is invoked; a cancel
// request is that thread's interruption request. Every run ends with exactly
// one `NotifyResult`: 0 canceled, 1 success, 2 failure.
class CueSheetBuildWorker : public QObject {
    Q_OBJECT
public:
    CueSheetBuildWorker(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                        QList<KfCore::KfOoCueSheet*> cueSheets, QList<KfCore::KfOoTargetConfigBase*> targets,
                        QList<KfCore::KfOoLanguageSetting*> languages, KfCore::KfOoUserSettings* userSettings);
    ~CueSheetBuildWorker() override;

    // The file that collects the errors of every failing run, in the
    // project's folder.
    static constexpr const char* kErrorLogFileName = "buildErrorLog.txt";

Q_SIGNALS:
    void NotifyProgressCount(double progressRate);
    void NotifyProgressMainLog(QString message);
    void NotifyProgressSubLog(QString message);
    void NotifyError(QString message);
    void NotifyWarning(QString message);
    void NotifySendLog(QStringList log);
    void NotifyBuildDetailLog(QStringList log);
    void NotifyResult(int result);

public Q_SLOTS:
    void BuildAll();

private:
    struct Run;

    void InstallCallbacks(KfMakeBinary::KfMakeKestoFile& maker, Run& run);
    void Announce(Run& run, const QString& text, bool quick = false);
    // Takes what the maker reported since the last collection.
    static void Collect(KfMakeBinary::KfMakeKestoFile& maker, Run& run);
    // A step that has nothing to build for: it fails with a line that says
    // what is missing, so that a run that makes nothing is no success.
    void FailMissing(Run& run, bool kcfStep, bool targetMissing);
    // Appends the run's errors to the project's error log; a log that cannot
    // be appended to (a link there is never written through) is warned of.
    void WriteErrorLog(const Run& run);
    static QStringList DetailLines(const Run& run);

    KfCore::KfCoreManager* core_;
    Selka::Selka2Object* projectRoot_;
    QList<KfCore::KfOoCueSheet*> cueSheets_;
    QList<KfCore::KfOoTargetConfigBase*> targets_;
    QList<KfCore::KfOoLanguageSetting*> languages_;
    KfCore::KfOoUserSettings* userSettings_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
