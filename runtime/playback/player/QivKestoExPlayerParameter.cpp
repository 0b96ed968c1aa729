#include "runtime/playback/player/QivKestoExPlayerParameter.h"

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoExTween.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t kStoreUnset = 0x7FFFFFFFU;
constexpr std::uint32_t kEmptyLabel = 0xFFFFFFFFU;

std::uintptr_t AlignStore8(std::uintptr_t n) { return (n + 7) & ~std::uintptr_t{7}; }

std::int32_t TavenCapacity(const QivKestoExPlayerConfig* config)
{
    return config != nullptr ? config->max_tavens : QIVKESTOEX_PLAYER_PARAMETER_DEFAULT_TAVENS;
}

void ClearEntries(QivKestoExPlayerParameter* store, std::int32_t from)
{
    for (std::int32_t i = from; i < QIVKESTOEX_PLAYER_PARAMETER_MAX_ENTRIES; ++i)
        store->entries[i] = QivKestoExPlayerParameterEntry{-1, kStoreUnset};
}

// Bus sends, categories, TAVENs and labels: what both resets drop.
void ClearLists(QivKestoExPlayerParameter* store)
{
    std::memset(store->busSends, 0, sizeof(store->busSends));
    store->busSendCount = 0;
    for (std::uint16_t& category : store->categories)
        category = 0xFFFF;
    store->categoryCount = 0;
    for (std::int32_t i = 0; i < store->tavenCapacity; ++i)
        store->tavens[i] = 0xFFFF;
    store->tavenCount = 0;
    for (std::uint32_t& label : store->selectorLabels)
        label = kEmptyLabel;
    store->selectorLabelCount = 0;
}

template <typename T>
void ChangeReference(T*& slot, T* next)
{
    if (slot == next)
        return;
    if (slot != nullptr)
        slot->playerReferences.fetch_sub(1);
    if (next != nullptr)
        next->playerReferences.fetch_add(1);
    slot = next;
}

} // namespace

std::size_t qivKestoExPlayerParameter_CalculateWorkSize(const QivKestoExPlayerConfig* config)
{
    return sizeof(QivKestoExPlayerParameter) + static_cast<std::size_t>(TavenCapacity(config)) * sizeof(std::uint16_t) +
           16;
}

QivKestoExPlayerParameter* qivKestoExPlayerParameter_Create(const QivKestoExPlayerConfig* config, void* work)
{
    if (work == nullptr)
        return nullptr;
    auto* store = reinterpret_cast<QivKestoExPlayerParameter*>(AlignStore8(reinterpret_cast<std::uintptr_t>(work)));
    std::memset(static_cast<void*>(store), 0, sizeof(QivKestoExPlayerParameter));
    store->tavens = reinterpret_cast<std::uint16_t*>(
        AlignStore8(reinterpret_cast<std::uintptr_t>(store) + sizeof(QivKestoExPlayerParameter)));
    store->tavenCapacity = TavenCapacity(config);
    ClearEntries(store, 0);
    ClearLists(store);
    store->tweenCapacity = QIVKESTOEX_PLAYER_PARAMETER_MAX_TWEENS;
    store->samplePosition = -1;
    return store;
}

std::int32_t qivKestoExPlayerParameter_SetValue(QivKestoExPlayerParameter* store, std::int32_t id, std::uint32_t bits)
{
    if (store == nullptr)
        return 0;
    for (std::int32_t i = 0; i < store->entryCount; ++i) {
        if (store->entries[i].id == id) {
            store->entries[i].value = bits;
            return 1;
        }
    }
    if (store->entryCount >= QIVKESTOEX_PLAYER_PARAMETER_MAX_ENTRIES) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013100924:Failed to add parameter.");
        return 0;
    }
    store->entries[store->entryCount++] = QivKestoExPlayerParameterEntry{id, bits};
    return 1;
}

std::int32_t qivKestoExPlayerParameter_SetFloat32(QivKestoExPlayerParameter* store, std::int32_t id, float value)
{
    return qivKestoExPlayerParameter_SetValue(store, id, std::bit_cast<std::uint32_t>(value));
}

std::int32_t qivKestoExPlayerParameter_SetInt32(QivKestoExPlayerParameter* store, std::int32_t id, std::int32_t value)
{
    return qivKestoExPlayerParameter_SetValue(store, id, static_cast<std::uint32_t>(value));
}

std::uint32_t qivKestoExPlayerParameter_GetValue(const QivKestoExPlayerParameter* store, std::int32_t id)
{
    if (store == nullptr)
        return kStoreUnset;
    for (std::int32_t i = 0; i < store->entryCount; ++i)
        if (store->entries[i].id == id)
            return store->entries[i].value;
    return kStoreUnset;
}

void qivKestoExPlayerParameter_RemoveParameter(QivKestoExPlayerParameter* store, std::int32_t id)
{
    if (store == nullptr)
        return;
    for (std::int32_t i = 0; i < store->entryCount; ++i) {
        if (store->entries[i].id != id)
            continue;
        const std::int32_t last = --store->entryCount;
        store->entries[i] = store->entries[last];
        store->entries[last] = QivKestoExPlayerParameterEntry{-1, kStoreUnset};
        return;
    }
}

