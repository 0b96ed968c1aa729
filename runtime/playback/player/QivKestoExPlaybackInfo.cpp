#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/base/QivAlign.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

struct QivKestoExPlaybackInfoPool {
    std::int32_t num_infos;
    std::int32_t categories;
    KestoSoundParameterConfig set_config;
    QivKestoExPlaybackInfo* infos;
    QivKestoExPlaybackSound* sounds;
    QivKestoExPlaybackInfo* free_head;
    QivKestoExPlaybackInfo* free_tail;
    std::int32_t free_count;
    QivKestoExPlaybackSound* free_sound_head;
    QivKestoExPlaybackSound* free_sound_tail;
    std::int32_t free_sound_count;
};

namespace {

constexpr std::int32_t kDefaultInfos = 16;
constexpr std::int32_t kDefaultCategories = 16;
constexpr std::uint32_t kSerialMask = 0x7FFF;
constexpr std::uint32_t kPoolBit = 0x8000;

// Log names and parameter ids of the records below.
constexpr std::int32_t kApiAllocateInfo = 58;
constexpr std::int32_t kApiFreeInfo = 59;
constexpr std::int32_t kApiPlaybackId = 86;
constexpr std::uint16_t kParamPlaybackId = 51;
constexpr std::uint16_t kParamPlayer = 42;
constexpr std::uint16_t kParamKcbHn = 64;
constexpr std::uint16_t kParamCueName = 72;
constexpr std::uint16_t kParamKcbName = 123;
constexpr std::uint16_t kParamGuid = 109;
constexpr std::uint16_t kParamParentPlaybackId = 110;
constexpr std::uint16_t kParamStatus = 227;
constexpr std::uint16_t kParamPosition = 138;
constexpr std::uint16_t kParamAllocateModule = 198;
constexpr std::uint16_t kParamPreviewContext = 201;
constexpr std::uint16_t kParamUniqueId = 456;
constexpr std::uint16_t kParamParentUniqueId = 458;
constexpr std::uint16_t kKindAllocateRecord = 107;
constexpr std::uint16_t kKindStatusRecord = 113;
constexpr std::uint16_t kKindFinalStatusRecord = 59;
constexpr std::uint16_t kKindStartedRecord = 57;
constexpr std::uint16_t kKindPlaybackIdRecord = 31;
constexpr std::uint8_t kRecordCategory = 3;
constexpr std::uint32_t kTextCategoryMask = 1U << 3;

QivKestoExPlaybackInfoPool g_pool{};
bool g_poolReady = false;
std::uint64_t g_uniqueCounter = 0;
QivKestoExPlaybackReleaseHooks g_hooks{};


unsigned char* AlignPointer(void* p)
{
    return reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::uintptr_t>(p)));
}

QivKestoExPlaybackInfoConfig Resolve(const QivKestoExPlaybackInfoConfig* config)
{
    if (config != nullptr)
        return *config;
    return QivKestoExPlaybackInfoConfig{kDefaultInfos, kDefaultCategories,
                                        static_cast<std::uint8_t>(qivKestoEx_GetMaxTavens()),
                                        static_cast<std::uint8_t>(qivKestoEx_GetMaxBusSends())};
}

KestoSoundParameterConfig SetConfig(const QivKestoExPlaybackInfoConfig& c)
{
    return KestoSoundParameterConfig{c.max_tavens, static_cast<std::uint8_t>(c.categories_per_playback),
                                     c.max_bus_sends, KESTO_PARAMETER_TYPE_PLAYER};
}

QivKestoExPlaybackInfoPool* PoolOf(QivKestoExPlaybackInfoPool* pool)
{
    if (pool != nullptr)
        return pool;
    return g_poolReady ? &g_pool : nullptr;
}

std::int32_t IndexOf(const QivKestoExPlaybackInfo* info)
{
    return static_cast<std::int32_t>(info - info->pool->infos);
}

const char* Marker() { return qivKestoMonitor_GetParameterName(1); }

void AddUse3d(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    qivKestoEx3dSource_AddPlayerReference(static_cast<QivKestoEx3dSourceHn>(qivKestoSoundParameter_Get3dSource(set)));
    qivKestoEx3dListener_AddPlayerReference(
        static_cast<QivKestoEx3dListenerHn>(qivKestoSoundParameter_Get3dListener(set)));
}

