#include "runtime/playback/cue/QivKestoExBeatSync.h"

#include <cmath>
#include <cstring>

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoSoundLock.h"

namespace {

struct BeatSyncState {
    QivKestoExBeatSyncInfoObj* infos = nullptr;
    QivKestoExBeatSyncSettingObj* settings = nullptr;
    QivKestoExBeatSyncJob* jobs = nullptr;
    std::int32_t count = 0;
    // Free lists, first in first out.
    QivKestoExBeatSyncInfoObj* free_info_head = nullptr;
    QivKestoExBeatSyncInfoObj* free_info_tail = nullptr;
    std::int32_t free_infos = 0;
    QivKestoExBeatSyncSettingObj* free_setting_head = nullptr;
    QivKestoExBeatSyncSettingObj* free_setting_tail = nullptr;
    QivKestoExBeatSyncJob* free_job_head = nullptr;
    QivKestoExBeatSyncJob* free_job_tail = nullptr;
    QivKestoExBeatSyncCbFunc callback = nullptr;
    void* callback_user = nullptr;
    QivKestoExBeatSyncJobServices services{};
};
BeatSyncState g_beatSync;

template <typename T>
void BeatSyncPushFree(T*& head, T*& tail, T* item)
{
    item->next = nullptr;
    (tail != nullptr ? tail->next : head) = item;
    tail = item;
}

template <typename T>
T* BeatSyncPopFree(T*& head, T*& tail)
{
    T* item = head;
    if (item == nullptr)
        return nullptr;
    head = item->next;
    if (head == nullptr)
        tail = nullptr;
    item->next = nullptr;
    return item;
}

template <typename List, typename T>
void BeatSyncAppend(List& list, T* item)
{
    item->next = nullptr;
    (list.tail != nullptr ? list.tail->next : list.head) = item;
    list.tail = item;
    ++list.count;
}

template <typename List, typename T>
T* BeatSyncTakeFirst(List& list)
{
    T* item = list.head;
    if (item == nullptr)
        return nullptr;
    list.head = item->next;
    if (list.head == nullptr)
        list.tail = nullptr;
    --list.count;
    item->next = nullptr;
    return item;
}

void BeatSyncStopPlayback(QivKestoExPlaybackId id, std::int32_t reason)
{
    if (QivKestoExPlaybackInfo* playback = qivKestoExPlaybackId_GetInfo(id))
        qivKestoExPlaybackInfo_Stop(playback, reason);
}

// Walks the job list once; `visit` returns true to take the job out. A
// list that ends before its count is reported with `brokenId`.
template <typename Visit>
void BeatSyncFilterJobs(QivKestoExBeatSyncInfoObj* info, const char* brokenId, Visit visit)
{
    QivKestoExBeatSyncJobList kept{};
    const std::int32_t count = info->jobs.count;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExBeatSyncJob* job = BeatSyncTakeFirst<QivKestoExBeatSyncJobList, QivKestoExBeatSyncJob>(info->jobs);
        if (job == nullptr) {
            if (brokenId != nullptr)
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, brokenId);
            break;
        }
        if (!visit(job))
            BeatSyncAppend(kept, job);
    }
    // Whatever lies beyond a broken count stays behind the kept jobs.
    while (QivKestoExBeatSyncJob* rest =
               BeatSyncTakeFirst<QivKestoExBeatSyncJobList, QivKestoExBeatSyncJob>(info->jobs))
        BeatSyncAppend(kept, rest);
    info->jobs = kept;
}

void BeatSyncCancelKind(QivKestoExBeatSyncInfoObj* info, std::int32_t kind, const char* brokenId)
{
    BeatSyncFilterJobs(info, brokenId, [kind](QivKestoExBeatSyncJob* job) {
        if (job->kind != kind)
            return false;
        BeatSyncStopPlayback(job->playback_id, QIVKESTOEX_STOP_REASON_BEAT_SYNC);
        qivKestoExBeatSync_FreeJob(job);
        return true;
    });
}

