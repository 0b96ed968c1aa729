#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"

#include "runtime/mixer/QivKsrLocks.h"
#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoExKsrBus.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace {

constexpr std::int32_t kStateBytes = 2688;
constexpr std::int32_t kIdentityBuses = 8;
constexpr std::uint8_t kSettingLogCategory = 4;
constexpr std::int32_t kParameterBlock = 128; // floats: 512 bytes
constexpr std::uint32_t kNamedMasterOutVersion = 0x1090000;

enum TavenTargetType : std::int32_t { kTavenVolume = 0, kTavenAngle = 1, kTavenSend = 2, kTavenWideness = 3 };

struct BusTransition {
    std::uint8_t active;
    std::uint16_t target; // the KCF bus of the snapshot
    float progress;
    std::uint64_t start;
    std::uint64_t duration; // µs
};

struct TavenControl {
    std::int32_t id;
    float value;
};

struct TavenTarget {
    std::int32_t type;
    std::uint16_t bus;
    std::uint16_t destination;
    float value;
    float previous;
    float base;
};
static_assert(sizeof(TavenControl) == 8);
static_assert(sizeof(TavenTarget) == 20);

} // namespace

struct QivKsrDspBusSettingState {
    std::int32_t rackId;
    QivKestoKcfDspBusSetting setting;
    // The snapshot applied last (-1 the setting's own values), once one is:
    // its name is the KCF's, whole.
    bool snapshotApplied;
    std::int32_t snapshotIndex;
    QivKestoKcfSnapshotArea snapshotArea;
    std::uint8_t transitionActive;
    std::uint16_t* busNameMap;
    std::int32_t busNameMapLength;
    std::uint16_t identityMap[kIdentityBuses];
    std::int32_t numBuses;
    BusTransition transitions[QIVKESTOKCF_MAX_SETTING_BUSES];
    std::uint8_t tavenEnabled;
    TavenControl* controls;
    std::int32_t numControls;
    TavenTarget* targets;
    std::int32_t numTargets;
};
static_assert(sizeof(QivKsrDspBusSettingState) <= kStateBytes);

namespace {

QivKsrDspBusSettingState* StateOf(std::int32_t rackId)
{
    QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(rackId);
    return slot != nullptr ? slot->state : nullptr;
}

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t(7); }

// The KCF's send types as the send router knows them.
std::int32_t SendType(std::uint8_t kcfType)
{
    switch (kcfType) {
    case 0: return QIVKSR_SEND_PRE_VOLUME;
    case 1: return QIVKSR_SEND_POST_VOLUME;
    default: return QIVKSR_SEND_POST_PAN;
    }
}

bool NeverInterpolated(const char* name)
{
    return name != nullptr &&
           (std::strcmp(name, "QIVTONE/AmplitudeAnalyzer") == 0 || std::strcmp(name, "QIVTONE/BusBufferPool") == 0);
}

// The chain of a setting's bus as the registry attaches it; false after a
// failed read of the KCF (reported).
bool DescribeChain(const QivKestoKcfBus& bus, std::int32_t channels, std::int32_t rate, std::uint32_t mask,
                   QivKsrDspChainDesc& d)
{
    d = QivKsrDspChainDesc{};
    const std::int32_t effects = std::min(bus.numEffects, QIVKSR_DSP_SLOTS);
    const std::int32_t mode = qivKestoKcf_GetPluginMode();
    for (std::int32_t j = 0; j < effects; ++j) {
        const std::int32_t index = bus.firstEffect + j;
        QivKsrDspChainSlot& slot = d.slots[j];
        slot.effectName = qivKestoKcf_GetEffectName(index);
        if (slot.effectName == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017020702:DSP not founded in KCF file.");
            return false;
        }
        std::int32_t type = 1;
        if (qivKestoKcf_GetEffectPluginType(index, &type) == 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017060910:Failed to get DSP Plugin type from KCF.");
            return false;
        }
        slot.pluginType = mode != 0 && mode != 2 && mode != 3 ? type : QIVKSR_DSP_PLUGIN_NAMED;
        // An effect that nothing registered (a plug-in that nothing hosts)
        // passes its input on: the setting's other buses and effects stay,
        // and the bus is heard without that one effect.
        const char* interfaceName = qivKsrDsp_InterfaceName(slot.pluginType, slot.effectName);
        if (interfaceName != nullptr && qivKsrDsp_FindInterface(interfaceName) == nullptr)
            slot.standIn = qivKsrDsp_GetPassThroughInterface();
        std::int32_t bypass = 0;
        qivKestoKcf_ReadEffectParameters(index, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, &bypass);
        slot.bypass = bypass;
        const std::int32_t values = qivKestoKcf_ReadEffectConfigValues(index, slot.configValues,
                                                                       QIVKSR_DSP_CONFIG_VALUES);
        KfxConfig& c = slot.config;
        c.num_input_channels = c.num_output_channels = std::uint32_t(channels);
        c.sampling_rate = std::uint32_t(rate);
        c.max_samples_per_process = QIVKSR_BLOCK_SAMPLES;
        c.num_config_values = std::uint32_t(std::max(values, 0));
        c.config_values = slot.configValues;
        c.name = slot.effectName;
        c.channel_layout = mask;
    }
    for (std::int32_t j = effects; j < QIVKSR_DSP_SLOTS; ++j)
        d.slots[j].bypass = 1;
    d.numSlots = effects;
    return true;
}

struct RackShape {
    std::int32_t channels;
    std::int32_t rate;
    std::uint32_t mask;
};

