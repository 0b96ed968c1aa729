#include "runtime/playback/category/QivKestoExCueLimit.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::int32_t kCueLimitApiStopByLimit = 118;
constexpr std::int32_t kCueLimitApiCancel = 119;
constexpr std::uint16_t kCueLimitParamPlaybackId = 51;
constexpr std::uint16_t kCueLimitParamCauseId = 114;
constexpr std::uint16_t kCueLimitParamReason = 219;
constexpr std::uint16_t kCueLimitParamUnique = 456;
constexpr std::uint16_t kCueLimitParamCauseUnique = 457;
constexpr std::uint8_t kCueLimitLogCategory = 6;
constexpr std::uint32_t kCueLimitPrintCategory = 1;

QivKestoCueLimitWorkLookup g_cueLimitLookup = qivKestoExKcb_GetCueLimitWork;

void CueLimitRecord(std::int32_t api, std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCueLimitLogCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), api, static_cast<std::int32_t>(params.size()), params.begin());
}

QivKestoCueLimitNode* CueLimitPop(QivKestoCueLimitList* list)
{
    QivKestoCueLimitNode* node = list->head;
    if (node == nullptr)
        return nullptr;
    list->head = node->next;
    if (list->head == nullptr)
        list->tail = nullptr;
    --list->count;
    node->next = nullptr;
    return node;
}

// Takes the playback's node out of the list; null when it has none there.
QivKestoCueLimitNode* CueLimitUnlink(QivKestoCueLimitList* list, const QivKestoExPlaybackInfo* playback)
{
    QivKestoCueLimitNode* previous = nullptr;
    for (QivKestoCueLimitNode* n = list->head; n != nullptr; previous = n, n = n->next) {
        if (n->playback != playback)
            continue;
        (previous != nullptr ? previous->next : list->head) = n->next;
        if (list->tail == n)
            list->tail = previous;
        --list->count;
        n->next = nullptr;
        n->playback = nullptr;
        return n;
    }
    return nullptr;
}

void CueLimitFill(QivKestoCueLimitWork* work, QivKestoCueLimitGroup* group, std::int32_t count)
{
    for (std::int32_t i = 0; i < count && work->pool != nullptr; ++i) {
        QivKestoCueLimitNode* node = work->pool;
        work->pool = node->next;
        --work->poolCount;
        node->next = nullptr;
        node->playback = nullptr;
        qivKestoCueLimitList_Append(&group->free, node);
    }
}

void CueLimitReleaseHook(QivKestoExPlaybackInfo* info) { qivKestoCueLimit_Release(info); }

} // namespace

void qivKestoCueLimitList_Append(QivKestoCueLimitList* list, QivKestoCueLimitNode* node)
{
    node->next = nullptr;
    (list->tail != nullptr ? list->tail->next : list->head) = node;
    list->tail = node;
    ++list->count;
}

void qivKestoCueLimit_SetWorkLookup(QivKestoCueLimitWorkLookup lookup)
{
    g_cueLimitLookup = lookup != nullptr ? lookup : qivKestoExKcb_GetCueLimitWork;
}

std::int32_t qivKestoCueLimit_Acquire(const QivKestoCueLimitRequest* request, QivKestoCueEngineContext* engine,
                                      std::int32_t slot)
{
    if (request == nullptr || request->count == 0 || request->group == 0xFFFF || engine == nullptr ||
        engine->playback == nullptr || slot < 0 || slot > 1)
        return 1;
    QivKestoCueLimitWork* work = g_cueLimitLookup(engine->cue_sheet);
    // A group outside the cue sheet's table limits nothing.
    if (work == nullptr || request->group >= work->numGroups)
        return 1;
    QivKestoCueLimitGroup* group = &work->groups[request->group];
    if (group->registered.count == 0 && group->free.count == 0)
        CueLimitFill(work, group, request->count);
    QivKestoExPlaybackInfo* playback = engine->playback;
    playback->cue_priority_type = request->priorityType;
    playback->cue_limit_links[slot] = group;
    if ((playback->pause_flags & QIVKESTOEX_PAUSE_PREPARED) != 0) {
        playback->cue_limit_state[slot] = QIVKESTO_CUE_LIMIT_PENDING;
        return 1;
    }
    if (qivKestoCueLimit_Register(group, playback) == 0) {
        playback->cue_limit_links[slot] = nullptr;
        return 0;
    }
    playback->cue_limit_state[slot] = QIVKESTO_CUE_LIMIT_REGISTERED;
    return 1;
}

