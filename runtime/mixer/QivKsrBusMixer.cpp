#include "runtime/mixer/QivKsrBusMixer.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKsrMeters.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/data/QivKestoExPanMatrix.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kBlockBytes = QIVKSR_BLOCK_SAMPLES * 4;
constexpr std::int32_t kScratchSamples = 512;
constexpr std::int32_t kBusSendSlots = 8;
constexpr std::int32_t kBusRecordBytes = 368;
constexpr std::int32_t kMixerRecordBytes = 1544;

std::int32_t BusChannels(std::int32_t layoutCode) { return std::max(8, qivKsr_GetLayoutChannels(layoutCode)); }

std::int32_t BusRecordBytes() { return std::max<std::int32_t>(kBusRecordBytes, sizeof(QivKsrBus) + 16); }

std::int32_t BusWorkSize(std::int32_t channels)
{
    return channels * kBlockBytes + BusRecordBytes() +
           qivKsrSendRouter_CalculateWorkSize(kBusSendSlots, channels, channels) + 16 +
           QIVKSR_LEVEL_ANALYZER_WORK_SIZE;
}

void ClearBus(QivKsrBus* bus)
{
    if (bus->dataChannels == 0 && bus->validSamples == 0)
        return;
    for (std::int32_t c = 0; c < bus->numChannels; ++c)
        std::memset(bus->channels[c], 0, kBlockBytes);
    bus->dataChannels = 0;
    bus->validSamples = 0;
}

std::int32_t Depth(QivKsrBusMixer* m, QivKsrBus* bus)
{
    if (bus->visiting)
        return -1;
    bus->visiting = 1;
    std::int32_t deepest = -1;
    for (std::int32_t s = 0; s < bus->router->numSlots; ++s) {
        QivKsrBus* target = qivKsrBusMixer_GetBus(m, bus->router->destinations[s]);
        if (target != nullptr && target != bus) {
            const std::int32_t d = Depth(m, target);
            deepest = std::max(deepest, d);
        }
    }
    bus->visiting = 0;
    bus->depth = std::uint8_t(deepest + 1);
    return bus->depth;
}

bool IsUnpanned(const QivKsrBusPanInfo& p)
{
    return p.angle == 0.0F && p.distance == 1.0F && p.volume == 1.0F && p.spread == 1.0F && p.wideness == 0.0F;
}

// The pan mode the cue engine's panning takes for a rack layout.
std::int32_t PanMode(std::int32_t layoutCode, std::int32_t channels)
{
    switch (layoutCode) {
    case 8: return 8;
    case 7: return 6;
    case 5: return 4;
    default: return channels > 9 ? 6 : channels < 8 ? 0 : 2;
    }
}

// The bus's output matrix from its pan values; centre and LFE pass at 1.0.
void ApplyPan(QivKsrBusMixer* m, QivKsrBus* bus)
{
    const std::int32_t n = std::min(m->channels, QIVKSR_MAX_CHANNELS);
    QivKestoExPanMatrix matrix{};
    matrix.inputs = n;
    matrix.outputs = n;
    matrix.layoutType = PanMode(m->layoutCode, n);
    if (IsUnpanned(bus->pan)) {
        for (std::int32_t i = 0; i < n; ++i)
            matrix.cells[i][i] = 1.0F;
    } else {
        QivKestoExPanSettings settings{};
        settings.angle = bus->pan.angle;
        settings.interiorDistance = bus->pan.distance;
        settings.volume = bus->pan.volume;
        settings.spread = bus->pan.spread;
        settings.wideness = bus->pan.wideness;
        qivKestoEx_ComputePanMatrix(&matrix, &settings, nullptr);
        if (n > 2)
            matrix.cells[2][2] = 1.0F;
        if (n > 3)
            matrix.cells[3][3] = 1.0F;
    }
    qivKsrSendRouter_SetMatrix(bus->router, QIVKSR_MAX_CHANNELS, QIVKSR_MAX_CHANNELS, &matrix.cells[0][0]);
}

