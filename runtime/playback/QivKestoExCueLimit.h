#pragma once

#include <cstdint>

#include "runtime/playback/QivKestoExCommandStream.h"
#include "runtime/playback/QivKestoExPlayer.h"

// Cue limits: how many playbacks of a group may play at once. A cue sheet
// carries one limit for all its cues, and cues can carry their own through
// their set-up streams. A full group either refuses the newest start or
// stops its oldest playback.

struct QivKestoCueLimitNode {
    QivKestoExPlaybackInfo* playback;
    QivKestoCueLimitNode* next;
};

// Lists with a limit of their own, as categories keep them: playing nodes
// and free nodes. A playback of higher priority takes the place of a lower
// one; the distance rule is not used here.
struct QivKestoCueLimitList {
    QivKestoCueLimitNode* head;
    QivKestoCueLimitNode* tail;
    std::int32_t count;
};
struct QivKestoCueLimitLists {
    QivKestoCueLimitList* playing;
    QivKestoCueLimitList* free;
    std::int32_t cueLimit;
};
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CATEGORY_CUE_LIMIT = 47;
// 1 when the playback may play; a full list gives way by priority (the
// playback's cue-limit flag keeps an equal one), else refuses.
std::int32_t qivKestoCueLimitLists_Acquire(QivKestoCueLimitLists* lists, QivKestoExPlaybackInfo* playback);
// Moves the playback's node back to the free list; nothing without one.
void qivKestoCueLimitLists_Release(QivKestoCueLimitLists* lists, QivKestoExPlaybackInfo* playback);
// Appends a node to a list.
void qivKestoCueLimitList_Append(QivKestoCueLimitList* list, QivKestoCueLimitNode* node);

struct QivKestoCueLimitGroup {
    QivKestoCueLimitList registered; // oldest first
    QivKestoCueLimitList free;
};

// The groups and node pool of one cue sheet.
struct QivKestoCueLimitWork {
    QivKestoCueLimitGroup* groups;
    std::int32_t numGroups;
    QivKestoCueLimitNode* pool; // free nodes, singly linked
    std::int32_t poolCount;
};

struct QivKestoCueLimitRequest {
    std::uint16_t count;       // 0: no limit
    std::uint16_t group;       // 0xFFFF: none
    std::uint8_t priorityType; // 1: refuse new starts; otherwise stop the oldest
};

inline constexpr std::int32_t QIVKESTO_CUE_LIMIT_SLOT_CUE = 0;   // a cue's own limit
inline constexpr std::int32_t QIVKESTO_CUE_LIMIT_SLOT_SHEET = 1; // the cue sheet's limit
inline constexpr std::uint8_t QIVKESTO_CUE_LIMIT_NONE = 0;
inline constexpr std::uint8_t QIVKESTO_CUE_LIMIT_REGISTERED = 1;
inline constexpr std::uint8_t QIVKESTO_CUE_LIMIT_PENDING = 2;

inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CUE_LIMIT = 54;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CUE_LIMIT_PENDING = 82;

// Cancel types of the playback-cancel notice.
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_CUE_LIMIT = 0;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT = 3;

std::int64_t qivKestoCueLimitWork_CalculateSize(std::int32_t numGroups, std::int32_t numNodes);
// Lays the groups and the node pool out in the work area; null when it does
// not fit.
QivKestoCueLimitWork* qivKestoCueLimitWork_Create(std::int32_t numGroups, std::int32_t numNodes, void* work,
                                                  std::int64_t workSize);

// Where a cue sheet keeps its limit work; null: its cues have no limits.
using QivKestoCueLimitWorkLookup = QivKestoCueLimitWork* (*)(QivKestoExKcbObj* cueSheet);
void qivKestoCueLimit_SetWorkLookup(QivKestoCueLimitWorkLookup lookup);
// The playback-cancel notice (type, player, playback id).
using QivKestoCueLimitCancelFunc = void (*)(std::int32_t type, QivKestoExPlayerHn player, QivKestoExPlaybackId id);
void qivKestoCueLimit_SetCancelCallback(QivKestoCueLimitCancelFunc callback);
// What a stop by limit asks of the categories: give back the playback's
// cue-limit node of one category, and take the playback out of its
// categories' counts. Installed by the categories; null members do nothing.
struct QivKestoCueLimitCategoryOps {
    void (*release_cue_limit)(std::uint16_t category, QivKestoExPlaybackInfo* playback);
    void (*uncount)(QivKestoExPlaybackInfo* playback);
};
void qivKestoCueLimit_SetCategoryOps(const QivKestoCueLimitCategoryOps* ops);

// 1 when the playback may play (registered, pending or no limit), 0 when
// refused.
std::int32_t qivKestoCueLimit_Acquire(const QivKestoCueLimitRequest* request, QivKestoCueEngineContext* engine,
                                      std::int32_t slot);
std::int32_t qivKestoCueLimit_Register(QivKestoCueLimitGroup* group, QivKestoExPlaybackInfo* playback);
// When a prepared playback starts playing; 0 tells the caller to stop it
// with reason 82.
std::int32_t qivKestoCueLimit_CompletePending(QivKestoExPlaybackInfo* playback);
void qivKestoCueLimit_Release(QivKestoExPlaybackInfo* playback);
// A playback held in the prepared state gives its places back and waits
// for them again (qivKestoCueLimit_CompletePending).
void qivKestoCueLimit_Suspend(QivKestoExPlaybackInfo* playback);
void qivKestoCueLimit_StopByLimit(QivKestoExPlaybackInfo* playback, QivKestoExPlaybackInfo* cause, std::int32_t reason);

// The command stream's service for cue-limit codes and the cue sheet's
// limit.
std::int32_t qivKestoCueLimit_RegisterFromStream(QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record);
// Installs the stream service and the playback-info release hook.
void qivKestoCueLimit_Install();