void ReleaseUse3d(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    qivKestoEx3dSource_ReleasePlayerReference(
        static_cast<QivKestoEx3dSourceHn>(qivKestoSoundParameter_Get3dSource(set)));
    qivKestoEx3dListener_ReleasePlayerReference(
        static_cast<QivKestoEx3dListenerHn>(qivKestoSoundParameter_Get3dListener(set)));
}

void PushFree(QivKestoExPlaybackInfoPool* pool, QivKestoExPlaybackInfo* info)
{
    info->pool_node.next = nullptr;
    if (pool->free_tail != nullptr)
        pool->free_tail->pool_node.next = info;
    else
        pool->free_head = info;
    pool->free_tail = info;
    ++pool->free_count;
}

void PushFreeSound(QivKestoExPlaybackInfoPool* pool, QivKestoExPlaybackSound* sound)
{
    sound->next = nullptr;
    if (pool->free_sound_tail != nullptr)
        pool->free_sound_tail->next = sound;
    else
        pool->free_sound_head = sound;
    pool->free_sound_tail = sound;
    ++pool->free_sound_count;
}

void AppendChild(QivKestoExPlaybackInfo* parent, QivKestoExPlaybackInfo* child)
{
    child->child_node.next = nullptr;
    if (parent->children.tail != nullptr)
        parent->children.tail->child_node.next = child;
    else
        parent->children.head = child;
    parent->children.tail = child;
    ++parent->children.count;
    child->parent = parent;
}

void UnlinkChild(QivKestoExPlaybackInfo* parent, QivKestoExPlaybackInfo* child)
{
    QivKestoExPlaybackInfo* previous = nullptr;
    for (QivKestoExPlaybackInfo* c = parent->children.head; c != nullptr; c = c->child_node.next) {
        if (c != child) {
            previous = c;
            continue;
        }
        if (previous != nullptr)
            previous->child_node.next = c->child_node.next;
        else
            parent->children.head = c->child_node.next;
        if (parent->children.tail == c)
            parent->children.tail = previous;
        --parent->children.count;
        break;
    }
    child->child_node.next = nullptr;
    child->parent = nullptr;
}