struct BeatSyncBeatPosition {
    std::int32_t bar;
    std::int32_t beat;
    float progress;
};

// Bar and beat of `t` ms; the position in the bar is taken modulo the bar
// length so that times before the first beat fall into the previous bar.
BeatSyncBeatPosition BeatSyncPosition(double t, double tempo, std::int32_t numBeats)
{
    const double beatLength = 60000.0 / tempo;
    const double barLength = numBeats * beatLength;
    const double bar = std::floor(t / barLength);
    double inBar = t - bar * barLength;
    if (inBar < 0.0)
        inBar = 0.0;
    const double p = inBar / beatLength;
    const double beat = std::floor(p);
    return BeatSyncBeatPosition{static_cast<std::int32_t>(bar), static_cast<std::int32_t>(beat),
                        static_cast<float>(p - beat)};
}

bool BeatSyncTempoUsable(float tempo, std::int32_t numBeats)
{
    return std::isfinite(tempo) && tempo > 0.0F && numBeats > 0;
}

// Whether a new sync beat starts; updates the change detection.
bool BeatSyncIsNewSyncBeat(const BeatSyncBeatPosition& at, std::int32_t numBeats, std::uint32_t flags,
                           std::uint32_t& lastBit, std::int32_t& lastBar)
{
    const std::uint32_t bit = 1U << (static_cast<std::uint32_t>(at.beat) % 32U);
    if (bit == lastBit) {
        // With one beat per bar every bar is a new beat of the same bit.
        if (numBeats != 1 || at.bar == lastBar)
            return false;
    }
    lastBit = bit;
    lastBar = at.bar;
    return (bit & flags) != 0;
}

void BeatSyncBeatStep(QivKestoExBeatSyncInfoObj* info, const QivKestoExBeatSyncSettingObj* setting, double t,
                      float tempo, QivKestoExPlaybackInfo* playback)
{
    const BeatSyncBeatPosition at = BeatSyncPosition(t, tempo, setting->num_beats);
    info->bar_count = at.bar;
    info->beat_index = at.beat;
    info->beat_progress = at.progress;
    info->tempo = tempo;
    if (!BeatSyncIsNewSyncBeat(at, setting->num_beats, setting->sync_beat_flags, info->last_beat_bit,
                               info->last_bar))
        return;
    if (g_beatSync.callback != nullptr && setting->enable_callback != 0) {
        const QivKestoExBeatSyncCallbackInfo record{playback != nullptr ? playback->player : nullptr,
                                                    qivKestoExPlaybackId_FromInfo(playback),
                                                    at.bar,
                                                    at.beat,
                                                    at.progress,
                                                    tempo,
                                                    info->offset,
                                                    setting->num_beats,
                                                    setting->label};
        g_beatSync.callback(g_beatSync.callback_user, &record);
    }
    // Waiting starts first: a start whose playback still prepares holds
    // back the other jobs until one start was carried out.
    std::int32_t started = 0;
    std::int32_t preparing = 0;
    BeatSyncFilterJobs(info, nullptr, [&](QivKestoExBeatSyncJob* job) {
        if (job->kind != QIVKESTOEX_BEAT_SYNC_JOB_START)
            return false;
        QivKestoExPlaybackInfo* target = qivKestoExPlaybackId_GetInfo(job->playback_id);
        if (target != nullptr && target->status == QIVKESTOEX_PLAYBACK_STATUS_PREPARING) {
            ++preparing;
            return false;
        }
        if (target != nullptr && target->status == QIVKESTOEX_PLAYBACK_STATUS_PLAYING) {
            qivKestoExPlaybackInfo_SetPauseFlags(target, QIVKESTOEX_PAUSE_PREPARED, false);
            if (target->player != nullptr && qivKestoExPlayer_GetFader(target->player) != nullptr &&
                g_beatSync.services.fader_take != nullptr)
                g_beatSync.services.fader_take(target);
            ++started;
        }
        qivKestoExBeatSync_FreeJob(job);
        return true;
    });
    if (preparing > 0 && started == 0)
        return;
    BeatSyncFilterJobs(info, nullptr, [](QivKestoExBeatSyncJob* job) {
        if (qivKestoExBeatSync_ExecuteJob(job) == 0)
            return false;
        qivKestoExBeatSync_FreeJob(job);
        return true;
    });
}

