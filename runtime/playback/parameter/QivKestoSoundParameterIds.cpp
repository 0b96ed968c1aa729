#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExPan.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int32_t kSlotIds = 210;
constexpr std::array<std::int32_t, KESTO_GROUP_COUNT> kGroupCells{9, 8, 11, 6, 6, 14, 10, 5, 5, 14};

enum Rule : std::uint8_t { kReplace, kMultiply, kAdd, kComplement, kFirst, kOneWins, kAddRound };

using SlotTable = std::array<KestoParameterSlot, kSlotIds>;

SlotTable BuildSlots()
{
    SlotTable table{};
    auto put = [&table](std::int32_t kind, std::int32_t group, std::initializer_list<std::int32_t> ids) {
        std::int32_t cell = 0;
        for (std::int32_t id : ids) {
            if (id >= 0)
                table[static_cast<std::size_t>(id)] = KestoParameterSlot{static_cast<std::int8_t>(kind),
                                                                         static_cast<std::int8_t>(group),
                                                                         static_cast<std::int8_t>(cell)};
            ++cell;
        }
    };
    put(1, KESTO_GROUP_CORE, {0, 3, 4, 152, 153, 157, 101, 1, 2});
    put(1, KESTO_GROUP_MIX, {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 102, 103, 104, 105});
    put(1, KESTO_GROUP_LEVEL, {149, 165, 151, 183, 182, 122, 123, 124});
    put(1, KESTO_GROUP_ENVELOPE, {126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136});
    put(1, KESTO_GROUP_FILTER, {80, 81, 82, 83, 84, 85});
    put(1, KESTO_GROUP_3D, {99, 86, 87, 88, 89, 90, 91, 92, 93});
    put(1, KESTO_GROUP_184, {184, 185, 186, 187, 188});
    put(1, KESTO_GROUP_RANDOM_POSITION, {189, 190, 191, 192, 193});
    put(1, KESTO_GROUP_EFFECT, {137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, -1, -1, 148});
    const std::array<std::int32_t, 5> firsts{194, 202, 166, 174, 158};
    for (std::size_t g = 0; g < firsts.size(); ++g) {
        const std::int32_t first = firsts[g];
        const std::int32_t last = first == 158 ? 164 : first + 7;
        for (std::int32_t id = first; id <= last; ++id)
            table[static_cast<std::size_t>(id)] =
                KestoParameterSlot{2, static_cast<std::int8_t>(g), static_cast<std::int8_t>(id - first)};
    }
    for (std::int32_t g = 0; g < 8; ++g)
        for (std::int32_t c = 0; c < 8; ++c)
            table[static_cast<std::size_t>(16 + g * 8 + c)] =
                KestoParameterSlot{2, static_cast<std::int8_t>(KESTO_SLOT_GROUP_SEND_FIRST + g),
                                   static_cast<std::int8_t>(c)};
    put(3, 0, {150, 94, 95, 96, 97, 98});
    return table;
}

const SlotTable& Slots()
{
    static const SlotTable table = BuildSlots();
    return table;
}

bool InRange(std::int32_t id, std::int32_t lo, std::int32_t hi) { return id >= lo && id <= hi; }

Rule AccumulationRule(std::int32_t id)
{
    if (id == 0 || InRange(id, 7, 8) || InRange(id, 10, 13) || InRange(id, 16, 79) || id == 81 || id == 85 ||
        id == 88 || id == 93 || id == 99 || InRange(id, 104, 105) || id == 151 || InRange(id, 158, 173) ||
        id == 183)
        return kMultiply;
    if (id == 3 || id == 5 || InRange(id, 14, 15) || InRange(id, 83, 84) || InRange(id, 86, 87) || id == 149 ||
        InRange(id, 174, 181))
        return kAdd;
    if (id == 80)
        return kComplement;
    if (id == 150)
        return kAddRound;
    if (InRange(id, 122, 124))
        return kFirst;
    return kReplace;
}

Rule MergeRule(std::int32_t id, std::int32_t incomingType)
{
    if (id == 6 || id == 150)
        return kAdd;
    if (InRange(id, 126, 136))
        return incomingType == KESTO_PARAMETER_TYPE_PLAYER ? kReplace : kFirst;
    if (InRange(id, 137, 147))
        return kMultiply;
    if (id == 153 || id == 182)
        return kOneWins;
    const Rule a = AccumulationRule(id);
    return a == kAddRound ? kAdd : a;
}

