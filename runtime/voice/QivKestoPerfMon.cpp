#include "runtime/voice/QivKestoPerfMon.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivTimer.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivSvm.h"

#include <atomic>
#include <mutex>

namespace {

// The marks run on the server thread and readers on application threads
// without a lock; each field is atomic so a reading may mix two executions
// but never tears a value.
struct Record {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> startTime{0};
    std::atomic<std::uint64_t> endTime{0};
    std::atomic<std::uint64_t> lastServerTime{0};
    std::atomic<std::uint64_t> maxServerTime{0};
    std::atomic<std::uint64_t> totalServerTime{0};
    std::atomic<std::uint64_t> lastInterval{0};
    std::atomic<std::uint64_t> maxInterval{0};
    std::atomic<std::uint64_t> totalInterval{0};
};

Record record;
// Changed under the core lock; read without it, since readers run on the
// server thread, which holds the server lock (taken before the core lock).
std::atomic<std::int32_t> attachCount{0};
// Keeps an attach from slipping between a detach's count and its clearing
// of the slots, which runs outside the core lock.
std::mutex attachMutex;

constexpr std::memory_order Relaxed = std::memory_order_relaxed;

void ResetRecord()
{
    const std::uint64_t now = qivTimer_GetCount();
    record.count.store(0, Relaxed);
    record.lastServerTime.store(0, Relaxed);
    record.maxServerTime.store(0, Relaxed);
    record.totalServerTime.store(0, Relaxed);
    record.lastInterval.store(0, Relaxed);
    record.maxInterval.store(0, Relaxed);
    record.totalInterval.store(0, Relaxed);
    record.startTime.store(now, Relaxed);
    record.endTime.store(now, Relaxed);
}

void StartMark()
{
    const std::uint64_t now = qivTimer_GetCount();
    const std::uint64_t interval = now - record.startTime.load(Relaxed);
    record.lastInterval.store(interval, Relaxed);
    if (interval > record.maxInterval.load(Relaxed))
        record.maxInterval.store(interval, Relaxed);
    record.totalInterval.store(record.totalInterval.load(Relaxed) + interval, Relaxed);
    record.startTime.store(now, Relaxed);
}

void EndMark()
{
    const std::uint64_t now = qivTimer_GetCount();
    record.endTime.store(now, Relaxed);
    const std::uint64_t serverTime = now - record.startTime.load(Relaxed);
    record.lastServerTime.store(serverTime, Relaxed);
    if (serverTime > record.maxServerTime.load(Relaxed))
        record.maxServerTime.store(serverTime, Relaxed);
    record.totalServerTime.store(record.totalServerTime.load(Relaxed) + serverTime, Relaxed);
    const std::uint64_t count = record.count.load(Relaxed) + 1;
    record.count.store(count, Relaxed);
    if (count > 0xFFFFFFFFu)
        ResetRecord();
}

std::uint32_t Microseconds(std::uint64_t ticks, std::uint64_t frequency)
{
    // Seconds and the rest apart, so the product cannot overflow.
    return static_cast<std::uint32_t>(ticks / frequency * 1'000'000u
                                      + ticks % frequency * 1'000'000u / frequency);
}

} // namespace

void qivKestoPerfMon_Attach()
{
    std::lock_guard<std::mutex> guard(attachMutex);
    qivKesto_Lock();
    const bool first = attachCount.fetch_add(1) == 0;
    if (first) {
        qivTimer_Initialize();
        ResetRecord();
    }
    qivKesto_Unlock();
    if (first) {
        qivSvm_SetServerFunction(StartMark, 0);
        qivSvm_SetServerFunction(EndMark, 8);
    }
}

void qivKestoPerfMon_Detach()
{
    std::lock_guard<std::mutex> guard(attachMutex);
    qivKesto_Lock();
    const bool last = attachCount.load() > 0 && attachCount.fetch_sub(1) == 1;
    qivKesto_Unlock();
    if (!last)
        return;
    // Clearing waits for a server execution, whose core step takes the core
    // lock: holding that lock here would never let the execution finish.
    qivSvm_SetServerFunction(nullptr, 0);
    qivSvm_SetServerFunction(nullptr, 8);
    qivTimer_Finalize();
}

void qivKestoPerfMon_Reset() { ResetRecord(); }

bool qivKestoPerfMon_IsAttached() { return attachCount.load() > 0; }

void qivKestoPerfMon_ConvertRecord(const QivKestoPerfMonRecord& values, std::uint64_t frequency,
                                   QivKestoPerformanceInfo* info)
{
    *info = QivKestoPerformanceInfo{};
    if (frequency == 0)
        return;
    info->num_measurements = static_cast<std::uint32_t>(values.count);
    info->last_server_time = Microseconds(values.lastServerTime, frequency);
    info->max_server_time = Microseconds(values.maxServerTime, frequency);
    info->last_server_interval = Microseconds(values.lastInterval, frequency);
    info->max_server_interval = Microseconds(values.maxInterval, frequency);
    if (values.count != 0) {
        info->average_server_time = Microseconds(values.totalServerTime / values.count, frequency);
        info->average_server_interval = Microseconds(values.totalInterval / values.count, frequency);
    }
}

void qivKestoPerfMon_GetPerformanceInfo(QivKestoPerformanceInfo* info)
{
    if (info == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010021702", -2);
        return;
    }
    if (!qivKestoPerfMon_IsAttached()) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010030802:Performance monitor is not attached.");
        return;
    }
    QivKestoPerfMonRecord values{};
    values.count = record.count.load(Relaxed);
    values.startTime = record.startTime.load(Relaxed);
    values.endTime = record.endTime.load(Relaxed);
    values.lastServerTime = record.lastServerTime.load(Relaxed);
    values.maxServerTime = record.maxServerTime.load(Relaxed);
    values.totalServerTime = record.totalServerTime.load(Relaxed);
    values.lastInterval = record.lastInterval.load(Relaxed);
    values.maxInterval = record.maxInterval.load(Relaxed);
    values.totalInterval = record.totalInterval.load(Relaxed);
    qivKestoPerfMon_ConvertRecord(values, qivTimer_GetFrequency(), info);
}
