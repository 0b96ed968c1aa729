#include <gtest/gtest.h>

#include "platform/socket/TcpSocket.h"
#include "preview/transport/HostConnector_WEB.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "tests/preview/PreviewTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Net = Qivx::Platform;
using namespace QivPreviewTest;
using Check = HostConnector_WEB::RequestCheck;

std::string Request(const std::string& extra, const std::string& version = "13")
{
    return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://example.com\r\nSec-WebSocket-Version: " +
           version + "\r\n" + extra + "\r\n";
}

// A browser's side of the connection, as raw bytes.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : socket_(Net::ConnectSocket("127.0.0.1", port)) {}
    ~RawClient()
    {
        if (socket_ != Net::kNoSocket)
            Net::CloseSocket(socket_);
    }
    bool Connected() const { return socket_ != Net::kNoSocket; }
    bool SendText(const std::string& text) { return Net::SendAllToSocket(socket_, text.data(), text.size()); }
    bool SendBytes(const Bytes& bytes) { return Net::SendAllToSocket(socket_, bytes.data(), bytes.size()); }
    // What arrives within the time, or until the peer closed.
    Bytes Read(std::size_t atLeast, std::chrono::milliseconds within = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + within;
        std::uint8_t buffer[65536];
        while (received_.size() < atLeast && std::chrono::steady_clock::now() < end) {
            if (Net::WaitSocketReadable(socket_, 10) != 1)
                continue;
            const long n = Net::ReceiveFromSocket(socket_, buffer, sizeof buffer);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            received_.insert(received_.end(), buffer, buffer + n);
        }
        return received_;
    }
    bool Closed() const { return closed_; }
    void Clear() { received_.clear(); }

private:
    Net::SocketHandle socket_;
    Bytes received_;
    bool closed_ = false;
};

// A client frame: masked, as RFC 6455 wants every client frame.
Bytes Frame(std::uint8_t first, const Bytes& payload, bool masked = true)
{
    Bytes frame{first};
    const std::uint8_t mask[4] = {0x37, 0xFA, 0x21, 0x3D};
    const std::uint8_t maskBit = masked ? 0x80 : 0x00;
    if (payload.size() <= 125) {
        frame.push_back(static_cast<std::uint8_t>(maskBit | payload.size()));
    } else {
        frame.push_back(maskBit | 126);
        frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        frame.push_back(static_cast<std::uint8_t>(payload.size()));
    }
    if (masked)
        frame.insert(frame.end(), mask, mask + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame.push_back(masked ? payload[i] ^ mask[i % 4] : payload[i]);
    return frame;
}

struct ParsedFrame {
    std::uint8_t first = 0;
    int lengthCode = 0;
    std::uint64_t length = 0;
};

// The server's frames (unmasked) in the bytes, and their payload joined.
std::vector<ParsedFrame> ParseFrames(const Bytes& bytes, Bytes* payload)
{
    std::vector<ParsedFrame> frames;
    std::size_t at = 0;
    while (at + 2 <= bytes.size()) {
        ParsedFrame f;
        f.first = bytes[at];
        f.lengthCode = bytes[at + 1] & 0x7F;
        std::size_t header = 2;
        if (f.lengthCode == 126) {
            f.length = (std::uint64_t(bytes[at + 2]) << 8) | bytes[at + 3];
            header = 4;
        } else if (f.lengthCode == 127) {
            for (int i = 0; i < 8; ++i)
                f.length = (f.length << 8) | bytes[at + 2 + i];
            header = 10;
        } else {
            f.length = static_cast<std::uint64_t>(f.lengthCode);
        }
        if (at + header + f.length > bytes.size())
            break;
        payload->insert(payload->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + header),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + header + f.length));
        frames.push_back(f);
        at += header + f.length;
    }
    return frames;
}

// A connector listening on a free port, its Connect running on a thread.
class WebConnection {
public:
    WebConnection()
    {
        connector_ = dynamic_cast<HostConnector_WEB*>(HostConnector::Create(HostConnectorConfig{19, 1, 0}));
        if (connector_ == nullptr)
            return;
        connector_->SetPortForTest(0);
        connectThread_ = std::thread([this] { result_ = connector_->Connect() ? 1 : 0; });
        WaitUntil([this] { return connector_->GetPort() != 0; });
    }
    ~WebConnection()
    {
        Finish();
        if (connector_ != nullptr)
            connector_->Destroy();
    }
    HostConnector_WEB* Connector() { return connector_; }
    std::uint16_t Port() const { return connector_ != nullptr ? connector_->GetPort() : 0; }
    // The result of Connect once it returned: 1 or 0.
    int Finish()
    {
        if (connectThread_.joinable())
            connectThread_.join();
        return result_.load();
    }
    // Opens a client on it and completes the handshake.
    bool Open(RawClient& client)
    {
        if (!client.Connected() || !client.SendText(Request("")))
            return false;
        const Bytes answer = client.Read(129);
        client.Clear();
        return Finish() == 1 && std::string(answer.begin(), answer.end()).find(" 101 ") != std::string::npos;
    }

private:
    HostConnector_WEB* connector_ = nullptr;
    std::thread connectThread_;
    std::atomic<int> result_{-1};
};

