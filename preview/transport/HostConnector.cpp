#include "preview/transport/HostConnector.h"

#include "preview/transport/HostConnectorCallingAPIDirect.h"
#include "preview/transport/HostConnector_PC.h"
#include "preview/transport/HostConnector_WEB.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivDelegate.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivTimer.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

static_assert(QIV_CS_WORK_SIZE == 72, "the connector's lock areas hold one section each");
static_assert(QIV_DELEGATE_WORK_SIZE == 376, "the connector's worker area holds one delegate");

namespace {

std::mutex gCreateMutex;
bool gAllocatorInstalled = false;
thread_local HostConnector* tRequestConnector = nullptr;

// Names the connector as the calling thread's for the length of a request
// job.
class RequestScope {
public:
    explicit RequestScope(HostConnector* connector) : previous_(tRequestConnector) { tRequestConnector = connector; }
    ~RequestScope() { tRequestConnector = previous_; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    HostConnector* previous_;
};

void* PlainAllocate(void*, std::uint32_t size) { return std::malloc(size); }
void PlainFree(void*, void* block) { std::free(block); }

bool IsSocketPlatform(std::int32_t platform)
{
    switch (platform) {
    case 1: case 7: case 8: case 15: case 16: case 17: case 18: return true;
    default: return false;
    }
}

// A chunk header and its bytes travel as one unit; the last chunk of a
// socket upload is filled with zeros to a multiple of 32.
constexpr std::uint32_t ItemTarget(std::uint32_t itemId) { return QIVKESTO_ITEM_BIT | itemId; }

} // namespace

HostPacketItem HostPacketItem::Int(std::uint16_t id, std::uint64_t value)
{
    HostPacketItem item;
    item.id = id;
    item.integer = value;
    return item;
}

HostPacketItem HostPacketItem::Float(std::uint16_t id, double value)
{
    HostPacketItem item;
    item.kind = Kind::Real;
    item.id = id;
    item.real[0] = value;
    return item;
}

HostPacketItem HostPacketItem::Text(std::uint16_t id, const char* text)
{
    HostPacketItem item;
    item.kind = Kind::Text;
    item.id = id;
    item.text = text;
    item.length = text != nullptr ? static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(text) + 1, 0xFFFF)) : 0;
    return item;
}

HostPacketItem HostPacketItem::TextOrEmpty(std::uint16_t id, const char* text)
{
    return Text(id, text != nullptr ? text : "");
}

HostPacketItem HostPacketItem::Guid(std::uint16_t id, const std::uint8_t* bytes)
{
    HostPacketItem item;
    item.kind = Kind::Bytes16;
    item.id = id;
    item.bytes = bytes;
    return item;
}

HostPacketItem HostPacketItem::Vector(std::uint16_t id, const float* xyz)
{
    HostPacketItem item;
    item.kind = Kind::Vector;
    item.id = id;
    for (int i = 0; i < 3; ++i)
        item.real[i] = xyz != nullptr ? xyz[i] : 0.0;
    return item;
}

void HostPacketItem::WriteAll(QivKestoPacketWriter& writer, const HostPacketItem* items, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const HostPacketItem& item = items[i];
        switch (item.kind) {
        case Kind::Integer: writer.Integer(item.id, item.integer); break;
        case Kind::Real: writer.Float(item.id, item.real[0]); break;
        case Kind::Text: writer.Text(item.id, item.text, item.length); break;
        case Kind::Bytes16: writer.Bytes16(item.id, item.bytes); break;
        case Kind::Vector: writer.Vector(item.id, item.real[0], item.real[1], item.real[2]); break;
        }
    }
}

std::int64_t HostPacketItem::Bytes() const
{
    return kind == Kind::Text ? qivKestoPacket_TextItemBytes(length) : qivKestoPacket_ItemBytes(id);
}

HostConnector::HostConnector(const HostConnectorConfig& config)
    : config_(config), inProcess_(config.inProcess == 1)
{
}

HostConnector::~HostConnector() = default;

