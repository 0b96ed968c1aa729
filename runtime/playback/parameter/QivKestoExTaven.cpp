#include "runtime/playback/parameter/QivKestoExTaven.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCurve.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

#include <bit>

namespace {

constexpr std::int32_t kGraphArbitraryBus = 54;
constexpr std::int32_t kGraphArbitraryControl = 55;

// One TAVEN as the lookups need it, from a cue sheet or, for indexes from
// 0x4000 and TAVENs without a cue sheet, from the configuration.
struct Taven {
    QivKestoExKcbHn kcb;
    QivKestoExKcbTavenRow row;
    std::int32_t control; // 0x10000 + the TAVEN's control number
};

bool ReadTaven(const void* owner, std::uint16_t index, Taven* out)
{
    out->kcb = static_cast<QivKestoExKcbHn>(const_cast<void*>(owner));
    out->row = QivKestoExKcbTavenRow{};
    bool ok = false;
    if (index >= KESTO_TAVEN_CONFIGURATION_FIRST || out->kcb == nullptr) {
        out->kcb = nullptr;
        const std::int32_t global = index >= KESTO_TAVEN_CONFIGURATION_FIRST ? index - KESTO_TAVEN_CONFIGURATION_FIRST
                                                                             : index;
        ok = qivKestoExKcf_GetGlobalTaven(global, &out->row) != 0;
    } else {
        ok = qivKestoExKcb_GetTavenRow(out->kcb, index, &out->row) != 0;
    }
    out->control = KESTO_CONTROL_CUE_SHEET + out->row.controlId;
    return ok;
}

// The row of graph j, false when the TAVEN has no such graph.
bool ReadGraph(const Taven& taven, std::int32_t j, QivKestoExKcbGraphRow* graph)
{
    if (j < 0 || j >= taven.row.graphCount || taven.row.graphIndexes.data == nullptr ||
        taven.row.graphIndexes.size < static_cast<std::uint32_t>(2 * (j + 1)))
        return false;
    const std::uint8_t* at = taven.row.graphIndexes.data + 2 * j;
    const std::int32_t index = (at[0] << 8) | at[1];
    return taven.kcb != nullptr ? qivKestoExKcb_GetGraphRow(taven.kcb, index, graph) != 0
                                : qivKestoExKcf_GetGraphRow(index, graph) != 0;
}

std::uint32_t TavenBits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The bus (type 54) or control number (type 55) a graph names; -1 unknown.
std::int32_t ArbitraryTarget(const Taven& taven, const QivKestoExKcbGraphRow& graph)
{
    const char* name = taven.kcb != nullptr ? qivKestoExKcb_GetString(taven.kcb, graph.typeValue) : nullptr;
    if (name == nullptr)
        return -1;
    if (graph.type == kGraphArbitraryBus)
        return qivKestoExKcf_GetBusIndexByName(name);
    return qivKestoExKcf_FindControlIdByName(nullptr, name);
}

// Applies one evaluated graph result to `target`; `random` leaves bus
// sends alone and does not create the cells that only scale data values.
void ApplyGraph(KestoSoundParameter* target, const Taven& taven, const QivKestoExKcbGraphRow& graph, float result,
                bool random)
{
    const std::int32_t type = graph.type;
    std::int32_t arbitrary = 0;
    const std::int32_t id = qivKestoSoundParameter_GraphTypeToParameter(type, &arbitrary);
    if (type >= 7 && type <= 14) {
        if (!random)
            qivKestoSoundParameter_UpdateBusSend(target, qivKestoExKcf_GetTavenBusSendBus(type), KESTO_BUS_BY_KEY, 1,
                                                 1, result, 0, 0.0F);
        return;
    }
    if (type == kGraphArbitraryBus) {
        if (random)
            return;
        const std::int32_t bus = ArbitraryTarget(taven, graph);
        if (bus < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2024053000", -2);
            return;
        }
        qivKestoSoundParameter_UpdateBusSend(target, static_cast<std::uint16_t>(bus), KESTO_BUS_BY_KEY, 1, 1, result,
                                             0, 0.0F);
        return;
    }
    if (type == kGraphArbitraryControl) {
        const std::int32_t control = ArbitraryTarget(taven, graph);
        if (control < 0) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2024053001", -2);
            return;
        }
        qivKestoSoundParameter_SetControl(target, KESTO_CONTROL_CUE_SHEET + control, result, 1);
        return;
    }
    if (id < 0)
        return;
    if (id >= KESTO_CONTROL_CUE_SHEET) {
        qivKestoSoundParameter_SetControl(target, id, result, 1);
        return;
    }
    if (random && id >= 107 && id <= 113) {
        const std::uint32_t* cell = nullptr;
        const std::uint8_t* flag = nullptr;
        if (qivKestoSoundParameter_Find(target, id, &cell, &flag) == 0 || *cell == KESTO_PARAMETER_UNSET)
            return;
    }
    qivKestoSoundParameter_Accumulate(target, id, TavenBits(result));
}

} // namespace

