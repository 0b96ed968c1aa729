#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoSoundProgram;
class KfOoSoundProgramBank;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class KfMakeKestoFile;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Builds sound-program banks and single sound programs for a set of targets:
// per target the configuration first, then one binary per bank and one per
// program, reported through the same signals as the cue-sheet worker. A
// target whose configuration fails counts one failure and builds none of
// its items. Every run that has items rewrites "lastBuildErrorLog.txt" in
// the project's folder ("No Error." when there were none) and ends with one
// `NotifyResult`: 0 canceled, 1 success, 2 failure.
class SoundProgramBuildWorker : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kErrorLogFileName = "lastBuildErrorLog.txt";

    SoundProgramBuildWorker(KfCore::KfCoreManager* core, QList<KfCore::KfOoSoundProgramBank*> banks,
                            QList<KfCore::KfOoSoundProgram*> programs, QList<KfCore::KfOoTargetConfigBase*> targets);
    ~SoundProgramBuildWorker() override;

Q_SIGNALS:
    void NotifyProgressMainLog(QString message);
    void NotifyProgressSubLog(QString message);
    void NotifyProgressCount(double progressRate);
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
    // Announces the item; true when a cancel request ends its loop.
    bool Announce(KfMakeBinary::KfMakeKestoFile& maker, Run& run, int index, int count, const char* kind,
                  const QString& targetName, const QString& itemName);
    static void Collect(KfMakeBinary::KfMakeKestoFile& maker, Run& run);
    void WriteErrorLog(const Run& run) const;

    KfCore::KfCoreManager* core_;
    QList<KfCore::KfOoSoundProgramBank*> banks_;
    QList<KfCore::KfOoSoundProgram*> programs_;
    QList<KfCore::KfOoTargetConfigBase*> targets_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
