#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

#include <array>
#include <cstring>

namespace {

char g_cueName[256] = "";
char g_cueSheetName[256] = "";
const std::uint32_t* g_ignoredIds = nullptr;
const std::int32_t* g_ignoredValues = nullptr;
std::int32_t g_ignoredCount = 0;

// Entries keyed by bus number come first, ascending; then the entries keyed
// by name, ascending by key.
bool Before(const KestoBusSend& a, std::uint16_t bus, std::uint32_t key)
{
    if (a.bus != KESTO_BUS_BY_KEY)
        return bus == KESTO_BUS_BY_KEY || a.bus < bus;
    return bus == KESTO_BUS_BY_KEY && a.key < key;
}

bool Matches(const KestoBusSend& a, std::uint16_t bus, std::uint32_t key)
{
    return bus != KESTO_BUS_BY_KEY ? a.bus == bus : (a.bus == KESTO_BUS_BY_KEY && a.key == key);
}

KestoBusSend Combined(const KestoBusSend& a, const KestoBusSend& b)
{
    KestoBusSend out = a;
    out.changed = static_cast<std::uint8_t>(a.changed | b.changed);
    out.present = static_cast<std::uint8_t>(a.present | b.present);
    if ((a.present & 1U) != 0 && (b.present & 1U) != 0)
        out.level = a.level * b.level;
    else if ((b.present & 1U) != 0)
        out.level = b.level;
    if ((a.present & 2U) != 0 && (b.present & 2U) != 0)
        out.offset = a.offset * b.offset;
    else if ((b.present & 2U) != 0)
        out.offset = b.offset;
    return out;
}

} // namespace

std::int32_t qivKestoSoundParameter_UpdateBusSend(KestoSoundParameter* set, std::uint16_t bus, std::uint32_t key,
                                                  std::int32_t setLevel, std::int32_t multiply, float level,
                                                  std::int32_t setOffset, float offset)
{
    if (set == nullptr)
        return 0;
    if (bus != KESTO_BUS_BY_KEY)
        key = KESTO_BUS_BY_KEY;
    std::int32_t i = 0;
    for (; i < set->bus_send_count; ++i)
        if (Matches(set->bus_sends[i], bus, key))
            break;
    if (i < set->bus_send_count) {
        KestoBusSend& entry = set->bus_sends[i];
        if (setLevel != 0) {
            entry.level = multiply != 0 ? level * entry.level : level;
            entry.present |= 1U;
            entry.changed |= 1U;
        }
        if (setOffset != 0) {
            entry.offset = offset;
            entry.present |= 2U;
            entry.changed |= 2U;
        }
        qivKestoSoundParameter_MarkChanged(set);
        return 1;
    }
    if (set->bus_send_count >= set->bus_send_capacity) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2014080131:Failed to add BusSend. The maximum size of BusSend is %d.(Increase "
                       "max_bus_sends of QivKestoExConfig.)",
                       set->bus_send_capacity);
        return 0;
    }
    std::int32_t at = 0;
    while (at < set->bus_send_count && Before(set->bus_sends[at], bus, key))
        ++at;
    std::memmove(set->bus_sends + at + 1, set->bus_sends + at,
                 static_cast<std::size_t>(set->bus_send_count - at) * sizeof(KestoBusSend));
    KestoBusSend entry{bus, 0, 0, 0.0F, 0.0F, key};
    if (setLevel != 0) {
        entry.level = level;
        entry.present |= 1U;
        entry.changed |= 1U;
    }
    if (setOffset != 0) {
        entry.offset = offset;
        entry.present |= 2U;
        entry.changed |= 2U;
    }
    set->bus_sends[at] = entry;
    ++set->bus_send_count;
    qivKestoSoundParameter_MarkChanged(set);
    return 1;
}

std::int32_t qivKestoSoundParameter_SetBusSendLevel(KestoSoundParameter* set, std::uint16_t bus, float level,
                                                    std::uint32_t key)
{
    return qivKestoSoundParameter_UpdateBusSend(set, bus, key, 1, 0, level, 0, 0.0F);
}

std::int32_t qivKestoSoundParameter_SetBusSendOffset(KestoSoundParameter* set, std::uint16_t bus, float offset)
{
    return qivKestoSoundParameter_UpdateBusSend(set, bus, KESTO_BUS_BY_KEY, 0, 0, 0.0F, 1, offset);
}

std::int32_t qivKestoSoundParameter_GetBusSend(const KestoSoundParameter* set, std::int32_t index,
                                               KestoBusSend* out)
{
    if (set == nullptr || out == nullptr || index < 0 || index >= set->bus_send_count)
        return 0;
    *out = set->bus_sends[index];
    return 1;
}

KestoBusSend* qivKestoSoundParameter_FindBusSend(KestoSoundParameter* set, std::uint16_t bus)
{
    if (set == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < set->bus_send_count; ++i)
        if (Matches(set->bus_sends[i], bus, KESTO_BUS_BY_KEY))
            return &set->bus_sends[i];
    return nullptr;
}

void qivKestoSoundParameter_ClearBusSends(KestoSoundParameter* set)
{
    if (set != nullptr)
        set->bus_send_count = 0;
}

