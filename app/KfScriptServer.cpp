#include "app/KfScriptServer.h"

#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

// A client that gets an error reply has this long to read it before its
// connection is cut; closing at once with its unread bytes pending would
// reset the connection and could lose the reply.
constexpr auto kLinger = KfScriptServer::kEndLinger;
// Bytes a connection may hold unparsed: one whole frame.
constexpr std::size_t kMaxBuffered = kScriptServerHeaderSize + kScriptServerBufferSize;
// Replies a client has not read yet; beyond this its next requests wait.
constexpr std::size_t kMaxUnsentReplies = kScriptServerBufferSize;
// The room a read offers at least, as long as the connection may hold more.
constexpr std::size_t kReadRoom = 16 * 1024;
// Connections the system holds for the listener until they are accepted.
constexpr int kListenBacklog = 50;
// Requests answered in one turn of the event loop: a flood of them leaves
// room for the console, the signals and the other sockets.
constexpr int kRequestsPerTurn = 16;

// Sends as much of what waits in `unsent` from `begin` on as the socket
// takes now; false when the connection failed.
bool SendWaiting(Platform::SocketHandle socket, const std::string& unsent, std::size_t& begin)
{
    const std::size_t waiting = unsent.size() - begin;
    if (waiting == 0)
        return true;
    const long taken = Platform::SendWithoutWaiting(socket, unsent.data() + begin, waiting);
    if (taken < 0)
        return false;
    begin += static_cast<std::size_t>(taken);
    return true;
}

} // namespace

std::string MakeServerErrorReply(const std::string& message)
{
    std::vector<char> buffer(message.size() * 6 + 256);
    const int length =
        KfApi::WriteStatusReply(buffer.data(), static_cast<int>(buffer.size()), "err", "err", false, message);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string MakeServerEndReply(const std::string& request, const std::string& message)
{
    const KfApi::KfApiJsonObject document = KfApi::ParseJsonObject(request.c_str());
    const KfApi::KfApiJsonObject fields = KfApi::GetJsonObject(document, "request");
    const std::string module = KfApi::GetJsonString(fields, "module");
    const std::string function = KfApi::GetJsonString(fields, "function");
    if (function.empty())
        return MakeServerErrorReply(message);
    std::vector<char> buffer((module.size() + function.size() + message.size()) * 6 + 256);
    const int length =
        KfApi::WriteStatusReply(buffer.data(), static_cast<int>(buffer.size()), module, function, false, message);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Calls the server for its connection when the socket is ready; what the
// notifier's signals cost would be as much as the read.
class KfScriptServer::Notifier final : public QSocketNotifier {
public:
    using Handler = void (KfScriptServer::*)(std::uint64_t id);

    Notifier(KfScriptServer& owner, Platform::SocketHandle socket, std::uint64_t id, Type type, Handler handler)
        : QSocketNotifier(static_cast<qintptr>(socket), type, owner.context_.get()),
          owner_(owner), id_(id), handler_(handler)
    {
    }
    // The server lets go of a connection's notifiers before it forgets the
    // connection.
    void Forget() { handler_ = nullptr; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::SockAct && event->type() != QEvent::SockClose)
            return QSocketNotifier::event(event);
        if (handler_)
            (owner_.*handler_)(id_);
        return true;
    }

private:
    KfScriptServer& owner_;
    std::uint64_t id_;
    Handler handler_;
};

KfScriptServer::KfScriptServer(RequestHandler handler, ErrorLog errorLog)
    : handler_(std::move(handler)), errorLog_(std::move(errorLog)), context_(std::make_unique<QObject>()),
      reply_(kScriptServerHeaderSize + kScriptServerBufferSize)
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
    const Platform::SocketHandle listener = Platform::OpenTcpSocket();
    if (listener == Platform::kNoSocket) {
        error = Platform::DescribeListenFailure(Platform::ListenStep::Open, Platform::GetLastSocketError());
        return false;
    }
    // The port may be taken again while connections of an earlier run
    // linger.
    Platform::SetSocketReuseAddress(listener);
    const char* failure = nullptr;
    if (!Platform::SetSocketNonBlocking(listener))
        failure = "Unable to initialize non-blocking socket";
    else if (!Platform::BindSocket(listener, address.c_str(), port))
        failure = Platform::DescribeListenFailure(Platform::ListenStep::Bind, Platform::GetLastSocketError());
    else if (!Platform::ListenOnSocket(listener, kListenBacklog))
        failure = Platform::DescribeListenFailure(Platform::ListenStep::Listen, Platform::GetLastSocketError());
    if (failure) {
        error = failure;
        Platform::CloseSocket(listener);
        return false;
    }
    listener_ = listener;
    port_ = Platform::GetSocketPort(listener);
    accepting_ = new Notifier(*this, listener, 0, QSocketNotifier::Read, &KfScriptServer::AcceptWaiting);
    return true;
}

