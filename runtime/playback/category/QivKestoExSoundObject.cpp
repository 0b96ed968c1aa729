#include "runtime/playback/category/QivKestoExSoundObject.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/voice/QivKestoCore.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::int32_t kSoundObjectApiCreate = 414;
constexpr std::int32_t kSoundObjectApiConfig = 415;
constexpr std::int32_t kSoundObjectApiDestroy = 416;
constexpr std::int32_t kSoundObjectApiAddPlayer = 417;
constexpr std::uint16_t kSoundObjectParamPlayer = 42;
constexpr std::uint16_t kSoundObjectParamWork = 47;
constexpr std::uint16_t kSoundObjectParamWorkSize = 48;
constexpr std::uint16_t kSoundObjectParamVoiceScope = 361;
constexpr std::uint16_t kSoundObjectParamCategoryScope = 362;
constexpr std::uint16_t kSoundObjectParamHn = 363;
constexpr std::uint8_t kSoundObjectCategoryCreate = 5;
constexpr std::uint8_t kSoundObjectCategoryCall = 9;

struct SoundObjectModule {
    std::int32_t initCount = 0;
    QivKestoExSoundObjectObj* head = nullptr;
    QivKestoExSoundObjectObj* tail = nullptr;
    std::int32_t count = 0;
};
SoundObjectModule g_soundObjects;

std::int32_t SoundObjectCategoryCount() { return qivKestoExCategory_GetNumCategories(); }
std::int32_t SoundObjectCategoryLimit(std::int32_t category)
{
    return qivKestoExCategory_GetCueLimit(static_cast<std::uint16_t>(category));
}

// Appends a node to one of the object's cue-limit lists.
void SoundObjectListAppend(QivKestoExKcfCueLimitList* list, QivKestoExKcfCueLimitNode* node)
{
    node->next = nullptr;
    node->previous = list->tail;
    (list->tail != nullptr ? list->tail->next : list->head) = node;
    list->tail = node;
}

QivKestoExSoundObjectCategorySource g_soundObjectCategories{SoundObjectCategoryCount, SoundObjectCategoryLimit};

void SoundObjectRecord(std::uint8_t category, std::int32_t api, std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, category, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), api, static_cast<std::int32_t>(params.size()), params.begin());
}

bool SoundObjectReady() { return g_soundObjects.initCount > 0; }

// The sizes of the scopes' parts, from the registered KCF.
struct SoundObjectLayout {
    std::int32_t voiceLimits = 0;
    std::int32_t categories = 0;
    std::int32_t lists = 0;
    std::int32_t nodes = 0;
    bool categoryScope = false;
};

std::int64_t SoundObjectSize(const SoundObjectLayout& l)
{
    std::int64_t size = qivAlign_Up8(static_cast<std::int64_t>(sizeof(QivKestoExSoundObjectObj))) + 8;
    if (l.voiceLimits > 0)
        size += static_cast<std::int64_t>(l.voiceLimits) *
                    static_cast<std::int64_t>(sizeof(QivKestoExSoundObjectVoiceLimitEntry)) +
                8;
    if (l.categoryScope)
        size +=
            static_cast<std::int64_t>(l.categories) *
                static_cast<std::int64_t>(sizeof(QivKestoExCategoryCueLimitLists)) +
            8 + static_cast<std::int64_t>(l.lists) * 2 * static_cast<std::int64_t>(sizeof(QivKestoExKcfCueLimitList)) +
            8 + static_cast<std::int64_t>(l.nodes) * static_cast<std::int64_t>(sizeof(QivKestoExKcfCueLimitNode)) + 8;
    return size;
}

