#include "tests/profiler/window/GameProgram.h"

#include "platform/socket/TcpSocket.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace QivProfilerTest {

std::uint16_t FreePort()
{
    namespace P = Qivx::Platform;
    P::StartSocketLibrary();
    const P::SocketHandle socket = P::OpenTcpSocket();
    P::BindSocket(socket, "127.0.0.1", 0);
    const std::uint16_t port = P::GetSocketPort(socket);
    P::CloseSocket(socket);
    P::EndSocketLibrary();
    return port;
}

GameProgram::GameProgram(const QStringList& arguments, const char* ready) : port(FreePort())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QIV_AUDIO_OUT", "null");
    process.setProcessEnvironment(env);
    process.start(QIV_PREVIEW_GAME_PATH, QStringList{"--port", QString::number(port)} + arguments);
    QByteArray said;
    while (!said.contains(ready) && process.waitForReadyRead(60000))
        said += process.readAllStandardOutput();
    EXPECT_TRUE(said.contains(ready)) << said.toStdString();
}

GameProgram::~GameProgram()
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace QivProfilerTest
