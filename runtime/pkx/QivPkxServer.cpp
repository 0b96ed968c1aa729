#include "runtime/pkx/QivPkxServer.h"

#include "platform/socket/TcpSocket.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivWorkArea.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace PkxSocket = Qivx::Platform;

namespace {

constexpr std::size_t kPkxAddressSize = 64;
// How long a server thread blocks before it looks whether it is being
// closed; shutting the sockets down wakes it sooner.
constexpr int kPkxWaitSliceMs = 50;

// The bytes before the length: magic, version, 0 and "size".
constexpr unsigned char kPkxFixedPart[12] = {'Q', 'i', 'v', 'P', 'k', 'x', 1, 0, 's', 'i', 'z', 'e'};

} // namespace

struct QivPkxSockets {
    PkxSocket::SocketHandle listener = PkxSocket::kNoSocket;
    PkxSocket::SocketHandle connection = PkxSocket::kNoSocket;
    char peer[PkxSocket::kIPv4TextSize] = {};
};

struct QivPkxServer {
    alignas(8) unsigned char waitThreadArea[QIV_THREAD_WORK_SIZE];
    alignas(8) unsigned char readThreadArea[QIV_THREAD_WORK_SIZE];
    // Guards the state, the last read, the sockets and the read thread.
    QivCsMutex lock;
    // Serialises the control calls.
    QivCsMutex control;
    QivThread* waitThread = nullptr;
    QivThread* readThread = nullptr;
    QivPkxSockets* sockets = nullptr;
    // The read thread reads into its own buffer without the lock and copies
    // under it, so that the owner never sees a read in progress.
    unsigned char* readBuffer = nullptr;
    unsigned char* receiveBuffer = nullptr;
    std::int32_t state = QIV_PKX_STATE_IDLE;
    std::int32_t receivedSize = 0;
    // Set while Close ends the threads: they leave the state as it is and
    // start nothing new.
    bool closing = false;
    // Set once the listener listens, until the server closes.
    bool listening = false;
    // Signalled at every change of the state.
    std::condition_variable_any changed;
    char address[kPkxAddressSize] = {};
    std::uint16_t port = 0;
};