QivKestoExPlaybackInfo* TakeInfo(QivKestoExPlaybackInfoPool* pool, std::int32_t module)
{
    QivKestoExPlaybackInfo* info = pool != nullptr ? pool->free_head : nullptr;
    if (info == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2010030305:Cannot allocate playback info. (Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    pool->free_head = info->pool_node.next;
    if (pool->free_head == nullptr)
        pool->free_tail = nullptr;
    --pool->free_count;
    info->pool_node.next = nullptr;

    info->allocating_module = module;
    info->player = nullptr;
    info->cue_parameters = nullptr;
    info->sequence = nullptr;
    info->serial = (info->serial + 1) & kSerialMask;
    info->no_category = 0;
    info->cue_limit_state[0] = info->cue_limit_state[1] = 0;
    info->cue_limit_flag = 0;
    info->category_registration = 0;
    info->flag_reserved = 0;
    info->cue_priority_type = 0;
    info->stopped_by_limit = 0;
    info->cue_priority = 0;
    info->cue_limit_links[0] = info->cue_limit_links[1] = nullptr;
    info->parameters = nullptr;
    info->parameter_user_value = nullptr;
    for (std::int32_t i = 0; i < pool->categories; ++i)
        info->categories[i] = QIVKESTOEX_CATEGORY_NONE;
    info->sounds_head = info->sounds_tail = nullptr;
    info->sound_count = 0;
    info->children = QivKestoExPlaybackList{};
    info->child_node = QivKestoExPlaybackNode{info, nullptr};
    info->parent = nullptr;
    info->target_node = QivKestoExPlaybackNode{info, nullptr};
    info->target_list = nullptr;
    info->beat_sync_head = info->beat_sync_tail = nullptr;
    info->beat_sync_count = 0;
    info->data_fader = nullptr;
    info->pause_flags = 0;
    info->previous_pause_flags = 0;
    info->status = QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
    info->depth = 0;
    info->stop_requested = 0;
    info->sequence_playback = 0;
    info->transition_source = 0;
    info->fader_use = 1;
    info->parameters_locked = 0;
    info->stopped_by_api = 0;
    info->category_notification = 0;
    info->fade_in_target = 0;
    info->fade_out_target = 0;
    info->category_playing_count = 0;
    info->sequence_link = nullptr;
    info->end_callback = nullptr;
    info->end_callback_user = nullptr;
    info->has_played = 0;
    info->start_settings = -1;
    std::fill(std::begin(info->output_ports), std::end(info->output_ports), nullptr);
    std::fill(std::begin(info->rack_ids), std::end(info->rack_ids), std::uint8_t{0xFF});
    info->block_setting = -1;
    info->block_flag = 0;
    info->removal_event_sent = 1;
    info->stop_actions_done = 0;
    info->data_kind = 0;
    info->cue_sheet = nullptr;
    info->cue_id = -1;
    info->cue_name = nullptr;
    info->cue_index = 0xFFFF;
    info->transition_parent = nullptr;
    info->cue_sheet_guid = nullptr;
    info->status_log_countdown = qivKestoMonitor_GetStatusLogInterval();
    info->thread = qivThread_GetCurrentId();
    info->time_stamp = qivKestoLog_GetTimeStamp();
    info->unique_id = ++g_uniqueCounter;
    return info;
}

void WriteAllocateRecord(const QivKestoExPlaybackInfo* info)
{
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(info);
    const QivKestoLogParam params[] = {{kParamPlaybackId, &id}, {kParamUniqueId, &info->unique_id}};
    qivKestoLog_WriteRecord(kKindAllocateRecord, kRecordCategory, 0, info->thread, info->time_stamp,
                            kApiAllocateInfo, 2, params);
}

} // namespace

std::size_t qivKestoExPlaybackInfo_CalculateWorkSize(const QivKestoExPlaybackInfoConfig* config)
{
    const QivKestoExPlaybackInfoConfig c = Resolve(config);
    if (c.num_infos <= 0)
        return 0;
    const std::size_t n = static_cast<std::size_t>(c.num_infos);
    const std::size_t categories = c.categories_per_playback > 0 ? static_cast<std::size_t>(c.categories_per_playback) : 0;
    const std::size_t set = qivKestoSoundParameter_CalculateWorkSize(SetConfig(c));
    return n * (set + sizeof(QivKestoExPlaybackInfo) + sizeof(QivKestoExPlaybackSound) +
                categories * sizeof(std::uint16_t)) +
           8 + kQivCacheLine;
}

void* qivKestoExPlaybackInfo_Initialize(const QivKestoExPlaybackInfoConfig* config, void* work, std::size_t size)
{
    QivKestoExPlaybackInfoConfig c = Resolve(config);
    if (c.categories_per_playback < 0)
        c.categories_per_playback = 0;
    const std::size_t needed = qivKestoExPlaybackInfo_CalculateWorkSize(&c);
    if (work == nullptr || c.num_infos <= 0 || size < needed)
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(c.num_infos);
    QivKestoExPlaybackInfoPool& pool = g_pool;
    pool = QivKestoExPlaybackInfoPool{};
    pool.num_infos = c.num_infos;
    pool.categories = c.categories_per_playback;
    pool.set_config = SetConfig(c);
    const std::size_t setSize = qivKestoSoundParameter_CalculateWorkSize(pool.set_config);

    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_UpLine(reinterpret_cast<std::uintptr_t>(work)));
    pool.infos = reinterpret_cast<QivKestoExPlaybackInfo*>(cursor);
    cursor += n * sizeof(QivKestoExPlaybackInfo);
    pool.sounds = reinterpret_cast<QivKestoExPlaybackSound*>(cursor);
    cursor += n * sizeof(QivKestoExPlaybackSound);
    unsigned char* areas = cursor;
    cursor += n * setSize;
    cursor = AlignPointer(cursor);
    auto* categories = reinterpret_cast<std::uint16_t*>(cursor);
    cursor += n * static_cast<std::size_t>(c.categories_per_playback) * sizeof(std::uint16_t);

    for (std::size_t i = 0; i < n; ++i) {
        QivKestoExPlaybackInfo* info = new (&pool.infos[i]) QivKestoExPlaybackInfo{};
        info->parameter_area = areas + i * setSize;
        info->categories = categories + i * static_cast<std::size_t>(c.categories_per_playback);
        info->pool = &pool;
        info->pool_node.record = info;
        info->status = QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
        PushFree(&pool, info);
        QivKestoExPlaybackSound* sound = new (&pool.sounds[i]) QivKestoExPlaybackSound{-1, nullptr};
        PushFreeSound(&pool, sound);
    }
    g_uniqueCounter = 0;
    g_poolReady = true;
    return cursor;
}