void KfScriptServer::Stop(const std::string& reason, std::chrono::steady_clock::time_point deadline)
{
    endingReason_ = reason;
    if (listener_ != Platform::kNoSocket) {
        // Clients the system holds for the listener are taken and ended with
        // the others: closing the listener would reset them.
        for (;;) {
            char peer[Platform::kIPv4TextSize];
            const Platform::SocketHandle socket = Platform::AcceptConnection(listener_, peer);
            if (socket == Platform::kNoSocket)
                break;
            Accept(socket, true);
        }
        Notifier* none = nullptr;
        Release(accepting_, none);
        Platform::CloseSocket(listener_);
        listener_ = Platform::kNoSocket;
        port_ = 0;
    }
    // Every whole request that waits, those still in the sockets included,
    // is told that the server ends. A connection whose request is being
    // answered (one held for the project's lock or a preview connection)
    // gets that reply first, and nothing more is read. Replies already begun
    // leave whole: a client that reads them gets no frame cut short, as long
    // as it reads before the deadline.
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> ended;
    ids.reserve(connections_.size());
    for (const auto& each : connections_)
        ids.push_back(each.first);
    for (const std::uint64_t id : ids) {
        // An answer that fails to send removes its connection.
        const auto found = connections_.find(id);
        if (found == connections_.end())
            continue;
        Connection& connection = found->second;
        if (!connection.serving) {
            AnswerEnding(id, reason, deadline);
            const auto left = connections_.find(id);
            if (left == connections_.end())
                continue;
            if (!FlushBefore(left->second.socket, left->second.unsent, left->second.unsentBegin, deadline)) {
                Remove(id);
                continue;
            }
            ended.push_back(id);
            continue;
        }
        connection.inputEnded = true;
        connection.ending = true;
        connection.queued = false;
        connection.readable->setEnabled(false);
    }
    // Closing with the client's bytes unread would reset the connection and
    // drop replies not yet delivered: the end of the replies is sent, and a
    // client still sending is read until it closes.
    for (const std::uint64_t id : ended) {
        const auto found = connections_.find(id);
        if (found != connections_.end())
            Platform::ShutdownSocketSending(found->second.socket);
    }
    for (const std::uint64_t id : ended) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            continue;
        DrainBefore(found->second.socket, deadline);
        Remove(id);
    }
    ready_.clear();
    // Connections closing after an error reply get the same time.
    while (!closing_.empty()) {
        const std::uint64_t id = closing_.begin()->first;
        Closing& closing = closing_.begin()->second;
        if (FlushBefore(closing.socket, closing.unsent, closing.unsentBegin, deadline)) {
            Platform::ShutdownSocketSending(closing.socket);
            if (!closing.peerClosed)
                DrainBefore(closing.socket, deadline);
        }
        Close(id);
    }
}

bool KfScriptServer::IsListening() const { return listener_ != Platform::kNoSocket; }

std::uint16_t KfScriptServer::GetPort() const { return port_; }

