#include "tests/preview/PreviewTestSupport.h"

#include <thread>

#include "runtime/monitor/QivKestoMonitorParameters.h"

namespace Net = Qivx::Platform;

namespace QivPreviewTest {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

LoopbackPeer::LoopbackPeer(std::uint16_t port)
{
    listener_ = Net::OpenTcpSocket();
    if (listener_ == Net::kNoSocket)
        return;
    if (!Net::SetSocketReuseAddress(listener_) || !Net::BindSocket(listener_, "127.0.0.1", port) ||
        !Net::ListenOnSocket(listener_, 4)) {
        Net::CloseSocket(listener_);
        listener_ = Net::kNoSocket;
        return;
    }
    port_ = Net::GetSocketPort(listener_);
}

LoopbackPeer::~LoopbackPeer()
{
    CloseConnection();
    if (listener_ != Net::kNoSocket)
        Net::CloseSocket(listener_);
}

bool LoopbackPeer::Accept()
{
    if (listener_ == Net::kNoSocket || Net::WaitSocketReadable(listener_, static_cast<int>(kDeadline.count())) != 1)
        return false;
    char peer[Net::kIPv4TextSize] = {};
    connection_ = Net::AcceptConnection(listener_, peer);
    return connection_ != Net::kNoSocket;
}

bool LoopbackPeer::Send(const Bytes& bytes)
{
    return connection_ != Net::kNoSocket && Net::SendAllToSocket(connection_, bytes.data(), bytes.size());
}

const Bytes& LoopbackPeer::Received(std::chrono::milliseconds within)
{
    const auto end = std::chrono::steady_clock::now() + within;
    std::uint8_t buffer[65536];
    while (connection_ != Net::kNoSocket && std::chrono::steady_clock::now() < end) {
        if (Net::WaitSocketReadable(connection_, 5) != 1)
            continue;
        const long n = Net::ReceiveFromSocket(connection_, buffer, sizeof buffer);
        if (n <= 0) {
            peerClosed_ = true;
            break;
        }
        received_.insert(received_.end(), buffer, buffer + n);
    }
    return received_;
}

bool LoopbackPeer::ReceiveAtLeast(std::size_t count)
{
    return WaitUntil([&] { return Received(std::chrono::milliseconds(5)).size() >= count; });
}

std::vector<Bytes> LoopbackPeer::Packets()
{
    std::vector<Bytes> out;
    std::size_t at = 0;
    while (received_.size() - at >= 32) {
        const std::size_t size = qivKestoPacket_Be32(received_.data() + at);
        if (size < 32 || received_.size() - at < size)
            break;
        out.emplace_back(received_.begin() + static_cast<std::ptrdiff_t>(at),
                         received_.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return out;
}

void LoopbackPeer::CloseConnection()
{
    if (connection_ != Net::kNoSocket)
        Net::CloseSocket(connection_);
    connection_ = Net::kNoSocket;
}

FakeTarget::FakeTarget(std::uint32_t version, const char* address) : version_(version)
{
    listener_ = Net::OpenTcpSocket();
    if (listener_ != Net::kNoSocket && Net::SetSocketReuseAddress(listener_) &&
        Net::BindSocket(listener_, address, 0) && Net::ListenOnSocket(listener_, 4))
        port_ = Net::GetSocketPort(listener_);
    thread_ = std::thread([this] { Run(); });
}

FakeTarget::~FakeTarget()
{
    stop_ = true;
    thread_.join();
    if (listener_ != Net::kNoSocket)
        Net::CloseSocket(listener_);
}

void FakeTarget::SendOnCurrent(const Bytes& packet)
{
    std::lock_guard<std::mutex> guard(lock_);
    outgoing_.push_back(packet);
}

void FakeTarget::Repeat(const Bytes& packet)
{
    std::lock_guard<std::mutex> guard(lock_);
    repeated_ = packet;
}

std::vector<Bytes> FakeTarget::Packets()
{
    std::lock_guard<std::mutex> guard(lock_);
    return packets_;
}

void FakeTarget::ClearPackets()
{
    std::lock_guard<std::mutex> guard(lock_);
    packets_.clear();
}

void FakeTarget::Drop() { drop_ = true; }

void FakeTarget::Run()
{
    while (!stop_) {
        if (connection_ != Net::kNoSocket && drop_.exchange(false)) {
            Net::CloseSocket(connection_);
            connection_ = Net::kNoSocket;
        }
        if (connection_ == Net::kNoSocket) {
            if (Net::WaitSocketReadable(listener_, 20) != 1)
                continue;
            char address[Net::kIPv4TextSize];
            connection_ = Net::AcceptConnection(listener_, address);
            ++connections_;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const Bytes& packet : outgoing_)
                Net::SendAllToSocket(connection_, packet.data(), packet.size());
            outgoing_.clear();
            if (!repeated_.empty())
                Net::SendAllToSocket(connection_, repeated_.data(), repeated_.size());
        }
        if (Net::WaitSocketReadable(connection_, 10) != 1)
            continue;
        std::uint8_t buffer[65536];
        const long n = Net::ReceiveFromSocket(connection_, buffer, sizeof buffer);
        if (n <= 0) {
            Net::CloseSocket(connection_);
            connection_ = Net::kNoSocket;
            received_.clear();
            continue;
        }
        received_.insert(received_.end(), buffer, buffer + n);
        while (received_.size() >= 32 && received_.size() >= qivKestoPacket_Be32(received_.data())) {
            const QivKestoPacketHeader h = HeaderOf(received_);
            if (h.size < 32)
                break;
            if (h.kind == QIVKESTO_PACKET_VERSION && version_ != 0) {
                const Bytes answer = PacketBuilder(QIVKESTO_PACKET_VERSION, 0, version_)
                                         .Text(QIVKESTO_PARAM_VERSION_STRING, "fake")
                                         .Build();
                Net::SendAllToSocket(connection_, answer.data(), answer.size());
            }
            if (h.kind == QIVKESTO_PACKET_DISCONNECT)
                sawDisconnect_ = true;
            {
                std::lock_guard<std::mutex> guard(lock_);
                packets_.emplace_back(received_.begin(), received_.begin() + h.size);
            }
            received_.erase(received_.begin(), received_.begin() + h.size);
        }
    }
    if (connection_ != Net::kNoSocket)
        Net::CloseSocket(connection_);
}

PacketBuilder::PacketBuilder(std::uint16_t kind, std::uint16_t code, std::uint32_t target)
{
    header_.kind = kind;
    header_.code = code;
    header_.targetId = target;
    header_.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    texts_.reserve(32);
    guids_.reserve(32);
}

PacketBuilder& PacketBuilder::Int(std::uint16_t id, std::uint64_t value)
{
    items_.push_back(HostPacketItem::Int(id, value));
    return *this;
}

PacketBuilder& PacketBuilder::Float(std::uint16_t id, double value)
{
    items_.push_back(HostPacketItem::Float(id, value));
    return *this;
}

PacketBuilder& PacketBuilder::Text(std::uint16_t id, const std::string& text)
{
    texts_.push_back(text);
    items_.push_back(HostPacketItem::Text(id, texts_.back().c_str()));
    return *this;
}

PacketBuilder& PacketBuilder::Guid(std::uint16_t id, const std::uint8_t* bytes)
{
    guids_.emplace_back(bytes, bytes + 16);
    items_.push_back(HostPacketItem::Guid(id, guids_.back().data()));
    return *this;
}

PacketBuilder& PacketBuilder::TimeStamp(std::uint64_t value)
{
    header_.timeStamp = value;
    return *this;
}

Bytes PacketBuilder::Build() const
{
    std::int64_t bytes = 0;
    for (const HostPacketItem& item : items_)
        bytes += item.Bytes();
    Bytes out(static_cast<std::size_t>(qivKestoPacket_SizeFor(bytes)));
    QivKestoPacketWriter writer(out.data(), static_cast<std::int64_t>(out.size()));
    HostPacketItem::WriteAll(writer, items_.data(), static_cast<std::int32_t>(items_.size()));
    writer.Finish(header_);
    return out;
}

HostConnector_PC* ConnectTo(LoopbackPeer& peer, std::int32_t platform, std::int32_t mode)
{
    auto* connector = dynamic_cast<HostConnector_PC*>(HostConnector::Create(HostConnectorConfig{platform, mode, 0}));
    if (connector == nullptr)
        return nullptr;
    connector->SetAddress("127.0.0.1");
    connector->SetPortForTest(peer.Port());
    if (!connector->Connect() || !peer.Accept()) {
        connector->Destroy();
        return nullptr;
    }
    return connector;
}

QivKestoPacketHeader HeaderOf(const Bytes& packet)
{
    QivKestoPacketHeader h;
    qivKestoPacket_GetHeader(packet.data(), static_cast<std::int64_t>(packet.size()), &h);
    return h;
}

} // namespace QivPreviewTest
