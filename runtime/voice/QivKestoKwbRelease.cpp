#include "runtime/voice/QivKestoKwbRelease.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoPlayer.h"

#include <cstdio>

namespace {

// The release stage that a sound voice switches on for its release time.
constexpr std::int32_t kReleaseStage = 14;
constexpr std::int32_t kStopReasonBankRelease = 7;
constexpr std::int32_t kStopReasonCacheRelease = 8;

// Polls of 10 ms before the players still on a bank are reported: 30 s.
constexpr std::int64_t kStuckReportInterval = 3000;

using PlayerCallback = void (*)(QivKestoPlayerCheckRequest* request, QivKestoPlayerHn player);

bool PlayerIsActive(QivKestoPlayerHn player)
{
    const std::int32_t status = qivKestoPlayer_GetStatus(player);
    return status == QIVKESTO_PLAYER_STATUS_PREP || status == QIVKESTO_PLAYER_STATUS_PLAYING;
}

// The list changes only under the server lock, so the walk holds it. The
// walks repeat until the players stopped: a stop asked before runs on.
void WalkPlayers(PlayerCallback callback, QivKestoPlayerCheckRequest* request)
{
    if (qivKesto_IsInitialized() == 0)
        return;
    qivKesto_EnterServerLock();
    for (QivKestoPlayerHn p = qivKestoPlayer_First(); p != nullptr; p = qivKestoPlayer_Next(p))
        callback(request, p);
    qivKesto_LeaveServerLock();
}

void CheckBankPlayer(QivKestoPlayerCheckRequest* request, QivKestoPlayerHn player)
{
    if (!PlayerIsActive(player) || qivKestoPlayer_GetWaveBank(player) != request->bank)
        return;
    request->found = 1;
    if (request->stop != 0) {
        qivKestoPlayer_SwitchStage(player, kReleaseStage, 0);
        qivKestoPlayer_StopUnlessStopping(player, kStopReasonBankRelease);
    }
}

void CheckCachePlayer(QivKestoPlayerCheckRequest* request, QivKestoPlayerHn player)
{
    if (!PlayerIsActive(player) || qivKestoPlayer_GetStreamingCacheId(player) != request->cacheId)
        return;
    request->found = 1;
    if (request->stop != 0)
        qivKestoPlayer_StopUnlessStopping(player, kStopReasonCacheRelease);
}

void ReportBankPlayer(QivKestoPlayerCheckRequest* request, QivKestoPlayerHn player)
{
    if (!PlayerIsActive(player) || qivKestoPlayer_GetWaveBank(player) != request->bank)
        return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "E2011080599: Cannot stop voice. (kesto_player = 0x%08X, status = %d, internal_status = 0x%08X, "
                  "is_paused = %d, stop_request = %d, streamer_status = %d, voice_status = %d)",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(player)), qivKestoPlayer_GetStatus(player),
                  qivKestoPlayer_GetInternalStatus(player), qivKestoPlayer_IsPaused(player),
                  qivKestoPlayer_GetStopRequest(player), qivKestoPlayer_GetStreamerStatus(player),
                  qivKestoPlayer_GetVoiceStatus(player));
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, text);
    qivKestoPlayer_ForceStop(player);
}

} // namespace

std::int32_t qivKestoKwb_CheckPlayersInUse(QivKestoKwbHn bank, std::int32_t stop)
{
    QivKestoPlayerCheckRequest request{0, stop, bank, -1};
    WalkPlayers(CheckBankPlayer, &request);
    return request.found;
}

std::int32_t qivKestoStreamingCache_CheckPlayersInUse(std::int64_t cacheId, std::int32_t stop)
{
    QivKestoPlayerCheckRequest request{0, stop, nullptr, cacheId};
    WalkPlayers(CheckCachePlayer, &request);
    return request.found;
}

void qivKestoKwb_ReportStuckPlayers(QivKestoKwbHn bank)
{
    QivKestoPlayerCheckRequest request{0, 0, bank, -1};
    WalkPlayers(ReportBankPlayer, &request);
}

std::int32_t qivKestoKwb_GetStatus(QivKestoKwbHn bank)
{
    if (bank == nullptr || bank->operations == nullptr || bank->operations->status == nullptr)
        return 2;
    return bank->operations->status(bank);
}

void qivKestoKwb_WaitForPlayersToStop(QivKestoKwbHn bank)
{
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2009102004", -2);
        return;
    }
    for (std::int64_t pass = 0; qivKestoKwb_CheckPlayersInUse(bank, 1) != 0; ++pass) {
        qivKesto_WaitServerPass();
        if (pass % kStuckReportInterval == kStuckReportInterval - 1)
            qivKestoKwb_ReportStuckPlayers(bank);
    }
}

void qivKestoKwb_Release(QivKestoKwbHn bank)
{
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011051801", -2);
        return;
    }
    qivKestoKwb_WaitForPlayersToStop(bank);
    qivKestoKwb_Destroy(bank);
}

std::int32_t qivKestoKwb_IsReleasable(QivKestoKwbHn bank)
{
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010092401", -2);
        return 1;
    }
    return qivKestoKwb_CheckPlayersInUse(bank, 1) == 0 ? 1 : 0;
}
