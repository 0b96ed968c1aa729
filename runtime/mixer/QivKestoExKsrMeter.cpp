#include "runtime/mixer/QivKestoExKsrMeter.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrMeters.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kMeterLogCategory = 4;

// What differs between the three meters of a rack.
struct MeterKind {
    QivKsrRackMeterSlot slot;
    const QivKsrMeterInterface* (*ops)();
    const char* attachedWarning;
    const char* detachedWarning;
    const char* attachInvalidRack;
    const char* detachInvalidRack;
    const char* resetInvalidRack;
    const char* readInvalidRack;
    const char* detachApi; // API-log name, or null
    const char* resetApi;
};

const MeterKind kLoudness{QIVKSR_RACK_METER_LOUDNESS,
                          qivKsrLoudnessMeter_GetInterface,
                          "W2022112907:LoudnessMeter meter is attached.",
                          "W2022112909:LoudnessMeter meter is not attached.",
                          "E2022112900",
                          "E2022120532",
                          "E2022120534",
                          "E2022120533",
                          "ExKsrRack_DetachLoudnessMeter",
                          "ExKsrRack_ResetLoudnessMeter"};
const MeterKind kLevel{QIVKSR_RACK_METER_LEVEL,
                       qivKsrLevelAnalyzer_GetInterface,
                       "W2022112903:Level meter is attached.",
                       "W2022112905:Level meter is not attached.",
                       "E2022112900",
                       "E2022120532",
                       "E2022120534",
                       "E2022120533",
                       nullptr,
                       nullptr};
const MeterKind kTruePeak{QIVKSR_RACK_METER_TRUE_PEAK,
                          qivKsrTruePeakMeter_GetInterface,
                          "W2022112912:True-peak meter is attached.",
                          "W2022112914:True-peak meter is not attached.",
                          "E2022112900",
                          "E2022120532",
                          "E2022120534",
                          "E2022120533",
                          nullptr,
                          nullptr};

QivKsrRack* RackOrReport(std::int32_t rackId, const char* id)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    if (rack == nullptr)
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -2);
    return rack;
}

void Attach(const MeterKind& kind, std::int32_t rackId, const void* config, void* work, std::int32_t workSize)
{
    QivKsrRack* rack = RackOrReport(rackId, kind.attachInvalidRack);
    if (rack == nullptr)
        return;
    if (rack->meters[kind.slot] != nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, kind.attachedWarning);
        return;
    }
    const QivKsrMeterInterface* ops = kind.ops();
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        workSize = ops->workSize(config);
        if (workSize < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022120523", -3);
            return;
        }
        work = allocated = qivKesto_Allocate(std::uint64_t(workSize));
        if (work == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022120523", -3);
            return;
        }
    }
    qivKestoKsr_LockServer();
    {
        QivKsrRackLock lock(rack);
        // A work area smaller than the meter needs leaves the slot empty.
        QivKsrMeter* meter = work != nullptr ? ops->create(config, work, workSize) : nullptr;
        rack->meters[kind.slot] = meter;
        rack->meterAllocated[kind.slot] = meter != nullptr ? allocated : nullptr;
        if (meter == nullptr)
            qivKesto_SafeFree(allocated);
    }
    qivKestoKsr_UnlockServer();
}

void Detach(const MeterKind& kind, std::int32_t rackId)
{
    if (kind.detachApi != nullptr)
        QivKestoLogRecord(kMeterLogCategory).Int("RackId", rackId).Write(kind.detachApi);
    QivKsrRack* rack = RackOrReport(rackId, kind.detachInvalidRack);
    if (rack == nullptr)
        return;
    if (rack->meters[kind.slot] == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, kind.detachedWarning);
        return;
    }
    qivKestoKsr_LockServer();
    {
        QivKsrRackLock lock(rack);
        QivKsrMeter* meter = rack->meters[kind.slot];
        meter->ops->destroy(meter);
        rack->meters[kind.slot] = nullptr;
        qivKesto_SafeFree(rack->meterAllocated[kind.slot]);
        rack->meterAllocated[kind.slot] = nullptr;
    }
    qivKestoKsr_UnlockServer();
}

void Reset(const MeterKind& kind, std::int32_t rackId)
{
    if (kind.resetApi != nullptr)
        QivKestoLogRecord(kMeterLogCategory).Int("RackId", rackId).Write(kind.resetApi);
    QivKsrRack* rack = RackOrReport(rackId, kind.resetInvalidRack);
    if (rack == nullptr)
        return;
    QivKsrRackLock lock(rack);
    QivKsrMeter* meter = rack->meters[kind.slot];
    if (meter == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, kind.detachedWarning);
        return;
    }
    meter->ops->reset(meter);
}

