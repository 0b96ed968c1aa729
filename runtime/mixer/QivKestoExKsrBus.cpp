#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/plugin/PluginBridgeRecords.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrMeters.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include <algorithm>
#include <cstring>

namespace {

QivKsrBusMixer* MixerOrReport(std::int32_t rackId, const char* id)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (m == nullptr)
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -6);
    return m;
}

// Runs `f` on the bus under the mixer lock; false when the rack or the bus
// is missing (both reported).
template <class F>
bool OnBus(std::int32_t rackId, std::int32_t bus, const char* missingRack, F f)
{
    QivKsrBusMixer* m = MixerOrReport(rackId, missingRack);
    if (m == nullptr)
        return false;
    QivKsrMixerLock lock(m);
    QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus);
    if (b == nullptr)
        return false;
    f(m, b);
    return true;
}

} // namespace

void qivKestoExKsrRack_AttachBusAnalyzer(std::int32_t rackId, std::int32_t bus, std::int32_t intervalMs,
                                         std::int32_t peakHoldMs)
{
    if (bus < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061728", -2);
        return;
    }
    OnBus(rackId, bus, "E2011061727", [&](QivKsrBusMixer*, QivKsrBus* b) {
        if (b->analyzer == nullptr)
            return;
        qivKsrLevelAnalyzer_SetTimes(b->analyzer, float(intervalMs), float(peakHoldMs));
        b->analyzerEnabled = 1;
    });
}

void qivKestoExKsrRack_GetBusAnalyzeInfo(std::int32_t rackId, std::int32_t bus, QivKestoExKsrBusAnalyzeInfo* info)
{
    if (info == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011061726", -2);
        return;
    }
    std::memset(info, 0, sizeof *info);
    OnBus(rackId, bus, "E2011061725", [&](QivKsrBusMixer* m, QivKsrBus* b) {
        const QivKsrSendRouter* r = b->router;
        const std::int32_t outputs = std::min({m->channels, r->numOutputs, QIVKSR_MAX_CHANNELS});
        const std::int32_t measured = b->analyzer != nullptr ? std::min(b->analyzer->numResults / 3, 16) : 0;
        const float volume = r->targetVolume;
        float* groups[3] = {info->rms_levels, info->peak_levels, info->peak_hold_levels};
        info->num_channels = m->channels;
        for (std::int32_t g = 0; g < 3; ++g)
            for (std::int32_t j = 0; j < outputs; ++j) {
                float level = 0.0F;
                for (std::int32_t i = 0; i < r->numInputs && i < measured; ++i)
                    level += b->analyzer->results[g * 16 + i] * volume * r->currentMatrix[i * r->numOutputs + j];
                groups[g][j] = level;
            }
    });
}

void qivKestoExKsrRack_SetBusVolume(std::int32_t rackId, std::int32_t bus, float volume)
{
    OnBus(rackId, bus, "E2011053020",
          [&](QivKsrBusMixer*, QivKsrBus* b) { qivKsrSendRouter_SetVolume(b->router, volume); });
}

void qivKestoExKsrRack_SetBusSendLevel(std::int32_t rackId, std::int32_t bus, std::int32_t destination,
                                       float level)
{
    OnBus(rackId, bus, "E2011053022",
          [&](QivKsrBusMixer*, QivKsrBus* b) { qivKsrSendRouter_SetSendLevel(b->router, destination, level); });
}

float qivKestoExKsrRack_GetBusSendLevel(std::int32_t rackId, std::int32_t bus, std::int32_t destination)
{
    float level = 0.0F;
    OnBus(rackId, bus, "E2011053022",
          [&](QivKsrBusMixer*, QivKsrBus* b) { level = qivKsrSendRouter_GetSendLevel(b->router, destination); });
    return level;
}

void qivKestoExKsrRack_SetBusPan3d(std::int32_t rackId, std::int32_t bus, float angle, float distance, float volume)
{
    QivKsrBusMixer* m = MixerOrReport(rackId, "E2013042422");
    QivKsrBus* b = m != nullptr ? qivKsrBusMixer_CheckedBus(m, bus) : nullptr;
    if (b == nullptr)
        return;
    QivKsrBusPanInfo pan = b->pan;
    pan.angle = angle;
    pan.distance = distance;
    pan.volume = volume;
    qivKsrBusMixer_SetBusPan(m, bus, pan);
}

void qivKestoExKsrRack_SetBusPanInfo(std::int32_t rackId, std::int32_t bus, const QivKsrBusPanInfo* pan)
{
    if (pan == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013042422", -2);
        return;
    }
    QivKsrBusMixer* m = MixerOrReport(rackId, "E2013042422");
    if (m != nullptr)
        qivKsrBusMixer_SetBusPan(m, bus, *pan);
}