TEST(HostConnectorWebTest, OpeningRequestsAreCheckedFieldByField)
{
    struct Case {
        const char* what;
        std::string text;
        Check expected;
    };
    const std::string valid = Request("");
    const Case cases[] = {
        {"the RFC's sample", valid, Check::Valid},
        {"no empty line yet", valid.substr(0, valid.size() - 2), Check::Incomplete},
        {"header names in other case", "GET / HTTP/1.1\r\nhost: a\r\nupgrade: WebSocket\r\nconnection: keep-alive, Upgrade\r\n"
                                       "sec-websocket-key: k\r\nsec-websocket-version: 13\r\n\r\n",
         Check::Valid},
        {"version 12", Request("", "12"), Check::Bad},
        {"a subprotocol", Request("Sec-WebSocket-Protocol: chat\r\n"), Check::Bad},
        {"no host", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n"
                    "Sec-WebSocket-Version: 13\r\n\r\n",
         Check::Bad},
        {"no key", "GET / HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
                   "13\r\n\r\n",
         Check::Bad},
        {"not an upgrade", "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n",
         Check::Bad},
        {"another method", "POST / HTTP/1.1\r\nHost: a\r\n\r\n", Check::Bad},
        {"another protocol", "GET / HTTP/1.0\r\nHost: a\r\n\r\n", Check::Bad},
    };
    for (const Case& c : cases) {
        HostConnector_WEB::HandshakeRequest request;
        EXPECT_EQ(HostConnector_WEB::CheckRequest(c.text.data(), c.text.size(), &request), c.expected) << c.what;
    }
    HostConnector_WEB::HandshakeRequest request;
    ASSERT_EQ(HostConnector_WEB::CheckRequest(valid.data(), valid.size(), &request), Check::Valid);
    EXPECT_EQ(request.path, "/chat");
    EXPECT_EQ(request.host, "server.example.com");
    EXPECT_EQ(request.origin, "http://example.com");
    // Texts of the peer are cut, never stored whole.
    const std::string longPath = "GET /" + std::string(5000, 'p') + " HTTP/1.1\r\nHost: " + std::string(3000, 'h') +
                                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n"
                                 "Sec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(HostConnector_WEB::CheckRequest(longPath.data(), longPath.size(), &request), Check::Valid);
    EXPECT_EQ(request.path.size(), HostConnector_WEB::kMaxFieldLength);
    EXPECT_EQ(request.host.size(), HostConnector_WEB::kMaxFieldLength);
}

TEST(HostConnectorWebTest, AValidRequestIsAnsweredWithTheAcceptValueOfItsKey)
{
    WebConnection web;
    ASSERT_NE(web.Connector(), nullptr);
    RawClient client(web.Port());
    ASSERT_TRUE(client.SendText(Request("")));
    const Bytes answer = client.Read(129);
    EXPECT_EQ(std::string(answer.begin(), answer.end()),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_EQ(web.Finish(), 1);
    EXPECT_EQ(web.Connector()->GetState(), HostConnector_WEB::State::Open);
    EXPECT_TRUE(web.Connector()->IsConnected());
    EXPECT_STREQ(web.Connector()->GetAddress(), "127.0.0.1");
}

TEST(HostConnectorWebTest, ARefusedRequestGetsNoAnswerAndConnectGivesUpAfterItsLimit)
{
    for (const std::string& request : {Request("", "12"), Request("Sec-WebSocket-Protocol: chat\r\n")}) {
        WebConnection web;
        ASSERT_NE(web.Connector(), nullptr);
        const auto start = std::chrono::steady_clock::now();
        RawClient client(web.Port());
        ASSERT_TRUE(client.SendText(request));
        EXPECT_EQ(web.Finish(), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
        EXPECT_TRUE(client.Read(1, std::chrono::milliseconds(200)).empty());
        EXPECT_FALSE(web.Connector()->IsConnected());
    }
}

TEST(HostConnectorWebTest, SendsSplitIntoFinalBinaryFramesOfTheirSizeClass)
{
    WebConnection web;
    ASSERT_NE(web.Connector(), nullptr);
    RawClient client(web.Port());
    ASSERT_TRUE(web.Open(client));
    // The frames each remaining size takes: 7-bit lengths up to 125, 4092
    // bytes with 16-bit lengths up to 65535, 4086 with 64-bit lengths above.
    const auto expectedFrames = [](std::uint64_t size) {
        std::vector<std::pair<int, std::uint64_t>> frames;
        while (size > 0) {
            const std::uint64_t part = size <= 125 ? size : size <= 65535 ? std::min<std::uint64_t>(size, 4092) : 4086;
            frames.push_back({size <= 125 ? static_cast<int>(part) : size <= 65535 ? 126 : 127, part});
            size -= part;
        }
        return frames;
    };
    for (const std::size_t size : {std::size_t{100}, std::size_t{5000}, std::size_t{70000}}) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        ASSERT_TRUE(web.Connector()->Send(0, data.data(), static_cast<std::int64_t>(size))) << size;
        const auto expected = expectedFrames(size);
        const std::size_t wire = size + 2 * expected.size() +
                                 2 * std::count_if(expected.begin(), expected.end(), [](auto& f) { return f.first == 126; }) +
                                 8 * std::count_if(expected.begin(), expected.end(), [](auto& f) { return f.first == 127; });
        Bytes payload;
        const std::vector<ParsedFrame> frames = ParseFrames(client.Read(wire), &payload);
        client.Clear();
        ASSERT_EQ(frames.size(), expected.size()) << size;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].first, 0x82) << size << " frame " << i;
            EXPECT_EQ(frames[i].lengthCode, expected[i].first) << size << " frame " << i;
            EXPECT_EQ(frames[i].length, expected[i].second) << size << " frame " << i;
        }
        EXPECT_EQ(payload, data) << size;
    }
    EXPECT_FALSE(web.Connector()->Send(0, "", 0x7FFFFFF6));
}