HostConnector* HostConnector::Create(const HostConnectorConfig& config)
{
    QivKestoMonitorLoc* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(gCreateMutex);
        if (!gAllocatorInstalled) {
            gAllocatorInstalled = true;
            if (qivKesto_IsUserAllocatorRegistered() == 0) {
                qivKesto_SetUserMallocFunction(PlainAllocate, nullptr);
                qivKesto_SetUserFreeFunction(PlainFree, nullptr);
            }
        }
        monitor = qivKestoExMonitor_GetMonitor();
        if (monitor == nullptr) {
            QivKestoExMonitorConfig monitorConfig;
            monitorConfig.communicationBufferSize = static_cast<std::int32_t>(kReceiveBufferSize);
            if (!qivKestoExMonitor_Initialize(&monitorConfig, nullptr, 0, config.inProcess == 1))
                return nullptr;
            monitor = qivKestoExMonitor_GetMonitor();
        }
    }
    if (monitor == nullptr)
        return nullptr;
    monitor->SetInProcessMode(config.inProcess == 1);
    HostConnector* connector = nullptr;
    if (IsSocketPlatform(config.platform)) {
        if (config.inProcess == 1)
            connector = new (std::nothrow) HostConnectorCallingAPIDirect(config);
        else
            connector = new (std::nothrow) HostConnector_PC(config);
    }
    // A browser game reaches this program over WebSocket.
    if (config.platform == 19 && config.inProcess != 1)
        connector = new (std::nothrow) HostConnector_WEB(config);
    if (connector == nullptr)
        return nullptr;
    connector->monitor_ = monitor;
    if (!connector->Initialize()) {
        connector->Destroy();
        return nullptr;
    }
    return connector;
}

bool HostConnector::Initialize()
{
    stateLock_ = qivCs_Create(stateLockArea_, sizeof stateLockArea_);
    sendLock_ = qivCs_Create(sendLockArea_, sizeof sendLockArea_);
    if (stateLock_ == nullptr || sendLock_ == nullptr)
        return false;
    busLevels_ = new (std::nothrow) BusLevelBlock[6];
    if (busLevels_ == nullptr)
        return false;
    if (inProcess_) {
        receiveLock_ = qivKestoMonitor_GetPacketLock();
        receiveBuffer_ = monitor_ != nullptr ? monitor_->GetSendRingBuffer() : nullptr;
    } else {
        receiveLock_ = qivCs_Create(receiveLockArea_, sizeof receiveLockArea_);
        // The extra room keeps every packet that fits the ring contiguous,
        // even one that straddles its end.
        const QivSjRbfConfig ring{0, static_cast<std::int32_t>(kReceiveBufferSize),
                                  static_cast<std::int32_t>(kReceiveBufferSize), 32, "HostConnectorReceive"};
        const std::int32_t size = qivSjRbf_CalculateWorkSize(&ring);
        receiveWork_ = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
        receiveBuffer_ = receiveWork_ != nullptr ? qivSjRbf_Create(&ring, receiveWork_, static_cast<std::size_t>(size))
                                                 : nullptr;
    }
    if (receiveLock_ == nullptr || receiveBuffer_ == nullptr)
        return false;
    qivTimer_Initialize();
    timerRegistered_ = true;
    request_ = CueSheetRequest{};
    return true;
}

HostConnector* HostConnector::GetCurrentRequestConnector() { return tRequestConnector; }

void HostConnector::Destroy()
{
    ending_ = true;
    if (worker_ != nullptr) {
        qivDelegate_Destroy(worker_);
        worker_ = nullptr;
    }
    if (IsConnected())
        Disconnect();
    PrepareEnd();
    if (!inProcess_) {
        if (receiveBuffer_ != nullptr)
            qivSjRbf_Destroy(receiveBuffer_);
        std::free(receiveWork_);
        if (receiveLock_ != nullptr)
            qivCs_Destroy(receiveLock_);
    }
    receiveBuffer_ = nullptr;
    receiveWork_ = nullptr;
    receiveLock_ = nullptr;
    if (stateLock_ != nullptr) {
        qivCs_Enter(stateLock_);
        ReleaseAllItems(dataItems_);
        ReleaseAllItems(players_);
        ReleaseAllItems(voicePools_);
        ReleaseAllItems(autoModulations_);
        qivCs_Leave(stateLock_);
    }
    std::free(configurationRequest_.copy);
    configurationRequest_.copy = nullptr;
    delete[] busLevels_;
    busLevels_ = nullptr;
    if (timerRegistered_)
        qivTimer_Finalize();
    timerRegistered_ = false;
    EndTransport();
    if (stateLock_ != nullptr)
        qivCs_Destroy(stateLock_);
    if (sendLock_ != nullptr)
        qivCs_Destroy(sendLock_);
    stateLock_ = nullptr;
    sendLock_ = nullptr;
    delete this;
}

