#include "runtime/monitor/command/QivKestoMonitorMeters.h"

#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/mixer/QivKestoExKsrMeter.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "runtime/monitor/command/QivKestoMonitorGrid.h"
#include "runtime/voice/QivKestoExApiLock.h"

#include <algorithm>

namespace {

constexpr std::int32_t kLoudnessRecord = 191;
constexpr std::int32_t kBusLevelsRecord = 192;
constexpr std::uint8_t kMeterCategory = 4;
constexpr std::uint16_t kBusNumber = 160;
constexpr std::uint16_t kMomentary = 189;
constexpr std::uint16_t kShortTerm = 190;
constexpr std::uint16_t kIntegrated = 191;
constexpr std::int32_t kRack = 0;

QivKestoMonitorGrid gMeterGrid(100000); // microseconds

void WriteBusLevels(std::uint64_t now, std::uint64_t thread, std::int32_t bus, const char* name)
{
    QivKestoExKsrBusAnalyzeInfo info{};
    qivKestoExKsrRack_GetBusAnalyzeInfo(kRack, bus, &info);
    const auto channels = static_cast<std::uint8_t>(std::clamp(info.num_channels, 0, QIVKSR_MAX_CHANNELS));
    const auto number = static_cast<std::uint8_t>(bus);
    // Each channel's peak, RMS and peak hold, in channel order: readers
    // count the occurrences of each id.
    QivKestoLogParam params[4 + 3 * QIVKSR_MAX_CHANNELS] = {
        {kBusNumber, &number}, {QIVKESTO_PARAM_BUS_NAME, name}, {QIVKESTO_PARAM_NUM_CH, &channels},
        {QIVKESTO_PARAM_RACK_ID, &kRack}};
    std::int32_t count = 4;
    for (std::uint8_t c = 0; c < channels; ++c) {
        params[count++] = {QIVKESTO_PARAM_PEAK_LEVEL, &info.peak_levels[c]};
        params[count++] = {QIVKESTO_PARAM_RMS_LEVEL, &info.rms_levels[c]};
        params[count++] = {QIVKESTO_PARAM_PEAK_HOLD_LEVEL, &info.peak_hold_levels[c]};
    }
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kMeterCategory, 0, thread, now, kBusLevelsRecord, count, params);
}

} // namespace

void qivKestoMonitor_WriteMeterRecords(std::uint64_t now)
{
    if (qivKestoExKsrRack_GetHandle(kRack) == nullptr)
        return;
    if (!gMeterGrid.IsDue(now))
        return;
    // The rack's setting and the bus names come from the KCF, which a game
    // thread registers and replaces under the API lock. A server step may
    // not wait for that lock (it holds the server lock, taken inside it):
    // while another thread holds it, the records wait for the next step.
    if (!qivKestoEx_TryEnterLock())
        return;
    gMeterGrid.Advance(now);
    const std::uint64_t thread = qivThread_GetCurrentId();
    QivKestoExKsrLoudnessMeterInfo loudness{};
    qivKestoExKsrRack_GetLoudnessMeterInfo(kRack, &loudness);
    const QivKestoLogParam values[] = {{kMomentary, &loudness.momentary},
                                       {kShortTerm, &loudness.short_term},
                                       {kIntegrated, &loudness.integrated},
                                       {QIVKESTO_PARAM_RACK_ID, &kRack}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kMeterCategory, 0, thread, now, kLoudnessRecord, 4, values);

    const QivKestoKcfDspBusSetting* setting = qivKestoExKsrRack_GetDspBusSetting(kRack);
    const std::int32_t buses = setting != nullptr ? std::min(setting->numBuses, qivKestoExKsrRack_GetNumBuses(kRack)) : 1;
    // The master bus last: a pane that follows the newest bus record shows it.
    for (std::int32_t i = 1; i <= buses; ++i) {
        const std::int32_t bus = i % buses;
        if (const char* name = qivKestoExKsr_GetBusNameOfNumber(static_cast<std::uint16_t>(bus)))
            WriteBusLevels(now, thread, bus, name);
    }
    qivKestoEx_LeaveLock();
}

void qivKestoMonitor_ResetMeterRecords() { gMeterGrid.Reset(); }
