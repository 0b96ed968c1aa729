#include "build/orchestration/DoPostProcess.h"

#include <mutex>
#include <set>

#include <QDir>
#include <QProcess>
#include <QTextStream>

#include "build/orchestration/KfBuildWorkerShared.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

using BuildWorkerShared::FromUtf8;

namespace {

// Command lines the user has let run, per project file, for this session.
std::mutex gConfirmedMutex;
std::set<std::pair<QString, QString>> gConfirmed;

// Replaces every occurrence left to right; a replacement is not searched
// again.
QString Expand(QString text, const QString& buildRoot, const QString& outputPath, const QString& kcfName)
{
    return text.replace(QLatin1String("%KCBPATH%"), QDir::toNativeSeparators(buildRoot))
        .replace(QLatin1String("%OUTPUT%"), QDir::toNativeSeparators(outputPath))
        .replace(QLatin1String("%KCFNAME%"), kcfName);
}

} // namespace

DoPostProcess::DoPostProcess(KfCore::KfCoreManager* core, QObject* parent)
    : QObject(parent), core_(core), process_(new QProcess(this))
{
}

QString DoPostProcess::KcfName(const KfCore::KfOoProjectV2* project)
{
    if (!project)
        return {};
    return FromUtf8(project->GetKcfFileName().empty() ? project->GetName() : project->GetKcfFileName());
}

DoPostProcess::Command DoPostProcess::MakeCommand(const QString& program, const QString& option,
                                                  const QString& buildRoot, const QString& outputPath,
                                                  const QString& kcfName)
{
    Command command;
    command.text = program + QLatin1Char(' ') + Expand(option, buildRoot, outputPath, kcfName);
    QStringList words = QProcess::splitCommand(program + QLatin1Char(' ') + option);
    if (!words.isEmpty())
        command.program = words.takeFirst();
    for (const QString& word : words)
        command.arguments.append(Expand(word, buildRoot, outputPath, kcfName));
    return command;
}

bool DoPostProcess::MakeCommand(KfCore::KfOoUserSettings* settings, KfCore::KfOoProjectV2* project,
                                const QString& option, const QString& outputPath, Command& command)
{
    if (!settings)
        return false;
    command = MakeCommand(FromUtf8(settings->GetPostProcessExecutePath()), option,
                          FromUtf8(settings->GetBuildRootAbsolutePath()), outputPath, KcfName(project));
    return true;
}

bool DoPostProcess::Confirmed(const QString& projectPath, const Command& command)
{
    const std::pair<QString, QString> key(projectPath, command.text);
    {
        std::lock_guard lock(gConfirmedMutex);
        if (gConfirmed.count(key))
            return true;
    }
    const std::string question = tr("This project runs a command after every build:\n\n%1\n\nRun it now and after "
                                    "later builds of this project in this session?")
                                     .arg(command.text)
                                     .toStdString();
    if (!core_->GetPrompt().AskYesNo(tr("Post Process").toStdString(), question))
        return false;
    std::lock_guard lock(gConfirmedMutex);
    gConfirmed.insert(key);
    return true;
}

void DoPostProcess::Run(QTextStream& logStream)
{
    logStream_ = &logStream;
    Selka::Selka2Object* root = core_ ? core_->GetRootObject() : nullptr;
    auto* settings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, true, false);
    auto* project = KfCore::FindChildObject<KfCore::KfOoProjectV2>(root, true, false);
    if (!settings || !settings->GetPostProcessUse())
        return;
    Command command;
    MakeCommand(settings, project, FromUtf8(settings->GetPostProcessOption()),
                FromUtf8(settings->GetPostProcessOutputFilePath()), command);
    if (!Confirmed(project ? FromUtf8(project->GetProjectFilePath()) : QString(), command)) {
        logStream << tr("PostProcess was not started: the command was not confirmed : ") << command.text << Qt::endl;
        return;
    }
    logStream << "Start PostProcess : " << command.text << Qt::endl;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (command.program.isEmpty() || !process.startDetached())
        logStream << (command.program.isEmpty() ? tr("No program to start.") : process.errorString()) << Qt::endl;
}

void DoPostProcess::onEndProcess(int)
{
    if (logStream_)
        *logStream_ << "end process exitCode = " << process_->exitCode() << Qt::endl;
}

void DoPostProcess::onProcessStdout()
{
    if (logStream_)
        *logStream_ << QString::fromUtf8(process_->readAllStandardOutput()) << Qt::endl;
}

void DoPostProcess::onProcessStderr()
{
    if (logStream_)
        *logStream_ << QString::fromUtf8(process_->readAllStandardError()) << Qt::endl;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