void HostConnector::ReleaseAllItems(QivList& list)
{
    while (QivListItem* item = list.Head()) {
        list.Remove(item);
        item->Release();
    }
}

void HostConnector::SetAddress(const char*) {}

const char* HostConnector::GetAddress() const { return ""; }

QivKestoPreviewItem* HostConnector::FindItem(QivList& list, std::uint32_t id) const
{
    for (QivListItem* at = list.Head(); at != nullptr; at = at->next) {
        auto* item = static_cast<QivKestoPreviewItem*>(at);
        if (item->id == id)
            return item;
    }
    return nullptr;
}

bool HostConnector::ListHolds(QivList& list, std::uint32_t id)
{
    qivCs_Enter(stateLock_);
    const bool found = FindItem(list, id) != nullptr;
    qivCs_Leave(stateLock_);
    return found;
}

bool HostConnector::HasPlayer(std::uint32_t player) { return ListHolds(players_, player); }
bool HostConnector::HasVoicePool(std::uint32_t pool) { return ListHolds(voicePools_, pool); }
bool HostConnector::HasDataItem(std::uint32_t item) { return ListHolds(dataItems_, item); }

std::int32_t HostConnector::GetPlayerStatus(std::uint32_t player)
{
    qivCs_Enter(stateLock_);
    const QivKestoPreviewItem* item = FindItem(players_, player);
    const std::int32_t status = item != nullptr ? item->status : -1;
    qivCs_Leave(stateLock_);
    return status;
}

bool HostConnector::SetPlayerNoteOnHandle(std::uint32_t player, void* handle)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* item = FindItem(players_, player);
    if (item != nullptr)
        item->handle = handle;
    qivCs_Leave(stateLock_);
    return item != nullptr;
}

void HostConnector::GetPeerVersionText(char* buffer, std::size_t bufferSize) const
{
    if (buffer == nullptr || bufferSize == 0)
        return;
    qivCs_Enter(stateLock_);
    const std::size_t n = std::min(std::strlen(peerVersionText_), bufferSize - 1);
    std::memcpy(buffer, peerVersionText_, n);
    buffer[n] = '\0';
    qivCs_Leave(stateLock_);
}

// --- Sending -----------------------------------------------------------------

bool HostConnector::SendLocked(std::uint16_t kind, const void* data, std::int64_t size)
{
    qivCs_Enter(sendLock_);
    const bool sent = Send(kind, data, size);
    qivCs_Leave(sendLock_);
    return sent;
}

HostConnector::UploadHold::UploadHold(HostConnector& connector) : lock_(connector.sendLock_) { qivCs_Enter(lock_); }

HostConnector::UploadHold::~UploadHold() { qivCs_Leave(lock_); }

bool HostConnector::SendChunkLocked(std::uint16_t kind, std::uint32_t targetId, const void* data, std::int64_t bytes,
                                    std::int64_t filled)
{
    std::uint8_t header[QIVKESTO_PACKET_HEADER_SIZE];
    qivKestoPacket_PutChunkHeader(header, kind, targetId, filled);
    static const std::uint8_t kZeros[32] = {};
    qivCs_Enter(sendLock_);
    bool sent = Send(kind, header, sizeof header) && (bytes == 0 || Send(kind, data, bytes));
    if (sent && filled > bytes)
        sent = Send(kind, kZeros, filled - bytes);
    qivCs_Leave(sendLock_);
    return sent;
}

std::int32_t HostConnector::BuildAndSendPacket(std::uint16_t kind, std::uint8_t category, std::uint32_t targetId,
                                               std::uint64_t timeStamp, std::uint64_t threadId, std::uint16_t code,
                                               std::int64_t parameterBytes, std::int32_t itemCount,
                                               const HostPacketItem* items)
{
    const std::int64_t size = qivKestoPacket_SizeFor(parameterBytes);
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
    QivKestoPacketWriter writer(packet.data(), size);
    HostPacketItem::WriteAll(writer, items, items != nullptr ? itemCount : 0);
    if (!writer.Finish(qivKestoPacket_ParameterHeader(kind, category, timeStamp, code, targetId, threadId))) {
        // A packet cut at its size would carry a damaged last item: it is
        // not sent at all.
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014011622:Packet buffer overflow.");
        return 0;
    }
    if (inProcess_)
        return monitor_ != nullptr ? monitor_->ExecuteCommand(packet.data(), size) : 0;
    return SendLocked(kind, packet.data(), size) ? 1 : 0;
}