std::uint32_t FloatBits(float v) { return std::bit_cast<std::uint32_t>(v); }
float BitsFloat(std::uint32_t v) { return std::bit_cast<float>(v); }

std::int32_t RoundHalfAway(double v)
{
    return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

std::uint32_t Apply(Rule rule, bool integer, std::uint32_t a, std::uint32_t b)
{
    switch (rule) {
    case kMultiply:
        return integer ? static_cast<std::uint32_t>(static_cast<std::int32_t>(a) * static_cast<std::int32_t>(b))
                       : FloatBits(BitsFloat(a) * BitsFloat(b));
    case kAdd:
        return integer ? static_cast<std::uint32_t>(static_cast<std::int32_t>(a) + static_cast<std::int32_t>(b))
                       : FloatBits(BitsFloat(a) + BitsFloat(b));
    case kComplement:
        return FloatBits(1.0F - (1.0F - BitsFloat(b)) * (1.0F - BitsFloat(a)));
    case kAddRound:
        // Integer cells combine in whole steps; an incoming float is rounded
        // with the sum.
        return static_cast<std::uint32_t>(RoundHalfAway(static_cast<double>(static_cast<std::int32_t>(a)) +
                                                         static_cast<double>(BitsFloat(b))));
    case kFirst:
        return a;
    case kOneWins:
        return b == 1U ? b : a;
    case kReplace:
        break;
    }
    return b;
}

std::uint32_t* GroupPointer(KestoSoundParameter* set, const KestoParameterSlot& slot)
{
    return slot.kind == 1 ? set->groups[slot.group] : set->slot_groups[slot.group];
}

std::int32_t CellCount(const KestoParameterSlot& slot)
{
    return slot.kind == 1 ? kGroupCells[static_cast<std::size_t>(slot.group)] : 8;
}

std::uint32_t* NewGroup(KestoSoundParameter* set, std::int32_t cells)
{
    auto* block = static_cast<std::uint32_t*>(qivKestoExParameterBlock_Allocate(set->block_pool));
    if (block == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < cells; ++i)
        block[i] = KESTO_PARAMETER_UNSET;
    return block; // the flags after the values are already cleared
}

void MarkCell(KestoSoundParameter* set, std::uint8_t* flag)
{
    *flag = 1;
    qivKestoSoundParameter_MarkChanged(set);
}

} // namespace

KestoParameterSlot qivKestoSoundParameter_FindSlot(std::int32_t id)
{
    if (id < 0 || id >= kSlotIds)
        return KestoParameterSlot{0, 0, 0};
    return Slots()[static_cast<std::size_t>(id)];
}

std::int32_t qivKestoSoundParameter_GetGroupCellCount(std::int32_t group)
{
    if (group < 0 || group >= KESTO_GROUP_COUNT)
        return 0;
    return kGroupCells[static_cast<std::size_t>(group)];
}

std::int32_t qivKestoSoundParameter_IsIntegerId(std::int32_t id)
{
    return id == 82 || InRange(id, 94, 98) || InRange(id, 101, 103) || InRange(id, 122, 124) || id == 150 ||
                   id == 152 || id == 153 || id == 157 || id == 182 || InRange(id, 184, 188)
               ? 1
               : 0;
}

std::int32_t qivKestoSoundParameter_Locate(KestoSoundParameter* set, std::int32_t id, std::uint32_t** value,
                                           std::uint8_t** flag)
{
    const KestoParameterSlot slot = qivKestoSoundParameter_FindSlot(id);
    if (set == nullptr || slot.kind == 0)
        return 0;
    if (slot.kind == 3) {
        *value = reinterpret_cast<std::uint32_t*>(&set->fields[slot.cell]);
        *flag = &set->field_flags[slot.cell];
        return 1;
    }
    std::uint32_t*& group = slot.kind == 1 ? set->groups[slot.group] : set->slot_groups[slot.group];
    const std::int32_t cells = CellCount(slot);
    if (group == nullptr) {
        group = NewGroup(set, cells);
        if (group == nullptr)
            return 0;
        if (slot.kind == 2 && slot.group >= KESTO_SLOT_GROUP_SEND_FIRST)
            set->has_send_groups = 1;
    }
    *value = group + slot.cell;
    *flag = reinterpret_cast<std::uint8_t*>(group + cells) + slot.cell;
    return 1;
}