void KfScriptServer::AcceptWaiting(std::uint64_t)
{
    // Every connection waiting now; the listener never blocks.
    while (listener_ != Platform::kNoSocket) {
        char peer[Platform::kIPv4TextSize];
        const Platform::SocketHandle socket = Platform::AcceptConnection(listener_, peer);
        if (socket != Platform::kNoSocket) {
            Accept(socket);
            continue;
        }
        if (Platform::IsSocketWouldWaitError(Platform::GetLastSocketError()))
            return;
        // The listener failed (out of descriptors, say): it stops taking
        // connections rather than being woken for it again at once; those
        // open go on.
        accepting_->setEnabled(false);
        if (errorLog_)
            errorLog_("[ERROR] The script server stopped accepting connections.");
        return;
    }
}

std::uint64_t KfScriptServer::Accept(Platform::SocketHandle socket, bool ending)
{
    // One that comes at the end is ended at once with the others.
    if (!ending && static_cast<int>(connections_.size()) >= connectionLimit_) {
        Refuse(socket, {}, "The script server is serving as many clients as it can. Try again later.");
        return 0;
    }
    // A reply goes out as soon as it is written, not held back for more.
    Platform::SetSocketNoDelay(socket);
    const std::uint64_t id = nextId_++;
    Connection& connection = connections_[id];
    connection.socket = socket;
    connection.received.resize(kReadRoom);
    connection.readable = new Notifier(*this, socket, id, QSocketNotifier::Read, &KfScriptServer::Receive);
    return id;
}

void KfScriptServer::Refuse(Platform::SocketHandle socket, std::string unsent, const std::string& message)
{
    const std::string reply = MakeServerErrorReply(message);
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(reply.size()));
    unsent.append(header.data(), header.size());
    unsent += reply;
    const std::uint64_t id = nextId_++;
    Closing& closing = closing_[id];
    closing.socket = socket;
    closing.unsent = std::move(unsent);
    // From here on the client's bytes are read and dropped until it closes
    // or its time is up.
    closing.readable = new Notifier(*this, socket, id, QSocketNotifier::Read, &KfScriptServer::Drain);
    QTimer::singleShot(kLinger, context_.get(), [this, id] { Close(id); });
    FlushClosing(id);
    if (closing_.count(id) != 0)
        Drain(id);
}

void KfScriptServer::Drain(std::uint64_t id)
{
    const auto found = closing_.find(id);
    if (found == closing_.end() || found->second.peerClosed)
        return;
    Closing& closing = found->second;
    char dropped[4096];
    for (;;) {
        const long read = Platform::ReceiveWithoutWaiting(closing.socket, dropped, sizeof dropped);
        if (read == Platform::kSocketWouldWait)
            return;
        if (read < 0) {
            Close(id);
            return;
        }
        if (read == 0)
            break;
    }
    // The client has closed its side: the replies still waiting go out, then
    // the connection closes.
    closing.peerClosed = true;
    closing.readable->setEnabled(false);
    if (closing.unsentBegin == closing.unsent.size())
        Close(id);
}

void KfScriptServer::FlushClosing(std::uint64_t id)
{
    const auto found = closing_.find(id);
    if (found == closing_.end())
        return;
    Closing& closing = found->second;
    if (!SendWaiting(closing.socket, closing.unsent, closing.unsentBegin)) {
        Close(id);
        return;
    }
    if (closing.unsentBegin < closing.unsent.size()) {
        if (!closing.writable)
            closing.writable =
                new Notifier(*this, closing.socket, id, QSocketNotifier::Write, &KfScriptServer::FlushClosing);
        closing.writable->setEnabled(true);
        return;
    }
    if (closing.writable)
        closing.writable->setEnabled(false);
    if (closing.peerClosed)
        Close(id);
}

void KfScriptServer::Close(std::uint64_t id)
{
    const auto found = closing_.find(id);
    if (found == closing_.end())
        return;
    Release(found->second.readable, found->second.writable);
    Platform::CloseSocket(found->second.socket);
    closing_.erase(found);
}

// The notifiers go at the next turn of the event loop: one of them may be
// the sender of the call that got here.
void KfScriptServer::Release(Notifier*& readable, Notifier*& writable)
{
    for (Notifier* notifier : {readable, writable}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        notifier->Forget();
        notifier->deleteLater();
    }
    readable = nullptr;
    writable = nullptr;
}

