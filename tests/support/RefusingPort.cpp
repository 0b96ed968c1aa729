#include "tests/support/RefusingPort.h"

namespace QivTest {

namespace Net = Qivx::Platform;

RefusingPort::RefusingPort()
{
    Net::StartSocketLibrary();
    socket_ = Net::OpenTcpSocket();
    if (socket_ != Net::kNoSocket && Net::BindSocket(socket_, "127.0.0.1", 0))
        port_ = Net::GetSocketPort(socket_);
}

RefusingPort::~RefusingPort()
{
    if (socket_ != Net::kNoSocket)
        Net::CloseSocket(socket_);
    Net::EndSocketLibrary();
}

} // namespace QivTest