void BeatSyncTransitionStep(QivKestoExBeatSyncInfoObj* info, const QivKestoExBeatSyncSettingObj* setting, double t,
                            float tempo)
{
    const BeatSyncBeatPosition at = BeatSyncPosition(t, tempo, setting->num_beats);
    if (!BeatSyncIsNewSyncBeat(at, setting->num_beats, setting->sync_beat_flags, info->last_transition_beat_bit,
                               info->last_transition_bar))
        return;
    bool freedOne = false;
    BeatSyncFilterJobs(info, nullptr, [&](QivKestoExBeatSyncJob* job) {
        if (job->kind != QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION)
            return false;
        const QivKestoExPlaybackInfo* source = qivKestoExPlaybackId_GetInfo(job->playback_id);
        bool done = source == nullptr;
        if (!done && source->status != QIVKESTOEX_PLAYBACK_STATUS_PREPARING)
            done = g_beatSync.services.run_transition(info, job) != 0;
        // Once one job went, the later ones that would wait go too.
        if (!done && !freedOne)
            return false;
        freedOne = true;
        qivKestoExBeatSync_FreeJob(job);
        return true;
    });
}

// The beat-sync settings that can be counted in: a tempo, a beat count and
// a beat denominator that are positive (hostile data may hold others).
bool BeatSyncSettingsUsable(const QivKestoExBeatSyncSetting* settings, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const QivKestoExBeatSyncSetting& s = settings[i];
        if (!(std::isfinite(s.bpm) && s.bpm > 0.0F) || s.num_beats <= 0 || s.num_beats > 255 ||
            s.beat_denominator <= 0 || s.beat_denominator > 255)
            return false;
    }
    return true;
}

std::int32_t BeatSyncAttachService(QivKestoCueEngineContext* engine, const QivKestoExBeatSyncSetting* settings,
                                   std::int32_t count)
{
    return qivKestoExBeatSync_AttachSettings(engine != nullptr ? engine->playback : nullptr, settings, count);
}

void BeatSyncFrame(void*, std::int32_t)
{
    if (qivKestoExBeatSync_HasPendingWork() != 0)
        qivKestoExBeatSync_UpdatePlayers();
}

void BeatSyncUpdatePlayback(QivKestoExPlaybackInfo* playback)
{
    if (playback->stop_requested == 0) {
        const QivKestoExPlaybackId ownId = qivKestoExPlaybackId_FromInfo(playback);
        for (auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head); info != nullptr;
             info = info->next) {
            const QivKestoExPlaybackId id = info->from_other_playback != 0 ? info->other_playback : ownId;
            if (info->from_other_playback != 0 && qivKestoExPlaybackId_GetInfo(id) == nullptr)
                continue;
            std::int64_t samples = -1;
            std::int32_t rate = -1;
            const QivKestoExBeatSyncSettingObj* range =
                info->transition_tempo != nullptr ? info->transition_tempo : info->current;
            const float tempo = info->transition_tempo != nullptr ? info->transition_tempo->bpm : 0.0F;
            if (qivKestoExPlayback_GetNumPlayedSamples(id, &samples, &rate) == 0 || rate <= 0) {
                qivKestoExBeatSync_Update(info, qivKestoExPlaybackInfo_GetTime(playback), -1, tempo, playback);
                continue;
            }
            if (range != nullptr && range->loop_end != 0 && range->loop_end > range->loop_start &&
                samples > static_cast<std::int64_t>(range->loop_end))
                samples = (samples - range->loop_start) % (range->loop_end - range->loop_start) + range->loop_start;
            const auto ms = static_cast<std::int64_t>(
                static_cast<float>(static_cast<double>(samples) / static_cast<double>(rate) * 1000.0));
            qivKestoExBeatSync_Update(info, ms, samples, tempo, playback);
        }
    }
    for (QivKestoExPlaybackInfo* child = playback->children.head; child != nullptr; child = child->child_node.next)
        BeatSyncUpdatePlayback(child);
}

