#include "runtime/log/QivKestoLog.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/base/QivThread.h"
#include "runtime/base/QivTimer.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint16_t kLogIdParameter = 274;
constexpr std::uint16_t kLogRecordModeParameter = 129;
constexpr std::uint16_t kPacketVersionParameter = 275;
constexpr std::uint16_t kVersionStringParameter = 437;
constexpr std::uint16_t kWorkParameter = 47;
constexpr std::uint16_t kWorkSizeParameter = 48;
constexpr std::uint16_t kIdParameter = 43;
constexpr std::uint16_t kResultParameter = 128;
constexpr std::uint16_t kGameVariableParameter = 147;
constexpr std::uint16_t kGameVariableNameParameter = 148;
constexpr std::int32_t kSetGameVariableApi = 169;
constexpr std::uint8_t kGameVariableCategory = 9;
constexpr std::int32_t kMarkerParameter = 1;
// The clock never reports a step longer than this between two updates.
constexpr std::uint64_t kMaxElapsed = 1000000;

struct LogState {
    QivCsMutex mutex;
    QivKestoLogTimerFunc timer = nullptr;
    void* timerUser = nullptr;
    std::uint64_t timeStamp = 0;
    std::uint64_t previous = 0;
    std::uint64_t elapsed = 0;
    bool stamped = false;
    std::uint64_t serverPeriod = 0;
    std::int64_t frameCount = 0;
    std::atomic<std::int64_t> logId{0};
    struct Callback {
        QivKestoLogCallbackFunc function;
        void* user;
        std::uint32_t mask;
    };
    std::vector<Callback> callbacks;
    struct InitRecord {
        std::int32_t apiId;
        std::uint8_t category;
        std::uint16_t configParameterId;
        std::uint64_t timeStamp;
        std::uint64_t threadId;
        std::uint64_t config;
        std::uint64_t work;
        std::int32_t workSize;
    };
    std::vector<InitRecord> initRecords; // by API-name id
    struct Dumper {
        QivKestoLogDumpFunc function;
        void* user;
    };
    std::vector<Dumper> dumpers;
};

LogState& State()
{
    static LogState state;
    return state;
}

std::uint64_t CounterMicroseconds()
{
    const std::uint64_t frequency = qivTimer_GetFrequency();
    const std::uint64_t count = qivTimer_GetCount();
    return frequency == 0 ? 0 : count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

// Bytes of a text item's value, NUL included; the length field has 16 bits,
// so longer texts are cut.
std::int32_t TextBytes(const char* text)
{
    return text != nullptr ? static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(text) + 1, 0xFFFF)) : 0;
}

std::int32_t ArrayCount(const QivKestoLogParam& p)
{
    const auto* array = static_cast<const QivKestoLogArray*>(p.value);
    return array != nullptr ? std::clamp(array->count, 0, 0xFFFF) : 0;
}

// Bytes of an item in a packet, its id included.
std::int64_t ItemBytes(const QivKestoLogParam& p)
{
    switch (qivKestoMonitor_GetParameterType(p.id)) {
    case QIVKESTO_MONITOR_TYPE_STRING:
        return qivKestoPacket_TextItemBytes(TextBytes(static_cast<const char*>(p.value)));
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY:
        return qivKestoPacket_ArrayItemBytes(p.id, ArrayCount(p));
    default:
        return qivKestoPacket_ItemBytes(p.id);
    }
}

std::uint64_t ReadValue(const void* value, int bytes)
{
    std::uint64_t v = 0;
    switch (bytes) {
    case 1: v = *static_cast<const std::uint8_t*>(value); break;
    case 2: { std::uint16_t x; std::memcpy(&x, value, 2); v = x; break; }
    case 4: { std::uint32_t x; std::memcpy(&x, value, 4); v = x; break; }
    default: std::memcpy(&v, value, 8); break;
    }
    return v;
}

float ReadFloat(const void* at)
{
    float f = 0.0F;
    std::memcpy(&f, at, sizeof f);
    return f;
}