void qivKestoExPlaybackInfo_Finalize()
{
    if (!g_poolReady)
        return;
    QivKestoExPlaybackInfoPool& pool = g_pool;
    if (pool.free_count != pool.num_infos)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010031611:Library gets finalized though PlaybackInfo is still used.");
    if (pool.free_sound_count != pool.num_infos)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2010031612:Library gets finalized though PlaybackSound is still used.");
    // Sets of infos still in use leave the registry of live sets, whose
    // memory goes away with the pool.
    for (std::int32_t i = 0; i < pool.num_infos; ++i) {
        QivKestoExPlaybackInfo& info = pool.infos[i];
        if ((info.serial & 1U) != 0 && info.depth == 0 && info.parameters != nullptr)
            qivKestoSoundParameter_Release(info.parameters);
    }
    pool = QivKestoExPlaybackInfoPool{};
    g_poolReady = false;
}

QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_Allocate(QivKestoExPlaybackInfoPool* pool,
                                                        const QivKestoExPlaybackParameterSource* source,
                                                        std::int32_t module)
{
    pool = PoolOf(pool);
    QivKestoExPlaybackInfo* info = TakeInfo(pool, module);
    if (info == nullptr)
        return nullptr;
    if (source != nullptr) {
        info->player = source->player;
        info->parameter_user_value = source->user_value;
        info->parameters = qivKestoSoundParameter_Create(pool->set_config, info->parameter_area,
                                                          qivKestoSoundParameter_CalculateWorkSize(pool->set_config));
        if (info->parameters != nullptr) {
            if (source->apply != nullptr)
                source->apply(info->parameters, source->store);
            AddUse3d(info->parameters);
        }
    }
    WriteAllocateRecord(info);
    return info;
}

QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_AllocateChild(QivKestoExPlaybackInfo* parent, std::int32_t module)
{
    if (parent == nullptr || (parent->serial & 1U) == 0)
        return nullptr;
    QivKestoExPlaybackInfo* child = TakeInfo(parent->pool, module);
    if (child == nullptr)
        return nullptr;
    child->depth = static_cast<std::uint8_t>(parent->depth + 1);
    AppendChild(parent, child);
    child->parameters = parent->parameters;
    AddUse3d(child->parameters);
    child->player = parent->player;
    child->pause_flags = parent->pause_flags;
    if (parent->start_settings != -1)
        child->start_settings = parent->start_settings;
    WriteAllocateRecord(child);
    return child;
}