// One bus's effect chain, from the bus's buffer alternating with the scratch
// buffers; the set that holds the result, and whether it is silence.
float* const* RunChain(QivKsrBusMixer* m, QivKsrBus* bus, std::int32_t samples, bool& silent, bool& ran)
{
    float* const* working = bus->channels;
    float* const* other = m->scratch;
    silent = bus->validSamples == 0;
    ran = false;
    QivKsrDspChain& chain = bus->chain;
    for (std::int32_t i = 0; i < QIVKSR_DSP_SLOTS; ++i) {
        const QivKsrDspSlot& slot = chain.slots[i];
        if (chain.bypass[i] != 0 || slot.instance == nullptr)
            continue;
        // An effect that leaves the result word as it was wrote nothing:
        // the chain goes on with its input.
        std::int32_t result = -1;
        qivKsrDsp_CallProcess(&slot, working, other, std::uint32_t(samples), silent ? 1 : 0, &result);
        if (result < 0)
            continue;
        std::int32_t outputs = 0;
        if (result == 0) {
            std::int32_t inputs = 0;
            outputs = m->channels;
            qivKsrDsp_CallGetChannels(&slot, &inputs, &outputs);
            outputs = std::clamp(outputs, 0, m->channels);
        }
        for (std::int32_t c = outputs; c < m->channels; ++c)
            std::memset(other[c], 0, sizeof(float) * std::size_t(samples));
        silent = result != 0;
        ran = true;
        std::swap(working, other);
    }
    return working;
}

} // namespace

std::int32_t qivKsr_GetLayoutChannels(std::int32_t code)
{
    static constexpr std::int32_t kChannels[] = {-1, 1, 2, 6, 8, 8, 10, 12, 16, 4, 9, 16, 16, 16};
    return code >= 1 && code <= 13 ? kChannels[code] : -1;
}

std::int32_t qivKsr_GetLayoutFromChannels(std::int32_t channels)
{
    switch (channels) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 9;
    case 8: return 4;
    case 9: return 10;
    case 10: return 6;
    case 12: return 7;
    case 16: return 11;
    default: return 3;
    }
}

std::uint32_t qivKsr_GetLayoutMask(std::int32_t code)
{
    static constexpr std::uint32_t kMasks[] = {0,         0x4,       0x3,       0xC0F,      0xC3F,
                                               0xC0C0F,   0xC0C3F,   0x33C3F,   0x3C33C3F, 0x7F000001,
                                               0x7F000002, 0x7F000003, 0,         0};
    return code >= 1 && code <= 13 ? kMasks[code] : 0xC3F;
}

std::int32_t qivKsrBusMixer_CalculateWorkSize(std::int32_t layoutCode, std::int32_t, std::int32_t numBuses)
{
    const std::int32_t channels = qivKsr_GetLayoutChannels(layoutCode);
    if (channels < 0 || numBuses < 1 || numBuses > QIVKSR_MAX_BUSES)
        return -1;
    qivKsrDsp_InitializeRegistry();
    return std::max(16, channels) * 2048 + BusWorkSize(BusChannels(layoutCode)) * numBuses +
           std::max<std::int32_t>(kMixerRecordBytes, sizeof(QivKsrBusMixer) + 32);
}

QivKsrBusMixer* qivKsrBusMixer_Create(std::int32_t layoutCode, std::int32_t samplingRate, std::int32_t numBuses,
                                      void* work, std::int32_t workSize)
{
    const std::int32_t channels = qivKsr_GetLayoutChannels(layoutCode);
    if (channels < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022062300:Incorrect channel mapping specified. (value=%d)", layoutCode);
        return nullptr;
    }
    if (numBuses < 1 || numBuses > QIVKSR_MAX_BUSES) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E2023082302:The num_buses(%d) must be greater than 0 or less than %d.",
                       numBuses, QIVKSR_MAX_BUSES);
        return nullptr;
    }
    qivKsrDsp_InitializeRegistry();
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    auto* m = static_cast<QivKsrBusMixer*>(qivWorkArea_Allocate(&area, sizeof(QivKsrBusMixer), 16));
    if (m == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(m), 0, sizeof(QivKsrBusMixer));
    m->numBuses = numBuses;
    m->layoutCode = layoutCode;
    m->samplingRate = samplingRate;
    m->channels = channels;
    void* lockWork = qivWorkArea_Allocate(&area, QIV_CS_WORK_SIZE, 8);
    m->lock = lockWork != nullptr ? qivCs_Create(lockWork, QIV_CS_WORK_SIZE) : nullptr;
    if (m->lock == nullptr)
        return nullptr;
    qivKsrVoiceList_Initialize(&m->voices);
    const std::int32_t busChannels = BusChannels(layoutCode);
    const std::int32_t routerSize = qivKsrSendRouter_CalculateWorkSize(kBusSendSlots, busChannels, busChannels);
    const QivKsrLevelAnalyzerConfig analyzerConfig{std::min(channels, QIVKSR_MAX_CHANNELS), samplingRate};
    for (std::int32_t b = 0; b < numBuses; ++b) {
        auto* bus = static_cast<QivKsrBus*>(qivWorkArea_Allocate(&area, sizeof(QivKsrBus), 16));
        auto* samples = static_cast<float*>(qivWorkArea_Allocate(&area, std::size_t(busChannels * kBlockBytes), 16));
        void* routerWork = qivWorkArea_Allocate(&area, std::size_t(routerSize), 16);
        void* analyzerWork = qivWorkArea_Allocate(&area, QIVKSR_LEVEL_ANALYZER_WORK_SIZE, 16);
        if (bus == nullptr || samples == nullptr || routerWork == nullptr || analyzerWork == nullptr) {
            qivKsrBusMixer_Destroy(m);
            return nullptr;
        }
        std::memset(static_cast<void*>(bus), 0, sizeof(QivKsrBus));
        std::memset(samples, 0, std::size_t(busChannels * kBlockBytes));
        bus->numChannels = busChannels;
        for (std::int32_t c = 0; c < busChannels; ++c)
            bus->channels[c] = samples + c * QIVKSR_BLOCK_SAMPLES;
        bus->router = qivKsrSendRouter_Create(kBusSendSlots, busChannels, busChannels, routerWork, routerSize);
        bus->analyzer = qivKsrLevelAnalyzer_GetInterface()->create(&analyzerConfig, analyzerWork,
                                                                   QIVKSR_LEVEL_ANALYZER_WORK_SIZE);
        bus->kcfBusIndex = QIVKSR_NO_KCF_BUS;
        bus->pan = QivKsrBusPanInfo{};
        m->buses[b] = bus;
    }
    qivKsrSendRouter_SetSend(m->buses[0]->router, 0, QIVKSR_SEND_POST_PAN, 1.0F);
    qivKsrSendRouter_Commit(m->buses[0]->router);
    for (std::int32_t c = 0; c < std::max(16, channels) && c < QIVKSR_MAX_CHANNELS; ++c) {
        m->scratch[c] = static_cast<float*>(qivWorkArea_Allocate(&area, kScratchSamples * sizeof(float), 16));
        if (m->scratch[c] == nullptr) {
            qivKsrBusMixer_Destroy(m);
            return nullptr;
        }
        std::memset(m->scratch[c], 0, kScratchSamples * sizeof(float));
    }
    qivKsrBusMixer_RebuildOrder(m);
    return m;
}

