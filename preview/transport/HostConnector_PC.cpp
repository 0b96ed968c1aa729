#include "preview/transport/HostConnector_PC.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Net = Qivx::Platform;

namespace {

constexpr int kReceivePiece = 4096;
std::atomic<std::uint16_t> gPortOverride{0};
constexpr const char* kDefaultAddress = "127.0.0.1";

// The port of a mode: 0 preview, 1 in-game preview; platform 15 has its
// own pair. Other modes keep the port they had.
std::uint16_t PortFor(std::int32_t platform, std::int32_t mode, std::uint16_t current)
{
    if (mode == 0)
        return platform == 15 ? 4600 : 2001;
    if (mode == 1)
        return platform == 15 ? 4602 : 2003;
    return current;
}

} // namespace

void HostConnector_PC::SetPortOverrideForTest(std::uint16_t port) { gPortOverride.store(port); }

HostConnector_PC::HostConnector_PC(const HostConnectorConfig& config) : HostConnector(config)
{
    libraryStarted_ = Net::StartSocketLibrary();
    std::strcpy(address_, kDefaultAddress);
}

HostConnector_PC::~HostConnector_PC() = default;

void HostConnector_PC::EndTransport()
{
    Disconnect();
    if (libraryStarted_)
        Net::EndSocketLibrary();
    libraryStarted_ = false;
}

bool HostConnector_PC::IsConnected()
{
    const bool connected = socketConnected_.load();
    connected_ = connected;
    return connected;
}

void HostConnector_PC::SetAddress(const char* address)
{
    const char* text = address != nullptr && address[0] != '\0' ? address : kDefaultAddress;
    const std::size_t n = std::min(std::strlen(text), sizeof address_ - 1);
    std::memcpy(address_, text, n);
    address_[n] = '\0';
}

bool HostConnector_PC::Connect()
{
    const std::uint16_t override = gPortOverride.load();
    port_ = testPort_ != 0 ? testPort_ : override != 0 ? override : PortFor(config_.platform, config_.mode, port_);
    socketConnected_ = false;
    const Net::SocketHandle socket = Net::OpenTcpSocket();
    if (socket == Net::kNoSocket) {
        lastError_ = Net::GetLastSocketError();
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016071128:The socket function returned error. : %d\n", lastError_.load());
        Disconnect();
        return false;
    }
    socket_ = socket;
    std::uint32_t address = 0;
    const int parsed = Net::ParseIPv4Address(address_, &address);
    if (parsed == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022021700:Not in presentation format.\n");
        Disconnect();
        return false;
    }
    if (parsed < 0) {
        lastError_ = Net::GetLastSocketError();
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022021822:The inet_pton function returned error. : %d\n",
                       lastError_.load());
        Disconnect();
        return false;
    }
    if (!Net::ConnectSocketTo(socket, address, port_)) {
        lastError_ = Net::GetLastSocketError();
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016071438:The connect function returned error. : %d\n",
                       lastError_.load());
        Disconnect();
        return false;
    }
    // A live update goes out as a header and its chunks in separate writes:
    // held back for the game's delayed acknowledgement they would reach it
    // frames late.
    Net::SetSocketNoDelay(socket);
    error_ = false;
    stopping_ = false;
    socketConnected_ = true;
    connected_ = true;
    thread_ = qivThread_Create(threadArea_, sizeof threadArea_, ReceiveThread, this, "HostConnector_RecieveThread");
    if (thread_ == nullptr) {
        Disconnect();
        return false;
    }
    return true;
}

void HostConnector_PC::Disconnect()
{
    stopping_ = true;
    const Net::SocketHandle socket = socket_.exchange(Net::kNoSocket);
    // A socket that never connected has nothing to shut down.
    if (socket != Net::kNoSocket && socketConnected_) {
        // Shutting down wakes the receive thread's blocking read.
        if (!Net::ShutdownSocket(socket))
            lastError_ = Net::GetLastSocketError();
    }
    if (thread_ != nullptr) {
        qivThread_Destroy(thread_);
        thread_ = nullptr;
    }
    if (socket != Net::kNoSocket)
        Net::CloseSocket(socket);
    error_ = false;
    socketConnected_ = false;
    connected_ = false;
}