bool ShapeOf(std::int32_t rackId, RackShape& shape)
{
    QivKsrRack* rack = qivKestoKsr_GetRack(rackId);
    shape = rack != nullptr ? RackShape{rack->mixer->channels, rack->mixer->samplingRate,
                                        qivKsr_GetLayoutMask(rack->layoutCode)}
                            : RackShape{0, 0, 0};
    if (shape.channels <= 0 || shape.rate <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011122601", -6);
        return false;
    }
    return true;
}

// The full id of an entry's control: how it is addressed, then its id.
std::int32_t FullControlId(std::int32_t entry)
{
    const std::int32_t id = qivKestoKcf_GetTavenControlId(entry);
    return id < 0 ? -1 : (qivKestoKcf_GetTavenControlType(entry) << 16) + id;
}

// The distinct controls and targets of the setting's TAVEN entries.
void CountTaven(const QivKestoKcfDspBusSetting& s, std::int32_t& controls, std::int32_t& targets,
                TavenControl* controlList, TavenTarget* targetList)
{
    controls = 0;
    targets = 0;
    for (std::int32_t e = s.firstTavenEntry; e < s.firstTavenEntry + s.numTavenEntries; ++e) {
        const std::int32_t id = FullControlId(e);
        if (id < 0)
            continue;
        // A control takes the place of its last entry.
        std::int32_t at = 0;
        while (at < controls && (controlList == nullptr || controlList[at].id != id))
            ++at;
        if (controlList != nullptr) {
            if (at < controls)
                std::memmove(controlList + at, controlList + at + 1, sizeof(TavenControl) * std::size_t(controls - at - 1));
            else
                ++controls;
            controlList[controls - 1] = {id, QIVKSR_TAVEN_UNSET};
        } else {
            ++controls; // an upper bound for sizing
        }
        for (std::int32_t g = 0; g < qivKestoKcf_GetGraphCount(e); ++g) {
            QivKestoKcfGraphTarget t{};
            if (qivKestoKcf_GetGraphTarget(qivKestoKcf_GetGraph(e, g), &t) == 0)
                continue;
            const std::uint16_t destination = t.type == kTavenSend ? t.destination : 0;
            std::int32_t k = 0;
            while (k < targets && targetList != nullptr &&
                   !(targetList[k].type == t.type && targetList[k].bus == t.bus &&
                     targetList[k].destination == destination))
                ++k;
            if (targetList == nullptr || k == targets) {
                if (targetList != nullptr)
                    targetList[targets] = {t.type, t.bus, destination, 0.0F, 0.0F, 0.0F};
                ++targets;
            }
        }
    }
}

std::int32_t WorkSize(std::int32_t rackId, const char* name, QivKestoKcfDspBusSetting* found)
{
    if (name == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013040400", -2);
        return -1;
    }
    RackShape shape{};
    if (!ShapeOf(rackId, shape))
        return -1;
    QivKestoKcfDspBusSetting s{};
    if (qivKestoKcf_FindDspBusSetting(name, &s) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2022061500:\"%s\" is invalid DspBusSetting.", qivKsr_TextArgument(name));
        return -1;
    }
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < s.numBuses; ++i) {
        QivKestoKcfBus bus{};
        QivKsrDspChainDesc d;
        std::int32_t size = -1;
        if (qivKestoKcf_GetBus(s.busIndexes[i], &bus) != 0 && DescribeChain(bus, shape.channels, shape.rate, shape.mask, d))
            size = qivKsrDsp_CalculateChainWorkSize(&d);
        if (size < 0) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017091301:Failed to calculate work size for dsp bus setting.");
            return -1;
        }
        total += size;
    }
    total += kStateBytes;
    if (rackId != 0 && s.hasSnapshots != 0)
        total += Align8(std::size_t(s.snapshotAreaSize));
    std::int32_t controls = 0, targets = 0;
    CountTaven(s, controls, targets, nullptr, nullptr);
    total += 8 * controls + 20 * targets + 8;
    total += Align8(std::size_t(qivKestoKcf_GetBusNameMapSize()));
    total += Align8(std::strlen(name) + 1);
    if (found != nullptr)
        *found = s;
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

QivKsrBusPanInfo PanOf(const QivKestoKcfBus& bus)
{
    QivKsrBusPanInfo pan;
    pan.volume = bus.pan[0];
    pan.angle = bus.pan[1];
    pan.distance = bus.pan[2];
    return pan;
}

void SetEffectValues(QivKsrDspSlot* slot, const float* values, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        qivKsrDsp_CallSetParameter(slot, std::uint32_t(i), values[i]);
    qivKsrDsp_CallApplyParameters(slot);
}

// Every parameter of the bus's KCF effect j into slot j, where the chain
// made its instance: a bus may hold two effects of one name.
void LoadEffect(QivKsrBus* bus, std::int32_t j, std::int32_t effectIndex)
{
    if (j >= bus->chain.numSlots)
        return;
    QivKsrDspSlot* slot = &bus->chain.slots[j];
    if (slot->ops == nullptr || slot->instance == nullptr)
        return;
    float values[4 * kParameterBlock];
    const std::int32_t count = qivKestoKcf_ReadEffectValues(effectIndex, values, 4 * kParameterBlock, nullptr);
    if (count > 0)
        SetEffectValues(slot, values, count);
}