std::int32_t HostConnector::SendDataChunked(const void* data, std::int64_t size, std::uint32_t itemId,
                                            std::uint16_t beginKind, std::uint16_t chunkKind, std::int32_t requestId)
{
    const std::uint32_t target = ItemTarget(itemId);
    const HostPacketItem items[] = {HostPacketItem::Int(QIVKESTO_PARAM_SIZE, static_cast<std::uint64_t>(size)),
                                    HostPacketItem::Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId))};
    const std::int64_t bytes = items[0].Bytes() + items[1].Bytes();
    const UploadHold hold(*this);
    // A failed begin or chunk is reported as a failure: the caller drops the
    // item it made for the upload instead of keeping one the peer never got.
    if (BuildAndSendPacket(beginKind, 0, target, 0, 0, QIVKESTO_PACKET_UPLOAD_CODE, bytes, 2, items) == 0)
        return 0;
    const bool sent = SendChunks(data, size, chunkKind, target);
    return inProcess_ ? lastChunkResult_ : (sent ? 1 : 0);
}

bool HostConnector::SendChunks(const void* data, std::int64_t size, std::uint16_t chunkKind, std::uint32_t target)
{
    const auto* at = static_cast<const std::uint8_t*>(data);
    if (inProcess_) {
        // One chunk with everything, not rounded.
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(size + QIVKESTO_PACKET_HEADER_SIZE));
        qivKestoPacket_PutChunkHeader(chunk.data(), chunkKind, target, size);
        if (size > 0)
            std::memcpy(chunk.data() + QIVKESTO_PACKET_HEADER_SIZE, at, static_cast<std::size_t>(size));
        lastChunkResult_ =
            monitor_ != nullptr ? monitor_->ExecuteCommand(chunk.data(), static_cast<std::int64_t>(chunk.size())) : 0;
        return lastChunkResult_ != 0;
    }
    for (std::int64_t done = 0; done < size;) {
        const std::int64_t filled = qivKestoPacket_SocketChunkBytes(size - done);
        const std::int64_t part = std::min(filled, size - done);
        if (!SendChunkLocked(chunkKind, target, at + done, part, filled))
            return false;
        done += part;
    }
    return true;
}

std::int32_t HostConnector::SendConfigurationData(std::int64_t size, const void* data)
{
    const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_SIZE, static_cast<std::uint64_t>(size));
    const UploadHold hold(*this);
    const std::int32_t result = BuildAndSendPacket(QIVKESTO_PACKET_KCF_DATA, 0, 0, 0, 0, 0, item.Bytes(), 1, &item);
    configurationSent_ = true;
    if (result == 0)
        return 0;
    const bool sent = SendChunks(data, size, QIVKESTO_PACKET_KCF_DATA + 2, 0);
    return inProcess_ ? lastChunkResult_ : (sent ? result : 0);
}

std::uint32_t HostConnector::AppendDataItem()
{
    QivKestoPreviewItem* item = QivKestoPreviewItem::Create(QivKestoPreviewItemKind::Data);
    if (item == nullptr)
        return 0;
    const std::uint32_t id = item->id;
    qivCs_Enter(stateLock_);
    dataItems_.Append(item);
    qivCs_Leave(stateLock_);
    return id;
}

void HostConnector::RemoveDataItem(std::uint32_t id)
{
    qivCs_Enter(stateLock_);
    QivKestoPreviewItem* still = FindItem(dataItems_, id);
    if (still != nullptr)
        dataItems_.Remove(still);
    qivCs_Leave(stateLock_);
    if (still != nullptr)
        still->Release();
}