namespace {

using PkxLock = std::lock_guard<QivCsMutex>;

// Marks a failure unless the server is being closed.
void PkxFailUnlessClosing(QivPkxServer* server)
{
    PkxLock guard(server->lock);
    if (!server->closing)
        server->state = QIV_PKX_STATE_ERROR;
    server->changed.notify_all();
}

bool PkxIsClosing(QivPkxServer* server)
{
    PkxLock guard(server->lock);
    return server->closing;
}

// Waits until the socket can be read or the server is being closed: 1
// readable, 0 closing, -1 failed.
int PkxWaitReadableOrClosing(QivPkxServer* server, PkxSocket::SocketHandle socket)
{
    while (true) {
        const int ready = PkxSocket::WaitSocketReadable(socket, kPkxWaitSliceMs);
        if (PkxIsClosing(server))
            return 0;
        if (ready != 0)
            return ready;
    }
}

void PkxReadThread(void* argument)
{
    auto* server = static_cast<QivPkxServer*>(argument);
    PkxSocket::SocketHandle connection;
    {
        PkxLock guard(server->lock);
        if (server->closing)
            return;
        server->state = QIV_PKX_STATE_READING;
        server->changed.notify_all();
        connection = server->sockets->connection;
    }
    const int ready = PkxWaitReadableOrClosing(server, connection);
    if (ready == 0)
        return;
    const long received =
        ready < 0 ? -1 : PkxSocket::ReceiveFromSocket(connection, server->readBuffer, QIV_PKX_READ_SIZE);
    PkxLock guard(server->lock);
    if (server->closing)
        return;
    if (received < 0) {
        server->state = QIV_PKX_STATE_ERROR;
        server->changed.notify_all();
        return;
    }
    server->receivedSize = static_cast<std::int32_t>(received);
    std::memcpy(server->receiveBuffer, server->readBuffer, static_cast<std::size_t>(received));
    server->state = QIV_PKX_STATE_RECEIVED;
    server->changed.notify_all();
}

// Under the lock.
void PkxStartReadLocked(QivPkxServer* server)
{
    server->readThread = qivThread_Create(server->readThreadArea, sizeof server->readThreadArea, PkxReadThread,
                                          server, "qivPkxServer_Read");
    if (server->readThread == nullptr)
        server->state = QIV_PKX_STATE_ERROR;
    server->changed.notify_all();
}

void PkxWaitThread(void* argument)
{
    auto* server = static_cast<QivPkxServer*>(argument);
    PkxSocket::SocketHandle listener;
    {
        PkxLock guard(server->lock);
        if (server->closing)
            return;
        server->state = QIV_PKX_STATE_WAITING;
        server->changed.notify_all();
        listener = server->sockets->listener;
    }
    // A listener kept from the last connection takes the next one.
    if (listener == PkxSocket::kNoSocket) {
        listener = PkxSocket::OpenTcpSocket();
        if (listener == PkxSocket::kNoSocket) {
            PkxFailUnlessClosing(server);
            return;
        }
        {
            // Kept in the record at once, so Close can wake the accept below.
            PkxLock guard(server->lock);
            if (server->closing) {
                PkxSocket::CloseSocket(listener);
                return;
            }
            server->sockets->listener = listener;
        }
        if (!PkxSocket::SetSocketReuseAddress(listener)
            || !PkxSocket::BindSocket(listener, server->address, server->port)
            || !PkxSocket::ListenOnSocket(listener, 1)) {
            PkxFailUnlessClosing(server);
            return;
        }
        PkxLock guard(server->lock);
        server->listening = true;
        server->changed.notify_all();
    }
    const int ready = PkxWaitReadableOrClosing(server, listener);
    if (ready == 0)
        return;
    char peer[PkxSocket::kIPv4TextSize] = {};
    const PkxSocket::SocketHandle connection =
        ready < 0 ? PkxSocket::kNoSocket : PkxSocket::AcceptConnection(listener, peer);
    if (connection == PkxSocket::kNoSocket) {
        PkxFailUnlessClosing(server);
        return;
    }
    PkxLock guard(server->lock);
    if (server->closing) {
        PkxSocket::CloseSocket(connection);
        return;
    }
    // Replies go out as they are written, not after the peer's delayed
    // acknowledgement of the last.
    PkxSocket::SetSocketNoDelay(connection);
    server->sockets->connection = connection;
    std::memcpy(server->sockets->peer, peer, sizeof peer);
    PkxStartReadLocked(server);
}

// Ends both threads, then closes the connection and, unless it is kept, the
// listener; under the control lock.
bool PkxCloseLocked(QivPkxServer* server, bool keepListener = false)
{
    PkxSocket::SocketHandle listener;
    PkxSocket::SocketHandle connection;
    {
        PkxLock guard(server->lock);
        server->closing = true;
        listener = keepListener ? PkxSocket::kNoSocket : server->sockets->listener;
        connection = server->sockets->connection;
    }
    // Shut down, not closed, while the threads may still use them: a closed
    // descriptor could be reused by anything the process opens meanwhile.
    if (listener != PkxSocket::kNoSocket)
        PkxSocket::ShutdownSocket(listener);
    if (connection != PkxSocket::kNoSocket)
        PkxSocket::ShutdownSocket(connection);
    // The wait thread is the only other one that starts a read thread, so
    // once it has ended the read thread below is the last one.
    qivThread_Destroy(server->waitThread);
    server->waitThread = nullptr;
    QivThread* readThread;
    {
        PkxLock guard(server->lock);
        readThread = server->readThread;
        server->readThread = nullptr;
    }
    qivThread_Destroy(readThread);
    bool closed = true;
    if (listener != PkxSocket::kNoSocket)
        closed = PkxSocket::CloseSocket(listener) && closed;
    if (connection != PkxSocket::kNoSocket)
        closed = PkxSocket::CloseSocket(connection) && closed;
    PkxLock guard(server->lock);
    const PkxSocket::SocketHandle kept = keepListener ? server->sockets->listener : PkxSocket::kNoSocket;
    *server->sockets = QivPkxSockets{};
    server->sockets->listener = kept;
    server->receivedSize = 0;
    server->listening = server->listening && kept != PkxSocket::kNoSocket;
    server->state = closed ? QIV_PKX_STATE_IDLE : QIV_PKX_STATE_ERROR;
    server->changed.notify_all();
    server->closing = false;
    return closed;
}

// Under the control lock.
void PkxStartWaitThreadLocked(QivPkxServer* server)
{
    server->waitThread = qivThread_Create(server->waitThreadArea, sizeof server->waitThreadArea, PkxWaitThread,
                                          server, "qivPkxServer_StartWaitForConnection");
    if (server->waitThread == nullptr) {
        PkxLock guard(server->lock);
        server->state = QIV_PKX_STATE_ERROR;
        server->changed.notify_all();
    }
}

bool PkxHoldsThreadsOrSockets(QivPkxServer* server)
{
    PkxLock guard(server->lock);
    return server->waitThread != nullptr || server->readThread != nullptr
           || server->sockets->listener != PkxSocket::kNoSocket || server->sockets->connection != PkxSocket::kNoSocket;
}

} // namespace