// Volume, pan, sends and effect parameters of one setting bus from the KCF.
void ApplyBusValues(QivKsrBusMixer* m, std::int32_t number, const QivKestoKcfBus& kcf, bool addSends)
{
    QivKsrBus* bus = m->buses[number];
    bus->pan = PanOf(kcf);
    qivKsrBusMixer_SetBusPan(m, number, bus->pan);
    qivKsrSendRouter_SetVolume(bus->router, kcf.volume);
    for (std::int32_t k = 0; k < kcf.numSends; ++k) {
        QivKestoKcfSend send{};
        if (qivKestoKcf_GetSend(kcf.firstSend + k, &send) == 0)
            continue;
        if (addSends)
            qivKsrSendRouter_SetSend(bus->router, send.destinationBus, SendType(send.type), send.level);
        else
            qivKsrSendRouter_SetSendLevel(bus->router, send.destinationBus, send.level);
    }
    for (std::int32_t j = 0; j < kcf.numEffects; ++j)
        LoadEffect(bus, j, kcf.firstEffect + j);
    bus->kcfBusIndex = std::uint16_t(kcf.index);
    QivKsrDspSlot* analyzer = nullptr;
    if (qivKsrDsp_FindSlot(&bus->chain, "QIVTONE/AmplitudeAnalyzer", &analyzer) >= 0) {
        qivKsrDsp_CallSetParameter(analyzer, 0, float(number));
        qivKsrDsp_CallApplyParameters(analyzer);
    }
}

const char* SettingName(const QivKsrDspBusSettingState& st)
{
    const QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(st.rackId);
    return slot != nullptr && slot->name != nullptr ? slot->name : "";
}

void WarnPassedThrough(const QivKsrDspBusSettingState& st, const QivKestoKcfBus& bus, const char* effect)
{
    const char* busName = qivKestoKcf_GetBusName(bus.nameIndex);
    char text[512];
    std::snprintf(text, sizeof text,
                  "W2026122913:Effect \"%s\" on bus \"%s\" of DSP bus setting \"%s\" is not registered: the bus "
                  "passes its input through in its place.",
                  effect != nullptr ? effect : "", busName != nullptr ? busName : "", SettingName(st));
    qivErr_Notify(QIV_ERR_LEVEL_WARNING, text);
}

bool ConfigureBuses(std::int32_t rackId, QivKsrDspBusSettingState& st, std::uint8_t* work, std::int32_t size)
{
    if (work == nullptr || size == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015011523", -3);
        return false;
    }
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (m->numBuses < st.numBuses) {
        if (rackId == 0)
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2015011522:Number of bus is not enough. Must set %d or more to num_buses of "
                           "QivKestoExKsrConfig.",
                           st.numBuses);
        else
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2011061646:Number of bus is not enough. Must set %d or more to num_buses of "
                           "QivKestoExKsrRackConfig.",
                           st.numBuses);
        return false;
    }
    const RackShape shape{m->channels, m->samplingRate, qivKsr_GetLayoutMask(m->layoutCode)};
    QivKsrMixerLock lock(m);
    for (std::int32_t i = 0; i < st.numBuses; ++i) {
        QivKestoKcfBus kcf{};
        QivKsrDspChainDesc d;
        if (qivKestoKcf_GetBus(st.setting.busIndexes[i], &kcf) == 0 ||
            !DescribeChain(kcf, shape.channels, shape.rate, shape.mask, d)) {
            qivKsrBusMixer_ResetBuses(m);
            return false;
        }
        for (std::int32_t j = 0; j < d.numSlots; ++j)
            if (d.slots[j].standIn != nullptr)
                WarnPassedThrough(st, kcf, d.slots[j].effectName);
        QivKsrBus* bus = m->buses[i];
        qivKestoKsr_AttachDsp(&bus->chain, &d, work);
        work += std::max(qivKsrDsp_CalculateChainWorkSize(&d), 0);
        ApplyBusValues(m, i, kcf, true);
        qivKsrSendRouter_Commit(bus->router);
    }
    qivKsrBusMixer_RebuildOrder(m);
    return true;
}

// The setting's current values as the base of its snapshots.
void InitializeSnapshotArea(const QivKsrDspBusSettingState& st)
{
    if (st.snapshotArea.bytes == nullptr)
        return;
    for (std::int32_t i = 0; i < st.numBuses; ++i) {
        QivKestoKcfBus bus{};
        if (qivKestoKcf_GetBus(st.setting.busIndexes[i], &bus) == 0)
            continue;
        qivKestoKcf_SnapshotWriteBus(st.snapshotArea, bus, QivKestoKcfBusValues{bus.volume, {bus.pan[0], bus.pan[1], bus.pan[2]}});
        for (std::int32_t k = 0; k < bus.numSends; ++k) {
            QivKestoKcfSend send{};
            if (qivKestoKcf_GetSend(bus.firstSend + k, &send) != 0)
                qivKestoKcf_SnapshotWriteSend(st.snapshotArea, bus.firstSend + k, send.level);
        }
        for (std::int32_t j = 0; j < bus.numEffects; ++j) {
            float values[4 * kParameterBlock];
            const std::int32_t count =
                qivKestoKcf_ReadEffectValues(bus.firstEffect + j, values, 4 * kParameterBlock, nullptr);
            if (count > 0)
                qivKestoKcf_SnapshotWriteEffect(st.snapshotArea, bus.firstEffect + j, values, count);
        }
    }
}

void BuildTaven(QivKsrDspBusSettingState& st, std::uint8_t*& cursor)
{
    std::int32_t controls = 0, targets = 0;
    CountTaven(st.setting, controls, targets, nullptr, nullptr);
    st.controls = reinterpret_cast<TavenControl*>(cursor);
    cursor += Align8(sizeof(TavenControl) * std::size_t(controls));
    st.targets = reinterpret_cast<TavenTarget*>(cursor);
    cursor += Align8(sizeof(TavenTarget) * std::size_t(targets));
    CountTaven(st.setting, st.numControls, st.numTargets, st.controls, st.targets);
    for (std::int32_t e = st.setting.firstTavenEntry; e < st.setting.firstTavenEntry + st.setting.numTavenEntries;
         ++e) {
        std::int32_t id = -1;
        float value = 0.0F;
        if (qivKestoKcf_GetTavenControlDefault(e, &id, &value) == 0)
            continue;
        id = FullControlId(e);
        for (std::int32_t k = 0; k < st.numControls; ++k)
            if (st.controls[k].id == id) {
                if (st.controls[k].value == QIVKSR_TAVEN_UNSET)
                    st.controls[k].value = value;
                break;
            }
    }
    st.tavenEnabled = st.numControls > 0 ? 1 : 0;
}

