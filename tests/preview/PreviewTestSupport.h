#pragma once

#include "platform/socket/TcpSocket.h"
#include "preview/transport/HostConnector.h"
#include "preview/transport/HostConnector_PC.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QivPreviewTest {

using Bytes = std::vector<std::uint8_t>;

// Every wait of these tests ends after this long, so a fault fails instead
// of hanging: a limit only a hang reaches.
constexpr std::chrono::milliseconds kDeadline = QivTest::kPatience;

// Polls the condition until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kDeadline);

// A TCP peer on 127.0.0.1 that the connector under test talks to: it
// listens on a free port (or the one given), takes one connection and
// sends and receives raw bytes.
class LoopbackPeer {
public:
    explicit LoopbackPeer(std::uint16_t port = 0);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return listener_ != Qivx::Platform::kNoSocket; }
    std::uint16_t Port() const { return port_; }
    bool Accept();
    bool Send(const Bytes& bytes);
    // What has arrived so far, read within the time given.
    const Bytes& Received(std::chrono::milliseconds within = std::chrono::milliseconds(200));
    // Waits until at least `count` bytes arrived.
    bool ReceiveAtLeast(std::size_t count);
    // The packets among what arrived (chunks included), split by their
    // declared sizes.
    std::vector<Bytes> Packets();
    void ClearReceived() { received_.clear(); }
    // Whether a read found the connection closed by the other side.
    bool PeerClosed() const { return peerClosed_; }
    void CloseConnection();

private:
    Qivx::Platform::SocketHandle listener_ = Qivx::Platform::kNoSocket;
    Qivx::Platform::SocketHandle connection_ = Qivx::Platform::kNoSocket;
    std::uint16_t port_ = 0;
    Bytes received_;
    bool peerClosed_ = false;
};

// A target for the client: it accepts connections one after the other and
// answers each version request with the version it is given (none for 0);
// on request it sends a packet to the connection in hand. It keeps every
// packet it received (chunks included), in order.
class FakeTarget {
public:
    explicit FakeTarget(std::uint32_t version, const char* address = "127.0.0.1");
    ~FakeTarget();
    FakeTarget(const FakeTarget&) = delete;
    FakeTarget& operator=(const FakeTarget&) = delete;

    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }
    bool SawDisconnect() const { return sawDisconnect_.load(); }
    void SendOnCurrent(const Bytes& packet);
    // Sends the packet again at every turn of its loop (about every 10 ms)
    // while a connection stands.
    void Repeat(const Bytes& packet);
    std::vector<Bytes> Packets();
    void ClearPackets();
    // Ends the connection in hand, as a game that goes away.
    void Drop();

private:
    void Run();

    Qivx::Platform::SocketHandle listener_ = Qivx::Platform::kNoSocket;
    std::uint16_t port_ = 0;
    std::uint32_t version_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> sawDisconnect_{false};
    Qivx::Platform::SocketHandle connection_ = Qivx::Platform::kNoSocket;
    Bytes received_;
    std::mutex lock_;
    std::vector<Bytes> outgoing_;
    std::vector<Bytes> packets_;
    Bytes repeated_;
    std::thread thread_;
};

// A parameter packet built with the shared writer.
class PacketBuilder {
public:
    explicit PacketBuilder(std::uint16_t kind, std::uint16_t code = 0, std::uint32_t target = 0);
    PacketBuilder& Int(std::uint16_t id, std::uint64_t value);
    PacketBuilder& Float(std::uint16_t id, double value);
    PacketBuilder& Text(std::uint16_t id, const std::string& text);
    PacketBuilder& Guid(std::uint16_t id, const std::uint8_t* bytes);
    PacketBuilder& TimeStamp(std::uint64_t value);
    Bytes Build() const;

private:
    QivKestoPacketHeader header_;
    std::vector<HostPacketItem> items_;
    std::vector<std::string> texts_;
    std::vector<std::vector<std::uint8_t>> guids_;
};

// A TCP connector to the peer's port, connected; null when it could not be.
HostConnector_PC* ConnectTo(LoopbackPeer& peer, std::int32_t platform = 1, std::int32_t mode = 0);

// Fields of one received packet.
QivKestoPacketHeader HeaderOf(const Bytes& packet);

} // namespace QivPreviewTest
