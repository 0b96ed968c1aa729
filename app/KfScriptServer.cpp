#include "app/KfScriptServer.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "script/KfApiJsonWriter.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

// A client that gets an error reply has this long to read it before its
// connection is cut; closing at once with its unread bytes pending would
// reset the connection and could lose the reply.
constexpr int kLingerMs = 2000;
// Bytes a connection may hold unparsed: one whole frame.
constexpr std::size_t kMaxBuffered = kScriptServerHeaderSize + kScriptServerBufferSize;
// Replies a client has not read yet; beyond this its next requests wait.
constexpr qint64 kMaxUnsentReplies = kScriptServerBufferSize;
// What the socket layer reads ahead of the server.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

} // namespace

std::string MakeServerErrorReply(const std::string& message)
{
    std::vector<char> buffer(message.size() * 6 + 256);
    KfApi::KfApiJsonWriter writer(buffer.data(), static_cast<int>(buffer.size()));
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("module", "err");
    writer.Write("function", "err");
    writer.Write("version", "1.0.0");
    writer.Write("status", "error");
    writer.Write("message", message);
    writer.Close();
    return std::string(buffer.data(), static_cast<std::size_t>(writer.GetLength()));
}

KfScriptServer::KfScriptServer(RequestHandler handler, ErrorLog errorLog)
    : handler_(std::move(handler)), errorLog_(std::move(errorLog)), context_(std::make_unique<QObject>()),
      reply_(kScriptServerBufferSize)
{
}

KfScriptServer::~KfScriptServer() { Stop(); }

bool KfScriptServer::Start(const std::string& address, std::uint16_t port, std::string& error)
{
    Stop();
    if (!IsDottedIPv4Address(address)) {
        error = "\"" + address + "\" is not a dotted IPv4 address";
        return false;
    }
    server_ = new QTcpServer(context_.get());
    QObject::connect(server_, &QTcpServer::newConnection, context_.get(), [this] { AcceptConnections(); });
    if (!server_->listen(QHostAddress(QString::fromStdString(address)), port)) {
        error = server_->errorString().toStdString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    return true;
}

void KfScriptServer::Stop()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    while (!connections_.empty())
        Remove(connections_.begin()->first);
    ready_.clear();
    // Connections still closing after an error reply are cut now; they stay
    // children of the context until deleted.
    for (QObject* child : context_->children())
        if (auto* socket = qobject_cast<QTcpSocket*>(child)) {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
}

bool KfScriptServer::IsListening() const { return server_ && server_->isListening(); }

std::uint16_t KfScriptServer::GetPort() const { return server_ ? server_->serverPort() : 0; }

void KfScriptServer::AcceptConnections()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        socket->setParent(context_.get());
        if (static_cast<int>(connections_.size()) >= connectionLimit_) {
            Refuse(socket, "The script server is serving as many clients as it can. Try again later.");
            continue;
        }
        const std::uint64_t id = nextId_++;
        socket->setReadBufferSize(kSocketReadBuffer);
        // A reply goes out as soon as it is written, not held back for more.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Connection& connection = connections_[id];
        connection.socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, context_.get(), [this, id] { Receive(id); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, context_.get(), [this, id] { Receive(id); });
        QObject::connect(socket, &QTcpSocket::disconnected, context_.get(), [this, id] { Remove(id); });
        // Bytes may have come with the connection.
        Receive(id);
    }
}

void KfScriptServer::Send(QTcpSocket* socket, const char* body, int length)
{
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(length));
    socket->write(header.data(), static_cast<qint64>(header.size()));
    socket->write(body, length);
    // Out now rather than on the next turn of the event loop.
    socket->flush();
}

void KfScriptServer::Refuse(QTcpSocket* socket, const std::string& message)
{
    const std::string reply = MakeServerErrorReply(message);
    Send(socket, reply.data(), static_cast<int>(reply.size()));
    CloseAfterReply(socket);
}

void KfScriptServer::CloseAfterReply(QTcpSocket* socket)
{
    // From here on the client's bytes are read and dropped until it closes
    // or its time is up.
    socket->disconnect(context_.get());
    socket->setReadBufferSize(0);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] { socket->deleteLater(); });
    QTimer::singleShot(kLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->readAll();
}