// False (after its report) when a scope needs a KCF and none is registered.
bool SoundObjectLayoutOf(const QivKestoExSoundObjectConfig* config, SoundObjectLayout* out)
{
    const bool voiceScope = config != nullptr && config->EnableVoiceLimitScope == 1;
    const bool categoryScope = config != nullptr && config->EnableCategoryCueLimitScope == 1;
    if (!voiceScope && !categoryScope)
        return true;
    if (qivKestoExKcf_IsRegistered(1) == 0) {
        if (voiceScope)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2014051500:KCF is not registered. When you want to manage the voice limit in a sound "
                          "object, please create it after registered KCF file.");
        else
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2014051501:KCF is not registered. When you want to manage the category cue limit in a "
                          "sound object, please create it after registered KCF file.");
        return false;
    }
    if (voiceScope) {
        std::int32_t count = 0;
        if (qivKestoExKcf_GetVoiceLimitGroupTable(&count) != nullptr && count > 0)
            out->voiceLimits = count;
    }
    if (categoryScope) {
        out->categoryScope = true;
        out->categories =
            g_soundObjectCategories.num_categories != nullptr ? g_soundObjectCategories.num_categories() : 0;
        qivKestoExKcf_GetCueLimitWorkCounts(&out->lists, &out->nodes);
        out->lists = out->lists > 0 ? out->lists : 0;
        out->nodes = out->nodes > 0 ? out->nodes : 0;
    }
    return true;
}

template <typename T>
T* SoundObjectPlace(std::intptr_t& cursor, std::int64_t count)
{
    cursor = qivAlign_Up8(cursor);
    auto* at = reinterpret_cast<T*>(cursor);
    cursor += static_cast<std::intptr_t>(count * static_cast<std::int64_t>(sizeof(T)));
    return at;
}

void SoundObjectUnlinkPlayer(QivKestoExSoundObjectObj* object, QivKestoExPlayerLink* link)
{
    (link->previous != nullptr ? link->previous->next : object->playerHead) = link->next;
    (link->next != nullptr ? link->next->previous : object->playerTail) = link->previous;
    link->next = link->previous = nullptr;
    link->list = nullptr;
    --object->playerCount;
}

bool SoundObjectPlayerStopped(QivKestoExPlayerHn player)
{
    const QivKestoExPlayerStatus status = qivKestoExPlayer_GetStatus(player);
    return status == QIVKESTOEXPLAYER_STATUS_STOP || status == QIVKESTOEXPLAYER_STATUS_PLAYEND;
}

void SoundObjectRemoveAll(QivKestoExSoundObjectObj* object)
{
    while (QivKestoExPlayerLink* link = object->playerHead) {
        SoundObjectUnlinkPlayer(object, link);
        QivKestoExPlayerHn player = link->player;
        if (!SoundObjectPlayerStopped(player))
            qivKestoExPlayer_StopImmediately(player, QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE_ALL);
        if (qivKestoExPlayer_DetachFromSoundObject(player, object) == nullptr)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061219:Failed to delete a player from the sound object.");
    }
}

// The voice-limit scope: a sound voice of a player in an object that keeps
// its own voice limits counts there.
const void* SoundObjectScopeOf(const KestoSoundVoice* sv)
{
    const auto* info = static_cast<const QivKestoExPlaybackInfo*>(sv->playback_info);
    const QivKestoExPlayerObj* player = info != nullptr ? info->player : nullptr;
    const auto* object =
        player != nullptr ? static_cast<const QivKestoExSoundObjectObj*>(player->soundObject) : nullptr;
    return object != nullptr && object->voiceLimits != nullptr ? object : nullptr;
}

bool SoundObjectVoiceCounter(const void* scope, std::int32_t group, std::int32_t** held, std::int32_t* limit)
{
    auto* object = const_cast<QivKestoExSoundObjectObj*>(static_cast<const QivKestoExSoundObjectObj*>(scope));
    QivKestoExSoundObjectVoiceLimitEntry* entry = qivKestoExSoundObject_GetVoiceLimitGroupEntry(object, group);
    if (entry == nullptr)
        return false;
    *held = &entry->count;
    *limit = static_cast<std::int32_t>(entry->value);
    return true;
}

} // namespace

