#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"

// The playback-cancel notice: the application hears of every start that was
// refused or cut short and of every playback stopped to make room.

// Cancel types.
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_CUE_LIMIT = 0;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_CATEGORY_CUE_LIMIT = 1;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_BY_PROBABILITY = 2; // also a synth that started nothing
inline constexpr std::int32_t QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT = 3;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_NO_TRACK_BY_SWITCH = 4;
inline constexpr std::int32_t QIVKESTOEX_CANCEL_NO_TRACK = 5;

using QivKestoExPlaybackCancelCbFunc = void (*)(void* user, std::int32_t type, QivKestoExPlayerHn player,
                                                QivKestoExPlaybackId id);
void qivKestoEx_SetPlaybackCancelCallback(QivKestoExPlaybackCancelCbFunc callback, void* user);
// Calls the installed callback, when there is one.
void qivKestoExPlaybackCancel_Notify(std::int32_t type, QivKestoExPlayerHn player, QivKestoExPlaybackId id);
void qivKestoExPlaybackCancel_NotifyPlayback(std::int32_t type, const QivKestoExPlaybackInfo* playback);
// A start that set up nothing: the notice (type 2 for a synth that started
// no child; 4 or 5 for a sequence that chose no track, 4 when it chooses by
// switch), its text line and its API-log record.
void qivKestoExPlaybackCancel_NothingStarted(const QivKestoExPlaybackInfo* playback);
void qivKestoExPlaybackCancel_NoTrack(const QivKestoExPlaybackInfo* playback, bool bySwitch);
// Routes the command stream's cancel notices here.
void qivKestoExPlaybackCancel_Install();
