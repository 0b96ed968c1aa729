#include "profiler/client/QivKfApiClient.h"

#include "runtime/pkx/QivPkxServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int kConnectTimeoutMs = 3000;
// A request may make the server save or build, so its reply may be slow.
constexpr int kReplyTimeoutMs = 30000;
constexpr std::uint32_t kLargestReply = 4194304;
constexpr char kFixedHeader[12] = {'Q', 'i', 'v', 'P', 'k', 'x', 1, 0, 's', 'i', 'z', 'e'};

struct ClientState {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray reply;
};

std::mutex clientLock;
std::unique_ptr<ClientState> client;

void CloseSocket(ClientState& state)
{
    if (!state.socket)
        return;
    state.socket->abort();
    state.socket.reset();
}

// Waits until `count` bytes can be read; false on a timeout or a loss.
bool WaitForBytes(QTcpSocket& socket, qint64 count)
{
    while (socket.bytesAvailable() < count) {
        if (!socket.waitForReadyRead(kReplyTimeoutMs))
            return false;
    }
    return true;
}

bool ReadReply(ClientState& state)
{
    QTcpSocket& socket = *state.socket;
    if (!WaitForBytes(socket, QIV_PKX_HEADER_SIZE))
        return false;
    const QByteArray header = socket.read(QIV_PKX_HEADER_SIZE);
    if (std::memcmp(header.constData(), kFixedHeader, sizeof kFixedHeader) != 0)
        return false;
    const auto* size = reinterpret_cast<const unsigned char*>(header.constData()) + sizeof kFixedHeader;
    const std::uint32_t length = std::uint32_t(size[0]) | std::uint32_t(size[1]) << 8 |
                                 std::uint32_t(size[2]) << 16 | std::uint32_t(size[3]) << 24;
    if (length > kLargestReply || !WaitForBytes(socket, length))
        return false;
    state.reply = socket.read(length);
    return true;
}

} // namespace

extern "C" {

std::int32_t qivKfApiClient_Initialize()
{
    std::lock_guard lock(clientLock);
    if (!client)
        client = std::make_unique<ClientState>();
    return 0;
}

std::int32_t qivKfApiClient_Finalize()
{
    std::lock_guard lock(clientLock);
    if (client)
        CloseSocket(*client);
    client.reset();
    return 0;
}

std::int32_t qivKfApiClient_Connect(const char* address, std::uint16_t port)
{
    std::lock_guard lock(clientLock);
    if (!client || address == nullptr)
        return -1;
    CloseSocket(*client);
    client->reply.clear();
    QHostAddress host;
    if (!host.setAddress(QString::fromUtf8(address)))
        return -1;
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, port);
    if (!socket->waitForConnected(kConnectTimeoutMs))
        return 1;
    client->socket = std::move(socket);
    return 0;
}

std::int32_t qivKfApiClient_Disconnect()
{
    std::lock_guard lock(clientLock);
    if (client)
        CloseSocket(*client);
    return 0;
}

std::int32_t qivKfApiClient_Call(const char* request, std::uint32_t length)
{
    std::lock_guard lock(clientLock);
    if (!client || !client->socket || client->socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    if (request == nullptr && length != 0)
        return -1;
    client->reply.clear();
    QByteArray frame(kFixedHeader, sizeof kFixedHeader);
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xFF));
    frame.append(request, int(length));
    QTcpSocket& socket = *client->socket;
    if (socket.write(frame) != frame.size())
        return 1;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kReplyTimeoutMs))
            return 1;
    }
    if (!ReadReply(*client)) {
        // A reply that did not arrive whole leaves the stream out of step.
        CloseSocket(*client);
        return 1;
    }
    return 0;
}

std::int32_t qivKfApiClient_GetStatus()
{
    std::lock_guard lock(clientLock);
    return client && client->socket && client->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
}

std::uint32_t qivKfApiClient_GetReply(char* buffer, std::uint32_t capacity)
{
    std::lock_guard lock(clientLock);
    if (!client)
        return 0;
    const auto length = std::uint32_t(client->reply.size());
    if (buffer != nullptr)
        std::memcpy(buffer, client->reply.constData(), std::min(length, capacity));
    return length;
}

} // extern "C"