void BuildNameMap(QivKsrDspBusSettingState& st, std::uint8_t*& cursor)
{
    const std::int32_t bytes = qivKestoKcf_GetBusNameMapSize();
    if (bytes <= 0) {
        for (std::int32_t i = 0; i < kIdentityBuses; ++i)
            st.identityMap[i] = std::uint16_t(i);
        st.busNameMap = st.identityMap;
        st.busNameMapLength = kIdentityBuses;
        return;
    }
    st.busNameMap = reinterpret_cast<std::uint16_t*>(cursor);
    st.busNameMapLength = bytes / 2;
    cursor += Align8(std::size_t(bytes));
    std::fill(st.busNameMap, st.busNameMap + st.busNameMapLength, QIVKSR_NO_BUS);
    for (std::int32_t i = 0; i < st.numBuses; ++i) {
        QivKestoKcfBus bus{};
        if (qivKestoKcf_GetBus(st.setting.busIndexes[i], &bus) != 0 && bus.nameIndex < st.busNameMapLength)
            st.busNameMap[bus.nameIndex] = std::uint16_t(i);
    }
}

bool InTable(std::int32_t rackId) { return qivKestoKsr_GetSettingSlot(rackId) != nullptr; }

// Missing buses already warned about: by rack and bus name, under the
// setting's name, or the cue sheet's on a rack without a setting. Attaching
// or detaching a setting starts afresh; a full table warns no more.
struct MissingBusWarning {
    std::int32_t rackId;
    std::uint16_t nameIndex;
    bool attached;
    // Whole: long names of cue sheets may differ only at their ends.
    std::string owner;
};

struct MissingBusWarnings {
    std::mutex lock;
    MissingBusWarning entries[64];
    std::int32_t count = 0;
};

MissingBusWarnings g_missingBuses;

bool FirstMissingBusWarning(std::int32_t rackId, std::uint16_t nameIndex, bool attached, const char* owner)
{
    std::lock_guard<std::mutex> guard(g_missingBuses.lock);
    for (std::int32_t i = 0; i < g_missingBuses.count; ++i) {
        const MissingBusWarning& e = g_missingBuses.entries[i];
        if (e.rackId == rackId && e.nameIndex == nameIndex && e.attached == attached && e.owner == owner)
            return false;
    }
    if (g_missingBuses.count == std::int32_t(std::size(g_missingBuses.entries)))
        return false;
    g_missingBuses.entries[g_missingBuses.count++] = MissingBusWarning{rackId, nameIndex, attached, owner};
    return true;
}

void ForgetMissingBusWarningsOf(const char* owner)
{
    std::lock_guard<std::mutex> guard(g_missingBuses.lock);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < g_missingBuses.count; ++i) {
        const MissingBusWarning& e = g_missingBuses.entries[i];
        if (!e.attached && e.owner == owner)
            continue;
        if (kept != i)
            g_missingBuses.entries[kept] = e;
        ++kept;
    }
    g_missingBuses.count = kept;
}

void ForgetMissingBusWarnings()
{
    std::lock_guard<std::mutex> guard(g_missingBuses.lock);
    g_missingBuses.count = 0;
}

// ---- transitions ----

// The bus's values between the base and the snapshot bus at `progress`,
// set on the bus; with `commit` they become the new base.
void Interpolate(QivKsrBusMixer* m, QivKsrDspBusSettingState& st, std::int32_t number, const BusTransition& t,
                 bool commit)
{
    QivKestoKcfBus target{};
    if (qivKestoKcf_GetBus(t.target, &target) == 0)
        return;
    const float p = t.progress;
    QivKestoKcfBusValues base{};
    if (qivKestoKcf_SnapshotReadBus(st.snapshotArea, target, &base)) {
        QivKestoKcfBusValues now = base;
        now.volume = base.volume + (target.volume - base.volume) * p;
        qivKsrSendRouter_SetVolume(m->buses[number]->router, now.volume);
        if (commit)
            qivKestoKcf_SnapshotWriteBus(st.snapshotArea, target, now);
    }
    for (std::int32_t k = 0; k < target.numSends; ++k) {
        QivKestoKcfSend send{};
        float from = 0.0F;
        if (qivKestoKcf_GetSend(target.firstSend + k, &send) == 0 ||
            !qivKestoKcf_SnapshotReadSend(st.snapshotArea, target.firstSend + k, &from))
            continue;
        const float level = from + (send.level - from) * p;
        qivKsrSendRouter_SetSendLevel(m->buses[number]->router, send.destinationBus, level);
        if (commit)
            qivKestoKcf_SnapshotWriteSend(st.snapshotArea, target.firstSend + k, level);
    }
    for (std::int32_t j = 0; j < target.numEffects; ++j) {
        const std::int32_t index = target.firstEffect + j;
        std::int32_t interpolated = 0;
        const char* name = qivKestoKcf_GetEffectName(index);
        if (NeverInterpolated(name) || qivKestoKcf_GetEffectInterpolation(index, &interpolated) == 0 ||
            interpolated == 0)
            continue;
        // The snapshot bus lists the bus's effects in chain order, so effect
        // j is slot j when the names agree: a bus may hold two of one name.
        QivKsrDspChain& chain = m->buses[number]->chain;
        QivKsrDspSlot* slot = nullptr;
        if (j < chain.numSlots && chain.slots[j].ops != nullptr && chain.slots[j].instance != nullptr &&
            chain.slots[j].effectName != nullptr && name != nullptr && std::strcmp(chain.slots[j].effectName, name) == 0)
            slot = &chain.slots[j];
        else if (qivKsrDsp_FindSlot(&chain, name, &slot) < 0)
            continue;
        float to[4 * kParameterBlock];
        float from[4 * kParameterBlock];
        const std::int32_t count = qivKestoKcf_ReadEffectValues(index, to, 4 * kParameterBlock, nullptr);
        if (count <= 0 || !qivKestoKcf_SnapshotReadEffect(st.snapshotArea, index, from, count))
            continue;
        for (std::int32_t i = 0; i < count; ++i)
            from[i] += (to[i] - from[i]) * p;
        SetEffectValues(slot, from, count);
        if (commit)
            qivKestoKcf_SnapshotWriteEffect(st.snapshotArea, index, from, count);
    }
}

