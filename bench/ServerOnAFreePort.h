#pragma once
// The authoring program's script server on a port of 127.0.0.1 of the
// benchmark's own, however it starts the program.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/socket/TcpSocket.h"

namespace QivBench {

// A port of 127.0.0.1 that nothing listens on now; 0 when none is had.
inline std::uint16_t FreePort()
{
    std::uint16_t port = 0;
    const Qivx::Platform::SocketHandle probe = Qivx::Platform::OpenTcpSocket();
    if (probe != Qivx::Platform::kNoSocket && Qivx::Platform::BindSocket(probe, "127.0.0.1", 0))
        port = Qivx::Platform::GetSocketPort(probe);
    if (probe != Qivx::Platform::kNoSocket)
        Qivx::Platform::CloseSocket(probe);
    return port;
}

// Starts a script server on a port of 127.0.0.1 that was free a moment ago:
// `start(port)` starts the program with its output going to `log`, and
// `endedWithin(milliseconds)` waits that long at most for its end. The server
// is up once its log says it listens, not once a connection to the port is
// taken: another program may take the port between the probe and the listen
// (a connection would then reach that one), and this one ends saying it
// cannot listen, when another port is tried. The port; 0 when none served.
template <typename Start, typename EndedWithin>
std::uint16_t ServeOnAFreePort(const std::string& log, Start start, EndedWithin endedWithin)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t port = FreePort();
        // A line of an earlier run is not this one's.
        std::ofstream(log, std::ios::trunc).close();
        if (port == 0 || !start(port))
            return 0;
        // The load of a large project may take a while.
        bool ended = false;
        for (int step = 0; step < 1200 && !ended; ++step) {
            std::ifstream said(log, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(said), {}).find("To exit, enter -serverexit") !=
                std::string::npos)
                return port;
            ended = endedWithin(100);
        }
        if (!ended)
            return 0;
    }
    return 0;
}

} // namespace QivBench