void qivKestoExSoundObject_SetCategorySource(const QivKestoExSoundObjectCategorySource* source)
{
    g_soundObjectCategories =
        source != nullptr ? *source
                          : QivKestoExSoundObjectCategorySource{SoundObjectCategoryCount, SoundObjectCategoryLimit};
}

std::int32_t qivKestoExSoundObject_Initialize()
{
    if (g_soundObjects.initCount++ > 0)
        return 1;
    g_soundObjects.head = g_soundObjects.tail = nullptr;
    g_soundObjects.count = 0;
    const KestoSoundVoiceGroupScope scope{SoundObjectScopeOf, SoundObjectVoiceCounter};
    qivKestoSoundVoice_SetGroupScope(&scope);
    return 0;
}

void qivKestoExSoundObject_Finalize()
{
    if (g_soundObjects.initCount <= 0)
        return;
    if (g_soundObjects.initCount == 1) {
        while (g_soundObjects.head != nullptr)
            qivKestoExSoundObject_Destroy(g_soundObjects.head);
        qivKestoSoundVoice_SetGroupScope(nullptr);
    }
    --g_soundObjects.initCount;
}

std::int32_t qivKestoExSoundObject_CalculateWorkSize(const QivKestoExSoundObjectConfig* config)
{
    SoundObjectLayout layout;
    if (!SoundObjectLayoutOf(config, &layout))
        return -1;
    return static_cast<std::int32_t>(SoundObjectSize(layout));
}

QivKestoExSoundObjectHn qivKestoExSoundObject_Create(const QivKestoExSoundObjectConfig* config, void* work,
                                                     std::int32_t workSize)
{
    const void* workPtr = work;
    SoundObjectRecord(kSoundObjectCategoryCreate, kSoundObjectApiCreate,
                      {{kSoundObjectParamWork, &workPtr}, {kSoundObjectParamWorkSize, &workSize}});
    if (!SoundObjectReady()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013060700", -6);
        return nullptr;
    }
    SoundObjectLayout layout;
    if (!SoundObjectLayoutOf(config, &layout))
        return nullptr;
    const std::int64_t needed = SoundObjectSize(layout);
    if (work == nullptr && workSize == 0 && qivKesto_IsUserAllocatorRegistered() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015041501", -3);
        return nullptr;
    }
    void* allocated = nullptr;
    void* area = qivKesto_PrepareWorkArea(work, workSize, static_cast<std::int32_t>(needed), &allocated);
    if (area == nullptr)
        return nullptr;
    std::intptr_t cursor = reinterpret_cast<std::intptr_t>(area);
    auto* object = SoundObjectPlace<QivKestoExSoundObjectObj>(cursor, 1);
    std::memset(object, 0, sizeof(*object));
    object->allocated = allocated;
    if (layout.voiceLimits > 0) {
        std::int32_t count = 0;
        const std::uint32_t* table = qivKestoExKcf_GetVoiceLimitGroupTable(&count);
        object->voiceLimits = SoundObjectPlace<QivKestoExSoundObjectVoiceLimitEntry>(cursor, layout.voiceLimits);
        object->numVoiceLimits = layout.voiceLimits;
        for (std::int32_t i = 0; i < layout.voiceLimits; ++i)
            object->voiceLimits[i] = QivKestoExSoundObjectVoiceLimitEntry{i < count ? table[i] : 0U, 0};
    }
    if (layout.categoryScope) {
        auto* lists = SoundObjectPlace<QivKestoExKcfCueLimitList>(cursor, std::int64_t{layout.lists} * 2);
        auto* nodes = SoundObjectPlace<QivKestoExKcfCueLimitNode>(cursor, layout.nodes);
        // The object's own pool of free nodes, linked through `next`.
        QivKestoExKcfCueLimitNode* freeNodes = nullptr;
        std::int32_t freeCount = layout.nodes;
        for (std::int32_t i = layout.nodes; i-- > 0;) {
            nodes[i].next = freeNodes;
            freeNodes = &nodes[i];
        }
        object->cueLimits = SoundObjectPlace<QivKestoExCategoryCueLimitLists>(cursor, layout.categories);
        object->numCueLimits = layout.categories;
        std::int32_t nextList = 0;
        for (std::int32_t c = 0; c < layout.categories; ++c) {
            QivKestoExCategoryCueLimitLists& triple = object->cueLimits[c];
            // The distance rule is never used inside an object.
            triple = QivKestoExCategoryCueLimitLists{};
            const std::int32_t limit =
                g_soundObjectCategories.cue_limit != nullptr ? g_soundObjectCategories.cue_limit(c) : 0;
            if (limit <= 0)
                continue;
            if (nextList >= layout.lists || freeCount < limit) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2015091502:Category information in the KCF is invalid.");
                qivKesto_SafeFree(allocated);
                return nullptr;
            }
            triple.playing = &lists[2 * nextList];
            triple.free = &lists[2 * nextList + 1];
            ++nextList;
            triple.limit = limit;
            for (std::int32_t n = 0; n < limit; ++n) {
                QivKestoExKcfCueLimitNode* node = freeNodes;
                freeNodes = node->next;
                --freeCount;
                SoundObjectListAppend(triple.free, node);
            }
        }
    }
    {
        KestoSoundApiLock lock;
        object->previous = g_soundObjects.tail;
        (g_soundObjects.tail != nullptr ? g_soundObjects.tail->next : g_soundObjects.head) = object;
        g_soundObjects.tail = object;
        ++g_soundObjects.count;
    }
    const std::uint8_t voiceScope = config != nullptr && config->EnableVoiceLimitScope == 1 ? 1 : 0;
    const std::uint8_t categoryScope = layout.categoryScope ? 1 : 0;
    const void* handle = object;
    SoundObjectRecord(kSoundObjectCategoryCall, kSoundObjectApiConfig,
                      {{kSoundObjectParamVoiceScope, &voiceScope},
                       {kSoundObjectParamCategoryScope, &categoryScope},
                       {kSoundObjectParamHn, &handle}});
    return object;
}