// Writes one item; the value is read from memory in the width its type
// gives it.
void PutItem(QivKestoPacketWriter& writer, const QivKestoLogParam& item)
{
    const std::int32_t type = qivKestoMonitor_GetParameterType(item.id);
    const std::int32_t size = qivKestoMonitor_GetParameterSize(item.id);
    switch (type) {
    case QIVKESTO_MONITOR_TYPE_STRING: {
        const auto* text = static_cast<const char*>(item.value);
        writer.Text(item.id, text, TextBytes(text));
        return;
    }
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY:
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY: {
        const auto* array = static_cast<const QivKestoLogArray*>(item.value);
        writer.Array(item.id, ArrayCount(item), array != nullptr ? array->elements : nullptr);
        return;
    }
    case QIVKESTO_MONITOR_TYPE_BYTES16:
        writer.Bytes16(item.id, item.value);
        return;
    case QIVKESTO_MONITOR_TYPE_BLOCK128: {
        std::uint16_t values[64] = {};
        if (item.value != nullptr)
            std::memcpy(values, item.value, sizeof values);
        writer.Block128(item.id, values);
        return;
    }
    case QIVKESTO_MONITOR_TYPE_VECTOR: {
        const auto* v = static_cast<const std::uint8_t*>(item.value);
        if (v != nullptr)
            writer.Vector(item.id, ReadFloat(v), ReadFloat(v + 4), ReadFloat(v + 8));
        else
            writer.Vector(item.id, 0.0, 0.0, 0.0);
        return;
    }
    case QIVKESTO_MONITOR_TYPE_FLOAT:
        writer.Float(item.id, item.value != nullptr ? ReadFloat(item.value) : 0.0F);
        return;
    case QIVKESTO_MONITOR_TYPE_HANDLE:
        writer.Integer(item.id, item.value != nullptr ? ReadValue(item.value, 8) : 0);
        return;
    default:
        writer.Integer(item.id, item.value != nullptr ? ReadValue(item.value, size) : 0);
        return;
    }
}

} // namespace

void qivKestoLog_SetTimerCallback(QivKestoLogTimerFunc function, void* user)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    s.timer = function;
    s.timerUser = user;
    s.stamped = false;
}

void qivKestoLog_UpdateTimeStamp()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    const std::uint64_t now = s.timer != nullptr ? s.timer(s.timerUser) : CounterMicroseconds();
    s.elapsed = s.stamped && now > s.timeStamp ? std::min(now - s.timeStamp, kMaxElapsed) : 0;
    s.previous = s.timeStamp;
    s.timeStamp = now;
    s.stamped = true;
}

std::uint64_t qivKestoLog_GetTimeStamp()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    return s.timeStamp;
}

std::uint64_t qivKestoLog_GetElapsedTime()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    return s.elapsed;
}

void qivKestoLog_SetServerPeriod(std::uint64_t microseconds)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    s.serverPeriod = microseconds;
}

std::uint64_t qivKestoLog_GetServerPeriod()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    return s.serverPeriod;
}

void qivKestoLog_ResetFrameCount()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    s.frameCount = 0;
}

std::int64_t qivKestoLog_GetFrameCount()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    return s.frameCount;
}

void qivKestoLog_ResetLogId() { State().logId = 0; }

bool qivKestoLog_WritePacket(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp, std::uint16_t code,
                             std::uint32_t targetId, std::uint64_t threadId, const QivKestoLogParam* params,
                             std::int32_t count)
{
    QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
    if (monitor == nullptr || monitor->GetSendRingBuffer() == nullptr)
        return false;
    std::int64_t f = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (params[i].id != 0 && params[i].id <= QIVKESTO_MONITOR_MAX_PARAMETER_ID)
            f += ItemBytes(params[i]);
    const std::int64_t size = qivKestoPacket_SizeFor(f);
    qivKestoMonitor_LockSendBuffer();
    QivSjChunk chunk;
    qivSjRbf_GetChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_FREE, std::int32_t(std::min<std::int64_t>(size, 0x7FFFFFFF)), &chunk);
    if (chunk.size < size) {
        if (chunk.size > 0)
            qivSjRbf_UngetChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_FREE, &chunk);
        qivKestoMonitor_UnlockSendBuffer();
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023091301:Packet buffer overflow.");
        return false;
    }
    QivKestoPacketWriter writer(chunk.data, size);
    for (std::int32_t i = 0; i < count; ++i)
        if (params[i].id != 0 && params[i].id <= QIVKESTO_MONITOR_MAX_PARAMETER_ID)
            PutItem(writer, params[i]);
    writer.Finish(qivKestoPacket_ParameterHeader(kind, category, timeStamp, code, targetId, threadId));
    qivSjRbf_PutChunk(monitor->GetSendRingBuffer(), QIVSJ_LINE_DATA, &chunk);
    qivKestoMonitor_UnlockSendBuffer();
    qivKestoMonitor_NotifyPacketWritten();
    return true;
}