void qivKestoExKsrRack_GetBusPan3d(std::int32_t rackId, std::int32_t bus, float* angle, float* distance,
                                   float* volume)
{
    if (angle == nullptr || distance == nullptr || volume == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014022510", -2);
        return;
    }
    OnBus(rackId, bus, "E2014022511", [&](QivKsrBusMixer*, QivKsrBus* b) {
        *angle = b->pan.angle;
        *distance = b->pan.distance;
        *volume = b->pan.volume;
    });
}

void qivKestoExKsrRack_GetBusPanInfo(std::int32_t rackId, std::int32_t bus, QivKsrBusPanInfo* pan)
{
    if (pan == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014022510", -2);
        return;
    }
    OnBus(rackId, bus, "E2014022511", [&](QivKsrBusMixer*, QivKsrBus* b) { *pan = b->pan; });
}

std::int32_t qivKestoExKsrRack_GetNumBuses(std::int32_t rackId)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (m == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2015071022:Specified KSR Rack ID (%d) is not found.", rackId);
        return -1;
    }
    return m->numBuses;
}

std::uint16_t qivKestoExKsrRack_GetBusNumber(std::int32_t rackId, const char* busName)
{
    if (busName == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2020080610", -2);
        return QIVKSR_NO_BUS;
    }
    const std::uint16_t index = qivKestoKcf_GetBusNameIndex(busName);
    const std::uint16_t number = qivKestoExKsrRack_GetBusNumberOfNameIndex(rackId, index);
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (number == QIVKSR_NO_BUS || (m != nullptr && number >= m->numBuses)) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2016100730:Specified bus name(%s) is not being used.", qivKsr_TextArgument(busName));
        return QIVKSR_NO_BUS;
    }
    return number;
}

std::uint16_t qivKestoExKsrRack_GetBusSettingIndex(std::int32_t rackId, std::int32_t bus)
{
    std::uint16_t index = QIVKSR_NO_KCF_BUS;
    OnBus(rackId, bus, "E2023121301", [&](QivKsrBusMixer*, QivKsrBus* b) { index = b->kcfBusIndex; });
    return index;
}

void qivKestoExKsrRack_SetEffectBypass(std::int32_t rackId, std::int32_t bus, const char* effectName,
                                       std::int32_t on)
{
    OnBus(rackId, bus, "E2017031636", [&](QivKsrBusMixer*, QivKsrBus* b) {
        if (qivKsrDsp_SetBypass(&b->chain, effectName, on) == 0)
            qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2017031640:Could not find DSP(name:%s) in bus(id:%d).",
                           qivKsr_TextArgument(effectName), bus);
    });
}

std::int32_t qivKestoExKsrRack_SetEffectParameters(std::int32_t rackId, std::int32_t bus, const char* effectName,
                                                   std::uint32_t first, std::uint32_t count, const float* values)
{
    std::int32_t found = 0;
    OnBus(rackId, bus, "E2017031636", [&](QivKsrBusMixer*, QivKsrBus* b) {
        QivKsrDspSlot* slot = nullptr;
        if (qivKsrDsp_FindSlot(&b->chain, effectName, &slot) < 0) {
            qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2017031640:Could not find DSP(name:%s) in bus(id:%d).",
                           qivKsr_TextArgument(effectName), bus);
            return;
        }
        for (std::uint32_t i = 0; i < count && values != nullptr; ++i)
            qivKsrDsp_CallSetParameter(slot, first + i, values[i]);
        qivKsrDsp_CallApplyParameters(slot);
        found = 1;
    });
    return found;
}

void qivKestoExKsrRack_SetDspObjectByName(std::int32_t rackId, const char* busName, std::int32_t slot,
                                          const char* effectName, KfxHn instance)
{
    if (rackId < 0 || rackId > 127 || busName == nullptr || effectName == nullptr || instance == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2017060500", -2);
        return;
    }
    QivKsrBusMixer* m = MixerOrReport(rackId, "E2017060501");
    if (m == nullptr)
        return;
    const std::uint16_t bus = qivKestoExKsrRack_GetBusNumber(rackId, busName);
    if (bus == QIVKSR_NO_BUS)
        return;
    // The instance is an address the tool hands over: only one that its
    // plug-in host registered as live in this process goes into a slot.
    if (!qivKfxBridge_IsRegisteredRecord(instance)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060502:Failed to set DSP object into ksr bus.");
        return;
    }
    QivKsrMixerLock lock(m);
    QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus);
    if (b == nullptr || qivKsrDsp_SetInstance(&b->chain, slot, effectName, instance) == 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060502:Failed to set DSP object into ksr bus.");
}
