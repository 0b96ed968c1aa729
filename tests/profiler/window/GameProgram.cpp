#include "tests/profiler/window/GameProgram.h"

#include "platform/socket/TcpSocket.h"
#include "profiler/window/ProfilerSettings.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <string>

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

namespace Profiler = Qivx::Zel2::Profiler;

GameRecording::GameRecording(WindowHost& host, std::uint16_t port)
    : host_(host), connector_(0x10001), store_(Profiler::OpenApplicationSettings()), dialog_(*store_),
      program_(std::make_unique<Profiler::ProfilerProgram>(connector_, host.instance, &host.Window(), dialog_))
{
    program_->InstallCallbacks();
    connected_ = program_->AutoConnect("127.0.0.1", std::to_string(port));
}

GameRecording::~GameRecording() { Stop(); }

void GameRecording::Stop()
{
    if (!program_)
        return;
    connector_.Disconnect();
    host_.Window().StopProfiler();
    program_->RemoveCallbacks();
    host_.instance.SetLogCallback([](Profiler::ReceivedEventType, Profiler::Profiler::EventParameter) { return true; });
    program_.reset();
}

} // namespace QivProfilerTest