void StepTransitions(QivKsrDspBusSettingState& st, std::uint64_t now)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(st.rackId);
    if (m == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2017062023:Failed to get KSR handle.");
        return;
    }
    QivKsrMixerLock lock(m);
    bool any = false;
    for (std::int32_t i = 0; i < st.numBuses && i < m->numBuses; ++i) {
        BusTransition& t = st.transitions[i];
        if (t.active == 0)
            continue;
        const std::uint64_t elapsed = now > t.start ? now - t.start : 0;
        const bool ends = t.duration == 0 || elapsed >= t.duration;
        t.progress = ends ? 1.0F : float(double(elapsed) / double(t.duration));
        Interpolate(m, st, i, t, ends);
        if (ends)
            t.active = 0;
        any = any || t.active != 0;
    }
    st.transitionActive = any ? 1 : 0;
}

// ---- TAVEN ----

float Neutral(std::int32_t type) { return type == kTavenAngle ? 0.0F : 1.0F; }

float CurrentOf(QivKsrBus* bus, const TavenTarget& t)
{
    switch (t.type) {
    case kTavenVolume: return bus->router->targetVolume;
    case kTavenAngle: return bus->pan.angle;
    case kTavenSend: {
        for (std::int32_t s = 0; s < bus->router->numSlots; ++s)
            if (bus->router->destinations[s] == t.destination)
                return bus->router->targetLevels[s];
        return 0.0F;
    }
    case kTavenWideness: return bus->pan.wideness;
    default: return 0.0F;
    }
}

void SetOn(QivKsrBusMixer* m, QivKsrBus* bus, const TavenTarget& t, float value)
{
    switch (t.type) {
    case kTavenVolume: qivKsrSendRouter_SetVolume(bus->router, value); break;
    case kTavenSend: qivKsrSendRouter_SetSendLevel(bus->router, t.destination, value); break;
    case kTavenAngle:
    case kTavenWideness: {
        QivKsrBusPanInfo pan = bus->pan;
        (t.type == kTavenAngle ? pan.angle : pan.wideness) = value;
        if (pan.angle != bus->pan.angle || pan.wideness != bus->pan.wideness)
            qivKsrBusMixer_SetBusPan(m, t.bus, pan);
        break;
    }
    default: break;
    }
}

void StepTaven(QivKsrDspBusSettingState& st)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(st.rackId);
    if (m == nullptr)
        return;
    for (std::int32_t k = 0; k < st.numTargets; ++k) {
        st.targets[k].previous = st.targets[k].value;
        st.targets[k].value = Neutral(st.targets[k].type);
    }
    for (std::int32_t c = 0; c < st.numControls; ++c) {
        const TavenControl& control = st.controls[c];
        // A control without a value yet drives nothing.
        if (control.value == QIVKSR_TAVEN_UNSET)
            continue;
        for (std::int32_t e = st.setting.firstTavenEntry; e < st.setting.firstTavenEntry + st.setting.numTavenEntries;
             ++e) {
            if (FullControlId(e) != control.id)
                continue;
            for (std::int32_t g = 0; g < qivKestoKcf_GetGraphCount(e); ++g) {
                const std::int32_t graph = qivKestoKcf_GetGraph(e, g);
                QivKestoKcfGraphTarget t{};
                float out = 0.0F;
                if (qivKestoKcf_GetGraphTarget(graph, &t) == 0 || qivKestoKcf_EvaluateGraph(graph, control.value, &out) == 0)
                    continue;
                for (std::int32_t k = 0; k < st.numTargets; ++k) {
                    TavenTarget& target = st.targets[k];
                    if (target.type == t.type && target.bus == t.bus &&
                        (t.type != kTavenSend || target.destination == t.destination))
                        target.value = t.type == kTavenAngle ? target.value + out : target.value * out;
                }
            }
        }
    }
    QivKsrMixerLock lock(m);
    for (std::int32_t k = 0; k < st.numTargets; ++k) {
        TavenTarget& t = st.targets[k];
        QivKsrBus* bus = qivKsrBusMixer_GetBus(m, t.bus);
        if (bus == nullptr)
            continue;
        const float current = CurrentOf(bus, t);
        const float expected = t.type == kTavenAngle ? t.previous + t.base : t.previous * t.base;
        // The application changed the value: it is the new base.
        if (std::fabs(current - expected) >= 1e-7F)
            t.base = current;
        SetOn(m, bus, t, t.type == kTavenAngle ? t.value + t.base : t.value * t.base);
    }
}