void KfScriptServer::Remove(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Release(found->second.readable, found->second.writable);
    Platform::CloseSocket(found->second.socket);
    connections_.erase(found);
}

void KfScriptServer::AnswerEnding(std::uint64_t id, const std::string& reason,
                                  std::chrono::steady_clock::time_point readUntil)
{
    for (;;) {
        Connection& connection = connections_.at(id);
        std::size_t used = 0;
        std::size_t bodySize = 0;
        const FrameStep step = TakeNextFrame(connection.received.data() + connection.begin,
                                             connection.end - connection.begin, connection.frame, used, bodySize);
        if (step != FrameStep::Request && step != FrameStep::NeedMore)
            break;
        connection.begin += used;
        if (step == FrameStep::NeedMore) {
            // One read takes only what fits its room: the rest of this
            // frame, and the requests behind it, may still be in the socket.
            // A client that sends on without reading its replies is read no
            // further.
            if (connection.inputEnded || IsWriteBacklogged(connection) ||
                std::chrono::steady_clock::now() >= readUntil)
                break;
            const ReadStep read = ReadWaiting(id);
            if (read == ReadStep::Failed)
                return;
            if (read != ReadStep::Read)
                break;
            continue;
        }
        const std::string reply =
            MakeServerEndReply(std::string(connection.received.data() + connection.begin - bodySize, bodySize), reason);
        const auto header = MakeFrameHeader(static_cast<std::uint32_t>(reply.size()));
        const std::string framed = std::string(header.data(), header.size()) + reply;
        if (!Send(id, framed.data(), framed.size()))
            return;
    }
    Connection& connection = connections_.at(id);
    connection.begin = connection.end;
    connection.frame = ScriptServerFrameState();
}

bool KfScriptServer::FlushBefore(Platform::SocketHandle socket, const std::string& unsent, std::size_t& begin,
                                 std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (!SendWaiting(socket, unsent, begin))
            return false;
        if (begin == unsent.size())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || Platform::WaitSocketWritable(socket, static_cast<int>(left)) < 0)
            return true;
    }
}

void KfScriptServer::DrainBefore(Platform::SocketHandle socket, std::chrono::steady_clock::time_point deadline)
{
    char dropped[16 * 1024];
    bool sending = false;
    for (;;) {
        const long read = Platform::ReceiveWithoutWaiting(socket, dropped, sizeof dropped);
        if (read == 0 || (read < 0 && read != Platform::kSocketWouldWait))
            return;
        if (read > 0) {
            sending = true;
            continue;
        }
        // A client that sends nothing now is closed at once.
        if (!sending)
            return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || Platform::WaitSocketReadable(socket, static_cast<int>(left)) <= 0)
            return;
    }
}

void KfScriptServer::Fail(std::uint64_t id, const std::string& message)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& connection = found->second;
    Release(connection.readable, connection.writable);
    const Platform::SocketHandle socket = connection.socket;
    std::string unsent = connection.unsent.substr(connection.unsentBegin);
    connections_.erase(found);
    if (errorLog_)
        errorLog_("[ERROR] " + message + " Close the connection.");
    // The replies still waiting go first, then the error reply.
    Refuse(socket, std::move(unsent), message);
}

bool KfScriptServer::IsWriteBacklogged(const Connection& connection)
{
    return connection.unsent.size() - connection.unsentBegin > kMaxUnsentReplies;
}

bool KfScriptServer::HasRoom(const Connection& connection) { return connection.end - connection.begin < kMaxBuffered; }