std::int32_t qivKestoSoundParameter_Find(const KestoSoundParameter* set, std::int32_t id,
                                         const std::uint32_t** value, const std::uint8_t** flag)
{
    const KestoParameterSlot slot = qivKestoSoundParameter_FindSlot(id);
    if (set == nullptr || slot.kind == 0)
        return 0;
    if (slot.kind == 3) {
        *value = reinterpret_cast<const std::uint32_t*>(&set->fields[slot.cell]);
        *flag = &set->field_flags[slot.cell];
        return 1;
    }
    const std::uint32_t* group = GroupPointer(const_cast<KestoSoundParameter*>(set), slot);
    if (group == nullptr)
        return 0;
    *value = group + slot.cell;
    *flag = reinterpret_cast<const std::uint8_t*>(group + CellCount(slot)) + slot.cell;
    return 1;
}

void qivKestoSoundParameter_SetValue(KestoSoundParameter* set, std::int32_t id, std::uint32_t value,
                                     std::int32_t bus)
{
    if (set == nullptr)
        return;
    if (id >= KESTO_CONTROL_ID_FIRST) {
        qivKestoSoundParameter_SetControl(set, id, BitsFloat(value), 1);
        return;
    }
    if (InRange(id, 106, 113) || id == 210) {
        std::uint16_t target = static_cast<std::uint16_t>(bus);
        if (target == KESTO_BUS_FROM_CONFIGURATION)
            target = qivKestoExKcf_GetSendParameterBus(id);
        qivKestoSoundParameter_SetBusSendLevel(set, target, BitsFloat(value), KESTO_BUS_BY_KEY);
        return;
    }
    if (InRange(id, 114, 121)) {
        qivKestoSoundParameter_SetBusSendOffset(set, qivKestoExKcf_GetSendParameterBus(id - 8), BitsFloat(value));
        return;
    }
    std::uint32_t* cell = nullptr;
    std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Locate(set, id, &cell, &flag) == 0)
        return;
    if (*cell == value)
        return;
    *cell = value;
    MarkCell(set, flag);
}

void qivKestoSoundParameter_SetFloat(KestoSoundParameter* set, std::int32_t id, float value)
{
    qivKestoSoundParameter_SetValue(set, id, FloatBits(value), -1);
}

void qivKestoSoundParameter_SetInt(KestoSoundParameter* set, std::int32_t id, std::int32_t value)
{
    qivKestoSoundParameter_SetValue(set, id, static_cast<std::uint32_t>(value), -1);
}

std::uint32_t qivKestoSoundParameter_Combine(std::int32_t id, std::uint32_t a, std::uint32_t b)
{
    return Apply(AccumulationRule(id), qivKestoSoundParameter_IsIntegerId(id) != 0, a, b);
}

void qivKestoSoundParameter_Accumulate(KestoSoundParameter* set, std::int32_t id, std::uint32_t value)
{
    std::uint32_t* cell = nullptr;
    std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Locate(set, id, &cell, &flag) == 0)
        return;
    if (*cell != KESTO_PARAMETER_UNSET) {
        *cell = qivKestoSoundParameter_Combine(id, *cell, value);
    } else {
        // These multiply what the data set and have nothing to act on alone.
        if (InRange(id, 10, 13))
            return;
        *cell = qivKestoSoundParameter_IsIntegerId(id) != 0
                    ? static_cast<std::uint32_t>(RoundHalfAway(static_cast<double>(BitsFloat(value))))
                    : value;
    }
    MarkCell(set, flag);
}

void qivKestoSoundParameter_ApplyValue(KestoSoundParameter* set, std::int32_t id, std::uint32_t value)
{
    if (id < KESTO_CONTROL_ID_FIRST)
        qivKestoSoundParameter_Accumulate(set, id, value);
    else
        qivKestoSoundParameter_SetControl(set, id, BitsFloat(value), 1);
}

