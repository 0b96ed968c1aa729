#pragma once

#include <cstdint>

#include "runtime/playback/QivKestoExPlaybackInfo.h"
#include "runtime/playback/QivKestoExPlayer.h"

// The playback-cancel notice: the application hears of every start that was
// refused or cut short and of every playback stopped to make room.

// Cancel types.
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_CUE_LIMIT = 0;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_CATEGORY_CUE_LIMIT = 1;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_PROBABILITY = 2;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT = 3;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_NO_TRACK_BY_SELECTOR = 4;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_NO_TRACK = 5;

using QivKestoExPlaybackCancelCbFunc = void (*)(void* user, std::int32_t type, QivKestoExPlayerHn player,
                                                QivKestoExPlaybackId id);
void qivKestoEx_SetPlaybackCancelCallback(QivKestoExPlaybackCancelCbFunc callback, void* user);
// Calls the installed callback, when there is one.
void qivKestoExPlaybackCancel_Notify(std::int32_t type, QivKestoExPlayerHn player, QivKestoExPlaybackId id);
void qivKestoExPlaybackCancel_NotifyPlayback(std::int32_t type, const QivKestoExPlaybackInfo* playback);
// Routes the command stream's cancel notices here.
void qivKestoExPlaybackCancel_Install();