TEST(HostConnectorWebTest, MaskedBinaryFramesCarryPacketsAndACloseFrameEndsTheConnection)
{
    WebConnection web;
    ASSERT_NE(web.Connector(), nullptr);
    RawClient client(web.Port());
    ASSERT_TRUE(web.Open(client));
    // The version answer of a compatible game, split over two frames.
    const Bytes version = PacketBuilder(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION).Build();
    ASSERT_TRUE(client.SendBytes(Frame(0x82, Bytes(version.begin(), version.begin() + 10))));
    ASSERT_TRUE(client.SendBytes(Frame(0x89, Bytes{1, 2})));
    ASSERT_TRUE(client.SendBytes(Frame(0x82, Bytes(version.begin() + 10, version.end()))));
    EXPECT_TRUE(WaitUntil([&] {
        web.Connector()->ReceiveAndDispatch();
        return web.Connector()->IsCompatible();
    }));
    ASSERT_TRUE(client.SendBytes(Frame(0x88, Bytes{})));
    EXPECT_TRUE(WaitUntil([&] {
        web.Connector()->ReceiveAndDispatch();
        return !web.Connector()->IsConnected();
    }));
    EXPECT_FALSE(web.Connector()->Send(0, "x", 1));
    // The close is answered and the socket closed.
    const Bytes rest = client.Read(3);
    EXPECT_GE(rest.size(), 2u);
    if (rest.size() >= 2) {
        EXPECT_EQ(rest[0], 0x88);
    }
    EXPECT_TRUE(client.Closed());
}

TEST(HostConnectorWebTest, FramesThatBreakTheRulesCloseOnlyTheirOwnConnection)
{
    const Bytes big(HostConnector_WEB::kBufferSize, 1);
    // Sized first: growing a two-byte vector gives g++ 12 a false -Warray-bounds.
    Bytes longLength(14, 0);
    longLength[0] = 0x82;
    longLength[1] = 0xFF;
    const std::vector<std::pair<const char*, Bytes>> broken = {
        {"unmasked", Frame(0x82, Bytes{1, 2, 3}, false)},
        {"not final", Frame(0x02, Bytes{1, 2, 3})},
        {"a reserved bit", Frame(0xC2, Bytes{1})},
        {"an unknown opcode", Frame(0x83, Bytes{1})},
        {"a 64-bit length", longLength},
        {"longer than the receive buffer", Frame(0x82, big)},
    };
    for (const auto& [what, frame] : broken) {
        WebConnection first;
        WebConnection second;
        ASSERT_NE(first.Connector(), nullptr);
        ASSERT_NE(second.Connector(), nullptr);
        RawClient a(first.Port());
        RawClient b(second.Port());
        ASSERT_TRUE(first.Open(a)) << what;
        ASSERT_TRUE(second.Open(b)) << what;
        ASSERT_TRUE(a.SendBytes(frame)) << what;
        EXPECT_TRUE(WaitUntil([&] {
            first.Connector()->ReceiveAndDispatch();
            return !first.Connector()->IsConnected();
        })) << what;
        // Until the connector closes the connection.
        a.Read(std::size_t(-1));
        EXPECT_TRUE(a.Closed()) << what;
        second.Connector()->ReceiveAndDispatch();
        EXPECT_TRUE(second.Connector()->IsConnected()) << what;
        EXPECT_TRUE(second.Connector()->Send(0, "ok", 2)) << what;
    }
}

} // namespace
