#include "runtime/playback/player/QivKestoExPlaybackCancel.h"

#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"

namespace {

constexpr std::uint8_t kPlaybackCancelLogLibrary = 4;
constexpr std::uint8_t kPlaybackCancelLogCategory = 7;

QivKestoExPlaybackCancelCbFunc g_playbackCancel = nullptr;
void* g_playbackCancelUser = nullptr;

void PlaybackCancelFromStream(std::int32_t type, QivKestoExPlaybackInfo* playback)
{
    qivKestoExPlaybackCancel_NotifyPlayback(type, playback);
}

} // namespace

void qivKestoEx_SetPlaybackCancelCallback(QivKestoExPlaybackCancelCbFunc callback, void* user)
{
    QivKestoLogRecord(kPlaybackCancelLogLibrary)
        .Pointer("ExPlaybackCancel", reinterpret_cast<const void*>(callback))
        .Pointer("UserObject", user)
        .Write("Ex_SetPlaybackCancelCallback");
    qivKestoEx_EnterLock();
    g_playbackCancel = callback;
    g_playbackCancelUser = user;
    qivKestoEx_LeaveLock();
}

void qivKestoExPlaybackCancel_Notify(std::int32_t type, QivKestoExPlayerHn player, QivKestoExPlaybackId id)
{
    if (g_playbackCancel != nullptr)
        g_playbackCancel(g_playbackCancelUser, type, player, id);
}

void qivKestoExPlaybackCancel_NotifyPlayback(std::int32_t type, const QivKestoExPlaybackInfo* playback)
{
    if (playback != nullptr)
        qivKestoExPlaybackCancel_Notify(type, playback->player, qivKestoExPlaybackId_FromInfo(playback));
}

namespace {

void PlaybackCancelTrace(const char* api, QivKestoExPlaybackId id)
{
    qivKestoLog_Print(1U << (kPlaybackCancelLogCategory - 1), "%s, %lld, %lld, %s, P:0x%08X", "#QIVKESTO",
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), api, static_cast<unsigned>(id));
}

} // namespace

void qivKestoExPlaybackCancel_NothingStarted(const QivKestoExPlaybackInfo* playback)
{
    if (playback == nullptr)
        return;
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
    qivKestoExPlaybackCancel_Notify(QIVKESTOEX_CANCEL_BY_PROBABILITY, playback->player, id);
    PlaybackCancelTrace("CancelPlaybackByCueTypeRandom", id);
    QivKestoLogRecord(kPlaybackCancelLogCategory)
        .Int("QivKestoExPlaybackId", id)
        .Write("CancelPlaybackByCueTypeRandom");
}

void qivKestoExPlaybackCancel_NoTrack(const QivKestoExPlaybackInfo* playback, bool bySwitch)
{
    if (playback == nullptr)
        return;
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
    const std::int32_t type = bySwitch ? QIVKESTOEX_CANCEL_NO_TRACK_BY_SWITCH : QIVKESTOEX_CANCEL_NO_TRACK;
    qivKestoExPlaybackCancel_Notify(type, playback->player, id);
    PlaybackCancelTrace("CancelPlaybackCouldNotSetupTrack", id);
    QivKestoLogRecord(kPlaybackCancelLogCategory)
        .Int("QivKestoExPlaybackId", id)
        .Int("PlaybackCancelType", type)
        .Write("CancelPlaybackCouldNotSetupTrack");
}

void qivKestoExPlaybackCancel_Install()
{
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.cancel_callback = PlaybackCancelFromStream;
    qivKestoExParameterCommand_SetServices(&services);
}