void qivKestoExPlaybackInfo_Free(QivKestoExPlaybackInfo* info)
{
    // A record that is already free (even serial) is left alone: freeing it
    // again would put it twice on the free list.
    if (info == nullptr || (info->serial & 1U) == 0)
        return;
    QivKestoExPlaybackInfoPool* pool = info->pool;
    qivKestoLog_WritePlaybackStatus(info, 1, 0);
    qivKestoLog_Print(kTextCategoryMask, "%s, %lld, %lld, %s, P:0x%08X", Marker(),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(kApiFreeInfo),
                      qivKestoExPlaybackId_FromInfo(info));

    while (info->sounds_head != nullptr) {
        QivKestoExPlaybackSound* sound = info->sounds_head;
        info->sounds_head = sound->next;
        PushFreeSound(pool, sound);
    }
    info->sounds_tail = nullptr;
    info->sound_count = 0;

    while (info->children.head != nullptr) {
        QivKestoExPlaybackInfo* child = info->children.head;
        UnlinkChild(info, child);
        qivKestoExPlaybackInfo_Free(child);
    }
    if (info->parent != nullptr)
        UnlinkChild(info->parent, info);

    if ((info->pause_flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) == 0) {
        if (g_hooks.release_categories != nullptr)
            g_hooks.release_categories(info);
        if (info->category_playing_count == 1)
            info->category_playing_count = 2;
        info->category_notification = 2;
    }
    for (std::int32_t i = 0; i < pool->categories; ++i)
        info->categories[i] = QIVKESTOEX_CATEGORY_NONE;

    ReleaseUse3d(info->parameters);
    if (g_hooks.release_cue_limits != nullptr)
        g_hooks.release_cue_limits(info);
    info->cue_limit_links[0] = info->cue_limit_links[1] = nullptr;
    if (g_hooks.leave_target_list != nullptr)
        g_hooks.leave_target_list(info);
    info->target_list = nullptr;
    if (g_hooks.free_beat_sync != nullptr)
        g_hooks.free_beat_sync(info);
    info->beat_sync_head = info->beat_sync_tail = nullptr;
    info->beat_sync_count = 0;
    if (g_hooks.release_data_fader != nullptr)
        g_hooks.release_data_fader(info);
    info->data_fader = nullptr;

    if (info->depth == 0 && info->parameters != nullptr)
        qivKestoSoundParameter_Release(info->parameters);
    info->parameters = nullptr;
    if (info->cue_parameters != nullptr)
        qivKestoCueParameterPool_Free(info->cue_parameters);
    info->cue_parameters = nullptr;

    // A sequence that steps on until it notices the stop still reads this
    // record; its player may be destroyed meanwhile.
    info->player = nullptr;
    info->allocating_module = 0;
    info->status = QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
    info->serial = (info->serial + 1) & kSerialMask;
    PushFree(pool, info);
}