std::uint32_t qivKestoSoundParameter_GetRaw(KestoSoundParameter* set, std::int32_t id)
{
    if (id >= KESTO_CONTROL_ID_FIRST) {
        const std::int32_t index = qivKestoSoundParameter_FindControl(set, id);
        return index < 0 ? KESTO_PARAMETER_UNSET : FloatBits(set->control_values[index]);
    }
    std::uint32_t* cell = nullptr;
    std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Locate(set, id, &cell, &flag) == 0)
        return KESTO_PARAMETER_UNSET;
    return *cell;
}

std::int32_t qivKestoSoundParameter_GetCurrent(KestoSoundParameter* set, std::int32_t id, std::int32_t bus,
                                               std::uint32_t* value)
{
    if (set == nullptr || value == nullptr)
        return 0;
    if (id >= KESTO_CONTROL_ID_FIRST) {
        std::int32_t index = qivKestoSoundParameter_FindControl(set, id);
        if (index < 0)
            index = qivKestoSoundParameter_SetControl(set, id, BitsFloat(qivKestoSoundParameter_GetDefault(id)), 0);
        if (index < 0)
            return 0;
        *value = FloatBits(set->control_values[index]);
        return 1;
    }
    const bool level = InRange(id, 106, 113) || id == 210;
    if (level || InRange(id, 114, 121)) {
        std::uint16_t target = static_cast<std::uint16_t>(bus);
        if (!level || target == KESTO_BUS_FROM_CONFIGURATION)
            target = qivKestoExKcf_GetSendParameterBus(level ? id : id - 8);
        KestoBusSend* entry = qivKestoSoundParameter_FindBusSend(set, target);
        if (entry == nullptr) {
            const float initial = BitsFloat(qivKestoSoundParameter_GetDefault(id));
            const std::int32_t added = level
                                           ? qivKestoSoundParameter_SetBusSendLevel(set, target, initial, KESTO_BUS_BY_KEY)
                                           : qivKestoSoundParameter_SetBusSendOffset(set, target, initial);
            if (added == 0)
                return 0;
            entry = qivKestoSoundParameter_FindBusSend(set, target);
            if (entry == nullptr)
                return 0;
        }
        *value = FloatBits(level ? entry->level : entry->offset);
        return 1;
    }
    std::uint32_t* cell = nullptr;
    std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Locate(set, id, &cell, &flag) == 0)
        return 0;
    if (*cell == KESTO_PARAMETER_UNSET) {
        *cell = qivKestoSoundParameter_GetDefault(id);
        MarkCell(set, flag);
    }
    *value = *cell;
    return 1;
}

namespace {

// The 3D default record in the order of ids 99, 86 to 93 and 100, as stored bits.
std::uint32_t DefaultAttributeBits(std::int32_t id)
{
    const QivKestoEx3dAttributes& a = *qivKestoEx3d_GetDefaultAttributes();
    if (id == 100)
        return static_cast<std::uint32_t>(a.distanceAttenuationMode);
    const float values[] = {a.volume,          a.coneInsideAngle,        a.coneOutsideAngle,
                            a.coneOutsideVolume, a.minAttenuationDistance, a.maxAttenuationDistance,
                            a.sourceRadius,    a.interiorDistance,       a.dopplerFactor};
    return std::bit_cast<std::uint32_t>(values[id == 99 ? 0 : id - 85]);
}

} // namespace

std::uint32_t qivKestoSoundParameter_GetDefault(std::int32_t id)
{
    switch (id) {
    case 0: case 7: case 8: case 81: case 83: case 84: case 85: case 104: case 106: case 128: case 132:
    case 133: case 136: case 151: case 158: case 165: case 183:
        return FloatBits(1.0F);
    case 94: case 95: case 96: case 97: case 98:
        return 0xFFFFU;
    case 157:
        return 0xFFFFFFFFU;
    case 102:
        return static_cast<std::uint32_t>(qivKestoExPan_GetDefaultSpeakerType());
    case 9:
        return KESTO_PARAMETER_UNSET;
    default:
        break;
    }
    if (id == 99 || InRange(id, 86, 93) || id == 100)
        return DefaultAttributeBits(id);
    if (InRange(id, 189, 209) || InRange(id, 212, 0xFFFF))
        return KESTO_PARAMETER_UNSET;
    return 0;
}

