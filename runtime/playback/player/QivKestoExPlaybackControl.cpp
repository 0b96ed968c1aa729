#include "runtime/playback/player/QivKestoExPlaybackControl.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/playback/player/QivKestoSoundLock.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

namespace {

constexpr std::int32_t kApiPlaybackPause = 56;
constexpr std::int32_t kApiPlaybackStop = 52;
constexpr std::uint16_t kParamPlaybackId = 51;
constexpr std::uint16_t kParamUniqueId = 456;
constexpr std::uint16_t kParamSw = 65;
constexpr std::uint8_t kCategoryPlayback = 1;

// Sound-player status of a playback's sound.
constexpr std::int32_t kSoundPreparing = 1;
constexpr std::int32_t kSoundPlaying = 2;

template <typename Visit>
void ForEachChild(QivKestoExPlaybackInfo* info, Visit visit)
{
    for (QivKestoExPlaybackInfo* child = info->children.head; child != nullptr;) {
        QivKestoExPlaybackInfo* next = child->child_node.next;
        visit(child);
        child = next;
    }
}

void WriteRecord(std::int32_t api, const QivKestoExPlaybackInfo* info, QivKestoExPlaybackId id, const std::int32_t* sw)
{
    QivKestoLogParam params[3] = {{kParamPlaybackId, &id}, {0, nullptr}, {kParamUniqueId, &info->unique_id}};
    std::int32_t count = 0;
    QivKestoLogParam used[3];
    for (const QivKestoLogParam& p : params) {
        if (p.id == 0 && sw == nullptr)
            continue;
        used[count++] = p.id == 0 ? QivKestoLogParam{kParamSw, sw} : p;
    }
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategoryPlayback, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), api, count, used);
}

} // namespace

KestoSoundPlayer* qivKestoExPlaybackInfo_GetSoundPlayer(const QivKestoExPlaybackInfo* info)
{
    return info != nullptr && info->player != nullptr
               ? static_cast<KestoSoundPlayer*>(qivKestoExPlayer_GetSoundPlayer(info->player))
               : nullptr;
}

namespace {
QivKestoExStopActionFunc g_playbackControlStopActions = nullptr;
} // namespace

void qivKestoExPlaybackInfo_SetStopActionRunner(QivKestoExStopActionFunc runner)
{
    g_playbackControlStopActions = runner;
}

void qivKestoExPlaybackInfo_Stop(QivKestoExPlaybackInfo* info, std::int32_t reason)
{
    if (info->stop_requested != 0)
        return;
    info->stop_requested = 1;
    if (g_playbackControlStopActions != nullptr)
        g_playbackControlStopActions(info, reason);
    qivKestoExPlaybackInfo_SignalSequences(info, 0, reason);
    // The sounds a sequence started are the playback's too: they release
    // here whether or not a sequence took the stop.
    if (KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info))
        for (QivKestoExPlaybackSound* s = info->sounds_head; s != nullptr; s = s->next)
            qivKestoSoundPlayer_StopElements(sp, s->complex_info_id, reason);
    ForEachChild(info, [reason](QivKestoExPlaybackInfo* child) { qivKestoExPlaybackInfo_Stop(child, reason); });
    qivKestoCueLimit_Release(info);
    qivKestoExPlaybackInfo_RemoveFromCategories(info);
}

void qivKestoExPlaybackInfo_StopImmediately(QivKestoExPlaybackInfo* info, std::int32_t reason)
{
    info->stop_requested = 1;
    qivKestoExPlaybackInfo_SignalSequences(info, 1, reason);
    if (KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info))
        for (QivKestoExPlaybackSound* s = info->sounds_head; s != nullptr; s = s->next)
            qivKestoSoundPlayer_StopPlayback(sp, s->complex_info_id, reason);
    qivKestoCueLimit_Release(info);
    info->cue_sheet_guid = nullptr;
    ForEachChild(info,
                 [reason](QivKestoExPlaybackInfo* child) { qivKestoExPlaybackInfo_StopImmediately(child, reason); });
}