void qivKestoLog_WriteRecord(std::uint16_t kind, std::uint8_t category, std::int32_t reserved, std::uint64_t threadId,
                             std::uint64_t timeStamp, std::int32_t apiId, std::int32_t count,
                             const QivKestoLogParam* params)
{
    QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
    if (monitor == nullptr || !monitor->logging.load() || count < 0 || (count > 0 && params == nullptr))
        return;
    const bool error = category == 2;
    if (!error && (category == 0 || category > 32 || (monitor->logCategoryMask.load() & (1u << (category - 1))) == 0))
        return;
    std::vector<QivKestoLogParam> items(params, params + count);
    LogState& s = State();
    // Ids follow the order of the records in the send buffer, also when
    // threads log at once.
    qivKestoMonitor_LockSendBuffer();
    const std::int64_t logId = s.logId++;
    items.push_back({kLogIdParameter, &logId});
    const bool written =
        qivKestoLog_WritePacket(kind, category, timeStamp, std::uint16_t(QIVKESTO_LOG_CODE_BASE + apiId),
                                std::uint32_t(reserved), threadId, items.data(), std::int32_t(items.size()));
    qivKestoMonitor_UnlockSendBuffer();
    if (written) {
        std::lock_guard<QivCsMutex> guard(s.mutex);
        ++s.frameCount;
    }
}

void qivKestoLog_WriteVarRecord(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp,
                                std::uint64_t threadId, std::int32_t recordId, std::int32_t count, ...)
{
    std::vector<QivKestoLogParam> items;
    va_list args;
    va_start(args, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const int id = va_arg(args, int);
        const void* value = va_arg(args, const void*);
        items.push_back({std::uint16_t(id), value});
    }
    va_end(args);
    qivKestoLog_WriteRecord(kind, category, 0, threadId, timeStamp, recordId, std::int32_t(items.size()),
                            items.data());
}

bool qivKestoLog_AddLogCallback(QivKestoLogCallbackFunc function, void* user, std::uint32_t categoryMask)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    if (function == nullptr || std::int32_t(s.callbacks.size()) >= QIVKESTO_LOG_MAX_CALLBACKS)
        return false;
    s.callbacks.push_back({function, user, categoryMask});
    return true;
}

void qivKestoLog_RemoveLogCallbacks()
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    s.callbacks.clear();
}

void qivKestoLog_Print(std::uint32_t categoryMask, const char* format, ...)
{
    LogState& s = State();
    std::vector<LogState::Callback> targets;
    {
        std::lock_guard<QivCsMutex> guard(s.mutex);
        for (const LogState::Callback& c : s.callbacks)
            if ((c.mask & categoryMask) != 0)
                targets.push_back(c);
    }
    if (targets.empty() || format == nullptr)
        return;
    char line[513];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    for (const LogState::Callback& c : targets)
        c.function(c.user, line);
}

bool qivKestoLog_WriteSessionRecord(std::uint32_t categoryMask)
{
    const std::uint64_t version = QIVKESTO_LOG_PACKET_VERSION;
    const QivKestoLogParam params[] = {{kPacketVersionParameter, &version},
                                       {kLogRecordModeParameter, &categoryMask},
                                       {kVersionStringParameter, QIVKESTO_LOG_VERSION_STRING}};
    return qivKestoLog_WritePacket(QIVKESTO_PACKET_LOG_RECORD, QIVKESTO_LOG_SESSION_CATEGORY, qivKestoLog_GetTimeStamp(),
                                   QIVKESTO_LOG_SESSION_CODE, 0, qivThread_GetCurrentId(), params, 3);
}

