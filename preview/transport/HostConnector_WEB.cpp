#include "preview/transport/HostConnector_WEB.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivTimer.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace Net = Qivx::Platform;

namespace {

constexpr const char* kAddress = "127.0.0.1";
constexpr const char* kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::int64_t kMaxSendSize = 0x7FFFFFF5;
constexpr std::uint8_t kFinalBinary = 0x82;
constexpr std::uint8_t kClose = 0x88;
constexpr int kBacklog = 5;

// The port of a mode: 0 preview, 1 in-game preview; others keep theirs.
std::uint16_t PortFor(std::int32_t mode, std::uint16_t current)
{
    if (mode == 0)
        return 2001;
    if (mode == 1)
        return 2002;
    return current;
}

bool StartsWithNoCase(const std::string& text, const char* start)
{
    const std::size_t n = std::strlen(start);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Cut(std::string text) { return text.substr(0, HostConnector_WEB::kMaxFieldLength); }

// The value after a header's name and its blanks.
std::string ValueAfter(const std::string& line, std::size_t nameLength)
{
    std::size_t at = nameLength;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return Cut(line.substr(at));
}

// Whether the byte can be read now; the socket's own calls block.
bool Readable(Net::SocketHandle socket) { return Net::WaitSocketReadable(socket, 0) == 1; }

} // namespace

HostConnector_WEB::HostConnector_WEB(const HostConnectorConfig& config) : HostConnector(config)
{
    libraryStarted_ = Net::StartSocketLibrary();
    qivMsTimer_Initialize();
    clockStarted_ = true;
}

HostConnector_WEB::~HostConnector_WEB() = default;

void HostConnector_WEB::EndTransport()
{
    Disconnect();
    if (clockStarted_)
        qivMsTimer_Finalize();
    clockStarted_ = false;
    if (libraryStarted_)
        Net::EndSocketLibrary();
    libraryStarted_ = false;
}

void HostConnector_WEB::SetPortForTest(std::uint16_t port)
{
    testPortSet_ = true;
    testPort_ = port;
}

std::uint32_t HostConnector_WEB::Elapsed(std::uint32_t since) const
{
    return qivMsTimer_GetTimeDifference(since, qivMsTimer_GetTime());
}

bool HostConnector_WEB::Connect()
{
    std::uint16_t port = testPortSet_ ? testPort_ : PortFor(config_.mode, port_.load());
    const Net::SocketHandle listener = Net::OpenTcpSocket();
    if (listener == Net::kNoSocket)
        return false;
    // Only this machine's browser may connect: the monitor's packets are no
    // one else's business.
    Net::SetSocketReuseAddress(listener);
    if (!Net::BindSocket(listener, kAddress, port) || !Net::ListenOnSocket(listener, kBacklog)) {
        Net::CloseSocket(listener);
        return false;
    }
    if (port == 0)
        port = Net::GetSocketPort(listener);
    listener_ = listener;
    port_ = port;
    filled_ = 0;
    listenStart_ = qivMsTimer_GetTime();
    state_ = State::Listening;
    connected_ = true;
    while (state_ == State::Listening || state_ == State::Handshaking) {
        if (Elapsed(listenStart_) >= kConnectLimitMs) {
            Disconnect();
            return false;
        }
        ReceiveAndDispatch();
        if (state_ == State::Listening || state_ == State::Handshaking)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state_ == State::Open;
}

void HostConnector_WEB::Disconnect()
{
    connected_ = false;
    CloseClient(false);
    if (listener_ != Net::kNoSocket) {
        Net::CloseSocket(listener_);
        listener_ = Net::kNoSocket;
    }
}

void HostConnector_WEB::CloseClient(bool sendCloseFrame)
{
    state_ = State::Idle;
    connected_ = false;
    // Under the send lock, so that a send on another thread never writes to
    // a socket being closed.
    qivCs_Enter(sendLock_);
    const Net::SocketHandle client = client_.exchange(Net::kNoSocket);
    if (client != Net::kNoSocket) {
        if (sendCloseFrame) {
            const std::uint8_t close[2] = {kClose, 0};
            Net::SendAllToSocket(client, close, sizeof close);
        }
        Net::ShutdownSocket(client);
        Net::CloseSocket(client);
    }
    qivCs_Leave(sendLock_);
    filled_ = 0;
}

bool HostConnector_WEB::ReceiveAndDispatch()
{
    Advance();
    return HostConnector::ReceiveAndDispatch() && state_ != State::Idle;
}

void HostConnector_WEB::Advance()
{
    if (state_ == State::Listening)
        Accept();
    if (state_ == State::Handshaking)
        Handshake();
    if (state_ == State::Open)
        ReceiveFrames();
}

void HostConnector_WEB::Accept()
{
    if (listener_ == Net::kNoSocket) {
        Disconnect();
        return;
    }
    const int ready = Net::WaitSocketReadable(listener_, 0);
    if (ready < 0) {
        Disconnect();
        return;
    }
    if (ready == 1) {
        char peer[Net::kIPv4TextSize] = {};
        const Net::SocketHandle client = Net::AcceptConnection(listener_, peer);
        if (client == Net::kNoSocket) {
            Disconnect();
            return;
        }
        client_.store(client);
        filled_ = 0;
        handshakeStart_ = qivMsTimer_GetTime();
        state_ = State::Handshaking;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Elapsed(listenStart_) >= kConnectLimitMs)
        Disconnect();
}

void HostConnector_WEB::Handshake()
{
    const Net::SocketHandle client = client_.load();
    while (client != Net::kNoSocket && Readable(client) && filled_ < kBufferSize) {
        const long received = Net::ReceiveFromSocket(client, receive_ + filled_, kBufferSize - filled_);
        if (received <= 0) {
            Disconnect();
            return;
        }
        filled_ += static_cast<std::int32_t>(received);
    }
    HandshakeRequest request;
    const RequestCheck check = CheckRequest(reinterpret_cast<const char*>(receive_), filled_, &request);
    if (check != RequestCheck::Valid) {
        // A request that is refused is never answered; the limit ends it.
        if (Elapsed(handshakeStart_) >= kConnectLimitMs)
            Disconnect();
        return;
    }
    char answer[512];
    const std::string accept = AcceptValue(request.key);
    const int length = std::snprintf(answer, sizeof answer,
                                     "HTTP/1.1 101 Switching Protocols\r\n%s%s\r\n%s%s\r\nSec-WebSocket-Accept: %s\r\n\r\n",
                                     "Upgrade: ", "websocket", "Connection: ", "Upgrade", accept.c_str());
    qivCs_Enter(sendLock_);
    const bool sent = Net::SendAllToSocket(client_.load(), answer, static_cast<std::size_t>(length));
    qivCs_Leave(sendLock_);
    if (!sent) {
        Disconnect();
        return;
    }
    filled_ = 0;
    state_ = State::Open;
}

HostConnector_WEB::RequestCheck HostConnector_WEB::CheckRequest(const char* bytes, std::size_t size,
                                                                HandshakeRequest* request)
{
    const std::string text(bytes, size);
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return RequestCheck::Incomplete;
    if (text.compare(0, 4, "GET ") != 0)
        return RequestCheck::Bad;
    const std::size_t pathEnd = text.find(' ', 4);
    const std::size_t firstLineEnd = text.find("\r\n");
    if (pathEnd == std::string::npos || pathEnd > firstLineEnd ||
        text.compare(pathEnd, firstLineEnd - pathEnd, " HTTP/1.1") != 0)
        return RequestCheck::Bad;
    HandshakeRequest r;
    r.path = Cut(text.substr(4, pathEnd - 4));
    bool connectionUpgrade = false;
    bool upgradeWebSocket = false;
    bool version13 = false;
    bool protocolAsked = false;
    for (std::size_t at = firstLineEnd + 2; at < end;) {
        const std::size_t lineEnd = text.find("\r\n", at);
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 2;
        if (StartsWithNoCase(line, "Host:"))
            r.host = ValueAfter(line, 5);
        else if (StartsWithNoCase(line, "Origin:"))
            r.origin = ValueAfter(line, 7);
        else if (StartsWithNoCase(line, "Sec-WebSocket-Key:"))
            r.key = ValueAfter(line, 18);
        else if (StartsWithNoCase(line, "Sec-WebSocket-Version:"))
            version13 = ValueAfter(line, 22).rfind("13", 0) == 0;
        else if (StartsWithNoCase(line, "Connection:"))
            connectionUpgrade = Lower(ValueAfter(line, 11)).find("upgrade") != std::string::npos;
        else if (StartsWithNoCase(line, "Upgrade:"))
            upgradeWebSocket = StartsWithNoCase(ValueAfter(line, 8), "websocket");
        else if (StartsWithNoCase(line, "Sec-WebSocket-Protocol:"))
            protocolAsked = true;
    }
    if (r.host.empty() || r.key.empty() || !connectionUpgrade || !upgradeWebSocket || !version13 || protocolAsked)
        return RequestCheck::Bad;
    if (request != nullptr)
        *request = std::move(r);
    return RequestCheck::Valid;
}

std::string HostConnector_WEB::AcceptValue(const std::string& key)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(key + kHandshakeGuid), QCryptographicHash::Sha1);
    return digest.toBase64().toStdString();
}