std::int32_t qivKestoExPlaybackInfo_UpdateStatus(QivKestoExPlaybackInfo* info)
{
    KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info);
    bool preparing = false;
    std::int32_t active = 0;
    // An ended sound keeps its node until the playback is freed, which
    // returns every node to the pool; its id then finds nothing.
    std::int32_t seen = 0;
    for (QivKestoExPlaybackSound* s = info->sounds_head; s != nullptr; s = s->next, ++seen) {
        const std::int32_t status = sp != nullptr ? qivKestoSoundPlayer_GetPlaybackStatus(sp, s->complex_info_id) : 0;
        if (status == kSoundPreparing || status == kSoundPlaying) {
            preparing = preparing || status == kSoundPreparing;
            ++active;
        }
    }
    if (seen < info->sound_count)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2011011401:Some nodes are not available. Sound list might be broken.");
    ForEachChild(info, [&](QivKestoExPlaybackInfo* child) {
        const std::int32_t childActive = qivKestoExPlaybackInfo_UpdateStatus(child);
        if (child->status == QIVKESTOEX_PLAYBACK_STATUS_REMOVED) {
            qivKestoExPlaybackInfo_Free(child);
            return;
        }
        active += childActive + 1;
        preparing = preparing || child->status == QIVKESTOEX_PLAYBACK_STATUS_PREPARING;
    });
    if (active > 0)
        info->has_played = 1;
    if (info->status == QIVKESTOEX_PLAYBACK_STATUS_PREPARING && !preparing)
        info->status = QIVKESTOEX_PLAYBACK_STATUS_PLAYING;
    // A running sequence keeps its playback while it waits between sounds.
    if (active == 0 && qivKestoExPlaybackInfo_GetSequenceStatus(info) == 0)
        info->status = QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
    return active;
}

void qivKestoExPlaybackInfo_PauseSounds(QivKestoExPlaybackInfo* info, bool paused)
{
    if (KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info))
        for (QivKestoExPlaybackSound* s = info->sounds_head; s != nullptr; s = s->next)
            qivKestoSoundPlayer_SetPlaybackPause(sp, s->complex_info_id, 1, paused ? 1 : 0);
}

void qivKestoExPlaybackInfo_SetParameter(QivKestoExPlaybackInfo* info, std::int32_t id, float value)
{
    if (info->parameters != nullptr)
        qivKestoSoundParameter_SetFloat(info->parameters, id, value);
}

void qivKestoExPlaybackInfo_SetPauseFlags(QivKestoExPlaybackInfo* info, std::uint32_t mask, bool set)
{
    const std::uint32_t old = info->pause_flags;
    info->pause_flags = set ? old | mask : old & ~mask;
    // The prepared state holds no cue-limit place; leaving it takes the
    // places back, and a full group that refuses stops the playback.
    if ((old & QIVKESTOEX_PAUSE_PREPARED) == 0 && (info->pause_flags & QIVKESTOEX_PAUSE_PREPARED) != 0)
        qivKestoCueLimit_Suspend(info);
    if (!qivKestoExPlaybackInfo_OnPauseChanged(info, set, old, info->pause_flags))
        return;
    if ((old == 0) != (info->pause_flags == 0))
        qivKestoExPlaybackInfo_PauseSounds(info, info->pause_flags != 0);
    ForEachChild(info, [mask, set](QivKestoExPlaybackInfo* child) {
        qivKestoExPlaybackInfo_SetPauseFlags(child, mask, set);
    });
}

namespace {

// A playback's time without a sequence of its own: its first sound's, else
// its children's latest. Kept out of the sequence's case, which every
// player's update of every frame asks.
[[gnu::noinline]] std::int64_t TimeWithoutSequence(const QivKestoExPlaybackInfo* info)
{
    std::int64_t time = -1;
    KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info);
    if (sp != nullptr && info->sounds_head != nullptr)
        time = qivKestoSoundPlayer_GetPlaybackTime(sp, info->sounds_head->complex_info_id);
    if (time >= 0)
        return time;
    for (const QivKestoExPlaybackInfo* child = info->children.head; child != nullptr; child = child->child_node.next) {
        const std::int64_t t = qivKestoExPlaybackInfo_GetTime(child);
        time = t > time ? t : time;
    }
    return time;
}

} // namespace

std::int64_t qivKestoExPlaybackInfo_GetTime(const QivKestoExPlaybackInfo* info)
{
    const std::int64_t time = qivKestoExPlaybackInfo_GetSequenceTime(info, nullptr);
    return time >= 0 ? time : TimeWithoutSequence(info);
}

