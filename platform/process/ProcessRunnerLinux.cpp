#include "platform/process/ProcessRunner.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qivx::Platform {

namespace {

// A child that ends with the thread that started it, which waits for it:
// a program killed during a build leaves no encoder writing on.
class ChildProcess : public QProcess {
protected:
    // Between fork and exec: async-signal-safe calls only.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent died before the call: nobody would end the child.
        if (::getppid() != parent_)
            ::_exit(127);
    }

private:
    const pid_t parent_ = ::getpid();
};

} // namespace

int ProcessResult::Code() const
{
    switch (Status) {
    case ProcessStatus::Finished: return ExitCode;
    case ProcessStatus::NotStarted: return kProcessNotStartedCode;
    case ProcessStatus::Crashed: return kProcessCrashedCode;
    case ProcessStatus::TimedOut: return kProcessTimedOutCode;
    }
    return kProcessNotStartedCode;
}

bool IsExecutableFile(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    if (!IsExecutableFile(request.Program)) {
        return result;
    }
    QStringList arguments;
    for (const std::string& argument : request.Arguments) {
        arguments << QString::fromLocal8Bit(argument.data(), int(argument.size()));
    }
    ChildProcess process;
    process.setProgram(QString::fromLocal8Bit(request.Program.c_str()));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process, &QProcess::readyReadStandardError, [&process, &request] {
        QByteArray text = process.readAllStandardError();
        if (request.OnStandardError && !text.isEmpty()) {
            request.OnStandardError(text.toStdString());
        }
    });
    QByteArray output;
    if (request.OnStandardOutput) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&process, &request, &output] {
            const QByteArray text = process.readAllStandardOutput();
            output += text;
            if (!text.isEmpty())
                request.OnStandardOutput(text.toStdString());
        });
    }
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(request.TimeLimitMs)) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    if (!request.StandardInput.empty()) {
        process.write(request.StandardInput.data(), qint64(request.StandardInput.size()));
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(request.TimeLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.Status = ProcessStatus::TimedOut;
        return result;
    }
    // Anything left on standard error arrives before the status is read.
    QByteArray rest = process.readAllStandardError();
    if (request.OnStandardError && !rest.isEmpty()) {
        request.OnStandardError(rest.toStdString());
    }
    const QByteArray restOutput = process.readAllStandardOutput();
    if (request.OnStandardOutput && !restOutput.isEmpty())
        request.OnStandardOutput(restOutput.toStdString());
    result.StandardOutput = (output + restOutput).toStdString();
    if (process.exitStatus() == QProcess::CrashExit) {
        result.Status = ProcessStatus::Crashed;
        return result;
    }
    result.Status = ProcessStatus::Finished;
    result.ExitCode = process.exitCode();
    return result;
}

} // namespace Qivx::Platform
