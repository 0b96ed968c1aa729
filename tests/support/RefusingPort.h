#pragma once

#include <cstdint>

#include "platform/socket/TcpSocket.h"

namespace QivTest {

// A port of 127.0.0.1 that nothing listens on, for tests of a connection
// that fails: held bound without listening for as long as this lives, so
// a connection to it is refused and no other process can take it meanwhile
// (as it could a port that was free a moment ago).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    // 0 when no port could be held.
    std::uint16_t Port() const { return port_; }

private:
    Qivx::Platform::SocketHandle socket_ = Qivx::Platform::kNoSocket;
    std::uint16_t port_ = 0;
};

} // namespace QivTest