void qivKestoLog_SaveInitRecord(std::int32_t apiId, std::uint8_t category, std::uint16_t configParameterId,
                                const void* config, const void* work, std::int32_t workSize)
{
    const LogState::InitRecord record{apiId,
                                      category,
                                      configParameterId,
                                      qivKestoLog_GetTimeStamp(),
                                      qivThread_GetCurrentId(),
                                      reinterpret_cast<std::uintptr_t>(config),
                                      reinterpret_cast<std::uintptr_t>(work),
                                      workSize};
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    auto at = std::find_if(s.initRecords.begin(), s.initRecords.end(),
                           [apiId](const LogState::InitRecord& r) { return r.apiId >= apiId; });
    if (at != s.initRecords.end() && at->apiId == apiId)
        *at = record;
    else
        s.initRecords.insert(at, record);
}

void qivKestoLog_ClearInitRecord(std::int32_t apiId)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    std::erase_if(s.initRecords, [apiId](const LogState::InitRecord& r) { return r.apiId == apiId; });
}

namespace {

bool FindInitRecord(std::int32_t apiId, LogState::InitRecord* out)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    for (const LogState::InitRecord& r : s.initRecords)
        if (r.apiId == apiId) {
            *out = r;
            return true;
        }
    return false;
}

void WriteInit(const LogState::InitRecord& r)
{
    const QivKestoLogParam params[] = {
        {r.configParameterId, &r.config}, {kWorkParameter, &r.work}, {kWorkSizeParameter, &r.workSize}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, r.category, 0, r.threadId, r.timeStamp, r.apiId, 3, params);
}

} // namespace

void qivKestoLog_WriteInitRecord(std::int32_t apiId)
{
    LogState::InitRecord r{};
    if (FindInitRecord(apiId, &r))
        WriteInit(r);
}

void qivKestoLog_PrintInitRecord(std::int32_t apiId)
{
    LogState::InitRecord r{};
    if (!FindInitRecord(apiId, &r) || r.category == 0 || r.category > 32)
        return;
    // The text form shows the low 32 bits of each address.
    qivKestoLog_Print(1u << (r.category - 1), "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %d",
                      qivKestoMonitor_GetParameterName(kMarkerParameter), static_cast<long long>(r.timeStamp),
                      static_cast<long long>(r.threadId), qivKestoMonitor_GetApiName(r.apiId),
                      static_cast<unsigned>(r.config & 0xFFFFFFFFu), static_cast<unsigned>(r.work & 0xFFFFFFFFu),
                      r.workSize);
}

void qivKestoLog_WriteGameVariableRecord(std::int32_t id, const char* name, float value, std::int32_t result)
{
    const std::uint8_t code = static_cast<std::uint8_t>(result);
    const QivKestoLogParam params[] = {name != nullptr ? QivKestoLogParam{kGameVariableNameParameter, name}
                                                       : QivKestoLogParam{kIdParameter, &id},
                                       {kGameVariableParameter, &value},
                                       {kResultParameter, &code}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kGameVariableCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kSetGameVariableApi, 3, params);
}

bool qivKestoLog_AddStateDumper(QivKestoLogDumpFunc function, void* user)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    if (function == nullptr)
        return false;
    for (const LogState::Dumper& d : s.dumpers)
        if (d.function == function && d.user == user)
            return false;
    s.dumpers.push_back({function, user});
    return true;
}

void qivKestoLog_RemoveStateDumper(QivKestoLogDumpFunc function, void* user)
{
    LogState& s = State();
    std::lock_guard<QivCsMutex> guard(s.mutex);
    std::erase_if(s.dumpers, [&](const LogState::Dumper& d) { return d.function == function && d.user == user; });
}

void qivKestoLog_DumpState()
{
    LogState& s = State();
    std::vector<LogState::InitRecord> records;
    std::vector<LogState::Dumper> dumpers;
    {
        // Copied so that the dumpers, which write records, run without the lock.
        std::lock_guard<QivCsMutex> guard(s.mutex);
        records = s.initRecords;
        dumpers = s.dumpers;
    }
    for (const LogState::InitRecord& r : records)
        WriteInit(r);
    for (const LogState::Dumper& d : dumpers)
        d.function(d.user);
}
