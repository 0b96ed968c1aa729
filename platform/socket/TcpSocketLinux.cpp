#include "platform/socket/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Qivx::Platform {

namespace {

bool MakeIPv4Address(const char* address, std::uint16_t port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return address != nullptr && inet_pton(AF_INET, address, &out.sin_addr) == 1;
}

int Descriptor(SocketHandle socket) { return static_cast<int>(socket); }

} // namespace

SocketHandle OpenTcpSocket()
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return descriptor < 0 ? kNoSocket : descriptor;
}

bool SetSocketReuseAddress(SocketHandle socket)
{
    const int on = 1;
    return ::setsockopt(Descriptor(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool SetSocketNoDelay(SocketHandle socket)
{
    const int on = 1;
    return ::setsockopt(Descriptor(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool SetSocketReceiveBuffer(SocketHandle socket, int bytes)
{
    return ::setsockopt(Descriptor(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool BindSocket(SocketHandle socket, const char* address, std::uint16_t port)
{
    sockaddr_in local{};
    if (!MakeIPv4Address(address, port, local))
        return false;
    return ::bind(Descriptor(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool ListenOnSocket(SocketHandle socket, int backlog) { return ::listen(Descriptor(socket), backlog) == 0; }

std::uint16_t GetSocketPort(SocketHandle socket)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0
        || local.sin_family != AF_INET)
        return 0;
    return ntohs(local.sin_port);
}

SocketHandle ConnectSocket(const char* address, std::uint16_t port)
{
    sockaddr_in remote{};
    if (!MakeIPv4Address(address, port, remote))
        return kNoSocket;
    const SocketHandle socket = OpenTcpSocket();
    if (socket == kNoSocket)
        return kNoSocket;
    int result;
    do
        result = ::connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        CloseSocket(socket);
        return kNoSocket;
    }
    return socket;
}

SocketHandle ConnectSocketWithin(const char* address, std::uint16_t port, int timeoutMilliseconds)
{
    sockaddr_in remote{};
    if (!MakeIPv4Address(address, port, remote)) {
        errno = EINVAL;
        return kNoSocket;
    }
    const SocketHandle socket = OpenTcpSocket();
    if (socket == kNoSocket)
        return kNoSocket;
    const int descriptor = Descriptor(socket);
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
        const int code = errno;
        CloseSocket(socket);
        errno = code;
        return kNoSocket;
    }
    int code = 0;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        code = errno;
        if (code == EINPROGRESS || code == EINTR) {
            pollfd entry{descriptor, POLLOUT, 0};
            int ready;
            do
                ready = ::poll(&entry, 1, timeoutMilliseconds);
            while (ready < 0 && errno == EINTR);
            socklen_t length = sizeof code;
            if (ready == 0)
                code = ETIMEDOUT;
            else if (ready < 0)
                code = errno;
            else if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
                code = errno;
        }
    }
    if (code == 0 && ::fcntl(descriptor, F_SETFL, flags) != 0)
        code = errno;
    if (code != 0) {
        CloseSocket(socket);
        errno = code;
        return kNoSocket;
    }
    return socket;
}

int WaitSocketReadable(SocketHandle socket, int timeoutMilliseconds)
{
    pollfd entry{Descriptor(socket), POLLIN, 0};
    const int result = ::poll(&entry, 1, timeoutMilliseconds);
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    return result > 0 ? 1 : 0;
}

int WaitSocketWritable(SocketHandle socket, int timeoutMilliseconds)
{
    pollfd entry{Descriptor(socket), POLLOUT, 0};
    const int result = ::poll(&entry, 1, timeoutMilliseconds);
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    return result > 0 ? 1 : 0;
}

int WaitSocketsReadable(const SocketHandle* sockets, std::size_t count, std::uint8_t* readable,
                        int timeoutMilliseconds)
{
    std::vector<pollfd> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = pollfd{Descriptor(sockets[i]), POLLIN, 0};
    const int result = ::poll(entries.data(), static_cast<nfds_t>(count), timeoutMilliseconds);
    for (std::size_t i = 0; i < count; ++i)
        readable[i] = result > 0 && entries[i].revents != 0 ? 1 : 0;
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    return result;
}

SocketHandle AcceptConnection(SocketHandle listener, char* peer)
{
    sockaddr_in remote{};
    socklen_t length = sizeof remote;
    int descriptor;
    do
        descriptor = ::accept4(Descriptor(listener), reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return kNoSocket;
    if (remote.sin_family != AF_INET || inet_ntop(AF_INET, &remote.sin_addr, peer, kIPv4TextSize) == nullptr)
        peer[0] = '\0';
    return descriptor;
}

long ReceiveFromSocket(SocketHandle socket, void* buffer, std::size_t size)
{
    ssize_t received;
    do
        received = ::recv(Descriptor(socket), buffer, size, 0);
    while (received < 0 && errno == EINTR);
    return static_cast<long>(received);
}

long ReceiveFromSocketWithin(SocketHandle socket, void* buffer, std::size_t size, int timeoutMilliseconds)
{
    const int ready = WaitSocketReadable(socket, timeoutMilliseconds);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return kReceiveTimedOut;
    return ReceiveFromSocket(socket, buffer, size);
}

bool StartSocketLibrary() { return true; }

void EndSocketLibrary() {}

int GetLastSocketError() { return errno; }

bool IsQuietSocketError(int code) { return code == EINTR || code == ECONNRESET; }

int ParseIPv4Address(const char* text, std::uint32_t* address)
{
    in_addr parsed{};
    const int result = text != nullptr ? inet_pton(AF_INET, text, &parsed) : 0;
    if (result == 1 && address != nullptr)
        *address = parsed.s_addr;
    return result;
}

bool ConnectSocketTo(SocketHandle socket, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    int result;
    do
        result = ::connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

long SendToSocket(SocketHandle socket, const void* data, std::size_t size)
{
    ssize_t sent;
    do
        sent = ::send(Descriptor(socket), data, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

long ReceiveWithoutWaiting(SocketHandle socket, void* buffer, std::size_t size)
{
    ssize_t received;
    do
        received = ::recv(Descriptor(socket), buffer, size, MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return kSocketWouldWait;
    return static_cast<long>(received);
}

long SendWithoutWaiting(SocketHandle socket, const void* data, std::size_t size)
{
    ssize_t sent;
    do
        sent = ::send(Descriptor(socket), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return static_cast<long>(sent);
}

bool SendAllToSocket(SocketHandle socket, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(Descriptor(socket), bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool SetSocketNonBlocking(SocketHandle socket)
{
    const int flags = ::fcntl(Descriptor(socket), F_GETFL);
    return flags >= 0 && ::fcntl(Descriptor(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

bool IsSocketWouldWaitError(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

const char* DescribeListenFailure(ListenStep step, int code)
{
    switch (step) {
    case ListenStep::Open:
        if (code == EPROTONOSUPPORT || code == EAFNOSUPPORT || code == EINVAL)
            return "Protocol type not supported";
        if (code == ENFILE || code == EMFILE || code == ENOBUFS || code == ENOMEM)
            return "Out of resources";
        if (code == EACCES)
            return "Permission denied";
        break;
    case ListenStep::Bind:
        if (code == EADDRINUSE)
            return "The bound address is already in use";
        if (code == EACCES)
            return "The address is protected";
        if (code == EINVAL)
            return "Unsupported socket operation";
        if (code == EADDRNOTAVAIL)
            return "The address is not available";
        break;
    case ListenStep::Listen:
        if (code == EADDRINUSE)
            return "Another socket is already listening on the same port";
        break;
    }
    return "Unknown error";
}

bool ShutdownSocket(SocketHandle socket) { return ::shutdown(Descriptor(socket), SHUT_RDWR) == 0; }

bool ShutdownSocketSending(SocketHandle socket) { return ::shutdown(Descriptor(socket), SHUT_WR) == 0; }

bool CloseSocket(SocketHandle socket) { return ::close(Descriptor(socket)) == 0; }

} // namespace Qivx::Platform
