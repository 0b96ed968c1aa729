#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTextStream;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoProjectV2;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

// The user's post-build command: a program and an option line from the
// project's user settings, started detached after a build with a window has
// succeeded. The option line is split into arguments first and the
// placeholders "%KCBPATH%" (the absolute build root), "%OUTPUT%" (the
// post-process output folder) and "%KCFNAME%" (the project's KCF name, else
// its name) are put into the arguments afterwards, so a value with a blank
// or a quote stays inside its argument. A shared project can name any
// program, so a command line is run only after the user has confirmed it
// for this project once in this session.
class DoPostProcess : public QObject {
    Q_OBJECT
public:
    // The program and its arguments of a command line, and the line as the
    // log shows it.
    struct Command {
        QString program;
        QStringList arguments;
        QString text;
    };

    DoPostProcess(KfCore::KfCoreManager* core, QObject* parent);

    // Writes nothing when the user settings switch the command off.
    void Run(QTextStream& logStream);

    // The command of these settings: the program text and the option line
    // split as Qt splits a command line, then expanded.
    static Command MakeCommand(const QString& program, const QString& option, const QString& buildRoot,
                               const QString& outputPath, const QString& kcfName);
    // The command of the user settings, or false when there are none.
    static bool MakeCommand(KfCore::KfOoUserSettings* settings, KfCore::KfOoProjectV2* project,
                            const QString& option, const QString& outputPath, Command& command);
    // What "%KCFNAME%" stands for: the KCF name, else the project's name.
    static QString KcfName(const KfCore::KfOoProjectV2* project);

public Q_SLOTS:
    void onEndProcess(int exitCode);
    void onProcessStdout();
    void onProcessStderr();

private:
    bool Confirmed(const QString& projectPath, const Command& command);

    KfCore::KfCoreManager* core_;
    QTextStream* logStream_ = nullptr;
    QProcess* process_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
