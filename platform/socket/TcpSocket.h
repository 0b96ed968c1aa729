#pragma once

#include <cstddef>
#include <cstdint>

// IPv4 TCP sockets at the level the sound runtime's servers, the preview's
// connectors and their tests need: blocking calls on a socket, a bounded
// wait for it to become readable, and shutdown to wake a thread blocked on
// it. A failed call leaves its code for GetLastSocketError (errno here).
namespace Qivx::Platform {

using SocketHandle = std::int64_t;
inline constexpr SocketHandle kNoSocket = -1;

// The largest dotted IPv4 address with its closing NUL.
inline constexpr std::size_t kIPv4TextSize = 16;

// A new IPv4 TCP socket; kNoSocket when the system refuses one.
SocketHandle OpenTcpSocket();
// Lets a listener take its address again while old connections linger.
bool SetSocketReuseAddress(SocketHandle socket);
// Sends each write at once instead of holding a small one back until the
// peer acknowledges the last (whose acknowledgement may itself wait 40 ms).
bool SetSocketNoDelay(SocketHandle socket);
// Fixes the bytes the system holds for the socket's reader (before it
// connects), so that a peer that does not read finds the connection full
// at once.
bool SetSocketReceiveBuffer(SocketHandle socket, int bytes);
// False when the address is not a dotted IPv4 address or the bind fails
// (the port is taken, the address is not this machine's).
bool BindSocket(SocketHandle socket, const char* address, std::uint16_t port);
bool ListenOnSocket(SocketHandle socket, int backlog);
// The local port of a bound socket (the one chosen for port 0); 0 when
// unknown.
std::uint16_t GetSocketPort(SocketHandle socket);
// Connects to a dotted IPv4 address; kNoSocket when that fails.
SocketHandle ConnectSocket(const char* address, std::uint16_t port);
// The same, giving up after the time named (the code is then ETIMEDOUT's);
// the socket returned blocks as ConnectSocket's does.
SocketHandle ConnectSocketWithin(const char* address, std::uint16_t port, int timeoutMilliseconds);

// The socket library's start and end, balanced per user; nothing needs
// starting on this system.
bool StartSocketLibrary();
void EndSocketLibrary();
// The code of the calling thread's last failed socket call.
int GetLastSocketError();
// Codes a connection's end produces that are no fault worth a report: an
// interrupted call and a reset by the peer.
bool IsQuietSocketError(int code);
// Converts a dotted IPv4 address: 1 done (network byte order in `address`),
// 0 not in that format, -1 failed (the code is kept).
int ParseIPv4Address(const char* text, std::uint32_t* address);
// Connects an open socket to the address of ParseIPv4Address; false with
// the code kept.
bool ConnectSocketTo(SocketHandle socket, std::uint32_t address, std::uint16_t port);

// 1 when the socket has something to read (a connection to accept, bytes,
// the peer's close or an error), 0 when the time ran out, -1 on failure.
int WaitSocketReadable(SocketHandle socket, int timeoutMilliseconds);
// 1 when the socket takes bytes again (or failed), 0 when the time ran out,
// -1 on failure.
int WaitSocketWritable(SocketHandle socket, int timeoutMilliseconds);
// The same for several sockets at once: sets readable[i] to 1 for each
// socket that has something to read and to 0 for the others; the number
// that have, 0 when the time ran out, -1 on failure.
int WaitSocketsReadable(const SocketHandle* sockets, std::size_t count, std::uint8_t* readable,
                        int timeoutMilliseconds);
// The next connection of a listener and the peer's dotted address in
// `peer` (at least kIPv4TextSize bytes); kNoSocket on failure.
SocketHandle AcceptConnection(SocketHandle listener, char* peer);
// Bytes received (0 when the peer closed), -1 on failure.
long ReceiveFromSocket(SocketHandle socket, void* buffer, std::size_t size);
// ReceiveFromSocket after waiting at most the time named for something to
// read; kReceiveTimedOut when nothing came.
inline constexpr long kReceiveTimedOut = -2;
long ReceiveFromSocketWithin(SocketHandle socket, void* buffer, std::size_t size, int timeoutMilliseconds);
// Sends every byte; false when the connection failed first. A peer that has
// gone never raises a signal in the process.
bool SendAllToSocket(SocketHandle socket, const void* data, std::size_t size);
// One send: the bytes the system took (possibly fewer than asked), -1 on
// failure. Like SendAllToSocket it raises no signal.
long SendToSocket(SocketHandle socket, const void* data, std::size_t size);

// Calls that never wait, for a thread that serves many sockets and learns
// from its event loop which one is ready: each is one system call.
inline constexpr long kSocketWouldWait = -3;
// Bytes received (0 when the peer closed), kSocketWouldWait when nothing
// has come yet, -1 on failure.
long ReceiveWithoutWaiting(SocketHandle socket, void* buffer, std::size_t size);
// The bytes the system took at once (0 when its buffer is full), -1 on
// failure. Raises no signal.
long SendWithoutWaiting(SocketHandle socket, const void* data, std::size_t size);

// Makes every call on the socket return at once instead of waiting: for a
// listener whose event loop says when a connection waits, so that accepting
// never blocks on one the client took back meanwhile.
bool SetSocketNonBlocking(SocketHandle socket);
// Whether a failed call's code only says that it would have had to wait.
bool IsSocketWouldWaitError(int code);

// A listener's set-up step that failed and its code, told in the words the
// script server's users have always read (the toolkit's socket texts).
enum class ListenStep { Open, Bind, Listen };
const char* DescribeListenFailure(ListenStep step, int code);

// Ends both directions, so that a thread blocked on the socket returns;
// false (the code kept) when the system refuses.
bool ShutdownSocket(SocketHandle socket);
// Ends the sending direction only: the peer reads the end of its input and
// can still answer.
bool ShutdownSocketSending(SocketHandle socket);
bool CloseSocket(SocketHandle socket);

} // namespace Qivx::Platform
