#pragma once
// The game program (preview_game) as the profiler's tests start it: on a
// port of its own, sound discarded, ended when the test ends; and the
// window recording it.
#include "profiler/core/ProfilerConnector.h"
#include "profiler/window/IPAddressSetting.h"
#include "profiler/window/ProfilerProgram.h"

#include <QProcess>
#include <QSettings>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace QivProfilerTest {

class WindowHost;

class GameProgram {
public:
    // Waits until the game listens on a port of the system's choice and has
    // said `ready`; `arguments` make it play (--play).
    explicit GameProgram(const QStringList& arguments = {}, const char* ready = "listening on");
    ~GameProgram();
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    std::uint16_t port = 0;
    QProcess process;
};

// The host's window recording the game on `port` through a profiler program
// of its own, as the program's auto-connect does, until Stop (or the end).
class GameRecording {
public:
    GameRecording(WindowHost& host, std::uint16_t port);
    ~GameRecording();
    GameRecording(const GameRecording&) = delete;
    GameRecording& operator=(const GameRecording&) = delete;

    bool Connected() const { return connected_; }
    // Disconnects, stops the log and leaves the host's instance answering
    // every request.
    void Stop();

private:
    WindowHost& host_;
    Qivx::Zel2::Profiler::ProfilerConnector_Win connector_;
    std::unique_ptr<QSettings> store_;
    Qivx::Zel2::Profiler::IPAddressSetting dialog_;
    std::unique_ptr<Qivx::Zel2::Profiler::ProfilerProgram> program_;
    bool connected_ = false;
};

} // namespace QivProfilerTest
