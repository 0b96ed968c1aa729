#include "runtime/log/QivKestoExMonitor.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::int32_t kSendBufferAlignment = 32;
constexpr std::uint16_t kCloseCode = 2136;

std::mutex gInitMutex;
std::atomic<QivKestoMonitorLoc*> gMonitor{nullptr};
// Set by the first start and kept: a packet for a stopped monitor is
// handled as before the table existed.
std::atomic<const QivKestoMonitorCommandTable*> gCommands{nullptr};
// A peer on the socket that logs receives the runtime's errors and warnings
// as error records ("Error", category 2).
void RecordRuntimeMessage(const char* message, std::int64_t, std::int64_t, const void*)
{
    constexpr std::int32_t kErrorApi = 60;
    constexpr std::uint8_t kErrorCategory = 2;
    // A record that does not fit reports an error itself.
    thread_local bool recording = false;
    QivKestoMonitorLoc* m = gMonitor.load();
    if (recording || m == nullptr || m->inProcess || !m->logging.load() || !m->serverPeer.load())
        return;
    recording = true;
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_ERROR_STRING, message}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kErrorCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kErrorApi, 1, params);
    recording = false;
}

QivSjRbfConfig SendBufferConfig(const QivKestoExMonitorConfig& config)
{
    // The extra room as large as the ring keeps every packet contiguous, so
    // a reader can take one that straddles the ring's end in one piece.
    return QivSjRbfConfig{1, config.communicationBufferSize, config.communicationBufferSize, kSendBufferAlignment,
                          "QivKestoMonitorSend"};
}

} // namespace

std::int64_t qivKestoExMonitor_CalculateWorkSize(const QivKestoExMonitorConfig* config)
{
    const QivKestoExMonitorConfig c = config != nullptr ? *config : QivKestoExMonitorConfig{};
    const QivSjRbfConfig ring = SendBufferConfig(c);
    const std::int32_t ringSize = qivSjRbf_CalculateWorkSize(&ring);
    if (ringSize < 0)
        return -1;
    return std::int64_t(QIV_CS_WORK_SIZE) + ringSize;
}

bool qivKestoMonitor_InitializeConnection(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                          bool inProcess, const QivKestoMonitorCommandTable* commands)
{
    std::lock_guard<std::mutex> guard(gInitMutex);
    if (gMonitor.load() != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010120915:The monitor is already initialized.");
        return false;
    }
    const QivKestoExMonitorConfig c = config != nullptr ? *config : QivKestoExMonitorConfig{};
    if (c.communicationBufferSize <= 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2020022601:Communication buffer size must be greater than 0.");
        return false;
    }
    const std::int64_t needed = qivKestoExMonitor_CalculateWorkSize(&c);
    bool owns = false;
    if (work == nullptr) {
        work = needed > 0 ? std::malloc(std::size_t(needed)) : nullptr;
        if (work == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011053124", -3);
            return false;
        }
        workSize = std::size_t(needed);
        owns = true;
    }
    if (needed < 0 || workSize < std::size_t(needed) || !qivKestoMonitor_InitializeContext()) {
        if (owns)
            std::free(work);
        return false;
    }
    QivKestoMonitorLoc* m = qivKestoMonitor_GetContext();
    auto* base = static_cast<std::uint8_t*>(work);
    m->packetLock = qivCs_Create(base, QIV_CS_WORK_SIZE);
    const QivSjRbfConfig ring = SendBufferConfig(c);
    m->sendBuffer = m->packetLock != nullptr
                        ? qivSjRbf_Create(&ring, base + QIV_CS_WORK_SIZE, workSize - QIV_CS_WORK_SIZE)
                        : nullptr;
    if (m->sendBuffer == nullptr) {
        if (m->packetLock != nullptr)
            qivCs_Destroy(m->packetLock);
        m->packetLock = nullptr;
        qivKestoMonitor_FinalizeContext();
        if (owns)
            std::free(work);
        return false;
    }
    m->workArea = work;
    m->workSize = workSize;
    m->ownsWork = owns;
    m->inProcess = inProcess;
    m->peerDetached = 0;
    m->logging = false;
    m->logCategoryMask = 0;
    m->sendBufferNest = 0;
    m->statusLogInterval = c.maxPlaybackStatusSteps;
    gCommands = commands;
    gMonitor = m;
    qivErr_SetMonitorCallback(RecordRuntimeMessage);
    return true;
}

