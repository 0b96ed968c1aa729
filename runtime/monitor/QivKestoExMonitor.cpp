#include "runtime/monitor/QivKestoExMonitor.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/monitor/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/QivKestoMonitorCapture.h"
#include "runtime/voice/QivKestoCore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr std::int32_t kSendBufferAlignment = 32;
constexpr std::uint16_t kLogRecordModeParameter = 129;
constexpr std::uint16_t kCloseCode = 2136;

std::mutex gInitMutex;
std::atomic<QivKestoMonitorLoc*> gMonitor{nullptr};

// The monitor's part of every server step.
void MonitorServerStep(void*)
{
    qivKestoMonitor_ExecuteFsServer(gMonitor.load());
}

QivSjRbfConfig SendBufferConfig(const QivKestoExMonitorConfig& config)
{
    return QivSjRbfConfig{1, config.communicationBufferSize, 0, kSendBufferAlignment, "QivKestoMonitorSend"};
}

std::uint32_t BigAt(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

constexpr std::uint16_t kPathParameter = 57;
constexpr std::uint16_t kNumChParameter = 130;
constexpr std::uint16_t kNumLoadersParameter = 131;
constexpr std::uint16_t kRackIdParameter = 250;

// The parameter items of a packet, one at a time; stops at the first item
// that is unknown or does not fit.
class ParameterReader {
public:
    ParameterReader(const std::uint8_t* packet, std::int64_t end) : packet_(packet), end_(end) {}

    // Calls f(id, value, length) for every item; a string's value starts at
    // its 16-bit length.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::int64_t p = QIVKESTO_PACKET_HEADER_SIZE; p + 2 <= end_;) {
            const std::int32_t id = std::int32_t(BigAt(packet_ + p, 2));
            if (id > QIVKESTO_MONITOR_MAX_PARAMETER_ID)
                return;
            const std::int32_t type = qivKestoMonitor_GetParameterType(id);
            std::int64_t length = qivKestoMonitor_GetParameterSize(id);
            if (type == QIVKESTO_MONITOR_TYPE_HANDLE)
                length = packet_[6];
            if (p + 2 + length > end_)
                return;
            if (type == QIVKESTO_MONITOR_TYPE_STRING || type >= QIVKESTO_MONITOR_TYPE_INT_ARRAY) {
                const std::int64_t n = BigAt(packet_ + p + 2, 2);
                length = 2 + (type == QIVKESTO_MONITOR_TYPE_STRING ? n : n * (type == QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY ? 12 : 4));
                if (p + 2 + length > end_)
                    return;
            }
            f(id, packet_ + p + 2, length);
            p += 2 + length;
        }
    }

    // The last 32-bit value of the parameter; false when absent.
    bool Int32(std::uint16_t wanted, std::int32_t* value) const
    {
        bool found = false;
        ForEach([&](std::int32_t id, const std::uint8_t* v, std::int64_t length) {
            if (id == wanted && length == 4) {
                *value = std::int32_t(BigAt(v, 4));
                found = true;
            }
        });
        return found;
    }

    bool Int8(std::uint16_t wanted, std::int32_t* value) const
    {
        bool found = false;
        ForEach([&](std::int32_t id, const std::uint8_t* v, std::int64_t length) {
            if (id == wanted && length == 1) {
                *value = v[0];
                found = true;
            }
        });
        return found;
    }

    bool Text(std::uint16_t wanted, std::string* value) const
    {
        bool found = false;
        ForEach([&](std::int32_t id, const std::uint8_t* v, std::int64_t length) {
            if (id == wanted && length >= 2 && qivKestoMonitor_GetParameterType(id) == QIVKESTO_MONITOR_TYPE_STRING) {
                value->assign(reinterpret_cast<const char*>(v + 2), std::size_t(length - 2));
                // A text ends at its first NUL, as the tool writes it.
                value->resize(std::strlen(value->c_str()));
                found = true;
            }
        });
        return found;
    }

private:
    const std::uint8_t* packet_;
    std::int64_t end_;
};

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

bool qivKestoExMonitor_Initialize(const QivKestoExMonitorConfig* config, void* work, std::size_t workSize,
                                  bool inProcess)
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
    gMonitor = m;
    qivKesto_AddServerStep(MonitorServerStep, nullptr);
    return true;
}

void qivKestoExMonitor_Finalize()
{
    std::lock_guard<std::mutex> guard(gInitMutex);
    QivKestoMonitorLoc* m = gMonitor.exchange(nullptr);
    if (m == nullptr)
        return;
    qivKesto_RemoveServerStep(MonitorServerStep, nullptr);
    qivKestoMonitor_FinalizeFs(m);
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
    // Only the in-process peer exists here; it is connected while attached.
    return m != nullptr && m->inProcess && m->peerDetached == 0;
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
    if (packet == nullptr || size < QIVKESTO_PACKET_HEADER_SIZE)
        return 0;
    const std::int64_t declared = BigAt(packet, 4);
    const std::int64_t padding = BigAt(packet + 18, 2);
    if (declared < QIVKESTO_PACKET_HEADER_SIZE || declared > size || padding > declared - QIVKESTO_PACKET_HEADER_SIZE)
        return 0;
    const std::uint16_t kind = std::uint16_t(BigAt(packet + 4, 2));
    switch (kind) {
    case QIVKESTO_PACKET_LOG_START: {
        std::uint32_t mask = 0;
        // "Log Record Mode" among the parameters; other items are skipped.
        ParameterReader(packet, declared - padding).ForEach([&](std::int32_t id, const std::uint8_t* v, std::int64_t length) {
            if (id == kLogRecordModeParameter && length == 4)
                mask = BigAt(v, 4);
        });
        logCategoryMask = mask;
        qivKestoLog_ResetLogId();
        logging = true;
        // The tool reads the session's settings from its first record and
        // the runtime's current state from the dump that follows.
        qivKestoLog_WriteSessionRecord(mask);
        qivKestoLog_DumpState();
        return 1;
    }
    case QIVKESTO_PACKET_LOG_STOP:
        logging = false;
        return 1;
    case QIVKESTO_COMMAND_FILE_SYSTEM: {
        std::int32_t loaders = 0;
        const bool given = ParameterReader(packet, declared - padding).Int32(kNumLoadersParameter, &loaders);
        return qivKestoMonitor_ExecuteFsCommand(this, std::uint16_t(BigAt(packet + 16, 2)), given ? &loaders : nullptr);
    }
    case QIVKESTO_COMMAND_START_CAPTURE:
    case QIVKESTO_COMMAND_STOP_CAPTURE: {
        // Only the program the runtime is linked into may name a capture
        // file: a remote peer must not write where it likes.
        if (!inProcess)
            return 0;
        const ParameterReader reader(packet, declared - padding);
        std::int32_t rackId = -1;
        reader.Int32(kRackIdParameter, &rackId);
        if (kind == QIVKESTO_COMMAND_STOP_CAPTURE) {
            qivKestoMonitor_StopCapture(rackId);
            return 1;
        }
        std::string path;
        std::int32_t channels = 0;
        reader.Text(kPathParameter, &path);
        reader.Int8(kNumChParameter, &channels);
        qivKestoMonitor_StartCapture(path.c_str(), channels, rackId);
        return 1;
    }
    default:
        return 0;
    }
}
