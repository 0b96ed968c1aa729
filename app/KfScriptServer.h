#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/KfScriptServerFrame.h"
#include "platform/socket/TcpSocket.h"

class QObject;

namespace Qivx::Zel2::QivKestoForge::KfScript {

// The script server's sockets: listens on one address, serves many clients
// at once and hands each complete request frame to the request handler on
// the main thread, in arrival order, as soon as it is complete. Bytes after
// a frame's body begin the next frame. A client that breaks the frame rules
// or sends a body larger than the buffer gets a framed error reply and only
// its own connection is closed. A client that ends its sending side still
// gets the reply to every complete request it sent; a partial frame at the
// end is dropped.
//
// A request costs one read and one write of its connection: the event loop
// says which connection is ready, bytes are read straight into the
// connection's buffer, and a reply leaves with its header in one write.
//
// Requests are answered one at a time from the event loop itself, never
// inside another request. A request that must wait (for the project's lock,
// for a preview connection) is held: its client's next requests wait behind
// it, the other clients go on being served, and any number of clients may
// have a request held at once, until each is run again or answered.
class KfScriptServer {
public:
    // Answers one request body of a client: writes the reply into the buffer
    // and returns its length, or kReplyHeld to answer it later (see
    // AnswerHeld).
    using RequestHandler =
        std::function<int(std::uint64_t client, const std::string& request, char* reply, int capacity)>;
    // Error texts for the log.
    using ErrorLog = std::function<void(const std::string& text)>;

    KfScriptServer(RequestHandler handler, ErrorLog errorLog);
    ~KfScriptServer();
    KfScriptServer(const KfScriptServer&) = delete;
    KfScriptServer& operator=(const KfScriptServer&) = delete;

    // Closes what was open, then listens; false with the reason in `error`.
    // The address must be a dotted IPv4 address; port 0 takes a free one.
    bool Start(const std::string& address, std::uint16_t port, std::string& error);
    static constexpr int kReplyHeld = -1;

    // How long the end gives clients to read their last replies.
    static constexpr std::chrono::milliseconds kEndLinger{2000};
    // Closes the listening socket and every connection, those the system
    // holds for the listener included; each whole request that waits is
    // answered with `reason`, and the clients read what was sent them until
    // `deadline` at the latest. A held request keeps its connection for its
    // reply.
    void Stop(const std::string& reason = "The script server is ending.",
              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kEndLinger);
    bool IsListening() const;
    // The port listened on (the one chosen for port 0).
    std::uint16_t GetPort() const;

    // While set, every request is answered through the gate, which answers
    // it by calling what it is given, or returns false to keep it and those
    // after it waiting until ServeWaiting is called.
    using Gate = std::function<bool(const std::function<void()>& answer)>;
    void SetGate(Gate gate) { gate_ = std::move(gate); }
    // Answers what waits in the queue, as far as the gate lets it.
    void ServeWaiting() { Pump(); }

    bool HasHeldRequest() const { return !held_.empty(); }
    bool IsHeld(std::uint64_t client) const { return held_.count(client) != 0; }
    // The held request's body; empty when the client has none.
    std::string GetHeldRequest(std::uint64_t client) const;
    // A request is being answered now.
    bool IsAnswering() const { return pumping_ || serving_; }
    // Runs the client's held request through the handler again and sends
    // its reply (unless it is held again); false, changing nothing, while a
    // request is being answered (one that runs an event loop of its own).
    bool AnswerHeld(std::uint64_t client);
    // Sends this reply for the client's held request instead of running it
    // again.
    void AnswerHeldWith(std::uint64_t client, const std::string& reply);

    // Clients beyond the limit get an error reply and are closed at once.
    void SetConnectionLimit(int limit) { connectionLimit_ = limit < 1 ? 1 : limit; }
    int GetConnectionCount() const { return static_cast<int>(connections_.size()); }

private:
    class Notifier;

    // A connection that got its error reply: what it sends is read and
    // dropped until it closes or its time is up, then it is closed.
    struct Closing {
        Platform::SocketHandle socket = Platform::kNoSocket;
        Notifier* readable = nullptr;
        Notifier* writable = nullptr;
        std::string unsent;
        std::size_t unsentBegin = 0;
        bool peerClosed = false;
    };