void HostConnector_WEB::ReceiveFrames()
{
    if (!ProcessFrames())
        return;
    for (Net::SocketHandle client = client_.load();
         filled_ < kBufferSize && client != Net::kNoSocket && Readable(client); client = client_.load()) {
        const long received = Net::ReceiveFromSocket(client, receive_ + filled_, kBufferSize - filled_);
        if (received <= 0) {
            CloseClient(false);
            return;
        }
        filled_ += static_cast<std::int32_t>(received);
        if (!ProcessFrames())
            return;
    }
}

bool HostConnector_WEB::ProcessFrames()
{
    std::int32_t at = 0;
    while (filled_ - at >= 2) {
        const std::uint8_t first = receive_[at];
        const std::uint8_t second = receive_[at + 1];
        const std::uint8_t opcode = first & 0x0F;
        const bool known = opcode == 1 || opcode == 2 || opcode == 8 || opcode == 9 || opcode == 10;
        // An unmasked or fragmented frame, a reserved bit, an unknown
        // opcode, a 64-bit length or a frame that can never fit the buffer
        // would stall the connection: it is closed instead.
        if ((first & 0x80) == 0 || (first & 0x70) != 0 || !known || (second & 0x80) == 0) {
            CloseClient(true);
            return false;
        }
        std::int32_t header = 2;
        std::int64_t length = second & 0x7F;
        if (length == 127) {
            CloseClient(true);
            return false;
        }
        if (length == 126) {
            if (filled_ - at < 4)
                break;
            length = (std::int64_t(receive_[at + 2]) << 8) | receive_[at + 3];
            header = 4;
        }
        const std::int64_t total = header + 4 + length;
        if (total > kBufferSize) {
            CloseClient(true);
            return false;
        }
        if (filled_ - at < total)
            break;
        const std::uint8_t* mask = receive_ + at + header;
        const std::uint8_t* payload = mask + 4;
        if (opcode == 2 && length > 0) {
            qivCs_Enter(receiveLock_);
            QivSjChunk chunk;
            qivSjRbf_GetChunk(receiveBuffer_, QIVSJ_LINE_FREE, static_cast<std::int32_t>(length), &chunk);
            const bool fits = chunk.size == length;
            if (fits) {
                for (std::int64_t i = 0; i < length; ++i)
                    chunk.data[i] = payload[i] ^ mask[i % 4];
                qivSjRbf_PutChunk(receiveBuffer_, QIVSJ_LINE_DATA, &chunk);
            } else {
                qivSjRbf_UngetChunk(receiveBuffer_, QIVSJ_LINE_FREE, &chunk);
            }
            qivCs_Leave(receiveLock_);
            // Without room the frame stays for a later call.
            if (!fits)
                break;
        } else if (opcode == 8) {
            qivCs_Enter(receiveLock_);
            qivSjRbf_Reset(receiveBuffer_);
            qivCs_Leave(receiveLock_);
            CloseClient(true);
            return false;
        }
        at += static_cast<std::int32_t>(total);
    }
    if (at > 0) {
        std::memmove(receive_, receive_ + at, static_cast<std::size_t>(filled_ - at));
        filled_ -= at;
    }
    return true;
}

