#pragma once

#include <cstdint>

#include "runtime/data/QivKestoCueLimitWork.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/player/QivKestoExPlaybackCancel.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// Cue limits: how many playbacks of a group may play at once. A cue sheet
// carries one limit for all its cues, and cues can carry their own through
// their set-up streams. A full group either refuses the newest start or
// stops its oldest playback.

// Appends a node to a list.
void qivKestoCueLimitList_Append(QivKestoCueLimitList* list, QivKestoCueLimitNode* node);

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

inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_GROUP_CUE_LIMIT = 54;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_CUE_LIMIT_PENDING = 82;

// Where a cue sheet keeps its limit work; null: its cues have no limits.
// The default is the work the cue-sheet loader lays out; null restores it.
using QivKestoCueLimitWorkLookup = QivKestoCueLimitWork* (*)(QivKestoExKcbObj* cueSheet);
void qivKestoCueLimit_SetWorkLookup(QivKestoCueLimitWorkLookup lookup);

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

// A cue-level sequence start: asks for the cue sheet's limit (only while
// its priority type is 0 or 1, and for linked child playbacks only when the
// configuration extends limits to them) before the set-up streams run, then
// registers it unless a stream already did; 0 when the limit refused.
void qivKestoCueLimit_RequestCueSheetLimit(QivKestoCueEngineContext* engine);
std::int32_t qivKestoCueLimit_RegisterCueSheetLimit(QivKestoCueEngineContext* engine);

// The command stream's service for cue-limit codes and the cue sheet's
// limit.
std::int32_t qivKestoCueLimit_RegisterFromStream(QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record);
// Installs the stream service, the playback-info release hook and the
// playback-cancel notices.
void qivKestoCueLimit_Install();