// Copies the meter's results under the rack lock; null when the rack or the
// meter is missing (reported).
// The meter's results copied into a cleared `info`, under the rack's lock.
template <class Info, class F>
void Read(const MeterKind& kind, std::int32_t rackId, Info* info, const char* missingWarning, F copy)
{
    if (info == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2022112901", -2);
        return;
    }
    QivKsrRack* rack = RackOrReport(rackId, kind.readInvalidRack);
    if (rack == nullptr)
        return;
    QivKsrRackLock lock(rack);
    const QivKsrMeter* meter = rack->meters[kind.slot];
    if (meter == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, missingWarning);
        return;
    }
    std::memset(info, 0, sizeof *info);
    copy(*meter, rack->mixer->channels);
}

} // namespace

void qivKestoExKsrRack_AttachLoudnessMeter(std::int32_t rackId, const QivKestoExKsrLoudnessMeterConfig* config,
                                           void* work, std::int32_t workSize)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    QivKsrLoudnessMeterConfig internal;
    if (config != nullptr) {
        internal.shortTermSeconds = config->short_term_time;
        internal.integratedSeconds = config->integrated_time;
    }
    if (rack != nullptr) {
        internal.channels = std::min(rack->mixer->channels, 16);
        internal.samplingRate = rack->mixer->samplingRate;
    }
    Attach(kLoudness, rackId, &internal, work, workSize);
}

void qivKestoExKsrRack_DetachLoudnessMeter(std::int32_t rackId) { Detach(kLoudness, rackId); }

void qivKestoExKsrRack_ResetLoudnessMeter(std::int32_t rackId) { Reset(kLoudness, rackId); }

void qivKestoExKsrRack_GetLoudnessMeterInfo(std::int32_t rackId, QivKestoExKsrLoudnessMeterInfo* info)
{
    Read(kLoudness, rackId, info, "W2022112910:LoudnessMeter meter is not attached.",
         [&](const QivKsrMeter& meter, std::int32_t) {
             const auto value = [&](std::int32_t i) { return i < meter.numResults ? meter.results[i] : 0.0F; };
             info->num_processed_blocks = static_cast<std::int32_t>(value(0));
             info->momentary = value(1);
             info->short_term = value(2);
             info->integrated = value(3);
         });
}

void qivKestoExKsrRack_AttachLevelMeter(std::int32_t rackId, const QivKestoExKsrLevelMeterConfig* config, void* work,
                                        std::int32_t workSize)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    QivKsrLevelAnalyzerConfig internal;
    if (rack != nullptr) {
        internal.channels = std::min(rack->mixer->channels, 16);
        internal.samplingRate = rack->mixer->samplingRate;
    }
    Attach(kLevel, rackId, &internal, work, workSize);
    if (rack != nullptr && rack->meters[QIVKSR_RACK_METER_LEVEL] != nullptr) {
        const QivKestoExKsrLevelMeterConfig defaults;
        const QivKestoExKsrLevelMeterConfig& c = config != nullptr ? *config : defaults;
        QivKsrRackLock lock(rack);
        qivKsrLevelAnalyzer_SetTimes(rack->meters[QIVKSR_RACK_METER_LEVEL], c.interval_ms, c.hold_ms);
    }
}

void qivKestoExKsrRack_DetachLevelMeter(std::int32_t rackId) { Detach(kLevel, rackId); }

void qivKestoExKsrRack_ResetLevelMeter(std::int32_t rackId) { Reset(kLevel, rackId); }

void qivKestoExKsrRack_GetLevelMeterInfo(std::int32_t rackId, QivKestoExKsrLevelMeterInfo* info)
{
    Read(kLevel, rackId, info, kLevel.detachedWarning, [&](const QivKsrMeter& meter, std::int32_t channels) {
        info->num_channels = std::min(channels, 16);
        for (std::int32_t c = 0; c < info->num_channels; ++c) {
            info->rms_levels[c] = meter.results[c];
            info->peak_levels[c] = meter.results[16 + c];
            info->peak_hold_levels[c] = meter.results[32 + c];
        }
    });
}

void qivKestoExKsrRack_AttachTruePeakMeter(std::int32_t rackId, const QivKestoExKsrTruePeakMeterConfig* config,
                                           void* work, std::int32_t workSize)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    QivKsrTruePeakMeterConfig internal;
    if (config != nullptr) {
        internal.clip = config->clip;
        internal.intervalMs = config->interval_ms;
        internal.holdMs = config->hold_ms;
    }
    if (rack != nullptr)
        internal.samplingRate = rack->mixer->samplingRate;
    Attach(kTruePeak, rackId, &internal, work, workSize);
}

void qivKestoExKsrRack_DetachTruePeakMeter(std::int32_t rackId) { Detach(kTruePeak, rackId); }

void qivKestoExKsrRack_ResetTruePeakMeter(std::int32_t rackId) { Reset(kTruePeak, rackId); }

void qivKestoExKsrRack_GetTruePeakMeterInfo(std::int32_t rackId, QivKestoExKsrTruePeakMeterInfo* info)
{
    Read(kTruePeak, rackId, info, kTruePeak.detachedWarning, [&](const QivKsrMeter& meter, std::int32_t channels) {
        info->num_channels = std::min(channels, 16);
        for (std::int32_t c = 0; c < info->num_channels; ++c) {
            info->true_peak[c] = meter.results[c];
            info->peak_hold[c] = meter.results[16 + c];
        }
    });
}