KfScriptServer::ReadStep KfScriptServer::ReadWaiting(std::uint64_t id)
{
    Connection& connection = connections_.at(id);
    if (connection.begin == connection.end)
        connection.begin = connection.end = 0;
    const std::size_t held = connection.end - connection.begin;
    if (!HasRoom(connection))
        return ReadStep::NothingNow;
    std::vector<char>& bytes = connection.received;
    const std::size_t wanted = std::min(kReadRoom, kMaxBuffered - held);
    if (bytes.size() - connection.end < wanted) {
        if (connection.begin > 0) {
            std::memmove(bytes.data(), bytes.data() + connection.begin, held);
            connection.begin = 0;
            connection.end = held;
        }
        if (bytes.size() - connection.end < wanted)
            bytes.resize(std::min(kMaxBuffered, std::max(bytes.size() * 2, connection.end + wanted)));
    }
    const std::size_t room = std::min(bytes.size() - connection.end, kMaxBuffered - held);
    const long read = Platform::ReceiveWithoutWaiting(connection.socket, bytes.data() + connection.end, room);
    if (read == Platform::kSocketWouldWait)
        return ReadStep::NothingNow;
    if (read < 0) {
        Remove(id);
        return ReadStep::Failed;
    }
    // The end of the client's requests, not of its replies.
    if (read == 0) {
        connection.inputEnded = true;
        connection.readable->setEnabled(false);
        return ReadStep::InputEnded;
    }
    connection.end += static_cast<std::size_t>(read);
    return ReadStep::Read;
}

void KfScriptServer::Receive(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& connection = found->second;
    if (!HasRoom(connection)) {
        // Reading goes on once a frame has been taken.
        connection.readable->setEnabled(false);
        return;
    }
    switch (ReadWaiting(id)) {
    case ReadStep::Failed:
    case ReadStep::NothingNow:
        return;
    case ReadStep::InputEnded:
        if (HasWork(connection))
            Schedule(id);
        FinishIfDone(id);
        return;
    case ReadStep::Read:
        if (HasWork(connection))
            Schedule(id);
        return;
    }
}

bool KfScriptServer::Send(std::uint64_t id, const char* data, std::size_t length)
{
    Connection& connection = connections_.at(id);
    std::size_t sent = 0;
    if (connection.unsentBegin == connection.unsent.size()) {
        const long taken = Platform::SendWithoutWaiting(connection.socket, data, length);
        if (taken < 0) {
            Remove(id);
            return false;
        }
        sent = static_cast<std::size_t>(taken);
        if (sent == length)
            return true;
        connection.unsent.clear();
        connection.unsentBegin = 0;
    } else if (connection.unsentBegin * 2 >= connection.unsent.size()) {
        connection.unsent.erase(0, connection.unsentBegin);
        connection.unsentBegin = 0;
    }
    // The rest leaves when the socket has room again.
    connection.unsent.append(data + sent, length - sent);
    if (!connection.writable)
        connection.writable =
            new Notifier(*this, connection.socket, id, QSocketNotifier::Write, &KfScriptServer::Flush);
    connection.writable->setEnabled(true);
    return true;
}

void KfScriptServer::Flush(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& connection = found->second;
    if (!SendWaiting(connection.socket, connection.unsent, connection.unsentBegin)) {
        Remove(id);
        return;
    }
    if (connection.unsentBegin < connection.unsent.size())
        return;
    connection.unsent.clear();
    connection.unsentBegin = 0;
    connection.writable->setEnabled(false);
    // Requests held back while the client did not read may go on.
    if (HasWork(connection))
        Schedule(id);
    FinishIfDone(id);
}

void KfScriptServer::FinishIfDone(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    const Connection& connection = found->second;
    if (connection.inputEnded && !connection.queued && !connection.serving &&
        connection.unsentBegin == connection.unsent.size() && !HasWork(connection))
        Remove(id);
}