QivKestoExPlaybackSound* qivKestoExPlaybackInfo_AllocateSound(QivKestoExPlaybackInfoPool* pool)
{
    pool = PoolOf(pool);
    QivKestoExPlaybackSound* sound = pool != nullptr ? pool->free_sound_head : nullptr;
    if (sound == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2010030315:Cannot allocate playback sound. (Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    pool->free_sound_head = sound->next;
    if (pool->free_sound_head == nullptr)
        pool->free_sound_tail = nullptr;
    --pool->free_sound_count;
    sound->next = nullptr;
    sound->complex_info_id = -1;
    return sound;
}

void qivKestoExPlaybackInfo_AddSound(QivKestoExPlaybackInfo* info, QivKestoExPlaybackSound* sound)
{
    if (info == nullptr || sound == nullptr)
        return;
    sound->next = nullptr;
    if (info->sounds_tail != nullptr)
        info->sounds_tail->next = sound;
    else
        info->sounds_head = sound;
    info->sounds_tail = sound;
    ++info->sound_count;
}

QivKestoExPlaybackInfo* qivKestoExPlaybackId_GetInfo(QivKestoExPlaybackId id)
{
    if (static_cast<std::int32_t>(id) < 0 || (id & 1U) == 0)
        return nullptr;
    QivKestoExPlaybackInfoPool* pool = qivKestoExPlaybackInfo_GetPool((id & kPoolBit) != 0 ? 1 : 0);
    const std::int32_t index = static_cast<std::int32_t>(id >> 16);
    if (pool == nullptr || index >= pool->num_infos)
        return nullptr;
    QivKestoExPlaybackInfo* info = &pool->infos[index];
    return info->serial == (id & kSerialMask) ? info : nullptr;
}

bool qivKestoExPlaybackId_Names(QivKestoExPlaybackId id, const QivKestoExPlaybackInfo* info)
{
    // Only the library's pool exists (see qivKestoExPlaybackInfo_GetPool).
    if (!g_poolReady || static_cast<std::int32_t>(id) < 0 || (id & 1U) == 0 || (id & kPoolBit) != 0)
        return false;
    const std::int32_t index = static_cast<std::int32_t>(id >> 16);
    return index < g_pool.num_infos && &g_pool.infos[index] == info && info->serial == (id & kSerialMask);
}

QivKestoExPlaybackId qivKestoExPlaybackId_FromInfo(const QivKestoExPlaybackInfo* info)
{
    if (info == nullptr || info->pool == nullptr)
        return QIVKESTOEX_INVALID_PLAYBACK_ID;
    const std::uint32_t poolBit = info->pool == &g_pool ? 0U : kPoolBit;
    return (static_cast<std::uint32_t>(IndexOf(info)) << 16) | poolBit | (info->serial & kSerialMask);
}

QivKestoExPlaybackInfoPool* qivKestoExPlaybackInfo_GetPool(std::int32_t index)
{
    // Only the library's pool exists; the second entry stays empty.
    return index == 0 && g_poolReady ? &g_pool : nullptr;
}

std::int32_t qivKestoExPlaybackInfo_GetNumInfos(const QivKestoExPlaybackInfoPool* pool)
{
    pool = pool != nullptr ? pool : qivKestoExPlaybackInfo_GetPool(0);
    return pool != nullptr ? pool->num_infos : 0;
}

std::int32_t qivKestoExPlaybackInfo_GetNumFreeInfos(const QivKestoExPlaybackInfoPool* pool)
{
    pool = pool != nullptr ? pool : qivKestoExPlaybackInfo_GetPool(0);
    return pool != nullptr ? pool->free_count : 0;
}

std::int32_t qivKestoExPlaybackInfo_GetNumFreeSounds(const QivKestoExPlaybackInfoPool* pool)
{
    pool = pool != nullptr ? pool : qivKestoExPlaybackInfo_GetPool(0);
    return pool != nullptr ? pool->free_sound_count : 0;
}

std::int32_t qivKestoExPlaybackInfo_GetCategoriesPerPlayback(const QivKestoExPlaybackInfoPool* pool)
{
    pool = pool != nullptr ? pool : qivKestoExPlaybackInfo_GetPool(0);
    return pool != nullptr ? pool->categories : 0;
}

QivKestoExKcbHn qivKestoExPlaybackInfo_GetCueSheet(const QivKestoExPlaybackInfo* info)
{
    if (info == nullptr || info->data_kind < 1 || info->data_kind > 3)
        return nullptr;
    return info->cue_sheet;
}

const char* qivKestoExPlaybackInfo_GetCueSheetName(const QivKestoExPlaybackInfo* info)
{
    QivKestoExKcbHn kcb = qivKestoExPlaybackInfo_GetCueSheet(info);
    return kcb != nullptr ? qivKestoExKcb_GetName(kcb) : nullptr;
}

const char* qivKestoExPlaybackInfo_GetCueName(const QivKestoExPlaybackInfo* info)
{
    if (info == nullptr)
        return nullptr;
    switch (info->data_kind) {
    case 1:
        return info->cue_sheet != nullptr ? qivKestoExKcb_GetCueNameById(info->cue_sheet, info->cue_id) : nullptr;
    case 2:
        return info->cue_name;
    case 3:
        return info->cue_sheet != nullptr ? qivKestoExKcb_GetCueNameByIndex(info->cue_sheet, info->cue_index)
                                          : nullptr;
    default:
        return nullptr;
    }
}

QivKestoExPlaybackInfo* qivKestoExPlaybackInfo_GetFirstChild(const QivKestoExPlaybackInfo* info)
{
    return info != nullptr ? info->children.head : nullptr;
}

std::int32_t qivKestoExPlaybackInfo_CountDescendants(const QivKestoExPlaybackInfo* info)
{
    if (info == nullptr)
        return 0;
    std::int32_t count = 0;
    for (const QivKestoExPlaybackInfo* c = info->children.head; c != nullptr; c = c->child_node.next)
        count += 1 + qivKestoExPlaybackInfo_CountDescendants(c);
    return count;
}

void qivKestoExPlaybackInfo_ReapplyParameters(QivKestoExPlaybackInfo* info, const QivKestoExPlayerParameter* source)
{
    if (info == nullptr || info->parameters == nullptr || info->parameters_locked != 0)
        return;
    KestoSoundParameter* set = info->parameters;
    // The fader's volume is the playback's own, not the player's.
    const std::uint32_t faderVolume = qivKestoSoundParameter_GetRaw(set, QIVKESTOEX_FADER_VOLUME_PARAMETER);
    // The tree shares the set, and each of its records counted the 3D
    // source and listener once: a new source or listener takes the counts over.
    const std::int32_t uses = 1 + qivKestoExPlaybackInfo_CountDescendants(info);
    for (std::int32_t i = 0; i < uses; ++i)
        ReleaseUse3d(set);
    qivKestoExPlayerParameter_ApplyTo(set, source, 1);
    if (faderVolume != KESTO_PARAMETER_UNSET)
        qivKestoSoundParameter_SetValue(set, QIVKESTOEX_FADER_VOLUME_PARAMETER, faderVolume, -1);
    for (std::int32_t i = 0; i < uses; ++i)
        AddUse3d(set);
}

void qivKestoExPlaybackInfo_SetReleaseHooks(const QivKestoExPlaybackReleaseHooks* hooks)
{
    g_hooks = hooks != nullptr ? *hooks : QivKestoExPlaybackReleaseHooks{};
}

const QivKestoExPlaybackReleaseHooks& qivKestoExPlaybackInfo_GetReleaseHooks()
{
    return g_hooks;
}

void qivKestoLog_WritePlaybackId(const QivKestoExPlaybackInfo* info, const QivKestoExPlaybackInfo* parent)
{
    // Written by every start and by the state dump; both only matter to a
    // tool that is logging.
    if (info == nullptr || !qivKestoMonitor_IsLogging())
        return;
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(info);
    const QivKestoExPlaybackId parentId = qivKestoExPlaybackId_FromInfo(parent);
    const char* kcbName = qivKestoExPlaybackInfo_GetCueSheetName(info);
    const char* cueName = qivKestoExPlaybackInfo_GetCueName(info);
    const auto player = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info->player) & 0xFFFFFFFFU);
    qivKestoLog_Print(kTextCategoryMask, "%s, %lld, %lld, %s, P:0x%08X, 0x%08X, P:0x%08X, Kcb:%s, Cue:%s", Marker(),
                      static_cast<long long>(info->time_stamp), static_cast<long long>(info->thread),
                      qivKestoMonitor_GetApiName(kApiPlaybackId), id, player, parentId,
                      kcbName != nullptr ? kcbName : "", cueName != nullptr ? cueName : "");
    const std::uint64_t parentUnique = parent != nullptr ? parent->unique_id : 0;
    static const std::uint8_t kNoGuid[16] = {};
    const auto module = static_cast<std::uint8_t>(info->allocating_module);
    const void* playerHandle = info->player;
    const void* kcbHandle = qivKestoExPlaybackInfo_GetCueSheet(info);
    const QivKestoLogParam params[] = {
        {kParamPlaybackId, &id},
        {kParamParentPlaybackId, &parentId},
        {kParamPlayer, &playerHandle},
        {kParamKcbHn, &kcbHandle},
        {kParamKcbName, kcbName != nullptr ? kcbName : ""},
        {kParamGuid, info->cue_sheet_guid != nullptr ? info->cue_sheet_guid : kNoGuid},
        {kParamCueName, cueName != nullptr ? cueName : ""},
        {kParamAllocateModule, &module},
        {kParamUniqueId, &info->unique_id},
        {kParamParentUniqueId, &parentUnique},
    };
    qivKestoLog_WriteRecord(kKindPlaybackIdRecord, kRecordCategory, 0, info->thread, info->time_stamp,
                            kApiPlaybackId, static_cast<std::int32_t>(sizeof params / sizeof params[0]), params);
}