std::int32_t qivKestoSoundParameter_MapPublicId(std::int32_t publicId)
{
    static constexpr std::array<std::int32_t, 9> kFirst{0, 3, 5, 7, 8, 101, 102, 1, 2};
    if (InRange(publicId, 0, 8))
        return kFirst[static_cast<std::size_t>(publicId)];
    if (InRange(publicId, 9, 16))
        return publicId + 97;
    if (InRange(publicId, 17, 22))
        return publicId + 63;
    static constexpr std::array<std::int32_t, 5> kEnvelope{126, 129, 130, 134, 133};
    if (InRange(publicId, 23, 27))
        return kEnvelope[static_cast<std::size_t>(publicId - 23)];
    if (publicId == 31)
        return 150;
    if (publicId == 32)
        return 152;
    if (InRange(publicId, 33, 44))
        return publicId + 104;
    return -1;
}

void qivKestoSoundParameter_MergeCell(std::int32_t id, std::uint32_t* cell, std::uint8_t* flag,
                                      std::uint32_t incoming, std::uint8_t incomingFlag, std::int32_t incomingType)
{
    if (incoming == KESTO_PARAMETER_UNSET)
        return;
    const Rule rule = MergeRule(id, incomingType);
    if (*cell == KESTO_PARAMETER_UNSET) {
        *cell = incoming;
    } else {
        if ((rule == kFirst) || (rule == kOneWins && incoming != 1U))
            return;
        *cell = Apply(rule, qivKestoSoundParameter_IsIntegerId(id) != 0, *cell, incoming);
    }
    *flag = static_cast<std::uint8_t>(*flag | incomingFlag);
}

// Filter overrides ------------------------------------------------------

std::uint32_t* qivKestoSoundParameter_AllocateFilterOverride(KestoSoundParameter* set)
{
    if (set == nullptr)
        return nullptr;
    std::uint32_t*& group = set->groups[KESTO_GROUP_FILTER_OVERRIDE];
    if (group == nullptr) {
        // Overrides of waveform regions always come from the library's pool.
        auto* block = static_cast<std::uint32_t*>(qivKestoExParameterBlock_Allocate(nullptr));
        if (block == nullptr)
            return nullptr;
        for (std::int32_t i = 0; i < kGroupCells[KESTO_GROUP_FILTER_OVERRIDE]; ++i)
            block[i] = KESTO_PARAMETER_UNSET;
        group = block;
    }
    return group;
}

namespace {

void SetOverride(KestoSoundParameter* set, std::int32_t cell, std::uint32_t value)
{
    std::uint32_t* group = qivKestoSoundParameter_AllocateFilterOverride(set);
    if (group == nullptr)
        return;
    if (group[cell] != KESTO_PARAMETER_UNSET && group[cell] == value)
        return;
    group[cell] = value;
    MarkCell(set, reinterpret_cast<std::uint8_t*>(group + kGroupCells[KESTO_GROUP_FILTER_OVERRIDE]) + cell);
}

} // namespace

void qivKestoSoundParameter_SetOverrideBandpassLow(KestoSoundParameter* set, float value)
{
    SetOverride(set, 0, FloatBits(value));
}
void qivKestoSoundParameter_SetOverrideBandpassHigh(KestoSoundParameter* set, float value)
{
    SetOverride(set, 1, FloatBits(value));
}
void qivKestoSoundParameter_SetOverrideBiquadType(KestoSoundParameter* set, std::int32_t value)
{
    SetOverride(set, 2, static_cast<std::uint32_t>(value));
}
void qivKestoSoundParameter_SetOverrideBiquadFrequency(KestoSoundParameter* set, float value)
{
    SetOverride(set, 3, FloatBits(value));
}
void qivKestoSoundParameter_SetOverrideBiquadQ(KestoSoundParameter* set, float value)
{
    SetOverride(set, 4, FloatBits(value));
}
void qivKestoSoundParameter_SetOverrideBiquadGain(KestoSoundParameter* set, float value)
{
    SetOverride(set, 5, FloatBits(value));
}

void qivKestoSoundParameter_ClearFilterOverride(KestoSoundParameter* set)
{
    if (set == nullptr || set->groups[KESTO_GROUP_FILTER_OVERRIDE] == nullptr)
        return;
    qivKestoExParameterBlock_Free(set->groups[KESTO_GROUP_FILTER_OVERRIDE]);
    set->groups[KESTO_GROUP_FILTER_OVERRIDE] = nullptr;
    qivKestoSoundParameter_MarkChanged(set);
}

