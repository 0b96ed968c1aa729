#pragma once
// QivKestoForgeC in script-server mode on a copy of the sample project, for
// the benchmarks of the script server: each program in a folder of its own,
// with its own home, on a free port of 127.0.0.1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/ServerOnAFreePort.h"
#include "bench/server/ScriptClient.h"
#include "platform/socket/TcpSocket.h"
#include "platform/thread/Processors.h"

namespace QivBench {

inline bool CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !CopyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The program serving `folder`/SampleGame (copied there first), its home in
// `folder`/home; it runs on the server processors, the caller goes on on the
// client processors. False with the reason in `failure`.
inline bool StartServedSample(QProcess& program, const QString& folder,
                              const std::vector<std::pair<QString, QString>>& environment,
                              const std::vector<int>& serverCpus, const std::vector<int>& clientCpus,
                              std::uint16_t& port, std::string& failure)
{
    if (!QFileInfo::exists(folder + "/SampleGame") &&
        !CopyFolder(QStringLiteral(QIV_SAMPLE_PROJECT), folder + "/SampleGame")) {
        failure = "cannot copy the sample project";
        return false;
    }
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("HOME"), folder + "/home");
    variables.insert(QStringLiteral("XDG_DATA_HOME"), folder + "/home/data");
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + "/home/config");
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : environment)
        variables.insert(name, value);
    program.setProcessEnvironment(variables);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString log = folder + "/program.log";
    program.setStandardOutputFile(log);
    const auto start = [&](std::uint16_t free) {
        // The program keeps the processors of the thread that starts it.
        if (!Platform::BindToProcessors(serverCpus)) {
            failure = "cannot run on the server processors";
            return false;
        }
        program.start(QStringLiteral(QIV_PROGRAM_PATH),
                      {folder + "/SampleGame/SampleGame.ksfgproject", "-workunitall", "-nobuild", "-runrobotserver",
                       "127.0.0.1", QString::number(free)});
        if (!Platform::BindToProcessors(clientCpus)) {
            failure = "cannot run on the client processors";
            return false;
        }
        return true;
    };
    port = ServeOnAFreePort(log.toStdString(), start, [&](int milliseconds) {
        return program.waitForFinished(milliseconds) || program.state() == QProcess::NotRunning;
    });
    if (port == 0 && failure.empty())
        failure = "the program listened on no free port of 127.0.0.1; its log is " + log.toStdString();
    return port != 0;
}

// Ends the program as its console asks; false when it did not end clean.
inline bool StopServedSample(QProcess& program)
{
    program.write("-serverexit\n");
    program.closeWriteChannel();
    return program.waitForFinished(30000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

} // namespace QivBench