std::int32_t qivKestoExPlayerParameter_FindBusSend(QivKestoExPlayerParameter* store, std::int32_t bus,
                                                   std::int32_t key)
{
    if (store == nullptr)
        return -1;
    for (std::int32_t i = 0; i < store->busSendCount; ++i) {
        const QivKestoExPlayerBusSendEntry& entry = store->busSends[i];
        if ((bus != -1 && entry.bus == static_cast<std::uint16_t>(bus)) || (key != -1 && entry.key == key))
            return i;
    }
    if (store->busSendCount < QIVKESTOEX_PLAYER_PARAMETER_MAX_BUS_SENDS)
        return store->busSendCount;
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                   "E2014080530:Failed to add BusSendParameter. The maximum size of BusSendParameter is %d.",
                   QIVKESTOEX_PLAYER_PARAMETER_MAX_BUS_SENDS);
    return -1;
}

std::int32_t qivKestoExPlayerParameter_SetBusSendLevel(QivKestoExPlayerParameter* store, std::int32_t bus,
                                                       float level, std::int32_t key)
{
    const std::int32_t index = qivKestoExPlayerParameter_FindBusSend(store, bus, key);
    if (index < 0)
        return 0;
    QivKestoExPlayerBusSendEntry& entry = store->busSends[index];
    entry.bus = static_cast<std::uint16_t>(bus);
    entry.level = level;
    entry.key = static_cast<std::int16_t>(key);
    entry.levelSet = 1;
    if (index == store->busSendCount)
        ++store->busSendCount;
    return 1;
}

std::int32_t qivKestoExPlayerParameter_HasDefaultBusSend(const QivKestoExPlayerParameter* store)
{
    if (store == nullptr)
        return 0;
    const std::uint16_t bus = qivKestoExKcf_GetDefaultBusIndex();
    for (std::int32_t i = 0; i < store->busSendCount; ++i)
        if (store->busSends[i].bus == bus)
            return 1;
    return 0;
}

std::int32_t qivKestoExPlayerParameter_SetSelectorLabel(QivKestoExPlayerParameter* store, std::uint16_t selector,
                                                        std::uint16_t label)
{
    if (store == nullptr)
        return 0;
    const std::uint32_t value = (static_cast<std::uint32_t>(selector) << 16) | label;
    for (std::int32_t i = 0; i < store->selectorLabelCount; ++i) {
        if ((store->selectorLabels[i] >> 16) == selector) {
            store->selectorLabels[i] = value;
            return 1;
        }
    }
    if (store->selectorLabelCount >= QIVKESTOEX_PLAYER_PARAMETER_MAX_SELECTOR_LABELS) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013101051:Failed to add selector label.");
        return 0;
    }
    store->selectorLabels[store->selectorLabelCount++] = value;
    return 1;
}

std::int32_t qivKestoExPlayerParameter_AddCategory(QivKestoExPlayerParameter* store, std::uint16_t category)
{
    if (store == nullptr)
        return 0;
    for (std::int32_t i = 0; i < store->categoryCount; ++i)
        if (store->categories[i] == category)
            return 1;
    std::int32_t limit = qivKestoEx_GetCategoriesPerPlayback();
    if (limit > QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES)
        limit = QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES;
    if (store->categoryCount >= limit)
        return 0;
    store->categories[store->categoryCount++] = category;
    return 1;
}

std::int32_t qivKestoExPlayerParameter_GetNumCategories(const QivKestoExPlayerParameter* store)
{
    return store == nullptr ? 0 : store->categoryCount;
}

std::uint16_t qivKestoExPlayerParameter_GetCategory(const QivKestoExPlayerParameter* store, std::int32_t index)
{
    if (store == nullptr || index < 0 || index >= QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES)
        return 0xFFFF;
    return store->categories[index];
}

std::int32_t qivKestoExPlayerParameter_AttachTaven(QivKestoExPlayerParameter* store, std::uint16_t tavenId)
{
    if (store == nullptr)
        return 0;
    for (std::int32_t i = 0; i < store->tavenCount; ++i)
        if (store->tavens[i] == tavenId)
            return 1;
    if (store->tavenCount >= store->tavenCapacity)
        return 0;
    store->tavens[store->tavenCount++] = tavenId;
    return 1;
}

std::int32_t qivKestoExPlayerParameter_AttachTween(QivKestoExPlayerParameter* store, QivKestoExTween* tween)
{
    if (store == nullptr || tween == nullptr)
        return 0;
    for (std::int32_t i = 0; i < store->tweenCount; ++i)
        if (store->tweens[i] == tween)
            return 1;
    if (store->tweenCount >= store->tweenCapacity)
        return 0;
    qivKestoExTween_AddRef(tween);
    store->tweens[store->tweenCount++] = tween;
    return 1;
}

void qivKestoExPlayerParameter_Set3dSource(QivKestoExPlayerParameter* store, QivKestoEx3dSourceObj* source)
{
    if (store != nullptr)
        ChangeReference(store->source, source);
}