void qivKestoSoundParameter_ClearPair123(KestoSoundParameter* set)
{
    if (set == nullptr || set->groups[KESTO_GROUP_LEVEL] == nullptr)
        return;
    std::uint32_t* group = set->groups[KESTO_GROUP_LEVEL];
    auto* flags = reinterpret_cast<std::uint8_t*>(group + kGroupCells[KESTO_GROUP_LEVEL]);
    for (std::int32_t cell : {6, 7}) {
        group[cell] = KESTO_PARAMETER_UNSET;
        flags[cell] = 0;
    }
}

const std::uint32_t* qivKestoSoundParameter_GetGroup166To173Cells(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->slot_groups[2];
}

const std::uint32_t* qivKestoSoundParameter_GetGroup174To181Cells(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : set->slot_groups[3];
}

// Typed readers ---------------------------------------------------------

namespace {

// The cell of the id when it is set; its flag goes to `flag`.
bool ReadSet(const KestoSoundParameter* set, std::int32_t id, std::uint32_t* value, std::uint8_t* flag)
{
    const std::uint32_t* cell = nullptr;
    const std::uint8_t* cellFlag = nullptr;
    if (qivKestoSoundParameter_Find(set, id, &cell, &cellFlag) == 0 || *cell == KESTO_PARAMETER_UNSET)
        return false;
    *value = *cell;
    *flag = *cellFlag;
    return true;
}

template <typename T>
std::int32_t ReadPlain(const KestoSoundParameter* set, std::int32_t id, T* out, T fallback, std::int32_t force)
{
    *out = fallback;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    if (!ReadSet(set, id, &value, &flag))
        return 0;
    *out = std::bit_cast<T>(value);
    return force | flag;
}

std::int32_t ReadEnvelope(const KestoSoundParameter* set, std::int32_t typeId, std::int32_t strengthId,
                          std::int32_t timeId, KestoEnvelopeStage* out, std::int32_t force)
{
    *out = KestoEnvelopeStage{0, 1.0F, 0.0F};
    std::int32_t result = 0;
    bool any = false;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    if (ReadSet(set, typeId, &value, &flag)) {
        out->curve_type = static_cast<std::int32_t>(value);
        result |= flag;
        any = true;
    }
    if (ReadSet(set, strengthId, &value, &flag)) {
        out->curve_strength = BitsFloat(value);
        result |= flag;
        any = true;
    }
    if (ReadSet(set, timeId, &value, &flag)) {
        out->time = BitsFloat(value);
        result |= flag;
        any = true;
    }
    return any ? (force | result) : 0;
}

} // namespace

std::int32_t qivKestoSoundParameter_GetVolume(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    const float factor = set == nullptr ? 1.0F : set->volume_factor;
    *out = factor;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    if (!ReadSet(set, 0, &value, &flag))
        return force;
    *out = factor * BitsFloat(value);
    return force | flag;
}

std::int32_t qivKestoSoundParameter_GetPitchRatio(const KestoSoundParameter* set, float baseRatio,
                                                  std::int32_t mode, float* out, std::int32_t force)
{
    *out = mode == 1 ? baseRatio : 1.0F;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    const bool isSet = ReadSet(set, 3, &value, &flag);
    const bool apply = isSet && (flag != 0 || force != 0 || mode == 1);
    if (apply)
        *out *= qivKestoSoundParameter_CentsToRatio(BitsFloat(value));
    return (mode == 1 || apply) ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_GetPitchOffsetRatio(const KestoSoundParameter* set, float* out,
                                                        std::int32_t force)
{
    *out = 1.0F;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    if (!ReadSet(set, 4, &value, &flag))
        return 0;
    *out = std::exp2(BitsFloat(value) / 1200.0F);
    return force | flag;
}

std::int32_t qivKestoSoundParameter_GetLevel151(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 151, out, 1.0F, force);
}
std::int32_t qivKestoSoundParameter_GetLevel183(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 183, out, 1.0F, force);
}
std::int32_t qivKestoSoundParameter_GetLevel165(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 165, out, 1.0F, force);
}
std::int32_t qivKestoSoundParameter_GetLevel149(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 149, out, 1.0F, force);
}
std::int32_t qivKestoSoundParameter_GetMute(const KestoSoundParameter* set, std::int32_t* out, std::int32_t force)
{
    return ReadPlain(set, 182, out, 0, force);
}
std::int32_t qivKestoSoundParameter_GetInt122(const KestoSoundParameter* set, std::int32_t* out,
                                              std::int32_t force)
{
    return ReadPlain(set, 122, out, 0, force);
}