std::uint32_t HostConnector::SendCueSheetData(std::int64_t size, const void* data, std::uint32_t itemId)
{
    if (config_.mode == 0) {
        const std::uint32_t id = AppendDataItem();
        if (id == 0)
            return 0;
        if (SendDataChunked(data, size, id, QIVKESTO_PACKET_NEW_KCB_DATA, QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0) != 0)
            return id;
        RemoveDataItem(id);
        return 0;
    }
    if (config_.mode == 1) {
        if (HasDataItem(itemId))
            SendDataChunked(data, size, itemId, QIVKESTO_PACKET_NEW_KCB_DATA, QIVKESTO_PACKET_NEW_KCB_DATA + 2, 0);
        return itemId;
    }
    return 0;
}

bool HostConnector::UpdateCueSheetData(std::uint32_t itemId, const void* data, std::int64_t size)
{
    if (!HasDataItem(itemId))
        return false;
    return SendDataChunked(data, size, itemId, QIVKESTO_PACKET_KCB_UPDATE, QIVKESTO_PACKET_KCB_UPDATE + 2, 0) != 0;
}

bool HostConnector::UpdateConfigurationData(const void* data, std::int64_t size)
{
    if (!configurationSent_)
        return false;
    return SendDataChunked(data, size, 0, QIVKESTO_PACKET_KCF_UPDATE, QIVKESTO_PACKET_KCF_UPDATE + 2, 0) != 0;
}

std::int32_t HostConnector::SendRequestedData(bool isConfiguration, std::int64_t size, const void* data,
                                              std::int32_t requestId)
{
    if (isConfiguration) {
        const std::int32_t result = SendDataChunked(data, size, 0, QIVKESTO_PACKET_REQUESTED_KCF,
                                                    QIVKESTO_PACKET_REQUESTED_KCF + 2, requestId);
        configurationSent_ = true;
        return result;
    }
    const std::uint32_t id = AppendDataItem();
    if (id == 0)
        return 0;
    if (SendDataChunked(data, size, id, QIVKESTO_PACKET_REQUESTED_KCB, QIVKESTO_PACKET_REQUESTED_KCB + 2, requestId) == 0) {
        RemoveDataItem(id);
        return 0;
    }
    return static_cast<std::int32_t>(id);
}

std::int32_t HostConnector::ReplyToRequest(bool isConfiguration, std::int32_t requestId, std::int32_t result)
{
    // Each answer ends its own request: a cue-sheet request the game sent
    // while its configuration request was served stays open.
    qivCs_Enter(stateLock_);
    if (!isConfiguration) {
        requestId = request_.requestId;
        request_ = CueSheetRequest{};
    } else {
        configurationRequestOpen_ = false;
    }
    qivCs_Leave(stateLock_);
    const HostPacketItem items[] = {HostPacketItem::Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(requestId)),
                                    HostPacketItem::Int(QIVKESTO_PARAM_RESULT, static_cast<std::uint32_t>(result))};
    return BuildAndSendPacket(isConfiguration ? QIVKESTO_PACKET_KCF_REPLY : QIVKESTO_PACKET_KCB_REPLY, 0, 0, 0, 0, 0,
                              items[0].Bytes() + items[1].Bytes(), 2, items);
}

std::int32_t HostConnector::RequestVersion()
{
    return BuildAndSendPacket(QIVKESTO_PACKET_VERSION, 0, QIVKESTO_PROTOCOL_VERSION, 0, 0, 0, 0, 0, nullptr);
}