void qivKestoSoundParameter_MergeBusSends(KestoSoundParameter* target, const KestoSoundParameter* incoming)
{
    if (target == nullptr || incoming == nullptr || incoming->bus_send_count == 0)
        return;
    const std::int32_t capacity = target->bus_send_capacity;
    if (target->bus_send_count == 0) {
        const std::int32_t n = incoming->bus_send_count < capacity ? incoming->bus_send_count : capacity;
        std::memcpy(target->bus_sends, incoming->bus_sends, static_cast<std::size_t>(n) * sizeof(KestoBusSend));
        target->bus_send_count = static_cast<std::uint8_t>(n);
        return;
    }
    std::array<KestoBusSend, KESTO_MAX_BUS_SENDS> merged{};
    const std::int32_t limit = capacity < KESTO_MAX_BUS_SENDS ? capacity : KESTO_MAX_BUS_SENDS;
    std::int32_t i = 0;
    std::int32_t k = 0;
    std::int32_t j = 0;
    const KestoBusSend* t = target->bus_sends;
    const KestoBusSend* in = incoming->bus_sends;
    while (i < target->bus_send_count && k < incoming->bus_send_count) {
        if (j >= limit) {
            qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                           "E2014080431:Failed to add BusSend. The maximum size of BusSend is %d.(Cue:%s) "
                           "(Increase max_bus_sends of QivKestoExConfig.)",
                           capacity, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(g_cueName)));
            return;
        }
        const bool tByBus = t[i].bus != KESTO_BUS_BY_KEY;
        const bool inByBus = in[k].bus != KESTO_BUS_BY_KEY;
        if (tByBus && !inByBus) {
            merged[static_cast<std::size_t>(j++)] = t[i++];
        } else if (!tByBus && inByBus) {
            merged[static_cast<std::size_t>(j++)] = in[k++];
        } else {
            const std::uint32_t tKey = tByBus ? t[i].bus : t[i].key;
            const std::uint32_t inKey = inByBus ? in[k].bus : in[k].key;
            if (tKey == inKey) {
                KestoBusSend c = Combined(t[i++], in[k++]);
                if (tByBus)
                    c.key = KESTO_BUS_BY_KEY;
                else
                    c.bus = KESTO_BUS_BY_KEY;
                merged[static_cast<std::size_t>(j++)] = c;
            } else if (tKey < inKey) {
                merged[static_cast<std::size_t>(j++)] = t[i++];
            } else {
                merged[static_cast<std::size_t>(j++)] = in[k++];
            }
        }
    }
    if (i >= target->bus_send_count) {
        const std::int32_t rest = incoming->bus_send_count - k;
        if (j + rest > limit) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2014080432:Failed to add BusSend. The maximum size of BusSend is %d.(Increase "
                           "max_bus_sends of QivKestoExConfig.)",
                           capacity);
            return;
        }
        for (; k < incoming->bus_send_count; ++k)
            merged[static_cast<std::size_t>(j++)] = in[k];
    } else {
        const std::int32_t rest = target->bus_send_count - i;
        if (j + rest > limit) {
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2014080433:Failed to add BusSend. The maximum size of BusSend is %d.(Increase "
                           "max_bus_sends of QivKestoExConfig.)",
                           capacity);
            return;
        }
        for (; i < target->bus_send_count; ++i)
            merged[static_cast<std::size_t>(j++)] = t[i];
    }
    std::memcpy(target->bus_sends, merged.data(), static_cast<std::size_t>(j) * sizeof(KestoBusSend));
    target->bus_send_count = static_cast<std::uint8_t>(j);
}

namespace {

std::int32_t AnyFlag(const std::uint32_t* group)
{
    if (group == nullptr)
        return 0;
    const auto* flags = reinterpret_cast<const std::uint8_t*>(group + 8);
    for (std::int32_t i = 0; i < 8; ++i)
        if (flags[i] != 0)
            return 1;
    return 0;
}

} // namespace

std::int32_t qivKestoSoundParameter_AnyChanged16To79(const KestoSoundParameter* set)
{
    if (set == nullptr || set->has_send_groups == 0)
        return 0;
    std::int32_t any = 0;
    for (std::int32_t g = 0; g < 8; ++g)
        any |= AnyFlag(set->slot_groups[KESTO_SLOT_GROUP_SEND_FIRST + g]);
    return any;
}

std::int32_t qivKestoSoundParameter_AnyChanged166To173(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : AnyFlag(set->slot_groups[2]);
}

std::int32_t qivKestoSoundParameter_AnyChanged174To181(const KestoSoundParameter* set)
{
    return set == nullptr ? 0 : AnyFlag(set->slot_groups[3]);
}

void qivKestoSoundParameter_SetCurrentCueName(const char* cueName, const char* cueSheetName)
{
    qivStr_Copy(g_cueName, sizeof(g_cueName), cueName != nullptr ? cueName : "");
    qivStr_Copy(g_cueSheetName, sizeof(g_cueSheetName), cueSheetName != nullptr ? cueSheetName : "");
}

// Category groups -------------------------------------------------------