void qivKsrBusMixer_Destroy(QivKsrBusMixer* m)
{
    if (m == nullptr)
        return;
    qivKsrVoiceList_Finalize(&m->voices);
    if (m->lock != nullptr)
        qivCs_Destroy(m->lock);
    m->lock = nullptr;
}

void qivKsrBusMixer_Lock(QivKsrBusMixer* m) { qivCs_Enter(m->lock); }
void qivKsrBusMixer_Unlock(QivKsrBusMixer* m) { qivCs_Leave(m->lock); }

QivKsrBus* qivKsrBusMixer_GetBus(QivKsrBusMixer* m, std::int32_t bus)
{
    if (m == nullptr || bus < 0 || bus >= m->numBuses)
        return nullptr;
    return m->buses[bus];
}

QivKsrBus* qivKsrBusMixer_CheckedBus(QivKsrBusMixer* m, std::int32_t number)
{
    QivKsrBus* bus = qivKsrBusMixer_GetBus(m, number);
    if (bus == nullptr)
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E09091401KS:Invalid bus number: %d . It is greater than number of buses (%d) which was "
                       "specified in QivKestoExKsr(Rack)Config::num_buses.",
                       number, m->numBuses);
    return bus;
}

void qivKsrBusMixer_RebuildOrder(QivKsrBusMixer* m)
{
    for (std::int32_t b = 0; b < m->numBuses; ++b)
        Depth(m, m->buses[b]);
    std::copy(m->buses, m->buses + QIVKSR_MAX_BUSES, m->order);
    // Deepest first; among equals the master bus goes last, since the
    // cycle ends with it. An insertion sort: stable, and it allocates
    // nothing.
    QivKsrBus* master = m->buses[0];
    auto before = [master](const QivKsrBus* a, const QivKsrBus* b) {
        if (a == nullptr || b == nullptr)
            return a != nullptr && b == nullptr;
        if (a->depth != b->depth)
            return a->depth > b->depth;
        return a != master && b == master;
    };
    for (std::int32_t i = 1; i < QIVKSR_MAX_BUSES; ++i) {
        QivKsrBus* bus = m->order[i];
        std::int32_t j = i;
        for (; j > 0 && before(bus, m->order[j - 1]); --j)
            m->order[j] = m->order[j - 1];
        m->order[j] = bus;
    }
}