void qivKestoExSoundObject_Destroy(QivKestoExSoundObjectHn object)
{
    const void* handle = object;
    SoundObjectRecord(kSoundObjectCategoryCreate, kSoundObjectApiDestroy, {{kSoundObjectParamHn, &handle}});
    if (!SoundObjectReady()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013060702", -6);
        return;
    }
    if (object == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013060703", -2);
        return;
    }
    qivKestoExSoundObject_RemoveAllPlayers(object);
    {
        KestoSoundApiLock lock;
        (object->previous != nullptr ? object->previous->next : g_soundObjects.head) = object->next;
        (object->next != nullptr ? object->next->previous : g_soundObjects.tail) = object->previous;
        object->next = object->previous = nullptr;
        --g_soundObjects.count;
    }
    qivKesto_SafeFree(object->allocated);
}

void qivKestoExSoundObject_AddPlayer(QivKestoExSoundObjectHn object, QivKestoExPlayerHn player)
{
    const void* handle = object;
    const void* playerHandle = player;
    SoundObjectRecord(kSoundObjectCategoryCall, kSoundObjectApiAddPlayer,
                      {{kSoundObjectParamHn, &handle}, {kSoundObjectParamPlayer, &playerHandle}});
    if (!SoundObjectReady()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061200", -6);
        return;
    }
    if (object == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061201", -2);
        return;
    }
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061202", -2);
        return;
    }
    if (player->soundObject == object)
        return;
    if (!SoundObjectPlayerStopped(player))
        qivKestoExPlayer_StopImmediately(player, QIVKESTOEX_STOP_REASON_SOUND_OBJECT_ADD);
    // A player in another object leaves it first, list and count included.
    if (player->soundObject != nullptr)
        qivKestoExSoundObject_RemovePlayer(static_cast<QivKestoExSoundObjectHn>(player->soundObject), player);
    QivKestoExPlayerLink* link = qivKestoExPlayer_AttachToSoundObject(player, object);
    if (link == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061253:Failed to add the player to the sound object.");
        return;
    }
    KestoSoundApiLock lock;
    link->player = player;
    link->list = object;
    link->next = nullptr;
    link->previous = object->playerTail;
    (object->playerTail != nullptr ? object->playerTail->next : object->playerHead) = link;
    object->playerTail = link;
    ++object->playerCount;
}