void qivKestoMonitor_FinalizeConnection()
{
    std::lock_guard<std::mutex> guard(gInitMutex);
    QivKestoMonitorLoc* m = gMonitor.exchange(nullptr);
    if (m == nullptr)
        return;
    qivErr_SetMonitorCallback(nullptr);
    gCommands.load()->finalizeFs(m);
    qivSjRbf_Destroy(m->sendBuffer);
    qivCs_Destroy(m->packetLock);
    if (m->ownsWork)
        std::free(m->workArea);
    m->sendBuffer = nullptr;
    m->packetLock = nullptr;
    m->workArea = nullptr;
    m->workSize = 0;
    m->ownsWork = false;
    m->logging = false;
    m->statusLogInterval = -1;
    qivKestoMonitor_FinalizeContext();
}

QivKestoMonitorLoc* qivKestoExMonitor_GetMonitor() { return gMonitor.load(); }

const QivKestoMonitorCommandTable* qivKestoMonitor_GetCommandTable() { return gCommands.load(); }

QivCs* qivKestoMonitor_GetPacketLock()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    return m != nullptr ? m->packetLock : nullptr;
}

void qivKestoMonitor_LockSendBuffer()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    if (m == nullptr)
        return;
    qivCs_Enter(m->packetLock);
    ++m->sendBufferNest;
}

void qivKestoMonitor_UnlockSendBuffer()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    if (m == nullptr || m->sendBufferNest <= 0)
        return;
    --m->sendBufferNest;
    qivCs_Leave(m->packetLock);
}

bool qivKestoMonitor_IsLogging()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    return m != nullptr && m->logging.load();
}

bool qivKestoMonitor_IsConnected()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    if (m == nullptr)
        return false;
    // The in-process peer is connected while attached; a remote one once it
    // announced itself on the packet server.
    if (m->inProcess)
        return m->peerDetached == 0;
    return m->serverPeer.load() && m->toolConnected.load();
}

std::int32_t qivKestoMonitor_GetStatusLogInterval()
{
    QivKestoMonitorLoc* m = gMonitor.load();
    return m != nullptr ? m->statusLogInterval : -1;
}

void qivKestoMonitor_SendClosePackets()
{
    if (gMonitor.load() == nullptr)
        return;
    for (std::uint16_t kind : {std::uint16_t{5}, std::uint16_t{4}})
        qivKestoLog_WritePacket(kind, 0, qivKestoLog_GetTimeStamp(), kCloseCode, 0, 0, nullptr, 0);
}

void qivKestoMonitor_NotifyRackChange(const QivKestoMonitorRackInfo* rack, std::int32_t rackId, std::int32_t purpose)
{
    if (gMonitor.load() == nullptr)
        return;
    constexpr std::uint16_t kRendererType = 177, kSpeakerMapping = 246, kPreviewRackType = 397, kRackId = 250;
    if (rack != nullptr) {
        const QivKestoLogParam params[] = {{kRendererType, &rack->soundRendererType},
                                           {kSpeakerMapping, &rack->speakerMapping},
                                           {kPreviewRackType, &purpose},
                                           {kRackId, &rackId}};
        qivKestoLog_WritePacket(QIVKESTO_PACKET_RACK_CHANGE, 0, qivKestoLog_GetTimeStamp(), 2, std::uint32_t(rackId),
                                0, params, 4);
    } else {
        const QivKestoLogParam params[] = {{kRackId, &rackId}};
        qivKestoLog_WritePacket(QIVKESTO_PACKET_RACK_CHANGE, 0, qivKestoLog_GetTimeStamp(), 0, std::uint32_t(rackId),
                                0, params, 1);
    }
}

int QivKestoMonitorLoc::ExecuteCommand(std::uint8_t* packet, std::int64_t size)
{
    return qivKestoMonitor_ExecutePacket(this, packet, size, !inProcess);
}

void QivKestoMonitorLoc::TearDownPreview()
{
    if (const QivKestoMonitorCommandTable* commands = gCommands.load())
        commands->tearDownPreview(this);
}