std::int64_t BeatSyncModuleSize(const QivKestoExConfig* config)
{
    return static_cast<std::int64_t>(qivKestoExBeatSync_CalculateWorkSize(config->max_virtual_voices));
}

bool BeatSyncModuleInit(const QivKestoExConfig* config, void* work, std::int64_t)
{
    qivKestoExBeatSync_SetupWork(config->max_virtual_voices, work);
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.attach_beat_sync = BeatSyncAttachService;
    qivKestoExParameterCommand_SetServices(&services);
    QivKestoExPlaybackReleaseHooks hooks = qivKestoExPlaybackInfo_GetReleaseHooks();
    hooks.free_beat_sync = qivKestoExBeatSync_FreePlaybackInfos;
    qivKestoExPlaybackInfo_SetReleaseHooks(&hooks);
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_BEAT_SYNC, BeatSyncFrame, nullptr);
    return true;
}

void BeatSyncModuleFinalize()
{
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_BEAT_SYNC, nullptr, nullptr);
    QivKestoExCommandServices services = qivKestoExParameterCommand_GetServices();
    services.attach_beat_sync = nullptr;
    qivKestoExParameterCommand_SetServices(&services);
    QivKestoExPlaybackReleaseHooks hooks = qivKestoExPlaybackInfo_GetReleaseHooks();
    hooks.free_beat_sync = nullptr;
    qivKestoExPlaybackInfo_SetReleaseHooks(&hooks);
    qivKestoExBeatSync_Finalize();
}

const QivKestoExModuleHooks kBeatSyncModuleHooks{BeatSyncModuleSize, BeatSyncModuleInit, BeatSyncModuleFinalize};

} // namespace

void qivKestoExBeatSync_SetCallback(QivKestoExBeatSyncCbFunc callback, void* user)
{
    KestoSoundApiLock lock;
    g_beatSync.callback = callback;
    g_beatSync.callback_user = user;
}

void qivKestoExBeatSync_SetJobServices(const QivKestoExBeatSyncJobServices* services)
{
    g_beatSync.services = services != nullptr ? *services : QivKestoExBeatSyncJobServices{};
}

const QivKestoExBeatSyncJobServices& qivKestoExBeatSync_GetJobServices()
{
    return g_beatSync.services;
}

std::size_t qivKestoExBeatSync_CalculateWorkSize(std::int32_t count)
{
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    return qivAlign_Up8(n * sizeof(QivKestoExBeatSyncInfoObj)) + qivAlign_Up8(n * sizeof(QivKestoExBeatSyncSettingObj)) +
           qivAlign_Up8(2 * n * sizeof(QivKestoExBeatSyncJob)) + 8;
}

