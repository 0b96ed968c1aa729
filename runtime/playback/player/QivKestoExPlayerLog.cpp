#include "runtime/playback/player/QivKestoExPlayerLog.h"

#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"

#include <cstring>

namespace {

constexpr std::int32_t kMaxValues = 16;

std::int32_t FindApi(const char* name)
{
    for (std::int32_t id = 0; id < QIVKESTO_MONITOR_NUM_API_NAMES; ++id)
        if (std::strcmp(qivKestoMonitor_GetApiName(id), name) == 0)
            return id;
    return -1;
}

std::int32_t FindParameter(const char* name)
{
    for (std::int32_t id = 1; id <= QIVKESTO_MONITOR_MAX_PARAMETER_ID; ++id)
        if (std::strcmp(qivKestoMonitor_GetParameterName(id), name) == 0)
            return id;
    return -1;
}

// Storage for one value in the width its parameter takes.
union Slot {
    std::uint8_t u8;
    std::int16_t s16;
    std::int32_t s32;
    std::int64_t s64;
    float f;
    const void* p;
};

bool Convert(const QivKestoExPlayerLogValue& value, std::int32_t type, Slot* slot, const void** out)
{
    const double number = value.kind == QivKestoExPlayerLogValue::Float ? static_cast<double>(value.real)
                                                                        : static_cast<double>(value.integer);
    switch (type) {
    case QIVKESTO_MONITOR_TYPE_U8: slot->u8 = static_cast<std::uint8_t>(value.integer); break;
    case QIVKESTO_MONITOR_TYPE_S16: slot->s16 = static_cast<std::int16_t>(value.integer); break;
    case QIVKESTO_MONITOR_TYPE_S32: slot->s32 = static_cast<std::int32_t>(value.integer); break;
    case QIVKESTO_MONITOR_TYPE_S64: slot->s64 = value.integer; break;
    case QIVKESTO_MONITOR_TYPE_FLOAT: slot->f = static_cast<float>(number); break;
    case QIVKESTO_MONITOR_TYPE_HANDLE: slot->p = value.pointer; break;
    case QIVKESTO_MONITOR_TYPE_STRING:
        *out = value.pointer != nullptr ? value.pointer : "";
        return true;
    default: return false;
    }
    *out = slot;
    return true;
}

} // namespace

void qivKestoExPlayer_WriteLogRecord(std::uint8_t category, const char* api, const QivKestoExPlayerLogValue* values,
                                     std::int32_t count)
{
    if (!qivKestoMonitor_IsLogging())
        return;
    const std::int32_t apiId = FindApi(api);
    if (apiId < 0)
        return;
    Slot slots[kMaxValues] = {};
    QivKestoLogParam params[kMaxValues] = {};
    std::int32_t written = 0;
    for (std::int32_t i = 0; i < count && written < kMaxValues; ++i) {
        const std::int32_t id = FindParameter(values[i].name);
        const void* at = nullptr;
        if (id < 0 || !Convert(values[i], qivKestoMonitor_GetParameterType(id), &slots[written], &at))
            continue;
        params[written] = QivKestoLogParam{static_cast<std::uint16_t>(id), at};
        ++written;
    }
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), apiId, written, params);
}

void qivKestoExPlayer_PrintLogLine(std::uint32_t categoryMask, const char* api, const char* rest)
{
    qivKestoLog_Print(categoryMask, rest != nullptr ? "%s, %lld, %lld, %s, %s" : "%s, %lld, %lld, %s",
                      qivKestoMonitor_GetParameterName(1), static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), api, rest);
}

unsigned qivKestoExPlayer_LogHandle(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle) & 0xFFFFFFFFU);
}