void qivKestoSoundParameter_SetCategoryGroupSlot(KestoSoundParameter* set, std::uint16_t group,
                                                 std::uint16_t category)
{
    if (set == nullptr)
        return;
    for (std::int32_t& slot : set->category_group_slots) {
        if (slot != -1 && static_cast<std::uint16_t>(static_cast<std::uint32_t>(slot) >> 16) == group) {
            const std::int32_t value = category == 0xFFFF ? -1 : static_cast<std::int32_t>((group << 16) | category);
            if (slot != value) {
                slot = value;
                qivKestoSoundParameter_MarkChanged(set);
            }
            return;
        }
    }
    for (std::int32_t& slot : set->category_group_slots) {
        if (slot == -1) {
            slot = static_cast<std::int32_t>((static_cast<std::uint32_t>(group) << 16) | category);
            qivKestoSoundParameter_MarkChanged(set);
            return;
        }
    }
}

std::int32_t qivKestoSoundParameter_HasCategoryGroupSlot(const KestoSoundParameter* set, std::int32_t value)
{
    if (value == -1)
        return 1;
    if (set == nullptr)
        return 0;
    const std::uint32_t group = static_cast<std::uint32_t>(value) >> 16;
    for (std::int32_t slot : set->category_group_slots)
        if (slot != -1 && (static_cast<std::uint32_t>(slot) >> 16) == group)
            return 1;
    return 0;
}

namespace {

const std::int32_t* SlotOf(const KestoSoundParameter* set, std::uint32_t group)
{
    if (set == nullptr)
        return nullptr;
    for (const std::int32_t& slot : set->category_group_slots)
        if (slot != -1 && (static_cast<std::uint32_t>(slot) >> 16) == group)
            return &slot;
    return nullptr;
}

} // namespace

std::int32_t qivKestoSoundParameter_IsCategorySelected(const KestoSoundParameter* set,
                                                       const KestoSoundParameter* other, std::int32_t value)
{
    if (value == -1)
        return 1;
    const std::uint32_t group = static_cast<std::uint32_t>(value) >> 16;
    const std::int32_t* slot = SlotOf(set, group);
    if (slot == nullptr)
        slot = SlotOf(other, group);
    if (slot != nullptr)
        return *slot == value ? 1 : 0;
    const std::uint16_t category = static_cast<std::uint16_t>(value & 0xFFFF);
    return qivKestoExKcf_GetCategoryGroupDefault(static_cast<std::int32_t>(group)) == category ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_AddCategoryGroupEntry(KestoCategoryGroupEntry* list, std::int32_t capacity,
                                                          std::uint8_t* count, std::uint16_t category,
                                                          std::uint16_t group, std::int32_t mode)
{
    if (list == nullptr || count == nullptr)
        return 0;
    for (std::int32_t i = 0; i < *count; ++i) {
        if (list[i].group != group)
            continue;
        if (list[i].category == category)
            return 1;
        if (mode == 0) {
            list[i].category = category;
            return 1;
        }
        if (mode == 1)
            return 1;
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2013102177:The same category group with the different index is already set.");
        return 0;
    }
    if (*count >= capacity)
        return 0;
    list[*count] = KestoCategoryGroupEntry{category, group};
    ++*count;
    return 1;
}

std::int32_t qivKestoSoundParameter_AddCategory(KestoSoundParameter* set, std::uint16_t category,
                                                std::uint16_t group)
{
    if (set == nullptr)
        return 0;
    const std::uint8_t before = set->category_group_count;
    const std::int32_t result = qivKestoSoundParameter_AddCategoryGroupEntry(
        set->category_groups, set->category_group_capacity, &set->category_group_count, category, group, 2);
    if (set->category_group_count != before)
        qivKestoSoundParameter_MarkChanged(set);
    return result;
}

void qivKestoSoundParameter_ClearCategories(KestoSoundParameter* set)
{
    if (set == nullptr || set->category_group_count == 0)
        return;
    set->category_group_count = 0;
    qivKestoSoundParameter_MarkChanged(set);
}

void qivKestoSoundParameter_SetIgnoredCategories(const std::uint32_t* ids, const std::int32_t* values,
                                                 std::int32_t count)
{
    if (ids == nullptr || values == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_WARNING, "W2023062600", -2);
        return;
    }
    g_ignoredIds = ids;
    g_ignoredValues = values;
    g_ignoredCount = count;
    qivKestoSoundParameter_NoteChainInputChanged();
}

void qivKestoSoundParameter_ClearIgnoredCategories()
{
    if (g_ignoredCount == 0)
        return;
    g_ignoredIds = nullptr;
    g_ignoredValues = nullptr;
    g_ignoredCount = 0;
    qivKestoSoundParameter_NoteChainInputChanged();
}

std::int32_t qivKestoSoundParameter_GetIgnoredCategoryValue(std::uint16_t categoryIndex)
{
    for (std::int32_t i = 0; i < g_ignoredCount; ++i)
        if (qivKestoExKcf_FindCategoryById(g_ignoredIds[i]) == categoryIndex)
            return g_ignoredValues[i];
    return 0;
}
