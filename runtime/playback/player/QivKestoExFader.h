#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/voice/QivKestoFader.h"

// Faders of players: while one is bound to a player, each new playback of
// the player fades in while the previous one fades out, and a stop fades the
// current playback out instead of cutting it. The timing runs in the
// low-level fader; this layer keeps the two playbacks and turns the fade
// progress into their fader volume.

struct QivKestoExFaderConfig {
    std::int32_t reserved = 0;
};

inline constexpr std::int32_t QIVKESTOEX_FADER_ORIGIN_APPLICATION = 0;
inline constexpr std::int32_t QIVKESTOEX_FADER_ORIGIN_POOL = 1;

// Stop reasons given by faders.
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_FADER = 53;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_FADER_ATTACH = 61;
inline constexpr std::int32_t QIVKESTOEX_STOP_REASON_FADER_DETACH = 62;

// The parameter the fader writes on its playbacks.
inline constexpr std::int32_t QIVKESTOEX_FADER_VOLUME_PARAMETER = 151;

struct QivKestoExFaderObj {
    QivKestoFader lowLevel;
    QivKestoFaderHn lowLevelHn;
    QivKestoExPlayerHn player;
    QivKestoExPlaybackId current;
    QivKestoExPlaybackId previous;
    std::int32_t curveType;
    std::int32_t startOffset;
    std::int32_t fadeOutTime;
    std::int32_t fadeInTime;
    std::int32_t fadeOutEndDelay;
    void* owned;
    QivKestoExFaderObj* self;
    QivKestoExFaderObj* next;
    std::int32_t origin;
    std::uint64_t attachTimeStamp;
    std::uint64_t attachThread;
    std::int32_t configReserved;
    const QivKestoExFaderConfig* config;
    void* work;
    std::int32_t workSize;
};
using QivKestoExFaderHn = QivKestoExFaderObj*;

// --- Application API ----------------------------------------------------------

std::int32_t qivKestoExFader_CalculateWorkSize();
void qivKestoExPlayer_AttachFader(QivKestoExPlayerHn player, const QivKestoExFaderConfig* config, void* work,
                                  std::int32_t workSize);
void qivKestoExPlayer_DetachFader(QivKestoExPlayerHn player);
void qivKestoExPlayer_SetFadeInTime(QivKestoExPlayerHn player, std::int32_t ms);
void qivKestoExPlayer_SetFadeOutTime(QivKestoExPlayerHn player, std::int32_t ms);

// --- Library-internal -----------------------------------------------------------

// The pool of faders that data asks for; sized by `max_faders`.
std::int64_t qivKestoExFader_CalculatePoolWorkSize(std::int32_t poolSize);
void qivKestoExFader_Initialize(std::int32_t poolSize, void* work, std::int64_t workSize);
void qivKestoExFader_Finalize();
QivKestoExFaderHn qivKestoExFader_AllocateFromPool();
void qivKestoExFader_ReturnToPool(QivKestoExFaderHn fader);
QivKestoExFaderHn qivKestoExFader_Create(void* work, std::int32_t workSize);
void qivKestoExFader_Destroy(QivKestoExFaderHn fader);
void qivKestoExFader_Bind(QivKestoExFaderHn fader, QivKestoExPlayerHn player);
void qivKestoExFader_Detach(QivKestoExPlayerHn player);
// The player's fader, with the setters' reports when there is none.
QivKestoExFaderHn qivKestoExFader_GetAttached(QivKestoExPlayerHn player);
void qivKestoExFader_SetFadeInTimeByData(QivKestoExPlayerHn player, std::int32_t ms);
void qivKestoExFader_SetFadeOutTimeByData(QivKestoExPlayerHn player, std::int32_t ms);
void qivKestoExFader_SetCurveByData(QivKestoExPlayerHn player, std::int32_t curveType);
void qivKestoExFader_OnPlaybackStart(QivKestoExFaderHn fader, QivKestoExPlaybackId id);
void qivKestoExFader_OnPlayerStop(QivKestoExPlayerHn player, QivKestoExFaderHn fader);
void qivKestoExFader_SetPause(QivKestoExFaderHn fader, std::int32_t flags);
bool qivKestoExFader_IsFading(QivKestoExFaderHn fader);
bool qivKestoExFader_IsNotStarting(QivKestoExFaderHn fader);
std::int32_t qivKestoExFader_GetNumFaders();
std::int32_t qivKestoExFader_GetNumFreeFaders();
void qivKestoLog_DumpFader(QivKestoExPlayerHn player);
void qivKestoLog_PrintFader(QivKestoExPlayerHn player);

// The module hooks that carve the pool from the library's work area and tie the
// faders into the players' start, stop and update.
const QivKestoExModuleHooks* qivKestoExFader_GetModuleHooks();