int qivKestoMonitor_ExecutePacket(QivKestoMonitorLoc* m, const std::uint8_t* packet, std::int64_t size,
                                  bool fromSocket)
{
    if (m == nullptr || m->sessionRefused.load())
        return 0;
    const QivKestoPacketReader reader(packet, size);
    const QivKestoMonitorCommandTable* commands = gCommands.load();
    if (!reader.Valid() || commands == nullptr)
        return 0;
    const QivKestoPacketHeader& h = reader.Header();
    switch (h.kind) {
    case QIVKESTO_PACKET_LOG_START: {
        std::int64_t mask = 0;
        reader.Integer(QIVKESTO_PARAM_LOG_RECORD_MODE, &mask);
        m->logCategoryMask = static_cast<std::uint32_t>(mask);
        qivKestoLog_ResetLogId();
        commands->logStarted();
        m->logging = true;
        // The tool reads the session's settings from its first record and
        // the runtime's current state from the dump that follows.
        qivKestoLog_WriteSessionRecord(static_cast<std::uint32_t>(mask));
        qivKestoLog_DumpState();
        return 1;
    }
    case QIVKESTO_PACKET_LOG_STOP:
        m->logging = false;
        return 1;
    case QIVKESTO_PACKET_CONNECT:
        m->toolConnected = true;
        return 1;
    case QIVKESTO_PACKET_DISCONNECT:
        // The peer's session ends: its logging and its preview with it.
        m->logging = false;
        m->toolConnected = false;
        m->disconnectRequested = true;
        commands->endPeerPreview(m, fromSocket);
        return 1;
    case QIVKESTO_PACKET_VERSION: {
        const QivKestoLogParam params[] = {{QIVKESTO_PARAM_VERSION_STRING, QIVKESTO_LOG_VERSION_STRING}};
        return qivKestoLog_WritePacket(QIVKESTO_PACKET_VERSION, 0, qivKestoLog_GetTimeStamp(), 0,
                                       QIVKESTO_PROTOCOL_VERSION, 0, params, 1)
                   ? 1
                   : 0;
    }
    case QIVKESTO_PACKET_COMMAND: {
        const int result = commands->executePreview(m, reader, fromSocket);
        commands->writePlayerStates();
        return result;
    }
    case QIVKESTO_COMMAND_FILE_SYSTEM: {
        std::int64_t loaders = 0;
        const bool given = reader.Integer(QIVKESTO_PARAM_NUM_LOADERS, &loaders);
        const std::int32_t count = static_cast<std::int32_t>(loaders);
        return commands->executeFs(m, h.code, given ? &count : nullptr);
    }
    case QIVKESTO_COMMAND_START_CAPTURE:
    case QIVKESTO_COMMAND_STOP_CAPTURE: {
        // Only the program the runtime is linked into may name a capture
        // file: a remote peer must not write where it likes.
        if (fromSocket)
            return 0;
        std::int64_t rackId = -1;
        reader.Integer(QIVKESTO_PARAM_RACK_ID, &rackId);
        if (h.kind == QIVKESTO_COMMAND_STOP_CAPTURE) {
            commands->stopCapture(static_cast<std::int32_t>(rackId));
            return 1;
        }
        char path[1024];
        if (!reader.Text(QIVKESTO_PARAM_PATH, path, sizeof path))
            path[0] = '\0';
        std::int64_t channels = 0;
        reader.Integer(QIVKESTO_PARAM_NUM_CH, &channels);
        commands->startCapture(path, static_cast<std::int32_t>(channels), static_cast<std::int32_t>(rackId));
        return 1;
    }
    case 49: case 51: case 53: case 55: case 65: case 67: case 75: case 77: case 83: case 85: case 89: case 91:
        return commands->executeUpload(m, reader);
    case QIVKESTO_PACKET_KCB_REPLY:
    case QIVKESTO_PACKET_KCF_REPLY:
    case QIVKESTO_PACKET_BUSY: {
        // The tool's answer to a request of this runtime (in-game preview).
        std::int64_t requestId = 0;
        std::int64_t result = 0;
        reader.Integer(QIVKESTO_PARAM_REQUEST_ID, &requestId);
        reader.Integer(QIVKESTO_PARAM_RESULT, &result);
        qivKestoMonitor_RecordReply(h.kind, static_cast<std::int32_t>(requestId), static_cast<std::int32_t>(result));
        return 1;
    }
    default:
        return 0;
    }
}