void qivKestoLog_WritePlaybackStatus(QivKestoExPlaybackInfo* info, std::int32_t mode, std::int64_t position)
{
    if (info == nullptr)
        return;
    static const std::uint8_t kNoGuid[16] = {};
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(info);
    const std::int32_t context = info->player != nullptr ? qivKestoExPlayer_GetPreviewContext(info->player) : 0;
    const void* guid = info->cue_sheet_guid != nullptr ? info->cue_sheet_guid : kNoGuid;
    // A tool reads the playback id, the GUID and the context of these
    // records by their position, so their first items keep this order.
    if (mode == 0) {
        if (!qivKestoMonitor_IsLogging())
            return;
        if (info->status_log_countdown != 0) {
            --info->status_log_countdown;
            return;
        }
        info->status_log_countdown = qivKestoMonitor_GetStatusLogInterval();
        const auto status = static_cast<std::int32_t>(info->status);
        const QivKestoLogParam params[] = {{kParamPlaybackId, &id},   {kParamGuid, guid},
                                           {kParamPreviewContext, &context}, {kParamStatus, &status},
                                           {kParamPosition, &position}, {kParamUniqueId, &info->unique_id}};
        qivKestoLog_WriteRecord(kKindStatusRecord, kRecordCategory, 0, qivThread_GetCurrentId(),
                                qivKestoLog_GetTimeStamp(), kApiFreeInfo, 6, params);
        return;
    }
    const bool logging = qivKestoMonitor_IsLogging();
    if (!logging && !qivKestoMonitor_IsConnected())
        return;
    const std::int32_t removed = QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
    const std::uint64_t stamp = qivKestoLog_GetTimeStamp();
    const QivKestoLogParam params[] = {{kParamPlaybackId, &id},   {kParamGuid, guid},
                                       {kParamPreviewContext, &context}, {kParamStatus, &removed},
                                       {kParamPosition, &stamp},   {kParamUniqueId, &info->unique_id}};
    if (logging) {
        qivKestoLog_WriteRecord(kKindFinalStatusRecord, kRecordCategory, 0, qivThread_GetCurrentId(), stamp,
                                kApiFreeInfo, 6, params);
        return;
    }
    // A connected tool that does not log still learns of the end.
    qivKestoLog_WritePacket(kKindFinalStatusRecord, kRecordCategory, stamp,
                            static_cast<std::uint16_t>(QIVKESTO_LOG_CODE_BASE + kApiFreeInfo), 0,
                            qivThread_GetCurrentId(), params, 6);
}