void InitializeTavenBases(QivKsrDspBusSettingState& st)
{
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(st.rackId);
    for (std::int32_t k = 0; k < st.numTargets && m != nullptr; ++k) {
        TavenTarget& t = st.targets[k];
        t.value = t.previous = Neutral(t.type);
        QivKsrBus* bus = qivKsrBusMixer_GetBus(m, t.bus);
        t.base = bus != nullptr ? CurrentOf(bus, t) : 0.0F;
    }
}

void DetachLocked(std::int32_t rackId)
{
    QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(rackId);
    if (slot == nullptr || slot->state == nullptr)
        return;
    void* allocated = nullptr;
    {
        QivKsrApiLock api;
        QivKsrServerLock server;
        slot->state->transitionActive = 0;
        slot->state->tavenEnabled = 0;
        slot->state = nullptr;
        if (QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId))
            qivKsrBusMixer_ResetBuses(m);
        ForgetMissingBusWarnings();
        qivKestoExKsr_ResolvePlayerBusSends();
        allocated = slot->allocated;
        *slot = QivKsrDspBusSettingSlot{};
    }
    qivKesto_SafeFree(allocated);
}

} // namespace

std::int32_t qivKestoExKsrRack_CalculateWorkSizeForDspBusSetting(std::int32_t rackId, const char* settingName)
{
    return WorkSize(rackId, settingName, nullptr);
}

void qivKestoExKsrRack_AttachDspBusSetting(std::int32_t rackId, const char* settingName, void* work,
                                           std::int32_t workSize)
{
    QivKestoLogRecord(kSettingLogCategory)
        .Int("RackId", rackId)
        .Text("SettingName", settingName)
        .Pointer("work", work)
        .Int("work_size", workSize)
        .Write("ExKsrRack_AttachDspBusSetting");
    if (!qivKestoKsr_IsInitialized()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012032340", -6);
        return;
    }
    if (settingName == nullptr || !InTable(rackId)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013040401", -2);
        return;
    }
    DetachLocked(rackId);
    QivKestoKcfDspBusSetting setting{};
    const std::int32_t needed = WorkSize(rackId, settingName, &setting);
    if (needed < 0)
        return;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        work = allocated = qivKesto_Allocate(std::uint64_t(needed));
        workSize = needed;
        if (work == nullptr) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2015070207:Required memory(%d byte) is too large to allocate memory. Please review DSP "
                           "BUS Effect parameters.",
                           needed);
            return;
        }
    }
    QivKsrApiLock api;
    QivKsrServerLock server;
    if (work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014112801", -3);
        qivKesto_SafeFree(allocated);
        return;
    }
    auto* base = static_cast<std::uint8_t*>(work);
    auto* cursor = reinterpret_cast<std::uint8_t*>(Align8(reinterpret_cast<std::uintptr_t>(base)));
    auto* st = reinterpret_cast<QivKsrDspBusSettingState*>(cursor);
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    cursor += Align8(sizeof *st);
    st->rackId = rackId;
    st->setting = setting;
    st->numBuses = setting.numBuses;
    if (rackId == 0) {
        std::int32_t size = 0;
        st->snapshotArea.bytes = static_cast<std::uint8_t*>(qivKestoKcf_GetSharedSnapshotArea(&size));
        st->snapshotArea.size = size;
    } else if (setting.hasSnapshots != 0) {
        if (setting.snapshotAreaSize <= 0) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                          "W2015022622:Snapshot has been disabled. Please Rebuild the KCF at the latest tools.");
        } else {
            st->snapshotArea = {cursor, setting.snapshotAreaSize};
            std::memset(cursor, 0, std::size_t(setting.snapshotAreaSize));
            cursor += Align8(std::size_t(setting.snapshotAreaSize));
        }
    }
    BuildTaven(*st, cursor);
    BuildNameMap(*st, cursor);
    const std::size_t nameBytes = std::strlen(settingName) + 1;
    char* name = reinterpret_cast<char*>(cursor);
    std::memcpy(name, settingName, nameBytes);
    cursor += Align8(nameBytes);
    QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(rackId);
    slot->state = st;
    slot->allocated = allocated;
    slot->work = allocated != nullptr ? nullptr : work;
    slot->workSize = allocated != nullptr ? 0 : workSize;
    slot->name = name;
    // A failed bus leaves the buses configured so far; the setting stays.
    const std::int32_t left = workSize - std::int32_t(cursor - base);
    if (ConfigureBuses(rackId, *st, cursor, left)) {
        InitializeSnapshotArea(*st);
        InitializeTavenBases(*st);
    }
    ForgetMissingBusWarnings();
    qivKestoExKsr_ResolvePlayerBusSends();
}

void qivKestoExKsrRack_DetachDspBusSetting(std::int32_t rackId)
{
    QivKestoLogRecord(kSettingLogCategory).Int("RackId", rackId).Write("ExKsrRack_DetachDspBusSetting");
    if (!qivKestoKsr_IsInitialized()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2012032341", -6);
        return;
    }
    DetachLocked(rackId);
}

void qivKestoExKsrRack_DetachAllDspBusSettings()
{
    const std::int32_t ids = qivKestoKsr_GetTableSize();
    for (std::int32_t id = 0; id < ids; ++id)
        DetachLocked(id);
}