bool HostConnector_WEB::Send(std::uint16_t, const void* data, std::int64_t size)
{
    if (!IsConnected() || size > kMaxSendSize)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < size && IsConnected()) {
        const std::int64_t remaining = size - done;
        std::int32_t header = 0;
        std::int64_t part = 0;
        frame_[0] = kFinalBinary;
        if (remaining <= 125) {
            part = remaining;
            frame_[1] = static_cast<std::uint8_t>(part);
            header = 2;
        } else if (remaining <= 65535) {
            part = std::min<std::int64_t>(remaining, kBufferSize - 4);
            frame_[1] = 126;
            frame_[2] = static_cast<std::uint8_t>(part >> 8);
            frame_[3] = static_cast<std::uint8_t>(part);
            header = 4;
        } else {
            part = kBufferSize - 10;
            frame_[1] = 127;
            for (int i = 0; i < 8; ++i)
                frame_[2 + i] = static_cast<std::uint8_t>(i < 4 ? 0 : (part >> (8 * (7 - i))));
            header = 10;
        }
        std::memcpy(frame_ + header, bytes + done, static_cast<std::size_t>(part));
        const Net::SocketHandle client = client_.load();
        if (client == Net::kNoSocket || !Net::SendAllToSocket(client, frame_, static_cast<std::size_t>(header + part)))
            return false;
        done += part;
    }
    return done == size;
}