void qivKestoSoundParameter_RemoveAllControls(KestoSoundParameter* set)
{
    if (set == nullptr || set->control_count == 0)
        return;
    std::int32_t i = 0;
    while (i < set->control_count) {
        if (set->control_ids[i] < KESTO_CONTROL_CUE_SHEET) {
            ++i;
            continue;
        }
        const std::int32_t last = --set->control_count;
        set->control_ids[i] = set->control_ids[last];
        set->control_values[i] = set->control_values[last];
        set->control_flags[i] = set->control_flags[last];
    }
    qivKestoSoundParameter_MarkChanged(set);
}

std::int32_t qivKestoSoundParameter_AttachTaven(KestoSoundParameter* set, std::uint16_t index, const void* owner)
{
    if (set == nullptr)
        return 0;
    for (std::int32_t i = 0; i < set->attached_taven_count; ++i)
        if (set->attached_taven_indexes[i] == index)
            return 1;
    if (set->attached_taven_count >= set->control_capacity)
        return 0;
    set->attached_tavens[set->attached_taven_count] = owner;
    set->attached_taven_indexes[set->attached_taven_count] = index;
    ++set->attached_taven_count;
    qivKestoSoundParameter_MarkChanged(set);
    return 1;
}

void qivKestoSoundParameter_DetachAllTavens(KestoSoundParameter* set)
{
    if (set == nullptr || set->attached_taven_count == 0)
        return;
    set->attached_taven_count = 0;
    qivKestoSoundParameter_MarkChanged(set);
}

std::uint16_t qivKestoSoundParameter_GetAttachedTavenIndex(const KestoSoundParameter* set, std::int32_t i)
{
    if (set == nullptr || i < 0 || i >= set->attached_taven_count)
        return 0xFFFF;
    return set->attached_taven_indexes[i];
}

std::int32_t qivKestoSoundParameter_GetControlValue(KestoSoundParameter* set, std::int32_t id, std::int32_t depth,
                                                    float* value)
{
    float found = 0.0F;
    const std::int32_t result = [&]() -> std::int32_t {
        if (set == nullptr)
            return 0;
        if (depth > KESTO_TAVEN_MAX_DEPTH) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2021032300:TAVEN chain structure is too deep.");
            return 0;
        }
        if (qivKestoSoundParameter_GetControlValue(set->parent, id, depth, &found) != 0)
            return 1;
        found = 0.0F;
        if (id >= KESTO_CONTROL_GAME_VARIABLE) {
            const float variable =
                qivKestoEx_GetGameVariableById(static_cast<std::uint32_t>(id - KESTO_CONTROL_GAME_VARIABLE));
            if (variable != -1.0F) {
                found = variable;
                return 1;
            }
        }
        const std::int32_t entry = qivKestoSoundParameter_FindControl(set, id);
        if (entry >= 0) {
            found = set->control_values[entry];
            return 1;
        }
        const std::int32_t graphType = qivKestoSoundParameter_ParameterToGraphType(id);
        if (graphType == 0)
            return 0;
        for (std::int32_t t = 0; t < set->attached_taven_count; ++t) {
            Taven taven{};
            if (!ReadTaven(set->attached_tavens[t], set->attached_taven_indexes[t], &taven))
                continue;
            for (std::int32_t j = 0; j < taven.row.graphCount; ++j) {
                QivKestoExKcbGraphRow graph{};
                if (!ReadGraph(taven, j, &graph) || graph.type != graphType)
                    continue;
                // A TAVEN that drives its own control answers nothing.
                if (taven.control == id)
                    return 0;
                float control = 0.0F;
                if (qivKestoSoundParameter_GetControlValue(set, taven.control, depth + 1, &control) == 0)
                    continue;
                if (qivKestoExKcb_EvaluateCurve(&graph, control, &found) == 0) {
                    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2014010730:Invalid taven control id.");
                    found = 0.0F;
                    return 0;
                }
                return 1;
            }
        }
        return 0;
    }();
    if (value != nullptr)
        *value = result != 0 ? found : 0.0F;
    return result;
}

void qivKestoSoundParameter_ApplyAttachedTavens(KestoSoundParameter* target, const KestoSoundParameter* source)
{
    if (target == nullptr || source == nullptr)
        return;
    for (std::int32_t t = 0; t < source->attached_taven_count; ++t) {
        Taven taven{};
        if (!ReadTaven(source->attached_tavens[t], source->attached_taven_indexes[t], &taven) ||
            taven.row.randomRange != 0.0F || taven.row.graphCount < 1)
            continue;
        float control = 0.0F;
        if (qivKestoSoundParameter_GetControlValue(target, taven.control, 0, &control) == 0)
            continue;
        for (std::int32_t j = 0; j < taven.row.graphCount; ++j) {
            QivKestoExKcbGraphRow graph{};
            float result = 0.0F;
            std::int32_t arbitrary = 0;
            if (!ReadGraph(taven, j, &graph) ||
                (qivKestoSoundParameter_GraphTypeToParameter(graph.type, &arbitrary) < 0 && arbitrary == 0) ||
                qivKestoExKcb_EvaluateCurve(&graph, control, &result) == 0)
                continue;
            ApplyGraph(target, taven, graph, result, false);
        }
    }
}