void qivKestoExPlayerParameter_Set3dListener(QivKestoExPlayerParameter* store, QivKestoEx3dListenerObj* listener)
{
    if (store != nullptr)
        ChangeReference(store->listener, listener);
}

void qivKestoExPlayerParameter_SetStartTime(QivKestoExPlayerParameter* store, std::int64_t microseconds)
{
    if (store != nullptr)
        store->startTime = microseconds;
}

void qivKestoExPlayerParameter_SetSamplePosition(QivKestoExPlayerParameter* store, std::int64_t position)
{
    if (store != nullptr)
        store->samplePosition = position;
}

void qivKestoExPlayerParameter_Reset(QivKestoExPlayerParameter* store)
{
    if (store == nullptr)
        return;
    ClearEntries(store, 0);
    store->entryCount = 0;
    ClearLists(store);
    ChangeReference<QivKestoEx3dSourceObj>(store->source, nullptr);
    ChangeReference<QivKestoEx3dListenerObj>(store->listener, nullptr);
    for (std::int32_t i = 0; i < store->tweenCount; ++i) {
        if (store->tweens[i] != nullptr)
            qivKestoExTween_Release(store->tweens[i]);
        store->tweens[i] = nullptr;
    }
    store->tweenCount = 0;
    store->samplePosition = -1;
    store->startTime = 0;
}

void qivKestoExPlayerParameter_Finalize(QivKestoExPlayerParameter* store) { qivKestoExPlayerParameter_Reset(store); }

void qivKestoExPlayerParameter_PartialReset(QivKestoExPlayerParameter* store)
{
    if (store == nullptr)
        return;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < store->entryCount; ++i)
        if (store->entries[i].id >= 0 && store->entries[i].id < QIVKESTOEX_PLAYER_PARAMETER_CONTROL_FIRST)
            store->entries[kept++] = store->entries[i];
    store->entryCount = kept;
    ClearEntries(store, kept);
    ClearLists(store);
}

void qivKestoExPlayerParameter_ApplyTo(KestoSoundParameter* set, const QivKestoExPlayerParameter* store,
                                       std::int32_t withCategories)
{
    if (set == nullptr || store == nullptr)
        return;
    if (store->entryCount >= 1 && store->entryCount <= QIVKESTOEX_PLAYER_PARAMETER_MAX_ENTRIES)
        for (std::int32_t i = 0; i < store->entryCount; ++i)
            if (store->entries[i].id != -1 && store->entries[i].value != kStoreUnset)
                qivKestoSoundParameter_SetValue(set, store->entries[i].id, store->entries[i].value, -1);
    if (store->busSendCount >= 1 && store->busSendCount <= QIVKESTOEX_PLAYER_PARAMETER_MAX_BUS_SENDS) {
        for (std::int32_t i = 0; i < store->busSendCount; ++i) {
            const QivKestoExPlayerBusSendEntry& entry = store->busSends[i];
            const std::uint32_t key = entry.key == -1 ? KESTO_BUS_BY_KEY : static_cast<std::uint16_t>(entry.key);
            if (entry.levelSet != 0)
                qivKestoSoundParameter_SetBusSendLevel(set, entry.bus, entry.level, key);
            if (entry.offsetSet != 0)
                qivKestoSoundParameter_SetBusSendOffset(set, entry.bus, entry.offset);
        }
    }
    if (withCategories != 0 && store->categoryCount >= 1 &&
        store->categoryCount <= QIVKESTOEX_PLAYER_PARAMETER_MAX_CATEGORIES) {
        for (std::int32_t i = 0; i < store->categoryCount; ++i) {
            QivKestoExKcfCategoryInfo info{};
            if (store->categories[i] != 0xFFFF && qivKestoExKcf_GetCategoryInfo(store->categories[i], &info) != 0)
                qivKestoSoundParameter_SetCategoryGroupSlot(set, info.groupIndex, store->categories[i]);
        }
    }
    if (store->tavenCount >= 1 && store->tavenCount <= qivKestoEx_GetMaxTavens())
        for (std::int32_t i = 0; i < store->tavenCount; ++i)
            if (store->tavens[i] != 0xFFFF)
                qivKestoSoundParameter_AttachTaven(set, store->tavens[i], nullptr);
    if (store->source != nullptr)
        qivKestoSoundParameter_Set3dSource(set, store->source);
    if (store->listener != nullptr)
        qivKestoSoundParameter_Set3dListener(set, store->listener);
    if (store->tweenCount >= 1 && store->tweenCount <= QIVKESTOEX_PLAYER_PARAMETER_MAX_TWEENS)
        for (std::int32_t i = 0; i < store->tweenCount; ++i)
            if (store->tweens[i] != nullptr)
                qivKestoSoundParameter_AttachTween(set, store->tweens[i]);
    if (store->samplePosition >= 0)
        qivKestoSoundParameter_SetStartPosition(set, store->samplePosition, 0);
    if (store->startTime >= 0)
        qivKestoSoundParameter_SetStartTime(set, store->startTime);
    qivKestoSoundParameter_MarkChanged(set);
}