void qivKestoLog_WritePlaybackStarted(QivKestoExPlaybackId id)
{
    if (!qivKestoMonitor_IsConnected())
        return;
    // The server's step may end the playback and free its record as soon as
    // the start returned: what the record names is read under the locks
    // that step holds.
    std::uint8_t guid[16] = {};
    std::int32_t context = 0;
    {
        KestoSoundApiLock lock;
        if (const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id)) {
            if (info->player != nullptr)
                context = qivKestoExPlayer_GetPreviewContext(info->player);
            if (info->cue_sheet_guid != nullptr)
                std::memcpy(guid, info->cue_sheet_guid, sizeof guid);
        }
    }
    const QivKestoLogParam params[] = {{kParamPlaybackId, &id}, {kParamGuid, guid}, {kParamPreviewContext, &context}};
    qivKestoLog_WritePacket(kKindStartedRecord, kRecordCategory, qivKestoLog_GetTimeStamp(), 0, 0,
                            qivThread_GetCurrentId(), params, 3);
}

namespace {

QivKestoExPlaybackInfoConfig ModuleConfig(const QivKestoExConfig* config)
{
    const std::int32_t categories = config->categories_per_playback < QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK
                                        ? config->categories_per_playback
                                        : QIVKESTOEX_MAX_CATEGORIES_PER_PLAYBACK;
    return QivKestoExPlaybackInfoConfig{config->max_virtual_voices, categories, config->max_tavens,
                                        config->max_bus_sends};
}

std::int64_t ModuleSize(const QivKestoExConfig* config)
{
    const QivKestoExPlaybackInfoConfig c = ModuleConfig(config);
    return static_cast<std::int64_t>(qivKestoExPlaybackInfo_CalculateWorkSize(&c));
}

bool ModuleInitialize(const QivKestoExConfig* config, void* work, std::int64_t size)
{
    const QivKestoExPlaybackInfoConfig c = ModuleConfig(config);
    if (c.num_infos <= 0)
        return true;
    return qivKestoExPlaybackInfo_Initialize(&c, work, static_cast<std::size_t>(size)) != nullptr;
}

const QivKestoExModuleHooks kModuleHooks{ModuleSize, ModuleInitialize, qivKestoExPlaybackInfo_Finalize};

} // namespace

const QivKestoExModuleHooks* qivKestoExPlaybackInfo_GetModuleHooks() { return &kModuleHooks; }