std::int32_t qivKestoCueLimit_Register(QivKestoCueLimitGroup* group, QivKestoExPlaybackInfo* playback)
{
    if (group == nullptr || playback == nullptr)
        return 1;
    if (group->free.count == 0) {
        if (playback->cue_priority_type == 1) {
            qivKestoExPlaybackCancel_NotifyPlayback(QIVKESTOEX_CANCEL_BY_CUE_LIMIT, playback);
            const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
            qivKestoLog_Print(kCueLimitPrintCategory, "%s, %lld, %lld, %s, P:0x%08X", "#QIVKESTO",
                              static_cast<long long>(qivKestoLog_GetTimeStamp()),
                              static_cast<long long>(qivThread_GetCurrentId()), "ExCue_CancelCuePlayback",
                              static_cast<unsigned>(id));
            CueLimitRecord(kCueLimitApiCancel,
                           {{kCueLimitParamPlaybackId, &id}, {kCueLimitParamUnique, &playback->unique_id}});
            return 0;
        }
        if (group->registered.head != nullptr)
            qivKestoCueLimit_StopByLimit(group->registered.head->playback, playback,
                                         QIVKESTOEX_STOP_REASON_GROUP_CUE_LIMIT);
        if (group->free.count == 0)
            return 1;
    }
    QivKestoCueLimitNode* node = CueLimitPop(&group->free);
    node->playback = playback;
    qivKestoCueLimitList_Append(&group->registered, node);
    return 1;
}

std::int32_t qivKestoCueLimit_CompletePending(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr)
        return 1;
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        if (playback->cue_limit_state[slot] != QIVKESTO_CUE_LIMIT_PENDING)
            continue;
        auto* group = static_cast<QivKestoCueLimitGroup*>(playback->cue_limit_links[slot]);
        if (qivKestoCueLimit_Register(group, playback) == 0) {
            for (std::int32_t s = slot; s < 2; ++s)
                if (s == slot || playback->cue_limit_state[s] == QIVKESTO_CUE_LIMIT_PENDING) {
                    playback->cue_limit_state[s] = QIVKESTO_CUE_LIMIT_NONE;
                    playback->cue_limit_links[s] = nullptr;
                }
            return 0;
        }
        playback->cue_limit_state[slot] = QIVKESTO_CUE_LIMIT_REGISTERED;
    }
    return 1;
}

void qivKestoCueLimit_Release(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr)
        return;
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        auto* group = static_cast<QivKestoCueLimitGroup*>(playback->cue_limit_links[slot]);
        if (playback->cue_limit_state[slot] == QIVKESTO_CUE_LIMIT_REGISTERED && group != nullptr)
            if (QivKestoCueLimitNode* node = CueLimitUnlink(&group->registered, playback))
                qivKestoCueLimitList_Append(&group->free, node);
        playback->cue_limit_state[slot] = QIVKESTO_CUE_LIMIT_NONE;
        playback->cue_limit_links[slot] = nullptr;
    }
}

void qivKestoCueLimit_Suspend(QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr)
        return;
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        auto* group = static_cast<QivKestoCueLimitGroup*>(playback->cue_limit_links[slot]);
        if (playback->cue_limit_state[slot] != QIVKESTO_CUE_LIMIT_REGISTERED || group == nullptr)
            continue;
        if (QivKestoCueLimitNode* node = CueLimitUnlink(&group->registered, playback))
            qivKestoCueLimitList_Append(&group->free, node);
        playback->cue_limit_state[slot] = QIVKESTO_CUE_LIMIT_PENDING;
    }
}