std::int32_t qivKsrBusMixer_Process(QivKsrBusMixer* m, std::int32_t samples, std::int64_t samplePosition)
{
    const std::int32_t channels = m->channels;
    for (std::int32_t b = 0; b < m->numBuses; ++b)
        ClearBus(m->buses[b]);
    const QivKsrVoiceContext context{samples, m->scratch, m, samplePosition};
    qivKsrVoiceList_Process(&m->voices, &context, samplePosition);

    QivKsrMixerLock lock(m);
    QivKsrBus* master = m->buses[0];
    for (QivKsrBus* bus : m->order) {
        if (bus == nullptr)
            break;
        bool silent = false;
        bool ran = false;
        float* const* working = RunChain(m, bus, samples, silent, ran);
        std::int32_t dataChannels = std::min(bus->dataChannels, channels);
        std::int32_t valid = std::min(bus->validSamples, samples);
        if (ran) {
            dataChannels = silent ? 0 : channels;
            valid = silent ? 0 : samples;
        }
        if (bus->analyzerEnabled != 0 && bus->analyzer != nullptr)
            qivKsrLevelAnalyzer_Analyze(bus->analyzer, dataChannels, valid, samples, working);
        if (bus == master) {
            if (working == bus->channels && qivKsrSendRouter_IsChanged(bus->router) == 0 &&
                qivKsrSendRouter_IsUnity(bus->router) != 0) {
                if (ran) {
                    bus->dataChannels = dataChannels;
                    bus->validSamples = valid;
                }
                break;
            }
            if (working == bus->channels) {
                for (std::int32_t c = 0; c < channels; ++c)
                    std::memcpy(m->scratch[c], bus->channels[c], sizeof(float) * std::size_t(samples));
                working = m->scratch;
            }
            for (std::int32_t c = 0; c < bus->numChannels; ++c)
                std::memset(bus->channels[c], 0, kBlockBytes);
            bus->dataChannels = 0;
            bus->validSamples = 0;
        }
        qivKsrSendRouter_Mix(bus->router, m, valid > 0 ? dataChannels : 0, valid, working);
        if (bus == master)
            break;
    }
    m->outputSamples = std::min(master->validSamples, samples);
    return m->outputSamples;
}

void qivKsrBusMixer_SetBusVolume(QivKsrBusMixer* m, std::int32_t bus, float volume)
{
    QivKsrMixerLock lock(m);
    if (QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus))
        qivKsrSendRouter_SetVolume(b->router, volume);
}

float qivKsrBusMixer_GetBusVolume(QivKsrBusMixer* m, std::int32_t bus)
{
    QivKsrMixerLock lock(m);
    QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus);
    return b != nullptr ? qivKsrSendRouter_GetVolume(b->router) : 0.0F;
}

void qivKsrBusMixer_SetBusSend(QivKsrBusMixer* m, std::int32_t bus, std::int32_t destination, std::int32_t type,
                               float level)
{
    QivKsrMixerLock lock(m);
    if (QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus))
        qivKsrSendRouter_SetSend(b->router, destination, type, level);
}

void qivKsrBusMixer_SetBusSendLevel(QivKsrBusMixer* m, std::int32_t bus, std::int32_t destination, float level)
{
    QivKsrMixerLock lock(m);
    if (QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus))
        qivKsrSendRouter_SetSendLevel(b->router, destination, level);
}

float qivKsrBusMixer_GetBusSendLevel(QivKsrBusMixer* m, std::int32_t bus, std::int32_t destination)
{
    QivKsrMixerLock lock(m);
    QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus);
    return b != nullptr ? qivKsrSendRouter_GetSendLevel(b->router, destination) : 0.0F;
}

void qivKsrBusMixer_SetBusMatrix(QivKsrBusMixer* m, std::int32_t bus, std::int32_t rows, std::int32_t columns,
                                 const float* values)
{
    QivKsrMixerLock lock(m);
    if (QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus))
        qivKsrSendRouter_SetMatrix(b->router, rows, columns, values);
}

void qivKsrBusMixer_SetBusPan(QivKsrBusMixer* m, std::int32_t bus, const QivKsrBusPanInfo& pan)
{
    QivKsrMixerLock lock(m);
    if (QivKsrBus* b = qivKsrBusMixer_CheckedBus(m, bus)) {
        b->pan = pan;
        ApplyPan(m, b);
    }
}

void qivKsrBusMixer_ResetBuses(QivKsrBusMixer* m)
{
    QivKsrMixerLock lock(m);
    for (std::int32_t b = 0; b < m->numBuses; ++b) {
        QivKsrBus* bus = m->buses[b];
        qivKsrDsp_DestroyChain(&bus->chain);
        qivKsrSendRouter_Reset(bus->router);
        if (b != 0)
            qivKsrSendRouter_ClearSends(bus->router);
        bus->pan = QivKsrBusPanInfo{};
        bus->kcfBusIndex = QIVKSR_NO_KCF_BUS;
    }
    qivKsrBusMixer_RebuildOrder(m);
}