// Whether the bytes held decide something: a whole frame, or a header that
// is wrong already.
bool KfScriptServer::HasWork(const Connection& connection)
{
    const std::size_t size = connection.end - connection.begin;
    if (connection.frame.headerValid)
        return size >= static_cast<std::size_t>(connection.frame.expected);
    return size >= kScriptServerHeaderSize ||
           !CanBeginFrameHeader(connection.received.data() + connection.begin, size);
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
    // A request that runs an event loop of its own does not have the next
    // one run inside it: the next waits in the queue.
    if (pumping_ || serving_)
        return;
    pumping_ = true;
    int answered = 0;
    while (!ready_.empty()) {
        if (answered == kRequestsPerTurn) {
            if (!turnPosted_) {
                turnPosted_ = true;
                QTimer::singleShot(0, context_.get(), [this] {
                    turnPosted_ = false;
                    Pump();
                });
            }
            break;
        }
        const std::uint64_t id = ready_.front();
        const auto found = connections_.find(id);
        if (found == connections_.end()) {
            ready_.pop_front();
            continue;
        }
        // A client whose request is held is scheduled again once it is
        // answered.
        if (found->second.serving) {
            ready_.pop_front();
            found->second.queued = false;
            continue;
        }
        const auto answer = [this, id] {
            ready_.pop_front();
            connections_.at(id).queued = false;
            ServeOne(id);
        };
        if (!gate_) {
            answer();
        } else if (!gate_(answer)) {
            // Its turn comes when the gate opens.
            break;
        }
        ++answered;
    }
    pumping_ = false;
}

// Takes at most one request of the connection, so that clients take turns.
void KfScriptServer::ServeOne(std::uint64_t id)
{
    Connection* connection = &connections_.at(id);
    std::size_t used = 0;
    std::size_t bodySize = 0;
    const FrameStep step =
        TakeNextFrame(connection->received.data() + connection->begin, connection->end - connection->begin,
                      connection->frame, used, bodySize);
    if (step == FrameStep::Broken || step == FrameStep::TooLarge) {
        Fail(id, step == FrameStep::Broken ? "Failed to analyze the received data." : "Request is too large.");
        return;
    }
    connection->begin += used;
    if (!connection->inputEnded && !connection->readable->isEnabled() && HasRoom(*connection))
        connection->readable->setEnabled(true);
    // The rest of the body comes with later reads, or never once the input
    // ended.
    if (step == FrameStep::NeedMore) {
        FinishIfDone(id);
        return;
    }
    request_.assign(connection->received.data() + connection->begin - bodySize, bodySize);
    connection->serving = true;
    Answer(id, request_);
}

void KfScriptServer::Answer(std::uint64_t id, const std::string& request)
{
    serving_ = true;
    const int length =
        handler_ ? handler_(id, request, reply_.data() + kScriptServerHeaderSize, kScriptServerBufferSize) : 0;
    serving_ = false;
    if (length == kReplyHeld) {
        held_[id] = request;
        return;
    }
    Reply(id, reply_.data(), length);
}

void KfScriptServer::Reply(std::uint64_t id, char* frame, int length)
{
    // The request may have run events in which the client went away.
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    found->second.serving = false;
    const int size = std::max(0, std::min(length, kScriptServerBufferSize));
    const auto header = MakeFrameHeader(static_cast<std::uint32_t>(size));
    std::memcpy(frame, header.data(), header.size());
    if (!Send(id, frame, kScriptServerHeaderSize + static_cast<std::size_t>(size)))
        return;
    if (found->second.ending)
        AnswerEnding(id, endingReason_, std::chrono::steady_clock::now());
    if (connections_.count(id) != 0 && HasWork(found->second))
        Schedule(id);
    FinishIfDone(id);
}

std::string KfScriptServer::GetHeldRequest(std::uint64_t client) const
{
    const auto found = held_.find(client);
    return found != held_.end() ? found->second : std::string();
}

bool KfScriptServer::AnswerHeld(std::uint64_t client)
{
    const auto found = held_.find(client);
    if (found == held_.end())
        return true;
    if (pumping_ || serving_)
        return false;
    const std::string request = std::move(found->second);
    held_.erase(found);
    // Run again even when the client has gone: what the request began ends
    // with it.
    Answer(client, request);
    Pump();
    return true;
}

void KfScriptServer::AnswerHeldWith(std::uint64_t client, const std::string& reply)
{
    if (held_.erase(client) == 0)
        return;
    // Not the reply buffer: a request being answered may be writing it.
    const std::size_t length = std::min<std::size_t>(reply.size(), kScriptServerBufferSize);
    std::vector<char> frame(kScriptServerHeaderSize + length);
    std::memcpy(frame.data() + kScriptServerHeaderSize, reply.data(), length);
    Reply(client, frame.data(), static_cast<int>(length));
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