std::int32_t qivPkxServer_CalculateWorkSize()
{
    QivWorkSize size;
    qivWorkSize_Initialize(&size);
    qivWorkSize_Add(&size, sizeof(QivPkxServer), 1, alignof(QivPkxServer));
    qivWorkSize_Add(&size, sizeof(QivPkxSockets), 1, alignof(QivPkxSockets));
    qivWorkSize_Add(&size, QIV_PKX_READ_SIZE, 2, 8);
    return qivWorkSize_GetTotal(&size);
}

QivPkxServer* qivPkxServer_Create(void* work, std::int32_t workSize)
{
    if (work == nullptr || workSize <= 0)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, static_cast<std::size_t>(workSize), &area);
    void* record = qivWorkArea_Allocate(&area, sizeof(QivPkxServer), alignof(QivPkxServer));
    void* sockets = qivWorkArea_Allocate(&area, sizeof(QivPkxSockets), alignof(QivPkxSockets));
    void* readBuffer = qivWorkArea_Allocate(&area, QIV_PKX_READ_SIZE, 8);
    void* receiveBuffer = qivWorkArea_Allocate(&area, QIV_PKX_READ_SIZE, 8);
    if (record == nullptr || sockets == nullptr || readBuffer == nullptr || receiveBuffer == nullptr)
        return nullptr;
    auto* server = new (record) QivPkxServer;
    server->sockets = new (sockets) QivPkxSockets;
    server->readBuffer = static_cast<unsigned char*>(readBuffer);
    server->receiveBuffer = static_cast<unsigned char*>(receiveBuffer);
    return server;
}

void qivPkxServer_StartWaitForConnection(QivPkxServer* server, const char* address, std::uint16_t port)
{
    if (server == nullptr)
        return;
    PkxLock control(server->control);
    if (PkxHoldsThreadsOrSockets(server))
        PkxCloseLocked(server);
    if (address != nullptr && std::strlen(address) < kPkxAddressSize)
        std::strcpy(server->address, address);
    server->port = port;
    PkxStartWaitThreadLocked(server);
}

void qivPkxServer_StartWaitForNextConnection(QivPkxServer* server)
{
    if (server == nullptr)
        return;
    PkxLock control(server->control);
    bool kept = false;
    {
        PkxLock guard(server->lock);
        kept = server->listening && server->sockets->listener != PkxSocket::kNoSocket && server->waitThread == nullptr
               && server->readThread == nullptr && server->sockets->connection == PkxSocket::kNoSocket;
        if (kept) {
            // Waiting from here on, so no poll sees the server idle between.
            server->state = QIV_PKX_STATE_WAITING;
            server->changed.notify_all();
        }
    }
    if (!kept && PkxHoldsThreadsOrSockets(server))
        PkxCloseLocked(server);
    PkxStartWaitThreadLocked(server);
}

bool qivPkxServer_CloseConnection(QivPkxServer* server)
{
    if (server == nullptr)
        return false;
    PkxLock control(server->control);
    return PkxCloseLocked(server, true);
}

int qivPkxServer_StartReadThread(QivPkxServer* server)
{
    if (server == nullptr)
        return 0;
    PkxLock control(server->control);
    QivThread* finished;
    {
        PkxLock guard(server->lock);
        if (server->state != QIV_PKX_STATE_RECEIVED)
            return 0;
        server->state = QIV_PKX_STATE_READING;
        server->changed.notify_all();
        finished = server->readThread;
        server->readThread = nullptr;
    }
    // It has stored its read and is returning.
    qivThread_Destroy(finished);
    PkxLock guard(server->lock);
    PkxStartReadLocked(server);
    return server->readThread != nullptr ? 1 : 0;
}

int qivPkxServer_GetStatus(QivPkxServer* server)
{
    if (server == nullptr)
        return QIV_PKX_STATE_ERROR;
    PkxLock guard(server->lock);
    return server->state;
}

int qivPkxServer_GetReceivedSize(QivPkxServer* server)
{
    if (server == nullptr)
        return 0;
    PkxLock guard(server->lock);
    return server->receivedSize;
}

bool qivPkxServer_GetReceivedData(QivPkxServer* server, void* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return false;
    std::memset(buffer, 0, static_cast<std::size_t>(bufferSize));
    if (server == nullptr)
        return false;
    PkxLock guard(server->lock);
    if (server->state != QIV_PKX_STATE_RECEIVED || server->receivedSize > bufferSize)
        return false;
    std::memcpy(buffer, server->receiveBuffer, static_cast<std::size_t>(server->receivedSize));
    return true;
}