std::int32_t qivKestoSoundParameter_GetPair(const KestoSoundParameter* set, std::int64_t* out, std::int32_t force)
{
    *out = 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint8_t lowFlag = 0;
    std::uint8_t highFlag = 0;
    if (!ReadSet(set, 123, &low, &lowFlag) || !ReadSet(set, 124, &high, &highFlag))
        return 0;
    *out = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    return force | lowFlag | highFlag;
}

std::int32_t qivKestoSoundParameter_GetEnvelopeAttack(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                      std::int32_t force)
{
    return ReadEnvelope(set, 127, 128, 126, out, force);
}
std::int32_t qivKestoSoundParameter_GetEnvelopeDecay(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                     std::int32_t force)
{
    return ReadEnvelope(set, 131, 132, 130, out, force);
}
std::int32_t qivKestoSoundParameter_GetEnvelopeRelease(const KestoSoundParameter* set, KestoEnvelopeStage* out,
                                                       std::int32_t force)
{
    return ReadEnvelope(set, 135, 136, 134, out, force);
}
std::int32_t qivKestoSoundParameter_GetEnvelopeHold(const KestoSoundParameter* set, float* out,
                                                    std::int32_t force)
{
    return ReadPlain(set, 129, out, 0.0F, force);
}
std::int32_t qivKestoSoundParameter_GetEnvelopeSustain(const KestoSoundParameter* set, float* out,
                                                       std::int32_t force)
{
    return ReadPlain(set, 133, out, 1.0F, force);
}