void* qivKestoExBeatSync_SetupWork(std::int32_t count, void* work)
{
    const QivKestoExBeatSyncJobServices services = g_beatSync.services;
    g_beatSync = BeatSyncState{};
    g_beatSync.services = services;
    if (count <= 0 || work == nullptr)
        return work;
    std::memset(work, 0, qivKestoExBeatSync_CalculateWorkSize(count));
    const auto n = static_cast<std::size_t>(count);
    auto* cursor = reinterpret_cast<unsigned char*>(qivAlign_Up8(reinterpret_cast<std::uintptr_t>(work)));
    g_beatSync.infos = reinterpret_cast<QivKestoExBeatSyncInfoObj*>(cursor);
    cursor += qivAlign_Up8(n * sizeof(QivKestoExBeatSyncInfoObj));
    g_beatSync.settings = reinterpret_cast<QivKestoExBeatSyncSettingObj*>(cursor);
    cursor += qivAlign_Up8(n * sizeof(QivKestoExBeatSyncSettingObj));
    g_beatSync.jobs = reinterpret_cast<QivKestoExBeatSyncJob*>(cursor);
    cursor += qivAlign_Up8(2 * n * sizeof(QivKestoExBeatSyncJob));
    g_beatSync.count = count;
    for (std::size_t i = 0; i < n; ++i) {
        BeatSyncPushFree(g_beatSync.free_info_head, g_beatSync.free_info_tail, &g_beatSync.infos[i]);
        g_beatSync.settings[i].index = static_cast<std::uint16_t>(i);
        BeatSyncPushFree(g_beatSync.free_setting_head, g_beatSync.free_setting_tail, &g_beatSync.settings[i]);
    }
    for (std::size_t i = 0; i < 2 * n; ++i)
        BeatSyncPushFree(g_beatSync.free_job_head, g_beatSync.free_job_tail, &g_beatSync.jobs[i]);
    g_beatSync.free_infos = count;
    return cursor;
}

void qivKestoExBeatSync_Finalize()
{
    if (g_beatSync.free_infos != g_beatSync.count)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013061705:Library gets finalized though BeatSync is still used.");
    const QivKestoExBeatSyncJobServices services = g_beatSync.services;
    g_beatSync = BeatSyncState{};
    g_beatSync.services = services;
}

std::int32_t qivKestoExBeatSync_GetNumInfos()
{
    return g_beatSync.count;
}

std::int32_t qivKestoExBeatSync_GetNumFreeInfos()
{
    return g_beatSync.free_infos;
}

std::int32_t qivKestoExBeatSync_HasPendingWork()
{
    return g_beatSync.free_infos != g_beatSync.count ? 1 : 0;
}