int qivPkxServer_GetPeerAddress(QivPkxServer* server, char* buffer, int bufferSize)
{
    if (server == nullptr || buffer == nullptr || bufferSize <= 0)
        return 0;
    PkxLock guard(server->lock);
    if ((server->state != QIV_PKX_STATE_READING && server->state != QIV_PKX_STATE_RECEIVED)
        || server->sockets->connection == PkxSocket::kNoSocket)
        return 0;
    const std::size_t length = std::strlen(server->sockets->peer);
    if (length == 0 || length >= static_cast<std::size_t>(bufferSize))
        return 0;
    std::memcpy(buffer, server->sockets->peer, length + 1);
    return 1;
}

int qivPkxServer_Send(QivPkxServer* server, const void* data, int length, bool withHeader)
{
    if (server == nullptr || length < 0 || (data == nullptr && length > 0))
        return -1;
    PkxLock control(server->control);
    PkxSocket::SocketHandle connection;
    {
        PkxLock guard(server->lock);
        if (server->state != QIV_PKX_STATE_RECEIVED)
            return -1;
        connection = server->sockets->connection;
    }
    bool sent = true;
    if (withHeader) {
        unsigned char header[QIV_PKX_HEADER_SIZE];
        qivPkxServer_MakeHeader(static_cast<std::uint32_t>(length), header);
        sent = PkxSocket::SendAllToSocket(connection, header, sizeof header);
    }
    if (sent && length > 0)
        sent = PkxSocket::SendAllToSocket(connection, data, static_cast<std::size_t>(length));
    if (!sent) {
        PkxFailUnlessClosing(server);
        return -1;
    }
    return length;
}

bool qivPkxServer_Close(QivPkxServer* server)
{
    if (server == nullptr)
        return false;
    PkxLock control(server->control);
    return PkxCloseLocked(server);
}

void qivPkxServer_Destroy(QivPkxServer* server)
{
    if (server == nullptr)
        return;
    qivPkxServer_Close(server);
    server->sockets->~QivPkxSockets();
    server->~QivPkxServer();
}

bool qivPkxServer_ParseHeader(const void* data, std::size_t size, QivPkxServerFrameState& state)
{
    state.headerValid = 0;
    if (data == nullptr || size < QIV_PKX_HEADER_SIZE)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, kPkxFixedPart, sizeof kPkxFixedPart) != 0)
        return false;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[12]) | static_cast<std::uint32_t>(bytes[13]) << 8
                                 | static_cast<std::uint32_t>(bytes[14]) << 16
                                 | static_cast<std::uint32_t>(bytes[15]) << 24;
    if (length > 0x7FFFFFFFu)
        return false;
    state.version = 1;
    state.headerSize = static_cast<std::int32_t>(QIV_PKX_HEADER_SIZE);
    state.expected = static_cast<std::int32_t>(length);
    state.headerValid = 1;
    return true;
}

void qivPkxServer_MakeHeader(std::uint32_t length, unsigned char (&header)[QIV_PKX_HEADER_SIZE])
{
    std::memcpy(header, kPkxFixedPart, sizeof kPkxFixedPart);
    for (int i = 0; i < 4; ++i)
        header[12 + i] = static_cast<unsigned char>((length >> (8 * i)) & 0xFFu);
}

int qivPkxServer_WaitWhileStatus(QivPkxServer* server, int status, int timeoutMilliseconds)
{
    if (server == nullptr)
        return QIV_PKX_STATE_ERROR;
    std::unique_lock<QivCsMutex> guard(server->lock);
    server->changed.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds),
                             [&] { return server->state != status; });
    return server->state;
}

bool qivPkxServer_IsListening(QivPkxServer* server)
{
    if (server == nullptr)
        return false;
    PkxLock guard(server->lock);
    return server->listening;
}

std::uint16_t qivPkxServer_GetListeningPort(QivPkxServer* server)
{
    if (server == nullptr)
        return 0;
    PkxLock guard(server->lock);
    return server->listening && server->sockets->listener != PkxSocket::kNoSocket
               ? PkxSocket::GetSocketPort(server->sockets->listener)
               : 0;
}

int qivPkxServer_SendToPeer(QivPkxServer* server, const void* data, int length)
{
    if (server == nullptr || length < 0 || (data == nullptr && length > 0))
        return -1;
    PkxLock control(server->control);
    PkxSocket::SocketHandle connection;
    {
        PkxLock guard(server->lock);
        if ((server->state != QIV_PKX_STATE_READING && server->state != QIV_PKX_STATE_RECEIVED) ||
            server->sockets->connection == PkxSocket::kNoSocket)
            return -1;
        connection = server->sockets->connection;
    }
    if (length > 0 && !PkxSocket::SendAllToSocket(connection, data, static_cast<std::size_t>(length))) {
        PkxFailUnlessClosing(server);
        return -1;
    }
    return length;
}