std::int32_t qivKestoSoundParameter_GetBandpass(const KestoSoundParameter* set, KestoBandpass* out,
                                                std::int32_t force)
{
    *out = KestoBandpass{24.0F, 24000.0F, 0};
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint8_t lowFlag = 0;
    std::uint8_t highFlag = 0;
    const bool hasLow = ReadSet(set, 80, &low, &lowFlag);
    const bool hasHigh = ReadSet(set, 81, &high, &highFlag);
    if (hasLow)
        out->low_hz = qivKestoSoundParameter_CutoffToHz(BitsFloat(low));
    if (hasHigh)
        out->high_hz = qivKestoSoundParameter_CutoffToHz(BitsFloat(high));
    out->enabled = (out->low_hz != 24.0F || out->high_hz != 24000.0F) ? 1 : 0;
    if (!hasLow && !hasHigh)
        return 0;
    const std::int32_t flags = (hasLow ? lowFlag : 0) | (hasHigh ? highFlag : 0);
    return (flags != 0 || force != 0) ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_GetBiquad(const KestoSoundParameter* set, KestoBiquad* out, std::int32_t force)
{
    *out = KestoBiquad{0, 24000.0F, 1.0F, 1.0F, 1};
    std::int32_t flags = 0;
    bool any = false;
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    if (ReadSet(set, 82, &value, &flag)) {
        out->type = static_cast<std::int32_t>(value);
        out->enabled = out->type != 0 ? 1 : 0;
        flags |= flag;
        any = true;
    }
    if (ReadSet(set, 83, &value, &flag)) {
        out->frequency_hz = qivKestoSoundParameter_CutoffToHz(BitsFloat(value));
        flags |= flag;
        any = true;
    }
    if (ReadSet(set, 84, &value, &flag)) {
        out->q = BitsFloat(value);
        flags |= flag;
        any = true;
    }
    if (ReadSet(set, 85, &value, &flag)) {
        out->gain = BitsFloat(value);
        flags |= flag;
        any = true;
    }
    if (!any)
        return 0;
    return (flags != 0 || force != 0) ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_GetPanType(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force)
{
    return ReadPlain(set, 101, out, 0, force);
}
std::int32_t qivKestoSoundParameter_GetCore157(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force)
{
    return ReadPlain(set, 157, out, -1, force);
}
std::int32_t qivKestoSoundParameter_GetCore152(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force)
{
    return ReadPlain(set, 152, out, 0, force);
}
std::int32_t qivKestoSoundParameter_GetCore1(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 1, out, 0.0F, force);
}
std::int32_t qivKestoSoundParameter_GetCore2(const KestoSoundParameter* set, float* out, std::int32_t force)
{
    return ReadPlain(set, 2, out, 0.0F, force);
}
std::int32_t qivKestoSoundParameter_GetCore153(const KestoSoundParameter* set, std::int32_t* out,
                                               std::int32_t force)
{
    return ReadPlain(set, 153, out, 0, force);
}

namespace {

float CellOrDefault(const KestoSoundParameter* set, std::int32_t id)
{
    std::uint32_t value = 0;
    std::uint8_t flag = 0;
    return BitsFloat(ReadSet(set, id, &value, &flag) ? value : qivKestoSoundParameter_GetDefault(id));
}

} // namespace

float qivKestoSoundParameter_Get3dAttribute99(const KestoSoundParameter* set) { return CellOrDefault(set, 99); }
float qivKestoSoundParameter_GetMinAttenuationDistance(const KestoSoundParameter* set)
{
    return CellOrDefault(set, 89);
}
float qivKestoSoundParameter_GetMaxAttenuationDistance(const KestoSoundParameter* set)
{
    return CellOrDefault(set, 90);
}

std::int32_t qivKestoSoundParameter_GetGroup184Value(const KestoSoundParameter* set, std::int32_t n,
                                                     std::int32_t* out, std::int32_t force)
{
    *out = 0;
    return InRange(n, 0, 4) ? ReadPlain(set, 184 + n, out, 0, force) : 0;
}

std::int32_t qivKestoSoundParameter_GetEffectParameter(const KestoSoundParameter* set, std::int32_t n, float* out,
                                                       std::int32_t force)
{
    *out = 0.0F;
    if (set == nullptr || !InRange(n, 0, 12) || set->groups[KESTO_GROUP_EFFECT] == nullptr)
        return 0;
    const std::uint32_t* group = set->groups[KESTO_GROUP_EFFECT];
    if (group[n] == KESTO_PARAMETER_UNSET)
        return 0;
    *out = BitsFloat(group[n]);
    return force | reinterpret_cast<const std::uint8_t*>(group + kGroupCells[KESTO_GROUP_EFFECT])[n];
}

std::int32_t qivKestoSoundParameter_GetEffectBypass(const KestoSoundParameter* set, std::int32_t* out,
                                                    std::int32_t force)
{
    return ReadPlain(set, 148, out, 0, force);
}

std::int32_t qivKestoSoundParameter_GetSlot158(const KestoSoundParameter* set, std::int32_t n, float* out,
                                               std::int32_t force)
{
    *out = 1.0F;
    return InRange(n, 0, 6) ? ReadPlain(set, 158 + n, out, 1.0F, force) : 0;
}

std::int32_t qivKestoSoundParameter_GetInt150(const KestoSoundParameter* set, std::int32_t base, std::int32_t mode,
                                              std::int32_t* out, std::int32_t force)
{
    const std::int32_t result = ReadPlain(set, 150, out, 0, force);
    if (mode != 0)
        *out += base;
    return result;
}

std::int32_t qivKestoSoundParameter_GetEffectivePanTypeOfSet(const KestoSoundParameter* set)
{
    std::int32_t type = 0;
    qivKestoSoundParameter_GetPanType(set, &type, 0);
    return type;
}

// Unit conversions ------------------------------------------------------

float qivKestoSoundParameter_CutoffToHz(float normalised)
{
    if (normalised <= 1.0F / 65536.0F)
        return 24.0F;
    if (normalised >= 0.99998474F)
        return 24000.0F;
    const float hz = std::exp2(normalised * 9.965784F + 4.5849624F);
    return hz < 24.0F ? 24.0F : (hz > 24000.0F ? 24000.0F : hz);
}

float qivKestoSoundParameter_CentsToRatio(float cents) { return std::exp2(cents * 0.00083333335F); }

void qivKestoSoundParameter_HalfAnglesToRadians(float* inner, float* outer, float innerDegrees,
                                                float outerDegrees)
{
    if (inner == nullptr || outer == nullptr)
        return;
    const float halfOuter = outerDegrees / 2.0F;
    *inner = std::fmin(innerDegrees / 2.0F, halfOuter) * 0.017453294F;
    *outer = std::fmin(halfOuter, 180.0F) * 0.017453294F;
}
