#pragma once
// The game program (preview_game) as the profiler's tests start it: on a
// port of its own, sound discarded, ended when the test ends.
#include <QProcess>
#include <QStringList>

#include <cstdint>

namespace QivProfilerTest {

// A port nothing listens on once this returns.
std::uint16_t FreePort();

class GameProgram {
public:
    // Waits until the game has said `ready`; `arguments` make it play
    // (--play).
    explicit GameProgram(const QStringList& arguments = {}, const char* ready = "listening on");
    ~GameProgram();
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    std::uint16_t port;
    QProcess process;
};

} // namespace QivProfilerTest