void qivKestoExPlayback_Pause(QivKestoExPlaybackId id, std::int32_t sw)
{
    KestoSoundApiLock lock;
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    if (info == nullptr)
        return;
    qivKestoLog_Print(1, "%s, %lld, %lld, %s, %d, %s", "#QIVKESTO", static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), "ExPlayback_Pause", static_cast<int>(id),
                      sw != 0 ? "TRUE" : "FALSE");
    WriteRecord(kApiPlaybackPause, info, id, &sw);
    if (sw != 0)
        qivKestoExPlaybackInfo_SetPauseFlags(info, QIVKESTOEX_PAUSE_BY_APPLICATION, true);
    else
        qivKestoExPlaybackInfo_SetPauseFlags(info, 0xFFFFU, false);
}

void qivKestoExPlayback_Resume(QivKestoExPlaybackId id, std::int32_t mode)
{
    KestoSoundApiLock lock;
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    if (info == nullptr)
        return;
    switch (mode) {
    case QIVKESTOEX_RESUME_ALL_PLAYBACK:
        qivKestoExPlaybackInfo_SetPauseFlags(info, 0xFFFFU, false);
        break;
    case QIVKESTOEX_RESUME_PAUSED_PLAYBACK:
        qivKestoExPlaybackInfo_SetPauseFlags(info, QIVKESTOEX_PAUSE_BY_APPLICATION, false);
        break;
    case QIVKESTOEX_RESUME_PREPARED_PLAYBACK:
        qivKestoExPlaybackInfo_SetPauseFlags(info, QIVKESTOEX_PAUSE_PREPARED, false);
        break;
    case QIVKESTOEX_RESUME_MODE_RESERVED:
        qivKestoExPlaybackInfo_SetPauseFlags(info, QIVKESTOEX_PAUSE_HELD, false);
        break;
    default:
        break;
    }
}

void qivKestoExPlayback_Stop(QivKestoExPlaybackId id)
{
    // A stop runs the cue's stop actions, which collect their target
    // players under the registry lock: it comes before the server lock.
    KestoSoundPlayerLock lock;
    QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    if (info == nullptr)
        return;
    qivKestoLog_Print(1, "%s, %lld, %lld, %s, %d", "#QIVKESTO", static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()), "ExPlayback_Stop", static_cast<int>(id));
    WriteRecord(kApiPlaybackStop, info, id, nullptr);
    info->stopped_by_api = 1;
    qivKestoExPlaybackInfo_Stop(info, QIVKESTOEX_STOP_REASON_PLAYBACK_ID);
}

void qivKestoExPlayback_StopWithReason(QivKestoExPlaybackId id, std::int32_t reason)
{
    KestoSoundPlayerLock lock;
    if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id))
        qivKestoExPlaybackInfo_Stop(info, reason);
}

std::int32_t qivKestoExPlayback_GetStatusCore(QivKestoExPlaybackId id)
{
    const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    return info != nullptr ? info->status : QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
}

std::int32_t qivKestoExPlayback_GetStatus(QivKestoExPlaybackId id)
{
    KestoSoundApiLock lock;
    return qivKestoExPlayback_GetStatusCore(id);
}

std::int32_t qivKestoExPlayback_GetNumPlayedSamples(QivKestoExPlaybackId id, std::int64_t* numSamples,
                                                    std::int32_t* samplingRate)
{
    std::int64_t samples = -1;
    std::int32_t rate = -1;
    std::int32_t known = 0;
    {
        KestoSoundApiLock lock;
        const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
        if (info != nullptr && info->sounds_head == nullptr)
            info = info->children.head;
        KestoSoundPlayer* sp = qivKestoExPlaybackInfo_GetSoundPlayer(info);
        if (sp != nullptr && info->sounds_head != nullptr) {
            QivKestoPlayerHn player = qivKestoSoundPlayer_GetFirstStreamPlayer(sp, info->sounds_head->complex_info_id);
            if (player != nullptr && qivKestoPlayer_GetNumPlayedSamples(player, &samples, &rate))
                known = 1;
            else
                samples = rate = -1;
        }
    }
    if (numSamples != nullptr)
        *numSamples = samples;
    if (samplingRate != nullptr)
        *samplingRate = rate;
    return known;
}

std::int64_t qivKestoExPlayback_GetTime(QivKestoExPlaybackId id)
{
    KestoSoundApiLock lock;
    const QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id);
    return info != nullptr ? qivKestoExPlaybackInfo_GetTime(info) : -1;
}

void qivKestoExPlayback_SetParameter(QivKestoExPlaybackId id, std::int32_t parameter, float value)
{
    KestoSoundApiLock lock;
    if (QivKestoExPlaybackInfo* info = qivKestoExPlaybackId_GetInfo(id))
        qivKestoExPlaybackInfo_SetParameter(info, parameter, value);
}