void qivKestoExKsrRack_ApplyDspBusSnapshot(std::int32_t rackId, const char* snapshotName, std::int32_t timeMs)
{
    if (!InTable(rackId) || timeMs < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014122610", -2);
        return;
    }
    QivKsrApiLock api;
    QivKsrDspBusSettingState* st = StateOf(rackId);
    if (st == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2015022620:Failed to Apply DSP Bus Snapshot. DSP Bus setting is not attached.");
        return;
    }
    if (st->snapshotArea.bytes == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2015022621:Failed to Apply DSP Bus Snapshot. Please Rebuild the KCF at the latest tools.");
        return;
    }
    const char* name = snapshotName != nullptr ? snapshotName : "";
    QivKestoKcfSnapshot snapshot{};
    if (qivKestoKcf_FindSnapshot(&st->setting, name, &snapshot) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023110100:Failed to Apply DSP Bus Snapshot. Snapshot that have "
                                           "specified name does not exsit.");
        return;
    }
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (m == nullptr)
        return;
    QivKsrMixerLock lock(m);
    const std::uint64_t now = qivKestoLog_GetTimeStamp();
    for (std::int32_t s = 0; s < snapshot.numBuses; ++s) {
        QivKestoKcfBus snapshotBus{};
        if (qivKestoKcf_GetBus(snapshot.busIndexes[s], &snapshotBus) == 0)
            continue;
        for (std::int32_t i = 0; i < st->numBuses && i < m->numBuses; ++i) {
            QivKestoKcfBus settingBus{};
            if (qivKestoKcf_GetBus(st->setting.busIndexes[i], &settingBus) == 0 ||
                settingBus.busNumber != snapshotBus.busNumber)
                continue;
            BusTransition& t = st->transitions[i];
            // A transition under way continues from where it is.
            if (t.active != 0)
                Interpolate(m, *st, i, t, true);
            t = BusTransition{1, snapshot.busIndexes[s], 0.0F, now, std::uint64_t(timeMs) * 1000};
            m->buses[i]->kcfBusIndex = snapshot.busIndexes[s];
        }
    }
    st->transitionActive = 1;
    st->snapshotApplied = true;
    st->snapshotIndex = snapshot.snapshotIndex;
}

const char* qivKestoExKsrRack_GetCurrentSnapshotName(std::int32_t rackId)
{
    const QivKsrDspBusSettingState* st = StateOf(rackId);
    if (st == nullptr || !st->snapshotApplied)
        return nullptr;
    if (st->snapshotIndex < 0)
        return "";
    const char* name = nullptr;
    return qivKestoExKcf_GetDspBusSnapshotName(st->snapshotIndex, &name) != 0 ? name : nullptr;
}

const char* qivKestoExKsrRack_GetDspBusSettingName(std::int32_t rackId)
{
    const QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(rackId);
    return slot != nullptr && slot->state != nullptr ? slot->name : nullptr;
}

std::int32_t qivKestoExKsrRack_SetTavenControlById(std::int32_t rackId, std::int32_t controlId, float value)
{
    QivKestoLogRecord(kSettingLogCategory)
        .Int("RackId", rackId)
        .Int("TavenControlId", controlId)
        .Float("Taven Control", value)
        .Write("ExKsrRack_SetTavenControlById");
    if (qivKestoExKcf_IsRegistered(0) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021012109:Taven Control needs KCF registration.");
        return 0;
    }
    if (StateOf(rackId) == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021012110", -2);
        return 0;
    }
    if (controlId < 0 || controlId > 0xFFFF) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021012111", -2);
        return 0;
    }
    const float clamped = std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, 1.0F);
    return qivKestoExKsrRack_SetTavenControlValue(rackId, controlId + 0x10000, clamped);
}

std::int32_t qivKestoExKsrRack_SetTavenControlValue(std::int32_t rackId, std::int32_t fullId, float value)
{
    QivKsrDspBusSettingState* st = StateOf(rackId);
    if (st == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024012301:No DSP bus setting attached.");
        return 0;
    }
    for (std::int32_t k = 0; k < st->numControls; ++k)
        if (st->controls[k].id == fullId) {
            st->controls[k].value = value;
            return 1;
        }
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021020222:Specified Taven Control cannot be found.");
    return 0;
}

std::int32_t qivKestoExKsrRack_GetTavenControlValue(std::int32_t rackId, std::int32_t fullId, float* value)
{
    const QivKsrDspBusSettingState* st = StateOf(rackId);
    if (st == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2024012300:No DSP bus setting attached.");
        return 0;
    }
    for (std::int32_t k = 0; k < st->numControls; ++k)
        if (st->controls[k].id == fullId) {
            if (value != nullptr)
                *value = st->controls[k].value;
            return 1;
        }
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021010502:Specified Taven Control cannot be found.");
    return 0;
}

void qivKestoExKsrRack_ReapplyDspBusSetting(std::int32_t rackId)
{
    QivKsrApiLock api;
    QivKsrDspBusSettingState* st = StateOf(rackId);
    QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (st == nullptr || m == nullptr)
        return;
    QivKsrMixerLock lock(m);
    for (std::int32_t i = 0; i < st->numBuses && i < m->numBuses; ++i) {
        QivKestoKcfBus kcf{};
        if (qivKestoKcf_GetBus(st->setting.busIndexes[i], &kcf) != 0)
            ApplyBusValues(m, i, kcf, false);
        st->transitions[i].active = 0;
    }
    st->transitionActive = 0;
    InitializeSnapshotArea(*st);
    InitializeTavenBases(*st);
}

std::uint16_t qivKestoExKsrRack_GetBusNumberOfNameIndex(std::int32_t rackId, std::uint16_t nameIndex)
{
    if (nameIndex == QIVKSR_NO_BUS || qivKestoExKcf_IsUnknownBusIndex(nameIndex))
        return QIVKSR_NO_BUS;
    if (qivKestoExKcf_IsRegistered(0) == 0)
        return nameIndex;
    const QivKsrDspBusSettingState* st = StateOf(rackId);
    if (st == nullptr)
        st = StateOf(0);
    if (st != nullptr)
        return nameIndex < st->busNameMapLength ? st->busNameMap[nameIndex] : QIVKSR_NO_BUS;
    if (qivKestoKcf_GetFormatVersion() > kNamedMasterOutVersion && nameIndex == qivKestoKcf_GetBusNameIndex("MasterOut"))
        return 0;
    return nameIndex;
}

