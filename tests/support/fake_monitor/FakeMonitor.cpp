#include "tests/support/fake_monitor/FakeMonitor.h"

#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <cstring>
#include <string>

namespace Net = Qivx::Platform;

FakeMonitor::FakeMonitor(Script script) : script_(std::move(script))
{
    listener_ = Net::OpenTcpSocket();
    if (listener_ == Net::kNoSocket)
        return;
    Net::SetSocketReuseAddress(listener_);
    if (!Net::BindSocket(listener_, "127.0.0.1", 0) || !Net::ListenOnSocket(listener_, 1)) {
        Net::CloseSocket(listener_);
        listener_ = Net::kNoSocket;
        return;
    }
    port_ = Net::GetSocketPort(listener_);
    thread_ = std::thread([this] { Run(); });
}

FakeMonitor::~FakeMonitor()
{
    stopping_ = true;
    CloseConnection();
    if (thread_.joinable())
        thread_.join();
    if (listener_ != Net::kNoSocket)
        Net::CloseSocket(listener_);
}

void FakeMonitor::Run()
{
    while (!stopping_ && Net::WaitSocketReadable(listener_, 20) == 0) {
    }
    if (stopping_)
        return;
    char address[Net::kIPv4TextSize];
    const Net::SocketHandle peer = Net::AcceptConnection(listener_, address);
    if (peer == Net::kNoSocket)
        return;
    peer_ = peer;
    std::vector<std::uint8_t> pending;
    std::uint8_t piece[4096];
    while (!stopping_) {
        const long received = Net::ReceiveFromSocketWithin(peer, piece, sizeof piece, 20);
        if (received == Net::kReceiveTimedOut)
            continue;
        if (received <= 0)
            break;
        pending.insert(pending.end(), piece, piece + received);
        while (pending.size() >= 4) {
            const std::uint32_t size = qivKestoPacket_Be32(pending.data());
            if (size < 32 || pending.size() < size)
                break;
            std::vector<std::uint8_t> packet(pending.begin(), pending.begin() + size);
            pending.erase(pending.begin(), pending.begin() + size);
            QivKestoPacketHeader header;
            qivKestoPacket_GetHeader(packet.data(), static_cast<std::int64_t>(packet.size()), &header);
            {
                std::lock_guard<std::mutex> guard(mutex_);
                received_.push_back(packet);
            }
            changed_.notify_all();
            if (header.kind == QIVKESTO_PACKET_VERSION && !script_.silent) {
                std::vector<std::uint8_t> answer = Header(QIVKESTO_PACKET_VERSION, 32, script_.version);
                answer.insert(answer.end(), script_.afterVersion.begin(), script_.afterVersion.end());
                Send(answer);
            }
            if (header.kind == QIVKESTO_PACKET_LOG_START && !script_.onLogStart.empty()) {
                Send(script_.onLogStart);
                if (script_.closeAfterSending)
                    CloseConnection();
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(sendMutex_);
        if (peer_.exchange(Net::kNoSocket) != Net::kNoSocket)
            Net::ShutdownSocket(peer);
        Net::CloseSocket(peer);
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        peerClosed_ = true;
    }
    changed_.notify_all();
}

std::vector<std::vector<std::uint8_t>> FakeMonitor::Received() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

bool FakeMonitor::WaitForKind(std::uint16_t kind, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (const std::vector<std::uint8_t>& packet : received_)
            if (packet.size() >= 6 && (packet[4] << 8 | packet[5]) == kind)
                return true;
        return false;
    });
}

bool FakeMonitor::WaitForPeerClose(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return peerClosed_; });
}

bool FakeMonitor::Send(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(sendMutex_);
    const Net::SocketHandle peer = peer_.load();
    return peer != Net::kNoSocket && Net::SendAllToSocket(peer, bytes.data(), bytes.size());
}

void FakeMonitor::CloseConnection()
{
    // The reading thread closes it once its read has returned.
    const Net::SocketHandle peer = peer_.exchange(Net::kNoSocket);
    if (peer != Net::kNoSocket)
        Net::ShutdownSocket(peer);
}

std::vector<std::uint8_t> FakeMonitor::Record(std::uint16_t kind, std::uint16_t code,
                                              const std::vector<std::pair<std::uint16_t, std::uint64_t>>& integers,
                                              std::uint16_t textId, const char* text)
{
    std::int64_t bytes = 0;
    for (const auto& item : integers)
        bytes += qivKestoPacket_ItemBytes(item.first);
    const std::int32_t length = text != nullptr ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
    if (text != nullptr)
        bytes += qivKestoPacket_TextItemBytes(length);
    const std::int64_t size = qivKestoPacket_SizeFor(bytes);
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
    QivKestoPacketWriter writer(packet.data(), size);
    for (const auto& [id, value] : integers)
        writer.Integer(id, value);
    if (text != nullptr)
        writer.Text(textId, text, length);
    writer.Finish(qivKestoPacket_ParameterHeader(kind, 0, 1000, code, 0, 1));
    return packet;
}

std::vector<std::uint8_t> FakeMonitor::Header(std::uint16_t kind, std::uint32_t size, std::uint32_t targetId)
{
    std::vector<std::uint8_t> packet(32);
    QivKestoPacketHeader header;
    header.size = size;
    header.kind = kind;
    header.targetId = targetId;
    qivKestoPacket_PutHeader(packet.data(), header);
    return packet;
}

std::vector<std::uint8_t> FakeMonitor::Scripted(const std::string& name)
{
    const auto good = [](std::uint16_t code) {
        return Record(QIVKESTO_PACKET_LOG_RECORD, code, {{QIVKESTO_PARAM_NUM_USED_VOICES, 1}});
    };
    std::vector<std::uint8_t> bytes = good(2001);
    const auto add = [&bytes](const std::vector<std::uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); };
    if (name == "bad-records") {
        // An id past the parameter table, then a text whose count runs past
        // its record.
        std::vector<std::uint8_t> unknown = good(2002);
        unknown[32] = 478 >> 8;
        unknown[33] = 478 & 0xFF;
        std::vector<std::uint8_t> overlong =
            Record(QIVKESTO_PACKET_LOG_RECORD, 2060, {}, QIVKESTO_PARAM_ERROR_STRING, "E1:text");
        overlong[34] = 0x7F;
        overlong[35] = 0xFF;
        add(unknown);
        add(overlong);
        add(good(2003));
        return bytes;
    }
    if (name == "message") {
        add(Record(QIVKESTO_PACKET_LOG_RECORD, 2060, {}, QIVKESTO_PARAM_ERROR_STRING, "E1:a runtime message"));
        return bytes;
    }
    if (name == "short") {
        add(Header(QIVKESTO_PACKET_LOG_RECORD, 8));
        return bytes;
    }
    if (name == "long") {
        add(Header(QIVKESTO_PACKET_LOG_RECORD, 0x80000000u));
        return bytes;
    }
    if (name == "cut") {
        const std::vector<std::uint8_t> next = good(2004);
        bytes.insert(bytes.end(), next.begin(), next.begin() + 20);
        return bytes;
    }
    return {};
}