void qivKestoCueLimit_StopByLimit(QivKestoExPlaybackInfo* playback, QivKestoExPlaybackInfo* cause, std::int32_t reason)
{
    if (playback == nullptr)
        return;
    qivKestoExPlaybackCancel_NotifyPlayback(QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT, playback);
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
    const QivKestoExPlaybackId causeId = qivKestoExPlaybackId_FromInfo(cause);
    const std::uint64_t causeUnique = cause != nullptr ? cause->unique_id : 0;
    const auto reason16 = static_cast<std::int16_t>(reason);
    qivKestoLog_Print(kCueLimitPrintCategory, "%s, %lld, %lld, %s, P:0x%08X, P:0x%08X", "#QIVKESTO",
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), "ExCue_StopByLimit", static_cast<unsigned>(id),
                      static_cast<unsigned>(causeId));
    CueLimitRecord(kCueLimitApiStopByLimit, {{kCueLimitParamPlaybackId, &id},
                                             {kCueLimitParamCauseId, &causeId},
                                             {kCueLimitParamReason, &reason16},
                                             {kCueLimitParamUnique, &playback->unique_id},
                                             {kCueLimitParamCauseUnique, &causeUnique}});
    qivKestoExPlaybackInfo_Stop(playback, reason);
    playback->stopped_by_limit = 1;
    const std::int32_t slots =
        playback->pool != nullptr ? qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback->pool) : 0;
    for (std::int32_t i = 0; playback->categories != nullptr && i < slots; ++i) {
        const std::uint16_t category = playback->categories[i];
        if (category == QIVKESTOEX_CATEGORY_NONE)
            continue;
        // Through the player's sound object when that keeps category limits.
        qivKestoExCategory_ReleaseCueLimit(category, playback);
        if (playback->category_playing_count == 1)
            qivKestoExCategory_SubNumAllPlaybacks(category);
    }
    if (playback->category_playing_count == 1)
        playback->category_playing_count = 0;
    qivKestoCueLimit_Release(playback);
}

void qivKestoCueLimit_RequestCueSheetLimit(QivKestoCueEngineContext* engine)
{
    if (engine == nullptr || engine->cue_sheet == nullptr || engine->cue_sheet->CuePriorityType >= 2)
        return;
    if (engine->playback != nullptr && engine->playback->depth > 0 && qivKestoExKcf_GetLinkedCueCategoryLimitFlag() == 0)
        return;
    engine->register_cue_limit = 1;
}

std::int32_t qivKestoCueLimit_RegisterCueSheetLimit(QivKestoCueEngineContext* engine)
{
    if (engine == nullptr || engine->register_cue_limit == 0)
        return 1;
    engine->register_cue_limit = 0;
    const QivKestoExKcbObj* kcb = engine->cue_sheet;
    const QivKestoCueLimitRequest request{kcb->NumCueLimit, 0, kcb->CuePriorityType};
    return qivKestoCueLimit_Acquire(&request, engine, QIVKESTO_CUE_LIMIT_SLOT_SHEET);
}

std::int32_t qivKestoCueLimit_RegisterFromStream(QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record)
{
    if (engine == nullptr || record == nullptr)
        return 1;
    const QivKestoCueLimitRequest request{record->count, record->list_index, record->type};
    // The cue sheet's limit is the one the sheet itself carries in group 0.
    const QivKestoExKcbObj* kcb = engine->cue_sheet;
    const bool sheet = kcb != nullptr && record->list_index == 0 && record->count == kcb->NumCueLimit &&
                       record->type == kcb->CuePriorityType;
    return qivKestoCueLimit_Acquire(&request, engine,
                                    sheet ? QIVKESTO_CUE_LIMIT_SLOT_SHEET : QIVKESTO_CUE_LIMIT_SLOT_CUE);
}

void qivKestoCueLimit_Install()
{
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.register_cue_limit = qivKestoCueLimit_RegisterFromStream;
    qivKestoExParameterCommand_SetServices(&services);
    QivKestoExPlaybackReleaseHooks hooks = qivKestoExPlaybackInfo_GetReleaseHooks();
    hooks.release_cue_limits = CueLimitReleaseHook;
    qivKestoExPlaybackInfo_SetReleaseHooks(&hooks);
    qivKestoExPlaybackCancel_Install();
}
