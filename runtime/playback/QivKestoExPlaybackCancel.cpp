#include "runtime/playback/QivKestoExPlaybackCancel.h"

#include "runtime/monitor/QivKestoLogRecord.h"
#include "runtime/playback/QivKestoEx.h"
#include "runtime/playback/QivKestoExCommandStream.h"

namespace {

constexpr std::uint8_t kPlaybackCancelLogLibrary = 4;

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

void qivKestoExPlaybackCancel_Install()
{
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.cancel_callback = PlaybackCancelFromStream;
    qivKestoExParameterCommand_SetServices(&services);
}