void KfScriptServer::Remove(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    QTcpSocket* socket = found->second.socket;
    connections_.erase(found);
    socket->disconnect(context_.get());
    socket->abort();
    socket->deleteLater();
}

void KfScriptServer::Fail(std::uint64_t id, const std::string& message)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    QTcpSocket* socket = found->second.socket;
    connections_.erase(found);
    if (errorLog_)
        errorLog_("[ERROR] " + message + " Close the connection.");
    Refuse(socket, message);
}

bool KfScriptServer::IsWriteBacklogged(const Connection& connection) const
{
    return connection.socket->bytesToWrite() > kMaxUnsentReplies;
}

void KfScriptServer::Receive(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& connection = found->second;
    std::string& buffer = connection.buffer;
    if (connection.start > 0 && connection.start * 2 >= buffer.size()) {
        buffer.erase(0, connection.start);
        connection.start = 0;
    }
    while (buffer.size() - connection.start < kMaxBuffered) {
        const qint64 available = connection.socket->bytesAvailable();
        if (available <= 0)
            break;
        const std::size_t room = kMaxBuffered - (buffer.size() - connection.start);
        const std::size_t wanted = std::min<std::size_t>(room, static_cast<std::size_t>(available));
        const std::size_t old = buffer.size();
        buffer.resize(old + wanted);
        const qint64 read = connection.socket->read(buffer.data() + old, static_cast<qint64>(wanted));
        buffer.resize(old + static_cast<std::size_t>(read > 0 ? read : 0));
        if (read <= 0)
            break;
    }
    if (HasWork(connection))
        Schedule(id);
}

// Whether the bytes held decide something: a whole frame, or a header that
// is wrong already.
bool KfScriptServer::HasWork(const Connection& connection)
{
    const std::size_t size = connection.buffer.size() - connection.start;
    if (connection.frame.headerValid)
        return size >= static_cast<std::size_t>(connection.frame.expected);
    return size >= kScriptServerHeaderSize ||
           !CanBeginFrameHeader(connection.buffer.data() + connection.start, size);
}

void KfScriptServer::Schedule(std::uint64_t id)
{
    Connection& connection = connections_.at(id);
    if (connection.queued || IsWriteBacklogged(connection))
        return;
    connection.queued = true;
    ready_.push_back(id);
    Pump();
}

void KfScriptServer::Pump()
{
    // A request that opens an event loop of its own must not have the next
    // request run inside it; that one waits in the queue.
    if (pumping_)
        return;
    pumping_ = true;
    while (!ready_.empty()) {
        const std::uint64_t id = ready_.front();
        ready_.pop_front();
        const auto found = connections_.find(id);
        if (found == connections_.end())
            continue;
        found->second.queued = false;
        ServeOne(id);
    }
    pumping_ = false;
}

// Takes at most one request of the connection, so that clients take turns.
void KfScriptServer::ServeOne(std::uint64_t id)
{
    Connection* connection = &connections_.at(id);
    std::size_t used = 0;
    std::size_t bodySize = 0;
    const FrameStep step = TakeNextFrame(connection->buffer.data() + connection->start,
                                         connection->buffer.size() - connection->start, connection->frame, used,
                                         bodySize);
    if (step == FrameStep::Broken || step == FrameStep::TooLarge) {
        Fail(id, step == FrameStep::Broken ? "Failed to analyze the received data." : "Request is too large.");
        return;
    }
    connection->start += used;
    // The rest of the body comes with later reads.
    if (step == FrameStep::NeedMore)
        return;
    const std::string request = connection->buffer.substr(connection->start - bodySize, bodySize);

    const int length = handler_ ? handler_(request, reply_.data(), static_cast<int>(reply_.size())) : 0;
    // The request may have run events in which the client went away.
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    connection = &found->second;
    Send(connection->socket, reply_.data(), std::max(0, std::min(length, static_cast<int>(reply_.size()))));
    Receive(id);
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