void HostConnector_PC::OnProtocolError() { Disconnect(); }

bool HostConnector_PC::ReceiveAndDispatch()
{
    if (error_) {
        Disconnect();
        return false;
    }
    if (!socketConnected_)
        return false;
    return HostConnector::ReceiveAndDispatch();
}

void HostConnector_PC::ReceiveThread(void* argument)
{
    auto* self = static_cast<HostConnector_PC*>(argument);
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(kReceivePiece));
    if (buffer == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016071122", -3);
        self->error_ = true;
        return;
    }
    if (self->error_) {
        std::free(buffer);
        return;
    }
    self->receiving_ = true;
    const Net::SocketHandle socket = self->socket_.load();
    long received = 0;
    while (!self->stopping_ && (received = Net::ReceiveFromSocket(socket, buffer, kReceivePiece)) > 0) {
        std::int64_t done = 0;
        while (done < received && !self->stopping_) {
            qivCs_Enter(self->receiveLock_);
            QivSjChunk chunk;
            qivSjRbf_GetChunk(self->receiveBuffer_, QIVSJ_LINE_FREE, static_cast<std::int32_t>(received - done), &chunk);
            if (chunk.size > 0) {
                std::memcpy(chunk.data, buffer + done, static_cast<std::size_t>(chunk.size));
                qivSjRbf_PutChunk(self->receiveBuffer_, QIVSJ_LINE_DATA, &chunk);
                done += chunk.size;
            }
            qivCs_Leave(self->receiveLock_);
            // The dispatcher frees room as it consumes packets; the wait
            // never holds the lock.
            if (done < received && chunk.size == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (received < 0 && !self->stopping_) {
        const int code = Net::GetLastSocketError();
        self->lastError_ = code;
        if (!Net::IsQuietSocketError(code))
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016071424:The recv function returned error. : %d\n", code);
    }
    std::free(buffer);
    qivCs_Enter(self->receiveLock_);
    qivSjRbf_Reset(self->receiveBuffer_);
    qivCs_Leave(self->receiveLock_);
    self->receiving_ = false;
    self->error_ = true;
}

bool HostConnector_PC::Send(std::uint16_t, const void* data, std::int64_t size)
{
    if (!IsConnected())
        return false;
    const Net::SocketHandle socket = socket_.load();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < size) {
        const long sent = Net::SendToSocket(socket, bytes + done, static_cast<std::size_t>(size - done));
        if (sent < 0) {
            const int code = Net::GetLastSocketError();
            lastError_ = code;
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016071126:The send function returned error. : %d\n", code);
            error_ = true;
            return false;
        }
        // A send that took part of the bytes is completed by the next one.
        done += sent;
    }
    return true;
}

std::int64_t HostConnector_PC::SendRawData(std::uint32_t itemId, std::int64_t size, const void* data)
{
    const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_SIZE, static_cast<std::uint64_t>(size));
    const UploadHold hold(*this);
    if (BuildAndSendPacket(QIVKESTO_PACKET_RAW_DATA, 0, 0, 0, 0, 0, item.Bytes(), 1, &item) == 0)
        return 0;
    if (!SendChunks(data, size, QIVKESTO_PACKET_RAW_DATA + 2, QIVKESTO_ITEM_BIT | itemId) || size <= 0)
        return 0;
    // The last chunk: the rest after the full ones, filled to 32.
    const std::int64_t rest = size % QIVKESTO_PACKET_CHUNK_DATA_SIZE;
    return rest == 0 ? QIVKESTO_PACKET_CHUNK_DATA_SIZE : qivKestoPacket_SocketChunkBytes(rest);
}