void qivKestoExSoundObject_RemovePlayer(QivKestoExSoundObjectHn object, QivKestoExPlayerHn player)
{
    if (!SoundObjectReady()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061203", -6);
        return;
    }
    if (object == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061204", -2);
        return;
    }
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061205", -2);
        return;
    }
    if (!SoundObjectPlayerStopped(player))
        qivKestoExPlayer_StopImmediately(player, QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE);
    QivKestoExPlayerLink* link = qivKestoExPlayer_DetachFromSoundObject(player, object);
    if (link == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061218:Failed to delete the player from the sound object.");
        return;
    }
    KestoSoundApiLock lock;
    SoundObjectUnlinkPlayer(object, link);
}

void qivKestoExSoundObject_RemoveAllPlayers(QivKestoExSoundObjectHn object)
{
    if (!SoundObjectReady()) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061206", -6);
        return;
    }
    if (object == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2013061207", -2);
        return;
    }
    KestoSoundPlayerLock lock;
    SoundObjectRemoveAll(object);
}

void qivKestoExSoundObject_EnumeratePlayers(QivKestoExSoundObjectHn object, QivKestoExSoundObjectPlayerFunc function,
                                            void* userData)
{
    if (object == nullptr || function == nullptr)
        return;
    for (QivKestoExPlayerLink* link = object->playerHead; link != nullptr;) {
        QivKestoExPlayerLink* next = link->next;
        function(userData, link->player);
        link = next;
    }
}

QivKestoExSoundObjectVoiceLimitEntry* qivKestoExSoundObject_GetVoiceLimitGroupEntry(QivKestoExSoundObjectHn object,
                                                                                    std::int32_t index)
{
    if (object == nullptr || object->voiceLimits == nullptr || index < 0 || index >= object->numVoiceLimits)
        return nullptr;
    return &object->voiceLimits[index];
}

QivKestoExCategoryCueLimitLists* qivKestoExSoundObject_GetCueLimitLists(QivKestoExSoundObjectHn object)
{
    return object != nullptr ? object->cueLimits : nullptr;
}

QivKestoExSoundObjectHn qivKestoExSoundObject_OfCategoryScope(const QivKestoExPlaybackInfo* playback)
{
    const QivKestoExPlayerObj* player = playback != nullptr ? playback->player : nullptr;
    auto* object = player != nullptr ? static_cast<QivKestoExSoundObjectHn>(player->soundObject) : nullptr;
    return object != nullptr && object->cueLimits != nullptr ? object : nullptr;
}

std::int32_t qivKestoExSoundObject_AcquireCueLimit(QivKestoExSoundObjectHn object, std::uint16_t category,
                                                   QivKestoExPlaybackInfo* playback)
{
    if (object == nullptr || object->cueLimits == nullptr || category >= object->numCueLimits)
        return 1;
    return qivKestoExCategoryCueLimit_Acquire(&object->cueLimits[category], playback);
}

void qivKestoExSoundObject_ReleaseCueLimit(QivKestoExSoundObjectHn object, std::uint16_t category,
                                           QivKestoExPlaybackInfo* playback)
{
    if (object != nullptr && object->cueLimits != nullptr && category < object->numCueLimits)
        qivKestoExCategoryCueLimit_Release(&object->cueLimits[category], playback);
}