QivKestoExBeatSyncInfoObj* qivKestoExBeatSync_AllocateInfo()
{
    QivKestoExBeatSyncInfoObj* info = BeatSyncPopFree(g_beatSync.free_info_head, g_beatSync.free_info_tail);
    if (info == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013061709:Cannot allocate beat-sync info. (Increase "
                                             "max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    --g_beatSync.free_infos;
    const std::uint16_t generation = static_cast<std::uint16_t>(info->generation + 1);
    *info = QivKestoExBeatSyncInfoObj{};
    info->generation = generation;
    info->other_playback = QIVKESTOEX_INVALID_PLAYBACK_ID;
    return info;
}

QivKestoExBeatSyncSettingObj* qivKestoExBeatSync_AllocateSetting()
{
    QivKestoExBeatSyncSettingObj* setting =
        BeatSyncPopFree(g_beatSync.free_setting_head, g_beatSync.free_setting_tail);
    if (setting == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2014111009:Cannot allocate beat-sync transition setting info. "
                                             "(Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    ++setting->generation;
    setting->num_beats = 0;
    setting->beat_denominator = 0;
    setting->sync_beat_flags = 0;
    setting->loop_start = 0;
    setting->loop_end = 0;
    setting->num_wait_start_action = 1;
    setting->enable_callback = 1;
    setting->label = nullptr;
    return setting;
}

QivKestoExBeatSyncJob* qivKestoExBeatSync_AllocateJob()
{
    QivKestoExBeatSyncJob* job = BeatSyncPopFree(g_beatSync.free_job_head, g_beatSync.free_job_tail);
    if (job == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2013061809:Cannot allocate beat-sync job. (Increase "
                                             "max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    *job = QivKestoExBeatSyncJob{0, QIVKESTOEX_INVALID_PLAYBACK_ID, QIVKESTOEX_INVALID_PLAYBACK_ID, nullptr, nullptr};
    return job;
}

void qivKestoExBeatSync_AddSetting(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncSettingObj* setting)
{
    BeatSyncAppend(info->settings, setting);
}

void qivKestoExBeatSync_SetCurrentSetting(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncSettingObj* setting)
{
    info->current = setting;
}

void qivKestoExBeatSync_SetLoopRange(QivKestoExBeatSyncSettingObj* setting, std::uint32_t start, std::uint32_t end)
{
    setting->loop_start = start;
    setting->loop_end = end;
}

void qivKestoExBeatSync_AddJob(QivKestoExBeatSyncInfoObj* info, QivKestoExBeatSyncJob* job)
{
    const std::int32_t kind = job->kind;
    const bool replaceStarts = info->current == nullptr || info->current->num_wait_start_action >= 0;
    BeatSyncFilterJobs(info, nullptr, [&](QivKestoExBeatSyncJob* old) {
        if (old->kind != kind)
            return false;
        switch (kind) {
        case QIVKESTOEX_BEAT_SYNC_JOB_START:
            if (!replaceStarts)
                return false;
            BeatSyncStopPlayback(old->playback_id, QIVKESTOEX_STOP_REASON_BEAT_SYNC);
            break;
        case QIVKESTOEX_BEAT_SYNC_JOB_STOP:
            break;
        case QIVKESTOEX_BEAT_SYNC_JOB_BLOCK_TRANSITION:
            if (old->data != job->data)
                return false;
            break;
        case QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION:
            BeatSyncStopPlayback(old->playback_id, QIVKESTOEX_STOP_REASON_BEAT_SYNC);
            break;
        default:
            return false;
        }
        qivKestoExBeatSync_FreeJob(old);
        return true;
    });
    BeatSyncAppend(info->jobs, job);
}

void qivKestoExBeatSync_CancelStartJobs(QivKestoExBeatSyncInfoObj* info)
{
    BeatSyncCancelKind(info, QIVKESTOEX_BEAT_SYNC_JOB_START, "E2015091710:Invalid state of the node in the list.");
}

void qivKestoExBeatSync_CancelTransitionJobs(QivKestoExBeatSyncInfoObj* info)
{
    BeatSyncCancelKind(info, QIVKESTOEX_BEAT_SYNC_JOB_TRACK_TRANSITION,
                       "E2015091709:Invalid state of the node in the list.");
}

void qivKestoExBeatSync_FreeInfo(QivKestoExBeatSyncInfoObj* info)
{
    if (info == nullptr)
        return;
    while (QivKestoExBeatSyncJob* job = BeatSyncTakeFirst<QivKestoExBeatSyncJobList, QivKestoExBeatSyncJob>(info->jobs)) {
        qivKestoExBeatSync_ExecuteJob(job);
        qivKestoExBeatSync_FreeJob(job);
    }
    while (QivKestoExBeatSyncSettingObj* setting =
               BeatSyncTakeFirst<QivKestoExBeatSyncSettingList, QivKestoExBeatSyncSettingObj>(info->settings)) {
        ++setting->generation;
        BeatSyncPushFree(g_beatSync.free_setting_head, g_beatSync.free_setting_tail, setting);
    }
    info->current = nullptr;
    info->jobs = QivKestoExBeatSyncJobList{};
    ++info->generation;
    BeatSyncPushFree(g_beatSync.free_info_head, g_beatSync.free_info_tail, info);
    ++g_beatSync.free_infos;
}

void qivKestoExBeatSync_Update(QivKestoExBeatSyncInfoObj* info, std::int64_t timeMs, std::int64_t position,
                               float tempo, QivKestoExPlaybackInfo* playback)
{
    if (info == nullptr || position == -1)
        return;
    // The setting whose window holds the time moves to the head.
    QivKestoExBeatSyncSettingObj* found = nullptr;
    const std::int32_t count = info->settings.count;
    for (std::int32_t i = 0; i < count && found == nullptr; ++i) {
        QivKestoExBeatSyncSettingObj* s =
            BeatSyncTakeFirst<QivKestoExBeatSyncSettingList, QivKestoExBeatSyncSettingObj>(info->settings);
        if (s == nullptr)
            break;
        const bool inside = timeMs >= s->start_time_us / 1000 && (s->end_time_us == -1 || timeMs <= s->end_time_us / 1000);
        if (!inside) {
            BeatSyncAppend(info->settings, s);
            continue;
        }
        s->next = info->settings.head;
        info->settings.head = s;
        if (info->settings.tail == nullptr)
            info->settings.tail = s;
        ++info->settings.count;
        if (info->current != nullptr && info->current != s) {
            s->loop_start = info->current->loop_start;
            s->loop_end = info->current->loop_end;
        }
        info->current = s;
        found = s;
    }
    if (found == nullptr)
        return;
    const float beatTempo = tempo != 0.0F ? tempo : found->bpm;
    // Settings are checked when attached; a tempo handed in later is too.
    if (!BeatSyncTempoUsable(beatTempo, found->num_beats))
        return;
    const double t = static_cast<double>(timeMs) - static_cast<double>(found->start_time_us / 1000) - info->offset;
    BeatSyncBeatStep(info, found, t, beatTempo, playback);
    if (playback != nullptr && playback->stop_requested == 0 && g_beatSync.services.run_transition != nullptr &&
        g_beatSync.services.is_transition_playback != nullptr &&
        g_beatSync.services.is_transition_playback(playback) != 0)
        BeatSyncTransitionStep(info, found, t - info->transition_offset, beatTempo);
}

std::int32_t qivKestoExBeatSync_ExecuteJob(QivKestoExBeatSyncJob* job)
{
    QivKestoExPlaybackInfo* playback = qivKestoExPlaybackId_GetInfo(job->playback_id);
    if (playback == nullptr)
        return 1;
    const QivKestoExBeatSyncJobServices& s = g_beatSync.services;
    switch (job->kind) {
    case QIVKESTOEX_BEAT_SYNC_JOB_START:
        if (playback->player != nullptr) {
            if (qivKestoExPlayer_GetFader(playback->player) != nullptr && s.fader_take != nullptr)
                s.fader_take(playback);
            qivKestoExPlaybackInfo_SetPauseFlags(playback, QIVKESTOEX_PAUSE_PREPARED, false);
        }
        return 1;
    case QIVKESTOEX_BEAT_SYNC_JOB_STOP:
        qivKestoExPlaybackInfo_Stop(playback, QIVKESTOEX_STOP_REASON_BEAT_SYNC_JOB);
        return 1;
    case QIVKESTOEX_BEAT_SYNC_JOB_BLOCK_TRANSITION:
        if (s.take_block_node != nullptr) {
            s.take_block_node(playback, job->data);
            job->data = nullptr; // the playback owns the node now
        }
        return 1;
    case QIVKESTOEX_BEAT_SYNC_JOB_ACTION:
        if (s.run_action != nullptr)
            s.run_action(playback, job->data);
        return 1;
    case QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_STOP:
    case QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_PAUSE:
    case QIVKESTOEX_BEAT_SYNC_JOB_CATEGORY_PAUSE_FADE:
        if (s.category_action != nullptr)
            s.category_action(job->kind, job->data);
        return 1;
    default:
        return 0;
    }
}

void qivKestoExBeatSync_FreeJob(QivKestoExBeatSyncJob* job)
{
    if (job == nullptr)
        return;
    if (job->kind == QIVKESTOEX_BEAT_SYNC_JOB_BLOCK_TRANSITION && job->data != nullptr &&
        g_beatSync.services.release_block_node != nullptr)
        g_beatSync.services.release_block_node(job->data);
    job->data = nullptr;
    job->kind = 0;
    BeatSyncPushFree(g_beatSync.free_job_head, g_beatSync.free_job_tail, job);
}

void qivKestoExBeatSync_AddToPlayback(QivKestoExPlaybackInfo* playback, QivKestoExBeatSyncInfoObj* info)
{
    info->next = nullptr;
    auto* tail = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_tail);
    if (tail != nullptr)
        tail->next = info;
    else
        playback->beat_sync_head = info;
    playback->beat_sync_tail = info;
    ++playback->beat_sync_count;
}

QivKestoExBeatSyncInfoObj* qivKestoExBeatSync_FindInPlayback(const QivKestoExPlaybackInfo* playback,
                                                             const char* label)
{
    for (auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head); info != nullptr;
         info = info->next) {
        const char* own = info->current != nullptr ? info->current->label : nullptr;
        if (own == label || (own != nullptr && label != nullptr && std::strcmp(own, label) == 0))
            return info;
    }
    return nullptr;
}

void qivKestoExBeatSync_FreePlaybackInfos(QivKestoExPlaybackInfo* playback)
{
    auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head);
    playback->beat_sync_head = nullptr;
    playback->beat_sync_tail = nullptr;
    playback->beat_sync_count = 0;
    while (info != nullptr) {
        QivKestoExBeatSyncInfoObj* next = info->next;
        qivKestoExBeatSync_CancelTransitionJobs(info);
        qivKestoExBeatSync_CancelStartJobs(info);
        qivKestoExBeatSync_FreeInfo(info);
        info = next;
    }
}

std::int32_t qivKestoExBeatSync_AttachSettings(QivKestoExPlaybackInfo* playback,
                                               const QivKestoExBeatSyncSetting* settings, std::int32_t count)
{
    if (playback == nullptr || settings == nullptr || count <= 0)
        return 1;
    if (!BeatSyncSettingsUsable(settings, count)) {
        const char* cue = qivKestoExPlaybackInfo_GetCueName(playback);
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                       "W2026121801:Beat-sync setting of cue '%s' needs a positive tempo, beat count and beat "
                       "denominator. The cue plays without beat sync.",
                       reinterpret_cast<std::intptr_t>(cue != nullptr ? cue : ""));
        return 1;
    }
    QivKestoExBeatSyncInfoObj* info = qivKestoExBeatSync_AllocateInfo();
    if (info == nullptr)
        return 0;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoExBeatSyncSettingObj* s = qivKestoExBeatSync_AllocateSetting();
        if (s == nullptr) {
            qivKestoExBeatSync_FreeInfo(info);
            return 0;
        }
        const QivKestoExBeatSyncSetting& from = settings[i];
        s->bpm = from.bpm;
        s->num_beats = static_cast<std::uint8_t>(from.num_beats);
        s->beat_denominator = static_cast<std::uint8_t>(from.beat_denominator);
        s->sync_beat_flags = from.sync_beat_flags;
        s->start_time_us = from.start_time_us;
        s->end_time_us = from.end_time_us;
        s->num_wait_start_action = from.num_wait_start_action;
        s->enable_callback = static_cast<std::uint8_t>(from.enable_callback);
        s->label = from.label;
        qivKestoExBeatSync_AddSetting(info, s);
        if (i == 0)
            qivKestoExBeatSync_SetCurrentSetting(info, s);
    }
    qivKestoExBeatSync_AddToPlayback(playback, info);
    return 1;
}

void qivKestoExBeatSync_UpdatePlayers()
{
    KestoSoundApiLock lock;
    for (QivKestoExPlayerLink* link = qivKestoExPlayer_GetListHead(1); link != nullptr; link = link->next)
        for (auto* playback = static_cast<QivKestoExPlaybackInfo*>(link->player->playbackHead); playback != nullptr;
             playback = playback->pool_node.next)
            BeatSyncUpdatePlayback(playback);
}

void qivKestoExPlayback_SetBeatSyncOffset(QivKestoExPlaybackId id, std::int32_t offsetMs)
{
    KestoSoundApiLock lock;
    QivKestoExPlaybackInfo* playback = qivKestoExPlaybackId_GetInfo(id);
    if (playback == nullptr)
        return;
    for (auto* info = static_cast<QivKestoExBeatSyncInfoObj*>(playback->beat_sync_head); info != nullptr;
         info = info->next)
        info->offset = offsetMs;
}

const QivKestoExModuleHooks* qivKestoExBeatSync_GetModuleHooks()
{
    return &kBeatSyncModuleHooks;
}