std::int32_t HostConnector::SendConnect()
{
    return BuildAndSendPacket(QIVKESTO_PACKET_CONNECT, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

std::int32_t HostConnector::SendDisconnect()
{
    return BuildAndSendPacket(QIVKESTO_PACKET_DISCONNECT, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

std::int32_t HostConnector::StartLogging(std::uint32_t mode)
{
    logging_ = true;
    logRecordSeen_ = false;
    const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_LOG_RECORD_MODE, mode);
    return BuildAndSendPacket(QIVKESTO_PACKET_LOG_START, 0, 0, 0, 0, 0, item.Bytes(), 1, &item);
}

std::int32_t HostConnector::StopLogging()
{
    logging_ = false;
    return BuildAndSendPacket(QIVKESTO_PACKET_LOG_STOP, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

void HostConnector::SetErrorTextCallback(ErrorTextCallbackFunc callback)
{
    errorTextCallback_.store(callback);
    if (callback != nullptr) {
        // Error records are sent whatever the mask; mode 2 asks for nothing
        // else.
        const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_LOG_RECORD_MODE, 2);
        BuildAndSendPacket(QIVKESTO_PACKET_LOG_START, 0, 0, 0, 0, 0, item.Bytes(), 1, &item);
    }
}

std::int32_t HostConnector::StartBounce(const char* path, std::int32_t channels)
{
    const HostPacketItem items[] = {HostPacketItem::Int(QIVKESTO_PARAM_RACK_ID, 0), HostPacketItem::Text(QIVKESTO_PARAM_PATH, path),
                                    HostPacketItem::Int(QIVKESTO_PARAM_NUM_CH, static_cast<std::uint32_t>(channels))};
    return BuildAndSendPacket(QIVKESTO_PACKET_START_BOUNCE, 0, 0, 0, 0, 0,
                              items[0].Bytes() + items[1].Bytes() + items[2].Bytes(), 3, items);
}

std::int32_t HostConnector::StopBounce()
{
    const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_RACK_ID, 0);
    return BuildAndSendPacket(QIVKESTO_PACKET_STOP_BOUNCE, 0, 0, 0, 0, 0, item.Bytes(), 1, &item);
}

std::int32_t HostConnector::InitializeFileSystem(std::int32_t loaders)
{
    const HostPacketItem item = HostPacketItem::Int(QIVKESTO_PARAM_NUM_LOADERS, static_cast<std::uint32_t>(loaders));
    return BuildAndSendPacket(QIVKESTO_PACKET_FILE_SYSTEM, 0, 0, 0, 0, 5000, item.Bytes(), 1, &item);
}

std::int32_t HostConnector::FinalizeFileSystem()
{
    return BuildAndSendPacket(QIVKESTO_PACKET_FILE_SYSTEM, 0, 0, 0, 0, 5001, 0, 0, nullptr);
}

// --- Receiving ---------------------------------------------------------------

bool HostConnector::ReceiveAndDispatch()
{
    if (receiveBuffer_ == nullptr || receiveLock_ == nullptr)
        return false;
    for (;;) {
        qivCs_Enter(receiveLock_);
        QivSjChunk chunk;
        qivSjRbf_GetChunk(receiveBuffer_, QIVSJ_LINE_DATA, 0x7FFFFFFF, &chunk);
        if (chunk.size == 0) {
            qivCs_Leave(receiveLock_);
            break;
        }
        if (chunk.size < QIVKESTO_PACKET_HEADER_SIZE) {
            qivSjRbf_UngetChunk(receiveBuffer_, QIVSJ_LINE_DATA, &chunk);
            qivCs_Leave(receiveLock_);
            break;
        }
        const std::int64_t size = qivKestoPacket_Be32(chunk.data);
        if (size < QIVKESTO_PACKET_HEADER_SIZE || size > kReceiveBufferSize) {
            // Such a packet can never be completed or consumed: the
            // connection ends here rather than waiting for it forever.
            qivSjRbf_Reset(receiveBuffer_);
            qivCs_Leave(receiveLock_);
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2025011501:The peer announced a packet of %d bytes; the connection is closed.", size);
            OnProtocolError();
            return false;
        }
        if (chunk.size < size) {
            qivSjRbf_UngetChunk(receiveBuffer_, QIVSJ_LINE_DATA, &chunk);
            qivCs_Leave(receiveLock_);
            break;
        }
        QivSjChunk packet;
        QivSjChunk rest;
        qivSjChunk_Split(&chunk, static_cast<std::int32_t>(size), &packet, &rest);
        if (rest.size > 0)
            qivSjRbf_UngetChunk(receiveBuffer_, QIVSJ_LINE_DATA, &rest);
        qivCs_Leave(receiveLock_);
        DispatchPacket(packet.data, size);
        qivCs_Enter(receiveLock_);
        qivSjRbf_PutChunk(receiveBuffer_, QIVSJ_LINE_FREE, &packet);
        qivCs_Leave(receiveLock_);
        StartRequestJobIfReady();
    }
    DestroyWorkerIfIdle();
    // A request that became ready while the previous job still ran starts
    // now, without waiting for the next packet.
    StartRequestJobIfReady();
    return true;
}

void HostConnector::StartRequestJobIfReady()
{
    if (previewCallback_.load() == nullptr || worker_ != nullptr)
        return;
    if (configurationWaiting_) {
        configurationWaiting_ = false;
        StartConfigurationJob();
        return;
    }
    qivCs_Enter(stateLock_);
    const bool start = request_.open && request_.ready && !request_.jobStarted;
    if (start)
        request_.jobStarted = true;
    qivCs_Leave(stateLock_);
    if (!start)
        return;
    worker_ = qivDelegate_Create(workerArea_, sizeof workerArea_);
    workerServesConfiguration_ = false;
    if (worker_ != nullptr)
        qivDelegate_Post(worker_, CueSheetJob, this);
}

void HostConnector::DestroyWorkerIfIdle()
{
    if (worker_ != nullptr && !qivDelegate_IsBusy(worker_)) {
        qivDelegate_Destroy(worker_);
        worker_ = nullptr;
    }
}

void HostConnector::CueSheetJob(void* argument)
{
    auto* self = static_cast<HostConnector*>(argument);
    const RequestScope scope(self);
    qivCs_Enter(self->stateLock_);
    const CueSheetRequest request = self->request_;
    qivCs_Leave(self->stateLock_);
    PreviewCallbackFunc callback = self->previewCallback_.load();
    const std::int32_t taken =
        callback != nullptr ? callback(self->GetConnectionId(), request.command, request.size, request.targetId,
                                       request.guid, request.numStreamKwb, request.requestId, request.name)
                            : 0;
    // An owner that refused after answering has closed the request: the
    // game gets one answer. The game's next request may be open by then;
    // no job has started for it, and it waits for its own.
    qivCs_Enter(self->stateLock_);
    const bool stillOpen = self->request_.open && self->request_.jobStarted;
    qivCs_Leave(self->stateLock_);
    if (taken == 0 && stillOpen)
        self->ReplyToRequest(false, request.requestId, 0);
}

void HostConnector::ConfigurationJob(void* argument)
{
    auto* self = static_cast<HostConnector*>(argument);
    const RequestScope scope(self);
    ConfigurationRequest& r = self->configurationRequest_;
    const QivKestoPacketReader reader(r.copy, r.copySize);
    std::int64_t value = 0;
    r.size = reader.Integer(QIVKESTO_PARAM_SIZE, &value) ? static_cast<std::int32_t>(value) : 0;
    r.targetId = reader.Integer(QIVKESTO_PARAM_TARGET_ID, &value) ? static_cast<std::uint32_t>(value) : 0;
    r.numCategories = reader.Integer(QIVKESTO_PARAM_NUM_CATEGORIES, &value) ? static_cast<std::int32_t>(value) : 0;
    r.requestId = reader.Integer(QIVKESTO_PARAM_REQUEST_ID, &value) ? static_cast<std::int32_t>(value) : 0;
    if (!reader.Text(QIVKESTO_PARAM_KCB_NAME, r.name, sizeof r.name))
        r.name[0] = '\0';
    // A name that does not fit is the game's fault: refused, never compared
    // cut short.
    const bool tooLong = NameTooLong(reader, sizeof r.name);
    if (tooLong)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2025011541:A configuration request names a binary longer than %d bytes; it is refused.",
                       static_cast<std::int64_t>(sizeof r.name - 1));
    static const std::uint8_t kNoGuid[16] = {};
    PreviewCallbackFunc callback = self->previewCallback_.load();
    const std::int32_t taken = callback != nullptr && !tooLong
                                   ? callback(self->GetConnectionId(), KcfRequest, r.size, r.targetId, kNoGuid,
                                              r.numCategories, r.requestId, r.name)
                                   : 0;
    qivCs_Enter(self->stateLock_);
    const bool stillOpen = self->configurationRequestOpen_;
    self->configurationRequestOpen_ = false;
    qivCs_Leave(self->stateLock_);
    if (taken == 0 && stillOpen) {
        const HostPacketItem items[] = {
            HostPacketItem::Int(QIVKESTO_PARAM_REQUEST_ID, static_cast<std::uint32_t>(r.requestId)),
            HostPacketItem::Int(QIVKESTO_PARAM_RESULT, 0)};
        self->BuildAndSendPacket(QIVKESTO_PACKET_KCF_REPLY, 0, 0, 0, 0, 0, items[0].Bytes() + items[1].Bytes(), 2,
                                 items);
    }
}