float qivKestoSoundParameter_Randomize(float value, float range, QivKestoExRngHn rng)
{
    const float lo = value - range > 0.0F ? value - range : 0.0F;
    const float hi = value + range < 1.0F ? value + range : 1.0F;
    const std::int32_t draw = qivKestoRandom_GetRange(rng, 0, 0x7FFFFFFF);
    float result = static_cast<float>(static_cast<double>(draw) * static_cast<double>(hi - lo) * 0x1p-31) + lo;
    if (result < 0.0F)
        result = 0.0F;
    if (result > 1.0F)
        result = 1.0F;
    return result;
}

void qivKestoSoundParameter_ApplyRandomTavens(KestoSoundParameter* target, const KestoSoundParameterChainInfo* chain,
                                              QivKestoExRngHn rng)
{
    if (target == nullptr || chain == nullptr)
        return;
    for (KestoSoundParameter* set = chain->head; set != nullptr; set = set->parent) {
        for (std::int32_t t = 0; t < set->attached_taven_count; ++t) {
            Taven taven{};
            if (!ReadTaven(set->attached_tavens[t], set->attached_taven_indexes[t], &taven) ||
                taven.row.randomRange == 0.0F)
                continue;
            float control = 0.0F;
            if (qivKestoSoundParameter_GetControlValue(set, taven.control, 0, &control) == 0)
                continue;
            const float drawn = qivKestoSoundParameter_Randomize(control, taven.row.randomRange, rng);
            for (std::int32_t j = 0; j < taven.row.graphCount; ++j) {
                QivKestoExKcbGraphRow graph{};
                float result = 0.0F;
                std::int32_t arbitrary = 0;
                if (!ReadGraph(taven, j, &graph) ||
                    (qivKestoSoundParameter_GraphTypeToParameter(graph.type, &arbitrary) < 0 && arbitrary == 0) ||
                    qivKestoExKcb_EvaluateCurve(&graph, drawn, &result) == 0)
                    continue;
                ApplyGraph(target, taven, graph, result, true);
            }
        }
    }
}

std::int32_t qivKestoSoundParameter_AutoModulationControlId(std::uint16_t key)
{
    if ((key & 0x8000U) != 0)
        return (key & 0x7FFF) | KESTO_CONTROL_AUTO_MODULATION_HIGH;
    if ((key & 0x4000U) != 0)
        return (key & 0x3FFF) | KESTO_CONTROL_AUTO_MODULATION_LOW;
    return KESTO_CONTROL_AUTO_MODULATION + key;
}

std::int32_t qivKestoSoundParameter_StartAutoModulation(KestoSoundParameter* set, std::uint16_t key,
                                                        const KestoAutoModulationRecord* record)
{
    if (set == nullptr || record == nullptr)
        return 0;
    const std::int32_t id = qivKestoSoundParameter_AutoModulationControlId(key);
    qivKestoSoundParameter_SetValue(set, id, TavenBits(0.0F), -1);
    qivKestoSoundParameter_StartTransitionEx(set, id, 1.0F, record->duration, 0, 1.0F,
                                             record->mode == 2 ? std::uint8_t{1} : std::uint8_t{0}, 0);
    return id;
}

std::int32_t qivKestoSoundParameter_GraphTypeToParameter(std::int32_t graphType, std::int32_t* arbitrary)
{
    if (arbitrary != nullptr)
        *arbitrary = graphType == kGraphArbitraryBus || graphType == kGraphArbitraryControl ? 1 : 0;
    if (graphType >= 7 && graphType <= 14)
        return 106 + graphType - 7;
    if (graphType >= 20 && graphType <= 35)
        return KESTO_CONTROL_CUE_SHEET + graphType - 20;
    if (graphType >= 44 && graphType <= 51)
        return 174 + graphType - 44;
    switch (graphType) {
    case 1: return 0;
    case 2: return 3;
    case 3: return 81;
    case 4: return 80;
    case 5: return 83;
    case 6: return 84;
    case 15: return 5;
    case 16: return 8;
    case 17: return 7;
    case 18: return 10;
    case 19: return 11;
    case 36: return 150;
    case 37: return 149;
    case 38: return 85;
    case 39: return 12;
    case 40: return 13;
    case 41: return 126;
    case 42: return 134;
    case 43: return 165;
    case 52: return 104;
    case 53: return 105;
    case 56: return 6;
    default: return -1;
    }
}

std::int32_t qivKestoSoundParameter_ParameterToGraphType(std::int32_t id)
{
    if (id > 0xFFFF) {
        const std::int32_t n = id & 0xFFFF;
        return n < 16 ? 20 + n : 0;
    }
    for (std::int32_t type = 1; type <= 56; ++type)
        if (qivKestoSoundParameter_GraphTypeToParameter(type, nullptr) == id)
            return type;
    return 0;
}

float qivKestoSoundParameter_CalculateCurve(std::int32_t type, float x, float strength)
{
    return qivKesto_CalculateCurve(type, x, strength);
}

float qivKestoSoundParameter_CalculateCurveSimple(std::int32_t type, float x)
{
    return qivKesto_CalculateCurveSimple(type, x);
}
