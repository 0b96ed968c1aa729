#include "tests/profiler/window/GameProgram.h"

#include "profiler/window/ProfilerSettings.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/support/Patience.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace QivProfilerTest {

GameProgram::GameProgram(const QStringList& arguments, const char* ready)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QIV_AUDIO_OUT", "null");
    process.setProcessEnvironment(env);
    // Port 0: the system's choice, which the game's first line names.
    process.start(QIV_PREVIEW_GAME_PATH, QStringList{"--port", "0"} + arguments);
    const QRegularExpression listening("^listening on 127\\.0\\.0\\.1:([0-9]+)\n",
                                       QRegularExpression::MultilineOption);
    QByteArray said;
    while ((port == 0 || !said.contains(ready)) &&
           process.waitForReadyRead(static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count()))) {
        said += process.readAllStandardOutput();
        if (const QRegularExpressionMatch match = listening.match(QString::fromUtf8(said)); match.hasMatch())
            port = static_cast<std::uint16_t>(match.captured(1).toUInt());
    }
    EXPECT_NE(port, 0) << said.toStdString();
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