    struct Connection {
        Platform::SocketHandle socket = Platform::kNoSocket;
        Notifier* readable = nullptr;
        // Only while replies wait for room in the socket.
        Notifier* writable = nullptr;
        // Received bytes not yet taken are [begin, end) of `received`.
        std::vector<char> received;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string unsent;
        std::size_t unsentBegin = 0;
        ScriptServerFrameState frame;
        bool queued = false;
        // A request of the connection is being answered.
        bool serving = false;
        // The client sent all it will: its complete requests are still
        // answered, then the connection closes.
        bool inputEnded = false;
        // The server stopped while a request of the connection was being
        // answered.
        bool ending = false;
    };

    void AcceptWaiting(std::uint64_t);
    // The connection's id, or 0 when it was refused.
    std::uint64_t Accept(Platform::SocketHandle socket, bool ending = false);
    // Reads what the client sent into the connection's buffer, as far as it
    // holds one frame; false when the connection failed and is gone.
    enum class ReadStep { Read, NothingNow, InputEnded, Failed };
    ReadStep ReadWaiting(std::uint64_t id);
    // Sends the replies still waiting and the error reply, then closes the
    // connection once the client has had the time to read them.
    void Refuse(Platform::SocketHandle socket, std::string unsent, const std::string& message);
    void Drain(std::uint64_t id);
    void FlushClosing(std::uint64_t id);
    void Close(std::uint64_t id);
    void Receive(std::uint64_t id);
    void Flush(std::uint64_t id);
    void Schedule(std::uint64_t id);
    void Pump();
    void ServeOne(std::uint64_t id);
    // Runs the request through the handler, and replies unless it is held.
    void Answer(std::uint64_t id, const std::string& request);
    // Sends the reply of `length` bytes that follows room for its header in
    // `frame`, and goes on with the connection's next request.
    void Reply(std::uint64_t id, char* frame, int length);
    // Sends the error reply and closes the connection once the client has
    // had the time to read it.
    void Fail(std::uint64_t id, const std::string& message);
    // Answers each whole request the connection holds with the server's end,
    // reading what its socket still holds until `readUntil` (unless its input
    // ended), and drops the rest.
    void AnswerEnding(std::uint64_t id, const std::string& reason, std::chrono::steady_clock::time_point readUntil);
    // Sends what waits for the client until the deadline, waiting for room;
    // false when the connection failed.
    static bool FlushBefore(Platform::SocketHandle socket, const std::string& unsent, std::size_t& begin,
                            std::chrono::steady_clock::time_point deadline);
    // Reads and drops what the client still sends until it closes or the
    // deadline passes.
    static void DrainBefore(Platform::SocketHandle socket, std::chrono::steady_clock::time_point deadline);
    void Remove(std::uint64_t id);
    // Closes a connection whose input ended once every reply has left.
    void FinishIfDone(std::uint64_t id);
    // False when the connection failed and is gone.
    bool Send(std::uint64_t id, const char* data, std::size_t length);
    static void Release(Notifier*& readable, Notifier*& writable);
    static bool IsWriteBacklogged(const Connection& connection);
    static bool HasWork(const Connection& connection);
    static bool HasRoom(const Connection& connection);

    RequestHandler handler_;
    ErrorLog errorLog_;
    std::unique_ptr<QObject> context_;
    Platform::SocketHandle listener_ = Platform::kNoSocket;
    Notifier* accepting_ = nullptr;
    std::uint16_t port_ = 0;
    std::map<std::uint64_t, Connection> connections_;
    std::map<std::uint64_t, Closing> closing_;
    std::deque<std::uint64_t> ready_;
    // The reply is written behind room for its header, so that both leave
    // in one write.
    std::vector<char> reply_;
    std::string request_;
    std::uint64_t nextId_ = 1;
    int connectionLimit_ = 128;
    bool pumping_ = false;
    // A request is being answered.
    bool serving_ = false;
    // A turn of the queue is posted to the event loop.
    bool turnPosted_ = false;
    Gate gate_;
    // The held requests by client; a client that went away keeps its
    // request here until it is run again or answered.
    std::map<std::uint64_t, std::string> held_;
    // What Stop answered: the held connection's next requests get it too.
    std::string endingReason_;
};

// The reply the server sends itself for a request it cannot take: the
// parse-error form (module and function "err") with the message.
std::string MakeServerErrorReply(const std::string& message);
// The reply the server sends itself for a request it will not run (it is
// ending): the request's own module and function with the message, or the
// parse-error form for a request that names no function.
std::string MakeServerEndReply(const std::string& request, const std::string& message);

} // namespace Qivx::Zel2::QivKestoForge::KfScript
