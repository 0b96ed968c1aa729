#include "runtime/log/QivKestoLogRecord.h"

#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorNames.h"

#include <cstring>

namespace {

// The value in the width the parameter table gives, in host order, which is
// how the packet writer reads it.
void StoreLogInt(std::uint64_t* slot, std::int32_t size, std::int64_t value)
{
    switch (size) {
    case 1: {
        const auto v = static_cast<std::uint8_t>(value);
        std::memcpy(slot, &v, sizeof v);
        break;
    }
    case 2: {
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(slot, &v, sizeof v);
        break;
    }
    case 4: {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(slot, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(slot, &value, sizeof value);
        break;
    }
}

} // namespace

bool qivKestoLog_IsCategoryLogged(std::uint8_t category)
{
    const QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
    if (monitor == nullptr || !monitor->logging.load() || category == 0 || category > 32)
        return false;
    return category == 2 || (monitor->logCategoryMask.load() & (1u << (category - 1))) != 0;
}

QivKestoLogRecord::QivKestoLogRecord(std::uint8_t category)
    : category_(category), active_(qivKestoLog_IsCategoryLogged(category))
{
}

QivKestoLogParam* QivKestoLogRecord::Next(const char* name)
{
    if (!active_ || count_ >= kMaxParams)
        return nullptr;
    const std::int32_t id = qivKestoMonitor_FindParameterId(name);
    QivKestoLogParam* p = &params_[count_++];
    if (id <= 0) {
        *p = QivKestoLogParam{0, nullptr};
        return nullptr;
    }
    *p = QivKestoLogParam{static_cast<std::uint16_t>(id), &values_[p - params_]};
    return p;
}

QivKestoLogRecord& QivKestoLogRecord::Int(const char* name, std::int64_t value)
{
    QivKestoLogParam* p = Next(name);
    if (p == nullptr)
        return *this;
    auto* slot = &values_[p - params_];
    switch (qivKestoMonitor_GetParameterType(p->id)) {
    case QIVKESTO_MONITOR_TYPE_FLOAT: {
        const auto f = static_cast<float>(value);
        std::memcpy(slot, &f, sizeof f);
        break;
    }
    default:
        StoreLogInt(slot, qivKestoMonitor_GetParameterSize(p->id), value);
        break;
    }
    return *this;
}

QivKestoLogRecord& QivKestoLogRecord::Float(const char* name, double value)
{
    QivKestoLogParam* p = Next(name);
    if (p == nullptr)
        return *this;
    auto* slot = &values_[p - params_];
    if (qivKestoMonitor_GetParameterType(p->id) == QIVKESTO_MONITOR_TYPE_FLOAT) {
        const auto f = static_cast<float>(value);
        std::memcpy(slot, &f, sizeof f);
    } else {
        StoreLogInt(slot, qivKestoMonitor_GetParameterSize(p->id), static_cast<std::int64_t>(value));
    }
    return *this;
}

QivKestoLogRecord& QivKestoLogRecord::Pointer(const char* name, const void* value)
{
    QivKestoLogParam* p = Next(name);
    if (p != nullptr) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
        std::memcpy(&values_[p - params_], &address, sizeof address);
    }
    return *this;
}

QivKestoLogRecord& QivKestoLogRecord::Text(const char* name, const char* text)
{
    QivKestoLogParam* p = Next(name);
    if (p != nullptr)
        *p = text != nullptr ? QivKestoLogParam{p->id, text} : QivKestoLogParam{0, nullptr};
    return *this;
}

QivKestoLogRecord& QivKestoLogRecord::Array(const char* name, std::int32_t count, const void* elements)
{
    QivKestoLogParam* p = Next(name);
    if (p == nullptr)
        return *this;
    if (elements == nullptr || count <= 0 || numArrays_ >= 4) {
        *p = QivKestoLogParam{0, nullptr};
        return *this;
    }
    arrays_[numArrays_] = QivKestoLogArray{count, elements};
    p->value = &arrays_[numArrays_++];
    return *this;
}

QivKestoLogRecord& QivKestoLogRecord::Empty(std::int32_t count)
{
    for (std::int32_t i = 0; i < count && active_ && count_ < kMaxParams; ++i)
        params_[count_++] = QivKestoLogParam{0, nullptr};
    return *this;
}

void QivKestoLogRecord::Write(const char* apiName) const
{
    Write(apiName, qivThread_GetCurrentId(), qivKestoLog_GetTimeStamp());
}

void QivKestoLogRecord::Write(const char* apiName, std::uint64_t threadId, std::uint64_t timeStamp) const
{
    if (!active_)
        return;
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category_, 0, threadId, timeStamp,
                            qivKestoMonitor_FindApiId(apiName), count_, params_);
}