std::uint16_t qivKestoExKsrRack_GetSendBusOfNameIndex(std::int32_t rackId, std::uint16_t nameIndex, bool* missing)
{
    *missing = false;
    // A name the KCF has no bus of is on no rack.
    if (qivKestoExKcf_IsUnknownBusIndex(nameIndex)) {
        *missing = true;
        return 0;
    }
    const std::uint16_t number = qivKestoExKsrRack_GetBusNumberOfNameIndex(rackId, nameIndex);
    if (number == 0 || nameIndex == QIVKSR_NO_BUS || qivKestoExKcf_IsRegistered(0) == 0)
        return number;
    const QivKsrBusMixer* m = qivKestoExKsrRack_GetHandle(rackId);
    if (m == nullptr)
        return number;
    // Only a setting of the rack's own sends its buses anywhere: without
    // one, every bus but the output leads nowhere.
    if (StateOf(rackId) != nullptr && number != QIVKSR_NO_BUS && number < m->numBuses)
        return number;
    *missing = true;
    return 0;
}

void qivKestoExKsrRack_WarnMissingBus(std::int32_t rackId, std::uint16_t nameIndex, const char* cueSheetName)
{
    const QivKsrDspBusSettingSlot* slot = qivKestoKsr_GetSettingSlot(rackId);
    const bool unknown = qivKestoExKcf_IsUnknownBusIndex(nameIndex);
    const bool attached = slot != nullptr && slot->state != nullptr;
    const char* owner = attached && !unknown ? slot->name : cueSheetName != nullptr ? cueSheetName : "";
    if (!FirstMissingBusWarning(rackId, nameIndex, attached, owner))
        return;
    const char* busName = unknown ? qivKestoExKcf_GetUnknownBusName(nameIndex) : qivKestoKcf_GetBusName(nameIndex);
    if (busName == nullptr)
        busName = "";
    char text[512];
    if (unknown)
        // The send may be the cue sheet's or a player's own: the sound is the
        // cue sheet's either way.
        std::snprintf(text, sizeof text,
                      "W2026122914:Bus \"%s\" is not in the sound configuration: sounds of cue sheet \"%s\" sent "
                      "to it play on the output of rack %d.",
                      busName, owner, rackId);
    else if (attached)
        std::snprintf(text, sizeof text,
                      "W2026122912:Bus \"%s\" is not in the DSP bus setting \"%s\" of rack %d: sounds sent to it "
                      "play on the rack's output.",
                      busName, owner, rackId);
    else
        std::snprintf(text, sizeof text,
                      "W2026122911:Bus \"%s\" of cue sheet \"%s\" is not on rack %d, which has no DSP bus setting: "
                      "sounds sent to it play on the rack's output.",
                      busName, owner, rackId);
    qivErr_Notify(QIV_ERR_LEVEL_WARNING, text);
}

void qivKestoExKsrRack_ForgetMissingBusWarningsOf(const char* cueSheetName)
{
    if (cueSheetName != nullptr)
        ForgetMissingBusWarningsOf(cueSheetName);
}

const char* qivKestoExKsr_GetBusNameOfNumber(std::uint16_t busNumber)
{
    static const char* const kFixed[kIdentityBuses] = {"BUS0", "BUS1", "BUS2", "BUS3",
                                                       "BUS4", "BUS5", "BUS6", "BUS7"};
    const QivKsrDspBusSettingState* st = StateOf(0);
    if (qivKestoExKcf_IsRegistered(0) != 0 && st != nullptr) {
        if (busNumber >= st->numBuses)
            return nullptr;
        QivKestoKcfBus bus{};
        return qivKestoKcf_GetBus(st->setting.busIndexes[busNumber], &bus) != 0 ? qivKestoKcf_GetBusName(bus.nameIndex)
                                                                              : nullptr;
    }
    if (busNumber >= kIdentityBuses)
        return nullptr;
    if (busNumber == 0 && qivKestoExKcf_IsRegistered(0) != 0 && qivKestoKcf_GetFormatVersion() > kNamedMasterOutVersion &&
        qivKestoKcf_GetBusNameIndex("MasterOut") != QIVKSR_NO_BUS)
        return "MasterOut";
    return kFixed[busNumber];
}

const QivKestoKcfDspBusSetting* qivKestoExKsrRack_GetDspBusSetting(std::int32_t rackId)
{
    if (!qivKestoKsr_IsInitialized()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024090600", -6);
        return nullptr;
    }
    const QivKsrDspBusSettingState* st = StateOf(rackId);
    return st != nullptr ? &st->setting : nullptr;
}

bool qivKestoExKsrRack_HasDspBusSetting(std::int32_t rackId) { return StateOf(rackId) != nullptr; }

void qivKestoExKsrRack_ForEachDspBusSetting(void (*callback)(void* user, std::int32_t rackId), void* user)
{
    const std::int32_t ids = qivKestoKsr_GetTableSize();
    for (std::int32_t id = 0; id < ids && callback != nullptr; ++id)
        if (StateOf(id) != nullptr)
            callback(user, id);
}

void qivKestoExKsr_UpdateDspBusSettings()
{
    const std::int32_t ids = qivKestoKsr_GetTableSize();
    if (ids == 0)
        return;
    const std::uint64_t now = qivKestoLog_GetTimeStamp();
    for (std::int32_t id = 0; id < ids; ++id) {
        QivKsrDspBusSettingState* st = StateOf(id);
        if (st == nullptr)
            continue;
        if (st->transitionActive != 0)
            StepTransitions(*st, now);
        if (st->tavenEnabled != 0)
            StepTaven(*st);
    }
}
